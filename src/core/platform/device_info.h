#pragma once

#include <QStringList>

namespace korvel {

class DeviceInfo {
public:
    virtual ~DeviceInfo() = default;
    // The system's preferred languages, most preferred first (BCP 47 tags).
    virtual QStringList preferredLanguages() const = 0;
};

} // namespace korvel
