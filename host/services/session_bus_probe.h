#pragma once

#include <QString>
#include <chrono>

namespace korvel {

// How a bus met a first knock.
enum class BusReply {
    // It greeted (or its kind of address cannot be tried here, which Qt
    // D-Bus is then left to handle).
    answers,
    // Nothing takes the connection there.
    absent,
    // It took the connection and said nothing in time.
    silent,
};

// Whether a bus answers at all, asked without Qt D-Bus: Qt's first
// connection to a bus that accepts and then never replies cannot be given up
// (the thread that asks waits for good, and so does the program's exit), so
// it is made only after the bus has greeted. Connects to `address` (the
// D-Bus form, "unix:path=...;tcp:...") and waits at most `timeout` for an
// answer to the first authentication line. Blocks: call it off the UI thread.
BusReply askBus(const QString &address, std::chrono::milliseconds timeout);

// The session bus's address: DBUS_SESSION_BUS_ADDRESS, else the "bus" socket
// in the user's runtime folder when there is one; empty without a bus.
QString sessionBusAddress();

// The toolkit's own accessibility bridge asks for the session bus on the UI
// thread and waits for good on one that never answers. Called first thing in
// main(), before any other thread: a session bus that does not greet within
// `timeout` is hidden from the toolkit for this run (its address replaced by
// one that fails at once). True when it was hidden.
bool hideSilentSessionBus(std::chrono::milliseconds timeout);
// The address hidden by hideSilentSessionBus(), else empty: the desktop
// settings keep asking it, on connections of their own.
QString hiddenSessionBusAddress();

} // namespace korvel
