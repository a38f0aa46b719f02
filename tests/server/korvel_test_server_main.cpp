// korvel-test-server: the in-memory Korvel server of the tests, run by hand
// so that two instances of the program can be synced on one machine.
//
//   korvel-test-server [--port N] [--maintenance FILE]
//   KORVEL_SERVE_URL=http://127.0.0.1:N KORVEL_MAINTENANCE_URL=http://127.0.0.1:N/status/maintenance.json korvel

#include "support/korvel_test_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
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
    QCoreApplication::setApplicationName(QStringLiteral("korvel-test-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("In-memory Korvel server on 127.0.0.1 for manual testing."));
    parser.addHelpOption();
    QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free port)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    QCommandLineOption maintenanceOption(QStringLiteral("maintenance"),
                                         QStringLiteral("File served as the maintenance status document."),
                                         QStringLiteral("file"));
    parser.addOption(portOption);
    parser.addOption(maintenanceOption);
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "korvel-test-server: invalid port\n");
        return 2;
    }

    korvel::test::KorvelTestServer server;
    if (parser.isSet(maintenanceOption)) {
        QFile file(parser.value(maintenanceOption));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "korvel-test-server: cannot read the maintenance document\n");
            return 2;
        }
        server.setMaintenanceDocument(file.readAll());
    }
    if (!server.start(quint16(port))) {
        std::fprintf(stderr, "korvel-test-server: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }

    if (::pipe(signalPipe) == 0) {
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    }

    std::printf("KORVEL_SERVE_URL=%s\nKORVEL_MAINTENANCE_URL=%s\n", qPrintable(server.baseUrl().toString()),
                qPrintable(server.maintenanceUrl().toString()));
    std::fflush(stdout);
    const int result = app.exec();
    if (!server.violations().isEmpty()) {
        std::fprintf(stderr, "korvel-test-server: %d refused request(s) carried plaintext or secrets\n",
                     int(server.violations().size()));
        return 3;
    }
    return result;
}
