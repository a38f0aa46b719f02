#pragma once

namespace korvel {

// Makes SIGTERM, SIGINT and SIGHUP (the session ending, Ctrl+C, a closed
// terminal) quit the event loop like closing the window does, so the program
// finishes its writes and releases its data folder on the way out. Call once
// the application object exists. Does nothing where there are no such
// signals.
void quitOnTerminationSignals();

} // namespace korvel
