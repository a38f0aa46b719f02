/*
 * Turns termination signals into an event loop quit: the handler writes one byte to a socket pair,
 * and a notifier on the other end, run by the loop, calls quit(). Once the loop has ended,
 * endOnTerminationSignalsDuringShutdown() switches the same handler to arming an alarm that ends
 * the process. That call has an effect only after quitOnTerminationSignals() has made the socket
 * pair.
 */
#include "quit_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace korvel {

#ifdef Q_OS_UNIX
namespace {
// Read end first, write end second; -1 means the handlers are not set up.
int signalPipe[2] = {-1, -1};
// 0 while running, 1 during shutdown, 2 once the alarm is armed.
volatile std::sig_atomic_t shuttingDown = 0;
volatile std::sig_atomic_t shutdownStatus = 0;
volatile std::sig_atomic_t graceSeconds = 5;

void onAlarm(int)
{
    ::_exit(int(shutdownStatus));
}

void onSignal(int number)
{
    // Only async-signal-safe work here: the loop reads the byte.
    if (shuttingDown) {
        // The first signal arms the alarm; later ones leave it running.
        if (shuttingDown == 1) {
            shuttingDown = 2;
            ::alarm(unsigned(graceSeconds));
        }
    }
    const char byte = char(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}
} // namespace

void endOnTerminationSignalsDuringShutdown(int status, unsigned grace)
{
    if (signalPipe[0] < 0)
        return;
    struct sigaction action = {};
    action.sa_handler = onAlarm;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    // Stored before the flag is raised, so a handler that sees the flag finds both values.
    shutdownStatus = status;
    // At least 1, since alarm(0) arms nothing.
    graceSeconds = std::sig_atomic_t(std::max(1u, grace));
    shuttingDown = 1;
}

void quitOnTerminationSignals()
{
    if (signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(signalPipe[0], &byte, 1);
        // During shutdown the alarm ends a stuck process; a quit there would
        // only end the shutdown's own waits.
        if (!shuttingDown)
            QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume where they can instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
}
#else
void quitOnTerminationSignals()
{
}

void endOnTerminationSignalsDuringShutdown(int, unsigned)
{
}
#endif

} // namespace korvel
