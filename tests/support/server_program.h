#pragma once

// What the test servers share when they run as programs of their own.

#include <QCommandLineOption>
#include <optional>

class QCommandLineParser;
class QCoreApplication;

namespace korvel::test {

// "--port N", 0 (any free port) by default.
QCommandLineOption portOption();

// The port given with `option`; nothing, after `program` says so on stderr,
// when it is not one.
std::optional<quint16> portFrom(const QCommandLineParser &parser, const QCommandLineOption &option,
                                const char *program);

// Ctrl+C and kill end `app`'s event loop, so the port is released cleanly.
void quitOnTerminationSignals(QCoreApplication &app);

} // namespace korvel::test
