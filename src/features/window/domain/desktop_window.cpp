/*
 * Formats the three flags of a WindowStatus as one line of text, each written out as true or
 * false.
 */
#include "features/window/domain/desktop_window.h"

namespace korvel {

namespace {
QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

QString WindowStatus::toString() const
{
    return QStringLiteral("WindowStatus(focused: %1, fullScreen: %2, maximized: %3)")
        .arg(flag(focused), flag(fullScreen), flag(maximized));
}

} // namespace korvel
