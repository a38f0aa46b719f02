#pragma once

#include <QString>

namespace korvel::desktopPortal {

// Where the desktop's portal answers on the session bus.
inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");

} // namespace korvel::desktopPortal
