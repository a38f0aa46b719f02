#include "program_fixture.h"
#include "single_instance.h"

#include "core/database/app_database.h"
#include "core/storage/app_paths.h"
#include "l10n/app_localizations.h"
#include "main/startup_failure.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QSysInfo>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace korvel;
using namespace korvel::test;
using namespace std::chrono_literals;

namespace {

// While it lives, this process looks at the channels of another session
// (a runtime folder of its own).
class OtherSession {
public:
    OtherSession()
        : previous_(qgetenv("XDG_RUNTIME_DIR"))
    {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder_.path()));
    }
    ~OtherSession() { qputenv("XDG_RUNTIME_DIR", previous_); }
    QString path() const { return folder_.path(); }
    // The environment of a program started in this session.
    QList<std::pair<QString, QString>> environment() const
    {
        return {{QStringLiteral("XDG_RUNTIME_DIR"), folder_.path()}};
    }

private:
    QTemporaryDir folder_;
    QByteArray previous_;
};

#ifdef Q_OS_UNIX
bool makePipe(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}
#endif

// Whether the note beside the folder's lock is a file of its own (no link,
// no pipe) naming the socket of the program on `dataDirectory`.
bool noteNamesTheSocket(const QString &dataDirectory)
{
    const QString note = SingleInstance::channelNotePath(dataDirectory);
    const QFileInfo info(note);
    return !info.isSymLink() && info.isFile() && fileBytes(note) == SingleInstance::serverName(dataDirectory).toUtf8();
}

