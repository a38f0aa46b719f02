#include "app/theme.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QPointer>

namespace korvel {

Theme::Theme(QObject *parent)
    : QObject(parent)
{
}

Theme *Theme::instance()
{
    static QPointer<Theme> theme;
    if (!theme)
        theme = new Theme(QCoreApplication::instance());
    return theme;
}

Theme *Theme::create(QQmlEngine *, QJSEngine *)
{
    Theme *theme = instance();
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    return theme;
}

void Theme::setDark(bool dark)
{
    if (dark_ == dark)
        return;
    dark_ = dark;
    Q_EMIT changed();
}

} // namespace korvel
