#pragma once

namespace korvel {

// Makes SIGTERM, SIGINT and SIGHUP (the session ending, Ctrl+C, a closed
// terminal) quit the event loop like closing the window does, so the program
// finishes its writes and releases its data folder on the way out. Call once
// the application object exists. Does nothing where there are no such
// signals.
void quitOnTerminationSignals();

// From the end of the event loop on: the program is shutting down, and a
// termination signal now ends the process with `status` once `grace` has
// passed, whether or not the shutdown has finished by then. The shutdown
// keeps going meanwhile (a quit never cuts its waits short), so a signal
// only ends a shutdown that is stuck.
void endOnTerminationSignalsDuringShutdown(int status, unsigned grace = 5);

} // namespace korvel
