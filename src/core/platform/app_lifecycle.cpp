#include "core/platform/app_lifecycle.h"

#include <QGuiApplication>

namespace korvel {

AppLifecycle::AppLifecycle(QObject *parent)
    : QObject(parent)
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        last_ = app->applicationState();
        wasActive_ = last_ == Qt::ApplicationActive;
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            const bool active = state == Qt::ApplicationActive;
            // The first activation, when the window first shows, is the
            // start and no coming back.
            const bool back = active && last_ != Qt::ApplicationActive && wasActive_;
            last_ = state;
            wasActive_ = wasActive_ || active;
            if (back)
                Q_EMIT resumed();
        });
    }
}

AppLifecycle *AppLifecycle::instance()
{
    // Lives as long as the application object.
    static AppLifecycle *lifecycle = new AppLifecycle(QCoreApplication::instance());
    return lifecycle;
}

} // namespace korvel
