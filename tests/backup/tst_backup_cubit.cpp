// The backup controller: one action at a time, its states and the file name
// it suggests, cancelled dialogs, and failures with and without a reason.
#include "backup_fixture.h"
#include "fake_backup_files.h"

#include "core/state/state_holder.h"
#include "features/backup/presentation/backup_cubit.h"
#include "features/settings/presentation/settings_labels.h"
#include "l10n/app_localizations.h"

#include <QSignalSpy>
#include <QtTest>

using namespace korvel;
using namespace korvel::test;

namespace {

// Every state the holder publishes, as its text form; errors reported to the
// observer are counted.
class Recorder final : public StateObserver {
public:
    // Appends each text in the order it was published, repeats included, so a test that compares
    // the whole list also notices a state too many or one out of order.
    void onChange(const StateHolder &, const QString &stateText) override { states << stateText; }
    // Keeps a number and drops the text. Tests use it to tell an expected outcome, such as a
    // cancelled dialog (0), from a failure that is also reported as an error (1).
    void onError(const StateHolder &, const QString &) override { ++errors; }
    QStringList states;
    int errors = 0;
};

// The observer is global to the process, so two live fixtures would compete for it: the later one
// would receive the states of both. The tests here therefore build one each at most, and a second
// cubit built beside the fixture's own is still recorded.
struct Fixture {
    Fixture()
    {
        // The recorder already exists at this point, because default member initialisers run
        // before the constructor body. Installing it before the cubit is built means nothing the
        // cubit publishes can be missed.
        setGlobalStateObserver(recorder);
        // 5 March 2026, 23:30 local time.
        library.clock->set(fromDateTime(QDateTime(QDate(2026, 3, 5), QTime(23, 30))));
        cubit = std::make_unique<BackupCubit>(library.service, files, library.clock);
    }
    // Runs before the members are destroyed, so the observer is cleared while the cubit still
    // exists, and the next test starts without this recorder.
    ~Fixture() { setGlobalStateObserver(nullptr); }

    BackupLibrary library;
    std::shared_ptr<FakeBackupFiles> files = std::make_shared<FakeBackupFiles>();
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    // Declared last and so destroyed first, while the library, the files and the clock it was
    // built with are still there.
    std::unique_ptr<BackupCubit> cubit;
};

// A cover store that fails on reading, for an export that has to embed a cover. Without co_await
// or co_return, store and read are ordinary functions: they throw at the call itself, before any
// task exists. A caller that calls and awaits in one expression sees the same exception either
// way.
class FailingCovers final : public CoverStorage {
public:
    QCoro::Task<QUrl> store(QByteArray, QString, QString) override { throw CoverStorageError("disk full"); }
    QCoro::Task<std::optional<QByteArray>> read(QUrl) override { throw CoverStorageError("unreadable"); }
    QCoro::Task<void> remove(QUrl) override { co_return; }
};

} // namespace

class BackupCubitTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The clock stands at 23:30 local time on purpose. In a zone five hours behind UTC that is
    // already 04:30 on 6 March in UTC, so a name built from the UTC date would say 2026-03-06 and
    // fail there.
    void exportSavesUnderTodaysName()
    {
        Fixture f;
        f.library.put({makeItem(QStringLiteral("a")), makeItem(QStringLiteral("b"))});
        settle(f.cubit->exportLibrary());
        // The idle state a cubit starts in is not published, so the list begins with the progress
        // state. The count is that of the two titles put in above.
        QCOMPARE(f.recorder->states, (QStringList{QStringLiteral("BackupState.inProgress(action: BackupAction.export)"),
                                                  QStringLiteral("BackupState.exported(count: 2)")}));
        QCOMPARE(f.files->savedNames, QStringList{QStringLiteral("korvel-backup-2026-03-05.json")});
        QCOMPARE(LibraryBackupCodec::decode(f.files->savedBytes).first.size(), 2);
    }

    // A save answer of false stands for a dialog the user closed. That is neither a success nor a
    // failure: the state goes back to idle and no error is reported.
    void cancelledSaveReturnsToIdle()
    {
        Fixture f;
        f.files->saveAnswer = false;
        settle(f.cubit->exportLibrary());
        QCOMPARE(f.cubit->state(), BackupState::idle());
        QCOMPARE(f.recorder->errors, 0);
    }

    // A cover file that cannot be read is named with why; a failure of no
    // file has no reason to give.
    void failedExportSaysWhatFailed_data()
    {
        QTest::addColumn<bool>("coverFails");
        QTest::newRow("a cover cannot be read") << true;
        QTest::newRow("an unexpected failure") << false;
    }

    void failedExportSaysWhatFailed()
    {
        QFETCH(bool, coverFails);
        Fixture f;
        // The picture is really on disk, so the failure can come from the store alone. Deleting
        // the file would not do: an export leaves out a cover whose file is gone and carries on.
        const QUrl cover = f.library.storeCover(QStringLiteral("a"));
        MediaItem item = makeItem(QStringLiteral("a"));
        item.cover = cover;
        f.library.put({item, makeItem(QStringLiteral("b"))});
        std::shared_ptr<LibraryBackupService> service = f.library.service;
        if (coverFails)
            service = std::make_shared<LibraryBackupService>(f.library.library, f.library.listStore,
                                                             std::make_shared<FailingCovers>(), f.library.clock);
        else
            f.files->saveError = std::make_exception_ptr(std::runtime_error("cannot write"));
        // The fixture's cubit is bound to the fixture's service, so the failing service needs a
        // cubit of its own. Its states and errors still reach the recorder, which is installed
        // globally.
        BackupCubit cubit(service, f.files, f.library.clock);
        settle(cubit.exportLibrary());
        const AppLocalizations &english = AppLocalizations::forLanguage(u"en");
        if (coverFails) {
            // The store's exception carries no failure details, so the problem is "other", its
            // text becomes the system text, and the path is that of the cover being read.
            const StorageFailure unreadable{StorageProblem::other, cover.toLocalFile(), QStringLiteral("unreadable")};
            QVERIFY(cubit.state().fileFailure);
            QCOMPARE(cubit.state().fileFailure->file, unreadable.file);
            QCOMPARE(cubit.state().fileFailure->systemText, unreadable.systemText);
            QCOMPARE(cubit.state(), BackupState::failure(BackupAction::exportLibrary, std::nullopt, unreadable,
                                                         FailedFile::libraryFile));
            QCOMPARE(SettingsLabels::backupMessage(english, cubit.state()),
                     QStringLiteral("The export failed: can’t read %1: unreadable").arg(cover.toLocalFile()));
        } else {
            QCOMPARE(cubit.state(), BackupState::failure(BackupAction::exportLibrary));
            // The exception's own text, "cannot write", does not reach the user: without a
            // StorageFailure the message ends after the bare statement.
            QCOMPARE(SettingsLabels::backupMessage(english, cubit.state()), QStringLiteral("The export failed."));
        }
        QCOMPARE(f.recorder->errors, 1);
        QVERIFY(f.files->savedNames.isEmpty());
    }

    // A file that could not be written is kept in the failure, for the
    // message to name it and say why.
    void aFailedWriteKeepsItsReason()
    {
        Fixture f;
        f.library.put({makeItem(QStringLiteral("a"))});
        // Unlike the plain runtime_error above, a StorageError brings its StorageFailure along.
        // The state must hold it unchanged, here with an empty system text, and without the mark
        // for a file of the library.
        const StorageFailure failure{StorageProblem::diskFull, QStringLiteral("/media/usb/k.json"), {}};
        f.files->saveError = std::make_exception_ptr(StorageError("cannot write", failure));
        BackupCubit cubit(f.library.service, f.files, f.library.clock);
        settle(cubit.exportLibrary());
        QCOMPARE(cubit.state(), BackupState::failure(BackupAction::exportLibrary, std::nullopt, failure));
    }

    // The library holds a, the file holds a and n. In replace mode a is in both and counts as
    // updated, n counts as added, and nothing local is missing from the file, so the summary is 1
    // added, 0 removed, 1 updated.
    void importReportsItsSummary()
    {
        Fixture f;
        f.library.put({makeItem(QStringLiteral("a"))});
        f.files->pickAnswer = LibraryBackupCodec::encode({makeItem(QStringLiteral("a")), makeItem(QStringLiteral("n"))},
                                                          f.library.clock->now(), {});
        settle(f.cubit->importLibrary(ImportMode::replace, QStringLiteral("Choose backup")));
        QCOMPARE(f.files->pickTitles, QStringList{QStringLiteral("Choose backup")});
        QCOMPARE(f.cubit->state(), BackupState::imported(ImportSummary{1, 0, 1}));
        QCOMPARE(f.recorder->states.last(),
                 QStringLiteral("BackupState.imported(summary: (added: 1, removed: 0, updated: 1))"));
    }

    // No pick answer is set, which stands for a cancelled dialog. Replace mode makes this the
    // strict case: a cancel taken for an empty library would remove the local title.
    void cancelledPickReadsNothing()
    {
        Fixture f;
        f.library.put({makeItem(QStringLiteral("a"))});
        settle(f.cubit->importLibrary(ImportMode::replace, QStringLiteral("Choose backup")));
        QCOMPARE(f.cubit->state(), BackupState::idle());
        QCOMPARE(f.library.titles().size(), 1);
    }

    void unreadableFileIsAFailureWithItsReason()
    {
        Fixture f;
        // Valid JSON, but an array and not the object of a backup. The error is therefore
        // notABackup and not invalidJson.
        f.files->pickAnswer = QByteArray("[]");
        settle(f.cubit->importLibrary(ImportMode::merge, QString()));
        QCOMPARE(f.cubit->state(), BackupState::failure(BackupAction::importLibrary, BackupError::notABackup));
        QCOMPARE(f.recorder->states.last(),
                 QStringLiteral("BackupState.failure(action: BackupAction.import, error: BackupError.notABackup)"));
        // A file that is no backup is not an error of the program.
        QCOMPARE(f.recorder->errors, 0);

        // Refused by the dialog for its size: said as such.
        f.files->pickError = std::make_exception_ptr(BackupException(BackupError::tooLarge));
        // The earlier pick answer is still set, but the error takes precedence. This also shows
        // that a failure does not block the next action; only one in progress does.
        settle(f.cubit->importLibrary(ImportMode::merge, QString()));
        QCOMPARE(f.cubit->state(), BackupState::failure(BackupAction::importLibrary, BackupError::tooLarge));
        QCOMPARE(f.recorder->errors, 0);
    }

    // Same path as above, but with an exception that is not a BackupException: the failure has no
    // reason to show, and this time the observer is told of an error.
    void otherImportFailuresHaveNoReason()
    {
        Fixture f;
        f.files->pickError = std::make_exception_ptr(std::runtime_error("cannot read"));
        settle(f.cubit->importLibrary(ImportMode::merge, QString()));
        QCOMPARE(f.cubit->state(), BackupState::failure(BackupAction::importLibrary));
        QCOMPARE(f.recorder->errors, 1);
    }

    void oneActionAtATime()
    {
        Fixture f;
        f.files->hold = true;
        f.files->pickAnswer = LibraryBackupCodec::encode({makeItem(QStringLiteral("n"))}, f.library.clock->now(), {});
        // The task starts running at the call and stops in the held dialog. It is kept in a
        // variable so that it can be awaited after the release.
        QCoro::Task<void> import = f.cubit->importLibrary(ImportMode::merge, QString());
        QVERIFY(waitUntil([&] { return !f.files->pickTitles.isEmpty(); }));
        QCOMPARE(f.cubit->state(), BackupState::inProgress(BackupAction::importLibrary));
        // Ignored while the import runs.
        settle(f.cubit->exportLibrary());
        // Both calls must finish while the dialog is still held, or settle could not return. The
        // single pick title proves that the second import did not open a dialog.
        settle(f.cubit->importLibrary(ImportMode::replace, QString()));
        QCOMPARE(f.files->pickTitles.size(), 1);
        QCOMPARE(f.cubit->state(), BackupState::inProgress(BackupAction::importLibrary));
        f.files->release();
        settle(std::move(import));
        QCOMPARE(f.cubit->state(), BackupState::imported(ImportSummary{1, 0, 0}));
        QVERIFY(f.files->savedNames.isEmpty());
    }

    // The holder is closed while the export waits in the held dialog. The export still runs to its
    // end after the release, but its result must not be published: the state stays in progress and
    // the recorder has that one entry.
    void aClosedHolderPublishesNothing()
    {
        Fixture f;
        f.files->hold = true;
        QCoro::Task<void> exporting = f.cubit->exportLibrary();
        QVERIFY(waitUntil([&] { return f.cubit->state().isInProgress(); }));
        f.cubit->close();
        f.files->release();
        settle(std::move(exporting));
        QCOMPARE(f.cubit->state(), BackupState::inProgress(BackupAction::exportLibrary));
        QCOMPARE(f.recorder->states.size(), 1);
    }

    // Month and day are padded to two digits, 5 March giving 03-05, so that names sorted as text
    // are also sorted by date.
    void fileNameOfADate()
    {
        QCOMPARE(BackupCubit::fileNameFor(QDate(2026, 3, 5)), QStringLiteral("korvel-backup-2026-03-05.json"));
        QCOMPARE(BackupCubit::fileNameFor(QDate(2026, 12, 31)), QStringLiteral("korvel-backup-2026-12-31.json"));
    }
};

QTEST_GUILESS_MAIN(BackupCubitTest)
#include "tst_backup_cubit.moc"
