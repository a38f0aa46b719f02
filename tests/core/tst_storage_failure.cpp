/*
 * Checks how caught exceptions and errno values become a storage problem, and how that problem
 * becomes a sentence for the user. Database errors go through storageFailureOf, raw errno values
 * through storageProblemOfErrno, and the message functions take the same kind of exception pointer
 * together with a language. The last test turns to the probes, which look at a path on the real
 * disk and have to stay without a finding when nothing is wrong there. Each test builds its own
 * input, so the tests need no order among themselves.
 */
#include "core/database/sql.h"
#include "core/platform/key_value_store.h"
#include "core/storage/cover_storage.h"
#include "core/storage/storage_failure.h"
#include "l10n/app_localizations.h"
#include "support/test_support.h"

#include <QTest>
#include <cerrno>
#include <sqlite3.h>

using namespace korvel;

// Lets the enum travel in a test data column, from addColumn in a _data function to QFETCH in the
// test of the same name.
Q_DECLARE_METATYPE(korvel::StorageProblem)

// Failures of the database and of files become what a person can act on:
// the file and the reason, in the interface language.
class StorageFailureTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void databaseErrorsByReason_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("systemErrno");
        QTest::addColumn<StorageProblem>("problem");
        QTest::newRow("read-only file") << SQLITE_READONLY << 0 << StorageProblem::readOnly;
        // An extended SQLite code keeps its primary code in the low byte: this one is 8 + (6 << 8)
        // = 1544, and 1544 & 0xff is 8, SQLITE_READONLY. Comparing the whole number with the
        // primary code would miss it.
        QTest::newRow("read-only directory") << int(SQLITE_READONLY_DIRECTORY) << 0 << StorageProblem::readOnly;
        QTest::newRow("disk full") << SQLITE_FULL << ENOSPC << StorageProblem::diskFull;
        QTest::newRow("locked by another program") << SQLITE_BUSY << 0 << StorageProblem::inUse;
        QTest::newRow("not a database") << SQLITE_NOTADB << 0 << StorageProblem::damaged;
        QTest::newRow("corrupt") << SQLITE_CORRUPT << 0 << StorageProblem::damaged;
        // SQLITE_CANTOPEN does not tell why, so errno decides: EACCES here, EROFS in the next row,
        // and 0 in the last row, which leaves the problem as other.
        QTest::newRow("cannot open, permission") << SQLITE_CANTOPEN << EACCES << StorageProblem::permissionDenied;
        QTest::newRow("cannot open, read-only mount") << SQLITE_CANTOPEN << EROFS << StorageProblem::readOnly;
        // A used-up quota counts as a full disk, although the SQLite code is a general write
        // error; with EIO the same code stays other.
        QTest::newRow("write error, quota") << int(SQLITE_IOERR_WRITE) << EDQUOT << StorageProblem::diskFull;
        QTest::newRow("write error, unknown") << int(SQLITE_IOERR_WRITE) << EIO << StorageProblem::other;
        QTest::newRow("cannot open, no cause") << SQLITE_CANTOPEN << 0 << StorageProblem::other;
    }
    void databaseErrorsByReason()
    {
        QFETCH(int, code);
        QFETCH(int, systemErrno);
        QFETCH(StorageProblem, problem);
        const QString file = QStringLiteral("/data/korvel.db");
        // The error is wrapped without being thrown, which gives the same kind of pointer as
        // std::current_exception() inside a catch block.
        const auto failure = storageFailureOf(std::make_exception_ptr(SqlError(code, QStringLiteral("sqlite says"), systemErrno, file)));
        QVERIFY(failure);
        QCOMPARE(failure->problem, problem);
        QCOMPARE(failure->file, file);
        // Without a reason of its own, the system's words are shown.
        if (problem == StorageProblem::other)
            QVERIFY(!failure->systemText.isEmpty());
    }

    // The exceptions hold the kind of problem and not a finished sentence, so one and the same
    // pointer yields English and German text. Only the message for a failed opening names the
    // file; the one for a failed write gives just the reason.
    void messagesNameFileAndReason()
    {
        const AppLocalizations &english = AppLocalizations::forLanguage(u"en");
        const AppLocalizations &german = AppLocalizations::forLanguage(u"de");
        const auto full = std::make_exception_ptr(SqlError(SQLITE_FULL, QStringLiteral("database or disk is full"), ENOSPC,
                                                           QStringLiteral("/data/korvel.db")));
        QCOMPARE(failedWriteMessage(english, full), QStringLiteral("Couldn’t save the change: no space left on device"));
        QCOMPARE(openFailureMessage(english, full),
                 QStringLiteral("Can’t open %1: no space left on device").arg(QDir::toNativeSeparators(QStringLiteral("/data/korvel.db"))));
        QCOMPARE(failedWriteMessage(german, full),
                 QStringLiteral("Die Änderung konnte nicht gespeichert werden: kein Speicherplatz mehr auf dem Gerät"));

        // The preference file and cover files carry their failure along.
        const auto preferences = std::make_exception_ptr(PreferenceStoreError(
            "cannot write", StorageFailure{StorageProblem::permissionDenied, QStringLiteral("/data/preferences.ini"), {}}));
        QCOMPARE(openFailureMessage(english, preferences),
                 QStringLiteral("Can’t open %1: permission denied").arg(QDir::toNativeSeparators(QStringLiteral("/data/preferences.ini"))));
        const auto cover = std::make_exception_ptr(
            CoverStorageError("cannot write", StorageFailure{StorageProblem::readOnly, QStringLiteral("/data/covers"), {}}));
        QCOMPARE(failedWriteMessage(english, cover), QStringLiteral("Couldn’t save the change: the file or its folder is read-only"));

        // An unknown cause shows the system's words; an error that concerns
        // no file shows its own text.
        const auto unknown = std::make_exception_ptr(SqlError(SQLITE_IOERR_WRITE, QStringLiteral("disk I/O error"), EIO,
                                                              QStringLiteral("/data/korvel.db")));
        // The words come from errno, not from the SQLite text "disk I/O error". They are computed
        // here because strerror differs between systems and answers in the local encoding.
        QCOMPARE(failedWriteMessage(english, unknown),
                 QStringLiteral("Couldn’t save the change: ") + QString::fromLocal8Bit(std::strerror(EIO)));
        const auto plain = std::make_exception_ptr(std::runtime_error("no secure store"));
        // With no file to name, the opening message is the bare error text, while the write
        // message keeps its introduction.
        QCOMPARE(openFailureMessage(english, plain), QStringLiteral("no secure store"));
        QCOMPARE(failedWriteMessage(english, plain), QStringLiteral("Couldn’t save the change: no secure store"));
        QVERIFY(!storageFailureOf(plain));
    }

    void errnoReasons_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<StorageProblem>("problem");
        QTest::newRow("EACCES") << EACCES << StorageProblem::permissionDenied;
        QTest::newRow("EPERM") << EPERM << StorageProblem::permissionDenied;
        QTest::newRow("ENOSPC") << ENOSPC << StorageProblem::diskFull;
        QTest::newRow("EROFS") << EROFS << StorageProblem::readOnly;
        QTest::newRow("EBUSY") << EBUSY << StorageProblem::inUse;
        QTest::newRow("ENOENT") << ENOENT << StorageProblem::other;
    }
    void errnoReasons()
    {
        QFETCH(int, error);
        QFETCH(StorageProblem, problem);
        QCOMPARE(storageProblemOfErrno(error), problem);
    }

    void probesFindNothingWrongWhereAllIsWell()
    {
        test::TempDataDir dir;
        const QString file = dir.filePath(QStringLiteral("missing/deeper/file.ini"));
        QCOMPARE(probeWriteFailure(file).problem, StorageProblem::other);
        QVERIFY(probeWriteFailure(file).systemText.isEmpty());
        QCOMPARE(probeReadFailure(file).problem, StorageProblem::other);
        QVERIFY(canWriteIn(dir.path()));
        // The probe leaves nothing behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());

        // A readable file that is there (not executable, as files are not).
        const QString present = dir.filePath(QStringLiteral("cover.jpg"));
        QFile written(present);
        QVERIFY(written.open(QIODevice::WriteOnly));
        written.close();
        // Sets the mode exactly, whatever the umask gave. A probe asking for the execute right, as
        // one does for folders, would report permissionDenied here. The file is created after the
        // listing above, which expects an empty folder.
        QVERIFY(QFile::setPermissions(present, QFile::ReadOwner | QFile::WriteOwner));
        // The extra parentheses keep the macro from splitting the braces at their commas.
        QCOMPARE(probeReadFailure(present), (StorageFailure{StorageProblem::other, present, {}}));
    }
};

QTEST_GUILESS_MAIN(StorageFailureTest)
#include "tst_storage_failure.moc"
