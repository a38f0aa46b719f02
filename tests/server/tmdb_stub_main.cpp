// korvel-tmdb-stub: the tests' TMDB stand-in, run by hand or by
// scripts/screens, so the program can search a small canned catalogue with
// covers without reaching TMDB.
//
//   korvel-tmdb-stub [--port N] [--delay MS]
//   KORVEL_TMDB_API_URL=http://127.0.0.1:N KORVEL_TMDB_IMAGE_URL=http://127.0.0.1:N korvel
//
// The credential it accepts is printed at start.

#include "support/tmdb_stub.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {
int signalPipe[2];

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvel-tmdb-stub"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Canned TMDB catalogue on 127.0.0.1 for manual testing."));
    parser.addHelpOption();
    QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free port)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    QCommandLineOption delayOption(QStringLiteral("delay"), QStringLiteral("Milliseconds before every answer."),
                                   QStringLiteral("ms"), QStringLiteral("0"));
    parser.addOption(portOption);
    parser.addOption(delayOption);
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "korvel-tmdb-stub: invalid port\n");
        return 2;
    }

    korvel::test::TmdbStub stub;
    stub.setDelay(std::max(0, parser.value(delayOption).toInt()));
    if (!stub.start(quint16(port))) {
        std::fprintf(stderr, "korvel-tmdb-stub: cannot listen on port %u\n", port);
        return 1;
    }
    const QByteArray origin = stub.baseUrl().toString().toUtf8();
    std::printf("KORVEL_TMDB_API_URL=%s KORVEL_TMDB_IMAGE_URL=%s\ncredential: %s\n", origin.constData(),
                origin.constData(), korvel::test::TmdbStub::apiKey.toUtf8().constData());
    std::fflush(stdout);

    // Ctrl+C and kill end the event loop, so the port is released cleanly.
    if (::pipe(signalPipe) == 0) {
        auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
    return app.exec();
}
