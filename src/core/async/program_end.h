#pragma once

#include <stdexcept>

namespace korvel {

// Whether the program is ending: set when its event loop has ended and the
// shutdown begins. Work started before and still under way (the start-up
// above all) looks at it after each awaited step and stops there: the
// shutdown's own waits run the event loop again, and whatever such work
// resumed in them would build on what the shutdown is releasing. UI thread
// only.
bool programEnding();
// `true` at the start of the shutdown; `false` when a program starts again
// in the same process (tests).
void setProgramEnding(bool ending);

// A start-up step that stopped because the program is ending: not a
// failure, nothing to report.
class StartupStopped : public std::runtime_error {
public:
    StartupStopped();
};

// Throws StartupStopped once the program is ending.
void stopIfProgramEnding();

} // namespace korvel
