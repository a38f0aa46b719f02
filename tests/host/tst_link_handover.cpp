// Share links given to the program on the command line: to a cold start, and
// to a second start that hands them to the running program. Both programs
// are real processes; the running one searches the TMDB stub, so the stub
// sees the shared title being fetched once the link reached the library
// screen and opened the shared-title screen.
#include "program_fixture.h"

#include "core/storage/app_paths.h"
#include "support/test_support.h"
#include "support/tmdb_stub.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

using namespace korvel;
using namespace korvel::test;

namespace {
// Direct catalogue access with the stub's credential, kept in the
// preferences as an older installation did; no session bus, so no keyring
// is ever written.
QList<std::pair<QString, QString>> catalogueEnvironment(const TmdbStub &stub)
{
    return {{QStringLiteral("KORVEL_TMDB_API_URL"), stub.baseUrl().toString()},
            {QStringLiteral("KORVEL_TMDB_IMAGE_URL"), stub.baseUrl().toString()},
            {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/korvel-tests")}};
}

void writePreferences(const QString &dataRoot)
{
    QFile file(QDir(dataRoot).filePath(QStringLiteral("preferences.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[General]\nsearch.source=tmdb\nsearch.tmdbApiKey=" + TmdbStub::apiKey.toUtf8() + "\n");
}
} // namespace

class LinkHandoverTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void linksReachTheRunningProgram()
    {
        TmdbStub stub;
        QVERIFY(stub.start());
        TempDataDir dir;
        writePreferences(dir.path());

        // A cold start with a link opens it once the library screen listens.
        QProcess first;
        QVERIFY(startProgram(first, dir.path(), {QStringLiteral("korvel://share/movie/603")}, catalogueEnvironment(stub)));
        QVERIFY2(waitUntil([&] { return stub.count(QStringLiteral("/3/movie/603")) == 1; }, 30000),
                 collectErrors(first).constData());
        QVERIFY(waitForListener(AppPaths::dataDirectory(), 20000));

        // A second start hands its link over and ends at once; the running
        // program opens it.
        QProcess second;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(startProgram(second, dir.path(), {QStringLiteral("korvel://share/tv/1399")}, catalogueEnvironment(stub)));
        QVERIFY2(second.waitForFinished(10000), "the second start kept running");
        qInfo("handover of a link took %lld ms from start to exit", timer.elapsed());
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(waitUntil([&] { return stub.count(QStringLiteral("/3/tv/1399")) == 1; }, 15000),
                 collectErrors(first).constData());

        // Something that is no share link opens nothing.
        QProcess third;
        QVERIFY(startProgram(third, dir.path(), {QStringLiteral("korvel://settings"), QStringLiteral("--help-me")},
                             catalogueEnvironment(stub)));
        QVERIFY(third.waitForFinished(10000));
        QCOMPARE(third.exitCode(), 0);
        QTest::qWait(1000);
        QCOMPARE(stub.count(QStringLiteral("/3/")), 2);
        QCOMPARE(first.state(), QProcess::Running);
        QVERIFY(stopProgram(first));
    }
};

QTEST_GUILESS_MAIN(LinkHandoverTest)
#include "tst_link_handover.moc"
