#pragma once

#include <QUrl>

namespace korvel {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Opens the address in its default application; false when that failed.
    virtual bool open(const QUrl &url) = 0;
};

} // namespace korvel
