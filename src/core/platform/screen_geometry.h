#pragma once

#include <QRect>

namespace korvel {

class ScreenGeometry {
public:
    virtual ~ScreenGeometry() = default;
    // Available area of the screen that shows the main window.
    virtual QRect availableGeometry() const = 0;
};

} // namespace korvel