// The process id of a process that has ended.
qint64 goneProcessId()
{
    QProcess process;
    process.start(QStringLiteral("true"), {});
    process.waitForFinished(10000);
    return process.processId() > 0 ? process.processId() : 999999;
}

} // namespace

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

    // A lock file the program cannot judge used to refuse the library for
    // good ("open in another session"): left empty by a power cut, holding
    // garbage, written on another machine, left read-only. The lock is the
    // operating system's now, and such a file is simply taken again.
    void lockFilesLeftBehindAreTakenAgain_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("empty, as after a power cut") << QByteArray() << false;
        QTest::newRow("garbage") << QByteArray("\x00\xff\xfe not a lock \n\n\x01", 19) << false;
        QTest::newRow("written on another machine") << QByteArray("4242\nkorvel\nanother-machine\n") << false;
        QTest::newRow("of a process that is gone")
            << QByteArray::number(goneProcessId()) + "\nkorvel\n" + QSysInfo::machineHostName().toUtf8() + "\n" << false;
        QTest::newRow("left read-only") << QByteArray("4242\nkorvel\nanother-machine\n") << true;
    }
    void lockFilesLeftBehindAreTakenAgain()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, readOnly);
        TempDataDir dir;
        const QString data = AppPaths::dataDirectory();
        QVERIFY(QDir().mkpath(data));
        const QString lock = SingleInstance::folderLockPath(data);
        writeFile(lock, content);
        if (readOnly)
            QVERIFY(QFile::setPermissions(lock, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        {
            SingleInstance instance(data);
            QCOMPARE(instance.claim({}), SingleInstance::Role::primary);
            // Really held: a start from another session finds it taken.
            OtherSession session;
            SingleInstance elsewhere(data);
            QCOMPARE(elsewhere.claim({}, 300ms), SingleInstance::Role::heldElsewhere);
        }
        // And let go with the program.
        QVERIFY(!QFile::exists(lock));
        SingleInstance next(data);
        QCOMPARE(next.claim({}), SingleInstance::Role::primary);
    }

    // What stands where the lock file belongs cannot be used at all: the
    // start says which file and why, touches nothing, and never waits for
    // a pipe.
    void lockFileThatCannotBeUsedIsNamed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a folder") << QStringLiteral("folder");
        QTest::newRow("a link to a file of the person's") << QStringLiteral("link");
#ifdef Q_OS_UNIX
        QTest::newRow("a pipe") << QStringLiteral("pipe");
#endif
    }
    void lockFileThatCannotBeUsedIsNamed()
    {
        QFETCH(QString, kind);
        TempDataDir dir;
        const QString data = AppPaths::dataDirectory();
        QVERIFY(QDir().mkpath(data));
        const QString lock = SingleInstance::folderLockPath(data);
        const QString precious = dir.filePath(QStringLiteral("precious.txt"));
        writeFile(precious, "the person's own words");
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(QDir(lock).filePath(QStringLiteral("inside"))));
        } else if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(precious, lock));
        } else {
#ifdef Q_OS_UNIX
            QVERIFY(makePipe(lock));
#endif
        }
        SingleInstance instance(data);
        QCOMPARE(instance.claim({}), SingleInstance::Role::lockUnusable);
        QVERIFY(!instance.isPrimary());
        QCOMPARE(instance.lockProblem().file, lock);
        QCOMPARE(instance.lockProblem().problem, StorageProblem::notAFile);
        const StartupFailureText text = describeLockUnusable(instance.lockProblem());
        QVERIFY2(text.message.contains(QDir::toNativeSeparators(lock)), qPrintable(text.message));
        // Nothing touched.
        QCOMPARE(fileBytes(precious), QByteArray("the person's own words"));
        if (kind == QLatin1String("folder"))
            QVERIFY(QFileInfo(QDir(lock).filePath(QStringLiteral("inside"))).isDir());
        else if (kind == QLatin1String("link"))
            QVERIFY(QFileInfo(lock).isSymLink());
        QVERIFY(!QFile::exists(SingleInstance::channelNotePath(data)));
    }

    // The real program says so in the interface language and ends.
    void unusableLockIsSaidInTheInterfaceLanguage()
    {
        TempDataDir dir;
        writeFile(AppPaths::preferencesFile(), "[General]\napp.language=japanese\n");
        const QString data = AppPaths::dataDirectory();
        const QString lock = SingleInstance::folderLockPath(data);
        QVERIFY(QDir().mkpath(lock));
        QProcess program;
        QVERIFY(startProgram(program, dir.path()));
        const bool finished = program.waitForFinished(30000);
        if (!finished)
            killProgram(program);
        QVERIFY2(finished, collectErrors(program).constData());
        QCOMPARE(program.exitCode(), 1);
        const AppLocalizations &japanese = AppLocalizations::forLanguage(u"ja");
        const QByteArray said = collectErrors(program);
        QVERIFY2(said.contains(japanese.startupLockUnusable(QDir::toNativeSeparators(lock), japanese.storageReasonNotAFile())
                                   .toUtf8()),
                 said.constData());
        QVERIFY(!QFile::exists(AppDatabase::defaultDatabasePath()));
        QVERIFY(QFileInfo(lock).isDir());
    }

    // A copy of the data folder made while the program runs (cp -a, a
    // backup restored beside it) holds the running program's lock file and
    // note. A start on the copy used to hand its link to the program on the
    // original and end: now it opens the copy.
    void aCopyOfTheFolderOpensItsOwnLibrary()
    {
        TempDataDir dir;
        seedMovie(QStringLiteral("m-1"));
        const QString data = AppPaths::dataDirectory();
        QProcess first;
        QVERIFY(startProgram(first, dir.path()));
        QVERIFY2(waitForListener(data, 30000), collectErrors(first).constData());
        QVERIFY(waitUntil([&] { return noteNamesTheSocket(data); }, 10000));

        QTemporaryDir copy;
        QCOMPARE(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), dir.path() + QStringLiteral("/."), copy.path()}), 0);
        const QString copiedData = QDir(copy.path()).filePath(QStringLiteral("data"));
        QVERIFY(QFile::exists(SingleInstance::folderLockPath(copiedData)));
        QVERIFY(QFile::exists(SingleInstance::channelNotePath(copiedData)));

        QProcess second;
        QVERIFY(startProgram(second, copy.path(), {QStringLiteral("korvel://x")}));
        QVERIFY2(waitForListener(copiedData, 30000), collectErrors(second).constData());
        QVERIFY(waitUntil([&] { return noteNamesTheSocket(copiedData); }, 10000));
        QCOMPARE(second.state(), QProcess::Running);
        QVERIFY(!collectErrors(first).contains("Another start handed over"));
        QVERIFY(stopProgram(second));
        QVERIFY(stopProgram(first));
    }

