#include "program_fixture.h"
#include "single_instance.h"

#include "core/database/app_database.h"
#include "core/storage/app_paths.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QTest>

using namespace korvel;
using namespace korvel::test;

class SingleInstanceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void secondStartHandsOverAndEnds()
    {
        TempDataDir dir;
        QProcess first;
        QVERIFY(startProgram(first, dir.path()));
        QVERIFY2(waitForListener(AppPaths::dataDirectory(), 20000), collectErrors(first).constData());

        QProcess second;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(startProgram(second, dir.path(), {QStringLiteral("korvel://title/movie/603"), QStringLiteral("--x")}));
        QVERIFY2(second.waitForFinished(10000), "the second start kept running");
        const qint64 elapsed = timer.elapsed();
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        qInfo("handover took %lld ms from start to exit", elapsed);
        QVERIFY2(elapsed < 3000, "the handover took seconds");
        // The second start made no window, opened no database of its own
        // and is gone; the first one took its two arguments and runs on.
        QVERIFY(waitUntil([&] { return collectErrors(first).contains("Another start handed over 2 arguments"); }));
        QCOMPARE(first.state(), QProcess::Running);

        // A start from this process is answered the same way.
        SingleInstance client(AppPaths::dataDirectory());
        QCOMPARE(client.claim({QStringLiteral("korvel://x")}), SingleInstance::Role::handedOver);
        QVERIFY(!client.isPrimary());
        QVERIFY(waitUntil([&] { return collectErrors(first).contains("Another start handed over 1 arguments"); }));
        // Asked to quit as the session would, it ends cleanly and frees the folder.
        QVERIFY(stopProgram(first));
        QVERIFY(!QFile::exists(SingleInstance::lockFilePath(AppPaths::dataDirectory())));
    }

    void crashedProgramDoesNotBlockTheNextStart()
    {
        TempDataDir dir;
        QProcess crashed;
        QVERIFY(startProgram(crashed, dir.path()));
        QVERIFY(waitForListener(AppPaths::dataDirectory(), 20000));
        // Killed as a crash would end it: its lock and socket stay behind.
        killProgram(crashed);
        QVERIFY(QFile::exists(SingleInstance::lockFilePath(AppPaths::dataDirectory())));

        QProcess next;
        QVERIFY(startProgram(next, dir.path()));
        QVERIFY2(waitForListener(AppPaths::dataDirectory(), 20000), collectErrors(next).constData());
        QCOMPARE(next.state(), QProcess::Running);
        SingleInstance client(AppPaths::dataDirectory());
        QCOMPARE(client.claim({}), SingleInstance::Role::handedOver);
        QVERIFY(waitUntil([&] { return collectErrors(next).contains("Another start handed over 0 arguments"); }));
        QVERIFY(stopProgram(next));
    }

    void programsOnOtherFoldersRunSideBySide()
    {
        TempDataDir one;
        const QString firstData = AppPaths::dataDirectory();
        QProcess first;
        QVERIFY(startProgram(first, one.path()));
        TempDataDir two;
        const QString secondData = AppPaths::dataDirectory();
        QVERIFY(firstData != secondData);
        QProcess second;
        QVERIFY(startProgram(second, two.path()));
        QVERIFY(waitForListener(firstData, 20000));
        QVERIFY(waitForListener(secondData, 20000));
        QCOMPARE(first.state(), QProcess::Running);
        QCOMPARE(second.state(), QProcess::Running);
        QVERIFY(stopProgram(first));
        QVERIFY(stopProgram(second));
    }

    // Two starts on one folder used to keep two libraries in memory, and the
    // later write of one replaced the other's. Now the second start only hands
    // over, and every edit of the running program stays.
    void noEditIsLost()
    {
        TempDataDir dir;
        seedMovie(QStringLiteral("m-1"));
        const QString database = AppDatabase::defaultDatabasePath();
        const QString picture = dir.filePath(QStringLiteral("screen.png"));
        QProcess first;
        QVERIFY(startProgram(first, dir.path(), {},
                             {{QStringLiteral("KORVEL_SCREENSHOT"), picture},
                              {QStringLiteral("KORVEL_SCREENSHOT_STEPS"),
                               QStringLiteral("push:MediaDetailPage(mediaId=m-1);call:titleDetails.setWatched(true);"
                                              "wait:4000;call:titleDetails.setRating(7)")}}));
        QVERIFY2(waitUntil([&] {
                     return storedInteger(database, "SELECT watched_at FROM media_items WHERE id = 'm-1'").has_value()
                         || first.state() == QProcess::NotRunning;
                 },
                           30000),
                 collectErrors(first).constData());
        QCOMPARE(first.state(), QProcess::Running);

        QProcess second;
        QVERIFY(startProgram(second, dir.path(), {QStringLiteral("korvel://x")}));
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);

        QVERIFY2(first.waitForFinished(30000), "the first program did not finish its steps");
        QCOMPARE(first.exitCode(), 0);
        QVERIFY(storedInteger(database, "SELECT watched_at FROM media_items WHERE id = 'm-1'").has_value());
        QCOMPARE(storedInteger(database, "SELECT rating FROM media_items WHERE id = 'm-1'"), std::optional<qint64>(7));
        QVERIFY(collectErrors(first).contains("Another start handed over 1 arguments"));
        // A program that ends normally takes its lock with it.
        QVERIFY(!QFile::exists(SingleInstance::lockFilePath(AppPaths::dataDirectory())));
    }

    void malformedMessagesAreDropped()
    {
        TempDataDir dir;
        QProcess program;
        QVERIFY(startProgram(program, dir.path()));
        QVERIFY(waitForListener(AppPaths::dataDirectory(), 20000));
        {
            // A length beyond the limit: the connection is closed unanswered.
            QLocalSocket socket;
            socket.connectToServer(SingleInstance::serverName(AppPaths::dataDirectory()));
            QVERIFY(socket.waitForConnected(2000));
            QByteArray header;
            QDataStream(&header, QIODevice::WriteOnly) << quint32(SingleInstance::maxMessageBytes + 1);
            socket.write(header);
            QVERIFY(socket.waitForBytesWritten(2000));
            QVERIFY(waitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }));
            QCOMPARE(socket.bytesAvailable(), 0);
        }
        {
            // Not our message: closed unanswered as well.
            QLocalSocket socket;
            socket.connectToServer(SingleInstance::serverName(AppPaths::dataDirectory()));
            QVERIFY(socket.waitForConnected(2000));
            QByteArray message;
            QDataStream(&message, QIODevice::WriteOnly) << quint32(8) << quint32(1) << quint32(2);
            socket.write(message);
            QVERIFY(socket.waitForBytesWritten(2000));
            QVERIFY(waitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }));
            QCOMPARE(socket.bytesAvailable(), 0);
        }
        // The channel still serves a proper start.
        SingleInstance client(AppPaths::dataDirectory());
        QCOMPARE(client.claim({QStringLiteral("a")}), SingleInstance::Role::handedOver);
        QVERIFY(waitUntil([&] { return collectErrors(program).contains("Another start handed over 1 arguments"); }));
        QCOMPARE(collectErrors(program).count("Another start handed over"), 1);
        QVERIFY(stopProgram(program));
    }
};

QTEST_MAIN(SingleInstanceTest)
#include "tst_single_instance.moc"
