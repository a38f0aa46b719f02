#pragma once

#include <QString>
#include <QStringList>

namespace korvel {

class DeviceInfo {
public:
    virtual ~DeviceInfo() = default;
    // The system's preferred languages, most preferred first (BCP 47 tags).
    virtual QStringList preferredLanguages() const = 0;
    // The platform's display name ("Linux", "macOS", "Windows"), as the
    // device announces itself to the Korvel server.
    virtual QString platformDisplayName() const { return builtPlatformDisplayName(); }

    // The display name of the platform this program was built for.
    static QString builtPlatformDisplayName()
    {
#if defined(Q_OS_MACOS)
        return QStringLiteral("macOS");
#elif defined(Q_OS_WIN)
        return QStringLiteral("Windows");
#else
        return QStringLiteral("Linux");
#endif
    }
};

} // namespace korvel
