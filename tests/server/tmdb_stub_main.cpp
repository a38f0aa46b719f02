// korvel-tmdb-stub: the tests' TMDB stand-in, run by hand or by
// scripts/screens, so the program can search a small canned catalogue with
// covers without reaching TMDB.
//
//   korvel-tmdb-stub [--port N] [--delay MS]
//   KORVEL_TMDB_API_URL=http://127.0.0.1:N KORVEL_TMDB_IMAGE_URL=http://127.0.0.1:N korvel
//
// The credential it accepts is printed at start.

#include "support/server_program.h"
#include "support/tmdb_stub.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvel-tmdb-stub"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Canned TMDB catalogue on 127.0.0.1 for manual testing."));
    parser.addHelpOption();
    const QCommandLineOption portOption = korvel::test::portOption();
    QCommandLineOption delayOption(QStringLiteral("delay"), QStringLiteral("Milliseconds before every answer."),
                                   QStringLiteral("ms"), QStringLiteral("0"));
    parser.addOption(portOption);
    parser.addOption(delayOption);
    parser.process(app);

    const std::optional<quint16> port = korvel::test::portFrom(parser, portOption, "korvel-tmdb-stub");
    if (!port)
        return 2;

    korvel::test::TmdbStub stub;
    stub.setDelay(std::max(0, parser.value(delayOption).toInt()));
    if (!stub.start(*port)) {
        std::fprintf(stderr, "korvel-tmdb-stub: cannot listen on port %u\n", uint(*port));
        return 1;
    }
    const QByteArray origin = stub.baseUrl().toString().toUtf8();
    std::printf("KORVEL_TMDB_API_URL=%s KORVEL_TMDB_IMAGE_URL=%s\ncredential: %s\n", origin.constData(),
                origin.constData(), korvel::test::TmdbStub::apiKey.toUtf8().constData());
    std::fflush(stdout);

    korvel::test::quitOnTerminationSignals(app);
    return app.exec();
}
