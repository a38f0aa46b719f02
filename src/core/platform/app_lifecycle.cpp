#include "core/platform/app_lifecycle.h"

#include <QGuiApplication>

namespace korvel {

AppLifecycle::AppLifecycle(QObject *parent)
    : QObject(parent)
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        last_ = app->applicationState();
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            const bool back = state == Qt::ApplicationActive && last_ != Qt::ApplicationActive;
            last_ = state;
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
