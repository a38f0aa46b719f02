// Replacing a file durably: the old file stays whole until a new one is
// wholly on disk, on a real small file system that runs full or is
// read-only, and what is kept of the old file (its permissions, a link to
// it); a temporary file never outlives its write.
#include "core/storage/durable_file.h"
#include "support/private_mounts.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <QProcess>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace korvel;
using namespace korvel::test;

namespace {

// The names in `folder` besides the given ones: a temporary file left behind.
QStringList strayFiles(const QString &folder, const QStringList &known)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : known)
        names.removeAll(name);
    return names;
}

} // namespace

class DurableFileTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A file system without room for the new content, or read-only: the
    // write fails naming the file and why, and the old file is as it was.
    void theOldFileStaysUntilANewOneIsWhole_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("newBytes");
        QTest::addColumn<int>("problem");
        QTest::newRow("nearly full, a small file") << "8 KB free" << 12 * 1024 << int(StorageProblem::diskFull);
        QTest::newRow("nearly full, a large file") << "8 KB free" << 400 * 1024 << int(StorageProblem::diskFull);
        QTest::newRow("full") << "full" << 100 << int(StorageProblem::diskFull);
        QTest::newRow("read-only") << "read-only" << 100 << int(StorageProblem::readOnly);
    }
    void theOldFileStaysUntilANewOneIsWhole()
    {
        QFETCH(QString, fault);
        QFETCH(int, newBytes);
        QFETCH(int, problem);
        if (!privateMountsAvailable())
            QSKIP("no private mounts on this system");
        QTemporaryDir dir;
        const QString mount = dir.filePath(QStringLiteral("disk"));
        QVERIFY(mountSmallFileSystem(mount, 64 * 1024));
        const auto unmountLater = qScopeGuard([&] { unmount(mount); });
        const QString path = QDir(mount).filePath(QStringLiteral("backup.json"));
        const QByteArray old = QByteArray("{\"old\": \"") + QByteArray(8400, 'o') + "\"}";
        writeFile(path, old);
        QStringList known{QStringLiteral("backup.json")};
        if (fault == u"read-only") {
            QVERIFY(remount(mount, true));
        } else {
            const QString filler = fillFileSystemLeaving(mount, fault == u"full" ? 0 : 8 * 1024);
            QVERIFY(!filler.isEmpty());
            known << QFileInfo(filler).fileName();
        }

        try {
            replaceFileDurably(path, QByteArray(newBytes, 'n'), FileOwner::person);
            QFAIL("replaced on a file system that cannot take it");
        } catch (const StorageError &error) {
            QCOMPARE(int(error.failure().problem), problem);
            QCOMPARE(error.failure().file, path);
        }
        QCOMPARE(contentOf(path), old);
        QCOMPARE(strayFiles(mount, known), QStringList());
        if (fault == u"read-only")
            QVERIFY(remount(mount, false));
    }

    void replacesWholeAndKeepsWhatTheFileWas()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.ini"));
        replaceFileDurably(path, "first", FileOwner::person);
        QCOMPARE(contentOf(path), QByteArray("first"));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));

        // Through a link: the link stays, the file it names is replaced.
        const QString link = dir.filePath(QStringLiteral("link.ini"));
        QVERIFY(QFile::link(path, link));
        replaceFileDurably(link, "second, longer", FileOwner::person);
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(contentOf(path), QByteArray("second, longer"));
        QCOMPARE(QFile::permissions(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        QCOMPARE(strayFiles(dir.path(), {QStringLiteral("preferences.ini"), QStringLiteral("link.ini")}), QStringList());

        // A file its owner made read-only is not replaced.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadUser));
        if (::geteuid() != 0)
            QVERIFY_THROWS_EXCEPTION(StorageError, replaceFileDurably(path, "third", FileOwner::person));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    }

    // Written piece by piece: until commit() the old file is what is read,
    // and a writer dropped unfinished leaves it so, as does one the end of
    // the program cuts short (its writer's coroutine never resumes, so
    // nothing else would remove its temporary file).
    void aStreamReplacesOnlyWhenCommitted_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("committed") << "commit";
        QTest::newRow("dropped") << "drop";
        QTest::newRow("the program ends") << "program ends";
    }
    void aStreamReplacesOnlyWhenCommitted()
    {
        QFETCH(QString, end);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("backup.json"));
        writeFile(path, "the earlier backup");
        {
            DurableFileWriter writer(path, FileOwner::person);
            writer.open();
            writer.write("{\"items\": ");
            QCOMPARE(strayFiles(dir.path(), {QStringLiteral("backup.json")}).size(), 1);
            writer.write("[]}");
            QCOMPARE(contentOf(path), QByteArray("the earlier backup"));
            if (end == u"commit")
                writer.commit();
            if (end == u"program ends") {
                removeUnfinishedTemporaryFiles();
                QCOMPARE(strayFiles(dir.path(), {QStringLiteral("backup.json")}), QStringList());
                // The write goes on in vain.
                QVERIFY_THROWS_EXCEPTION(StorageError, writer.commit());
            }
        }
        QCOMPARE(contentOf(path), end == u"commit" ? QByteArray("{\"items\": []}") : QByteArray("the earlier backup"));
        QCOMPARE(strayFiles(dir.path(), {QStringLiteral("backup.json")}), QStringList());
    }

    // The program's own files (preferences, the window's place, a cached
    // cover, the record of a wipe): whatever stands at the path is replaced
    // by a file of their own, never written through; a folder is not the
    // program's and stays.
    void theProgramsOwnFileIsNeverWrittenThrough_data()
    {
        QTest::addColumn<QString>("standing");
        QTest::newRow("link to a person's file") << "link";
        QTest::newRow("link to nothing") << "dangling link";
        QTest::newRow("pipe") << "pipe";
        QTest::newRow("folder") << "folder";
    }
    void theProgramsOwnFileIsNeverWrittenThrough()
    {
        QFETCH(QString, standing);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.ini"));
        const QString theirs = dir.filePath(QStringLiteral("notes.txt"));
        writeFile(theirs, "a person's notes");
        QStringList known{QStringLiteral("preferences.ini"), QStringLiteral("notes.txt")};
        if (standing == u"link")
            QVERIFY(QFile::link(theirs, path));
        if (standing == u"dangling link")
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone.txt")), path));
        if (standing == u"pipe")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        if (standing == u"folder") {
            QVERIFY(QDir().mkpath(path));
            writeFile(QDir(path).filePath(QStringLiteral("inside")), "kept");
            try {
                replaceFileDurably(path, "mine", FileOwner::program);
                QFAIL("a folder was replaced");
            } catch (const StorageError &error) {
                QCOMPARE(error.failure().problem, StorageProblem::notAFile);
                QCOMPARE(error.failure().file, path);
            }
            QCOMPARE(contentOf(QDir(path).filePath(QStringLiteral("inside"))), QByteArray("kept"));
        } else {
            replaceFileDurably(path, "mine", FileOwner::program);
            const QFileInfo written(path);
            QVERIFY(!written.isSymLink());
            QVERIFY(written.isFile());
            QCOMPARE(contentOf(path), QByteArray("mine"));
        }
        QCOMPARE(contentOf(theirs), QByteArray("a person's notes"));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("gone.txt"))));
        QCOMPARE(strayFiles(dir.path(), known), QStringList());
    }

    // What a writer killed in the middle left beside the file (a backup of
    // hundreds of megabytes) goes with the next write of that file, and
    // only that: not another file's, not a name that merely looks alike,
    // not a link or a folder.
    void theNextWriteRemovesWhatAKilledWriterLeft_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("removed");
        QTest::newRow("left by a killed writer") << ".backup.json.1x2y3z.tmp" << "file" << true;
        QTest::newRow("shortest random part") << ".backup.json.0.tmp" << "file" << true;
        QTest::newRow("longest random part") << ".backup.json.3w5e11264sgsf.tmp" << "file" << true;
        QTest::newRow("another file's") << ".other.json.1x2y3z.tmp" << "file" << false;
        QTest::newRow("not hidden") << "backup.json.1x2y3z.tmp" << "file" << false;
        QTest::newRow("capitals") << ".backup.json.1X2Y3Z.tmp" << "file" << false;
        QTest::newRow("no random part") << ".backup.json..tmp" << "file" << false;
        QTest::newRow("random part too long") << ".backup.json.3w5e11264sgsf0.tmp" << "file" << false;
        QTest::newRow("something after it") << ".backup.json.1x2y3z.tmp.bak" << "file" << false;
        QTest::newRow("a link") << ".backup.json.1x2y3z.tmp" << "link" << false;
        QTest::newRow("a folder") << ".backup.json.1x2y3z.tmp" << "folder" << false;
    }
    void theNextWriteRemovesWhatAKilledWriterLeft()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(bool, removed);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("backup.json"));
        const QString theirs = dir.filePath(QStringLiteral("notes.txt"));
        writeFile(theirs, "a person's notes");
        const QString left = dir.filePath(name);
        if (kind == u"file")
            writeFile(left, QByteArray(4096, 'h'));
        if (kind == u"link")
            QVERIFY(QFile::link(theirs, left));
        if (kind == u"folder")
            QVERIFY(QDir().mkpath(left));

        replaceFileDurably(path, "the new backup", FileOwner::person);
        QCOMPARE(contentOf(path), QByteArray("the new backup"));
        QCOMPARE(QFileInfo::exists(left) || QFileInfo(left).isSymLink(), !removed);
        QCOMPARE(contentOf(theirs), QByteArray("a person's notes"));
    }

    // A writer that is still at work holds its temporary file: another
    // write of the same file leaves it alone. Once its program is killed,
    // the kernel lets go, and the next write removes it.
    void aLiveWritersFileStaysUntilItsProgramIsKilled()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("backup.json"));
        writeFile(path, "the earlier backup");
        QProcess writer;
        writer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--write-and-wait"), path});
        QVERIFY(writer.waitForStarted(5000));
        const auto stopWriter = qScopeGuard([&] {
            writer.kill();
            writer.waitForFinished(5000);
        });
        QVERIFY(waitUntil([&] { return writer.canReadLine() || writer.state() != QProcess::Running; }, 20'000));
        QCOMPARE(writer.readLine().trimmed(), QByteArray("writing"));
        const QStringList holding = strayFiles(dir.path(), {QStringLiteral("backup.json")});
        QCOMPARE(holding.size(), 1);

        replaceFileDurably(path, "a backup meanwhile", FileOwner::person);
        QCOMPARE(strayFiles(dir.path(), {QStringLiteral("backup.json")}), holding);

        writer.kill();
        QVERIFY(writer.waitForFinished(5000));
        QCOMPARE(strayFiles(dir.path(), {QStringLiteral("backup.json")}), holding);
        replaceFileDurably(path, "the next backup", FileOwner::person);
        QCOMPARE(strayFiles(dir.path(), {QStringLiteral("backup.json")}), QStringList());
        QCOMPARE(contentOf(path), QByteArray("the next backup"));
    }

    void aFolderThatIsNotThereSaysSo()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("missing/backup.json"));
        try {
            replaceFileDurably(path, "x", FileOwner::person);
            QFAIL("written into a folder that is not there");
        } catch (const StorageError &error) {
            QCOMPARE(error.failure().file, path);
            QVERIFY(!error.failure().systemText.isEmpty());
        }
    }
};

int main(int argc, char **argv)
{
    // The writer that another test kills: it writes part of the file named
    // and waits to be ended.
    if (argc == 3 && std::strcmp(argv[1], "--write-and-wait") == 0) {
        DurableFileWriter writer(QString::fromLocal8Bit(argv[2]), FileOwner::person);
        writer.open();
        writer.write(QByteArray(64 * 1024, 'w'));
        std::puts("writing");
        std::fflush(stdout);
        for (;;)
            ::pause();
    }
    // Before any thread starts: full and read-only file systems of our own.
    enterPrivateMountNamespace();
    QCoreApplication app(argc, argv);
    DurableFileTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_durable_file.moc"
