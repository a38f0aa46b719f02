/*
 * Parses the port option and turns termination signals into an orderly end of the event loop. The
 * signal handler writes a byte to a pipe, and a notifier on its read end calls quit() from the
 * loop.
 */
#include "support/server_program.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace korvel::test {

namespace {

int signalPipe[2];

void onSignal(int)
{
    // A handler may call only async-signal-safe functions; write() is one, quit() is not.
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

QCommandLineOption portOption()
{
    return QCommandLineOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free port)."),
                              QStringLiteral("port"), QStringLiteral("0"));
}

std::optional<quint16> portFrom(const QCommandLineParser &parser, const QCommandLineOption &option,
                                const char *program)
{
    bool portOk = false;
    const uint port = parser.value(option).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "%s: invalid port\n", program);
        return std::nullopt;
    }
    return quint16(port);
}

void quitOnTerminationSignals(QCoreApplication &app)
{
    if (::pipe(signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    // The handlers go in last, when the pipe they write to exists.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

} // namespace korvel::test
