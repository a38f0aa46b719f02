// Replacing a file durably: the old file stays whole until a new one is
// wholly on disk, on a real small file system that runs full or is
// read-only, and what is kept of the old file (its permissions, a link to it).
#include "core/storage/durable_file.h"
#include "support/private_mounts.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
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
            replaceFileDurably(path, QByteArray(newBytes, 'n'));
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
        replaceFileDurably(path, "first");
        QCOMPARE(contentOf(path), QByteArray("first"));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));

        // Through a link: the link stays, the file it names is replaced.
        const QString link = dir.filePath(QStringLiteral("link.ini"));
        QVERIFY(QFile::link(path, link));
        replaceFileDurably(link, "second, longer");
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(contentOf(path), QByteArray("second, longer"));
        QCOMPARE(QFile::permissions(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        QCOMPARE(strayFiles(dir.path(), {QStringLiteral("preferences.ini"), QStringLiteral("link.ini")}), QStringList());

        // A file its owner made read-only is not replaced.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadUser));
        if (::geteuid() != 0)
            QVERIFY_THROWS_EXCEPTION(StorageError, replaceFileDurably(path, "third"));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    }

    // Written piece by piece: until commit() the old file is what is read,
    // and a writer dropped unfinished leaves it so.
    void aStreamReplacesOnlyWhenCommitted_data()
    {
        QTest::addColumn<bool>("commit");
        QTest::newRow("committed") << true;
        QTest::newRow("dropped") << false;
    }
    void aStreamReplacesOnlyWhenCommitted()
    {
        QFETCH(bool, commit);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("backup.json"));
        writeFile(path, "the earlier backup");
        {
            DurableFileWriter writer(path);
            writer.open();
            writer.write("{\"items\": ");
            writer.write("[]}");
            QCOMPARE(contentOf(path), QByteArray("the earlier backup"));
            if (commit)
                writer.commit();
        }
        QCOMPARE(contentOf(path), commit ? QByteArray("{\"items\": []}") : QByteArray("the earlier backup"));
        QCOMPARE(strayFiles(dir.path(), {QStringLiteral("backup.json")}), QStringList());
    }

    void aFolderThatIsNotThereSaysSo()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("missing/backup.json"));
        try {
            replaceFileDurably(path, "x");
            QFAIL("written into a folder that is not there");
        } catch (const StorageError &error) {
            QCOMPARE(error.failure().file, path);
            QVERIFY(!error.failure().systemText.isEmpty());
        }
    }
};

int main(int argc, char **argv)
{
    // Before any thread starts: full and read-only file systems of our own.
    enterPrivateMountNamespace();
    QCoreApplication app(argc, argv);
    DurableFileTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_durable_file.moc"
