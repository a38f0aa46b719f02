#pragma once

class QQuickWindow;

namespace korvel {

// Screen captures for scripts/screens: with KORVEL_SCREENSHOT=<file.png> set,
// the program waits until the opening curtain has opened and the window has
// settled, writes the window's picture to that file and quits. Returns false
// when the switch is not set.
bool captureScreenWhenReady(QQuickWindow &window);

} // namespace korvel
