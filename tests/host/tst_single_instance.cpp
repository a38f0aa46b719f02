#include "program_fixture.h"
#include "single_instance.h"

#include "core/database/app_database.h"
#include "core/storage/app_paths.h"
#include "l10n/app_localizations.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QTemporaryDir>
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

    // The runtime folder, where the socket lives, differs between sessions
    // (desktop, ssh, su) and machines sharing a home folder; two programs on
    // one data folder each kept their own library and the later write of one
    // erased the other's edit. The data folder's own lock keeps the second
    // one off: where the running program can be reached it takes the
    // arguments, otherwise the start says the library is open elsewhere, in
    // the interface language, and ends without touching the folder.
    void startsFromAnotherSessionNeverShareTheFolder()
    {
        TempDataDir dir;
        seedMovie(QStringLiteral("m-1"));
        {
            QFile preferences(AppPaths::preferencesFile());
            QVERIFY(preferences.open(QIODevice::WriteOnly));
            preferences.write("[General]\napp.language=japanese\n");
        }
        QTemporaryDir session1;
        QTemporaryDir session2;
        const QString data = AppPaths::dataDirectory();
        const bool hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        const QByteArray ownRuntime = qgetenv("XDG_RUNTIME_DIR");
        const auto inSession = [](const QTemporaryDir &session) {
            return QList<std::pair<QString, QString>>{{QStringLiteral("XDG_RUNTIME_DIR"), session.path()}};
        };
        const auto restoreRuntime = qScopeGuard([&] {
            if (hadRuntime)
                qputenv("XDG_RUNTIME_DIR", ownRuntime);
            else
                qunsetenv("XDG_RUNTIME_DIR");
        });
        // This process looks at the first session's channel.
        qputenv("XDG_RUNTIME_DIR", session1.path().toUtf8());

        QProcess first;
        QVERIFY(startProgram(first, dir.path(), {}, inSession(session1)));
        QVERIFY2(waitForListener(data, 20000), collectErrors(first).constData());

        // Reachable from the other session: handed over.
        QProcess second;
        QVERIFY(startProgram(second, dir.path(), {QStringLiteral("korvel://x")}, inSession(session2)));
        QVERIFY(second.waitForFinished(10000));
        QVERIFY2(second.exitCode() == 0, collectErrors(second).constData());
        QVERIFY(waitUntil([&] { return collectErrors(first).contains("Another start handed over 1 arguments"); }));

        // Out of reach (another machine, a runtime folder this session
        // cannot see): refused, with nothing of the folder touched.
        QVERIFY(QFile::remove(SingleInstance::serverName(data)));
        const QStringList before = QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        const QByteArray lockBefore = fileHash(SingleInstance::folderLockPath(data));
        QProcess third;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(startProgram(third, dir.path(), {}, inSession(session2)));
        QVERIFY(third.waitForFinished(15000));
        qInfo("the refused start ended after %lld ms", timer.elapsed());
        QCOMPARE(third.exitCode(), 1);
        const QByteArray said = collectErrors(third);
        QVERIFY2(said.contains(AppLocalizations::forLanguage(u"ja").startupLibraryInUse().toUtf8()), said.constData());
        QVERIFY(!said.contains("First frame"));
        QCOMPARE(QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        QCOMPARE(fileHash(SingleInstance::folderLockPath(data)), lockBefore);
        QVERIFY(QDir(session2.path()).entryList(QDir::Files | QDir::System | QDir::Hidden).isEmpty());
        QCOMPARE(first.state(), QProcess::Running);

        // Once the first program has ended, the other session opens the folder.
        QVERIFY(stopProgram(first));
        QVERIFY(!QFile::exists(SingleInstance::folderLockPath(data)));
        QVERIFY(!QFile::exists(SingleInstance::channelNotePath(data)));
        QProcess later;
        QVERIFY(startProgram(later, dir.path(), {}, inSession(session2)));
        qputenv("XDG_RUNTIME_DIR", session2.path().toUtf8());
        QVERIFY2(waitForListener(data, 20000), collectErrors(later).constData());
        QVERIFY(stopProgram(later));
    }

    // Arguments a running program would not take are said to be refused,
    // not late; arguments of any reasonable length are taken.
    void longArgumentsAreTakenOrRefused()
    {
        TempDataDir dir;
        QProcess program;
        QVERIFY(startProgram(program, dir.path()));
        QVERIFY(waitForListener(AppPaths::dataDirectory(), 20000));
        // Five of 120,000 characters each.
        QStringList arguments;
        for (int i = 0; i < 5; ++i)
            arguments << QStringLiteral("korvel://") + QString(120000, QLatin1Char('a' + i));
        SingleInstance client(AppPaths::dataDirectory());
        QCOMPARE(client.claim(arguments), SingleInstance::Role::handedOver);
        QVERIFY(waitUntil([&] { return collectErrors(program).contains("Another start handed over 5 arguments"); }));

        QElapsedTimer timer;
        timer.start();
        SingleInstance tooMuch(AppPaths::dataDirectory());
        QCOMPARE(tooMuch.claim({QString(int(SingleInstance::maxMessageBytes), u'x')}), SingleInstance::Role::failed);
        QVERIFY2(tooMuch.errorString().contains(QStringLiteral("refused")), qPrintable(tooMuch.errorString()));
        QVERIFY(timer.elapsed() < 3000);
        QCOMPARE(collectErrors(program).count("Another start handed over"), 1);
        QVERIFY(stopProgram(program));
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