#ifdef Q_OS_UNIX
    // A pipe where the note belongs froze the start for good (the program
    // waited for a reader while holding the folder), and a start from
    // another session waited for good to read it.
    void aPipeWhereTheNoteBelongsHoldsNothing()
    {
        TempDataDir dir;
        const QString data = AppPaths::dataDirectory();
        QVERIFY(QDir().mkpath(data));
        const QString note = SingleInstance::channelNotePath(data);
        QVERIFY(makePipe(note));
        QProcess first;
        QVERIFY(startProgram(first, dir.path()));
        QVERIFY2(waitForListener(data, 30000), collectErrors(first).constData());
        // Replaced by the program's own note.
        QVERIFY2(waitUntil([&] { return noteNamesTheSocket(data); }, 10000), collectErrors(first).constData());

        // A pipe put there while it runs: a start from another session
        // neither waits for it for good nor opens the folder.
        QVERIFY(QFile::remove(note));
        QVERIFY(makePipe(note));
        OtherSession session;
        QProcess other;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(startProgram(other, dir.path(), {}, session.environment()));
        const bool ended = other.waitForFinished(30000);
        if (!ended)
            killProgram(other);
        QVERIFY2(ended, "the start from another session waited for the pipe");
        qInfo("the start from another session ended after %lld ms", timer.elapsed());
        QCOMPARE(other.exitCode(), 1);
        QVERIFY(collectErrors(other).contains("open in another session"));
        QCOMPARE(first.state(), QProcess::Running);
        QVERIFY(stopProgram(first));
    }
#endif

    // With the note a link to a file of the person's, a start wrote its
    // socket's path into that file.
    void theNoteIsNeverWrittenThroughALink()
    {
        TempDataDir dir;
        const QString data = AppPaths::dataDirectory();
        QVERIFY(QDir().mkpath(data));
        const QString precious = dir.filePath(QStringLiteral("precious.txt"));
        writeFile(precious, "the person's own words");
        const QString note = SingleInstance::channelNotePath(data);
        QVERIFY(QFile::link(precious, note));
        QProcess program;
        QVERIFY(startProgram(program, dir.path()));
        QVERIFY2(waitForListener(data, 30000), collectErrors(program).constData());
        QVERIFY(waitUntil([&] { return noteNamesTheSocket(data); }, 10000));
        QCOMPARE(fileBytes(precious), QByteArray("the person's own words"));
        QVERIFY(stopProgram(program));
        QCOMPARE(fileBytes(precious), QByteArray("the person's own words"));
        QVERIFY(!QFileInfo::exists(note) && !QFileInfo(note).isSymLink());
    }

    // Killed (a crash, kill -9): its note stays. Two starts at once from two
    // sessions: the one that loses the race used to read the old note,
    // reach nobody and end with "open in another session", losing its link.
    // It waits for the winner's note and hands over.
    void twoStartsAfterACrashEndWithOneProgram()
    {
        TempDataDir dir;
        const QString data = AppPaths::dataDirectory();
        QTemporaryDir session1;
        QTemporaryDir session2;
        const auto inSession = [](const QTemporaryDir &session) {
            return QList<std::pair<QString, QString>>{{QStringLiteral("XDG_RUNTIME_DIR"), session.path()}};
        };
        QProcess crashed;
        QVERIFY(startProgram(crashed, dir.path(), {}, inSession(session1)));
        QVERIFY2(waitUntil([&] { return QFileInfo(SingleInstance::channelNotePath(data)).size() > 0; }, 30000),
                 collectErrors(crashed).constData());
        killProgram(crashed);
        QVERIFY(QFile::exists(SingleInstance::channelNotePath(data)));

        QProcess one;
        QProcess two;
        QVERIFY(startProgram(one, dir.path(), {QStringLiteral("korvel://one")}, inSession(session1)));
        QVERIFY(startProgram(two, dir.path(), {QStringLiteral("korvel://two")}, inSession(session2)));
        QVERIFY(waitUntil([&] { return one.state() == QProcess::NotRunning || two.state() == QProcess::NotRunning; },
                          30000));
        QProcess &ended = one.state() == QProcess::NotRunning ? one : two;
        QProcess &running = &ended == &one ? two : one;
        QCOMPARE(ended.exitStatus(), QProcess::NormalExit);
        QVERIFY2(ended.exitCode() == 0, collectErrors(ended).constData());
        QVERIFY2(waitUntil([&] { return collectErrors(running).contains("Another start handed over 1 arguments"); }, 20000),
                 collectErrors(running).constData());
        QCOMPARE(running.state(), QProcess::Running);
        QVERIFY(stopProgram(running));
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
