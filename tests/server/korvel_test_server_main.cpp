// korvel-test-server: the in-memory Korvel server of the tests, run by hand
// so that two instances of the program can be synced on one machine.
//
//   korvel-test-server [--port N] [--maintenance FILE]
//   KORVEL_SERVE_URL=http://127.0.0.1:N KORVEL_MAINTENANCE_URL=http://127.0.0.1:N/status/maintenance.json korvel

#include "support/korvel_test_server.h"
#include "support/server_program.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

// The exit status tells a calling script what happened: 2 for a port that portFrom turns down or
// an unreadable maintenance file, 1 when the server does not start, 3 when violations were
// recorded during the run, otherwise the event loop's own result.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvel-test-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("In-memory Korvel server on 127.0.0.1 for manual testing."));
    parser.addHelpOption();
    const QCommandLineOption portOption = korvel::test::portOption();
    QCommandLineOption maintenanceOption(QStringLiteral("maintenance"),
                                         QStringLiteral("File served as the maintenance status document."),
                                         QStringLiteral("file"));
    parser.addOption(portOption);
    parser.addOption(maintenanceOption);
    parser.process(app);

    const std::optional<quint16> port = korvel::test::portFrom(parser, portOption, "korvel-test-server");
    if (!port)
        return 2;

    korvel::test::KorvelTestServer server;
    // The file is read once, before the server listens, so edits made to it during the run are not
    // served.
    if (parser.isSet(maintenanceOption)) {
        QFile file(parser.value(maintenanceOption));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "korvel-test-server: cannot read the maintenance document\n");
            return 2;
        }
        server.setMaintenanceDocument(file.readAll());
    }
    if (!server.start(*port)) {
        std::fprintf(stderr, "korvel-test-server: cannot listen on 127.0.0.1:%u\n", uint(*port));
        return 1;
    }

    korvel::test::quitOnTerminationSignals(app);

    // Printed only after start has succeeded, so whoever reads these two lines can connect at
    // once.
    std::printf("KORVEL_SERVE_URL=%s\nKORVEL_MAINTENANCE_URL=%s\n", qPrintable(server.baseUrl().toString()),
                qPrintable(server.maintenanceUrl().toString()));
    // Output to a pipe is buffered and exec() blocks, so without the flush a waiting script would
    // not see the addresses until the server ends.
    std::fflush(stdout);
    const int result = app.exec();
    // Reached only once the event loop has ended, which is why termination signals are turned into
    // a normal quit above.
    if (!server.violations().isEmpty()) {
        std::fprintf(stderr, "korvel-test-server: %d refused request(s) carried plaintext or secrets\n",
                     int(server.violations().size()));
        return 3;
    }
    return result;
}
