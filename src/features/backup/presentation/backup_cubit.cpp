#include "features/backup/presentation/backup_cubit.h"

#include "core/database/sql.h"

#include <QPointer>

namespace korvel {

namespace {

QCoro::Task<void> exportInto(std::shared_ptr<LibraryBackupService> service, std::shared_ptr<BackupSink> sink,
                             std::shared_ptr<int> count)
{
    *count = co_await service->exportLibrary(std::move(sink));
}

// A cover or the database that could not be read, or the backup file.
FailedFile failedFileOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CoverStorageError &) {
        return FailedFile::libraryFile;
    } catch (const SqlError &) {
        return FailedFile::libraryFile;
    } catch (...) {
        return FailedFile::backupFile;
    }
}

} // namespace

BackupCubit::BackupCubit(std::shared_ptr<LibraryBackupService> service, std::shared_ptr<BackupFileGateway> files,
                         std::shared_ptr<Clock> clock, QObject *parent)
    : Cubit<BackupState>(BackupState::idle(), parent)
    , service_(std::move(service))
    , files_(std::move(files))
    , clock_(std::move(clock))
{
}

QString BackupCubit::fileNameFor(const QDate &date)
{
    return QStringLiteral("korvel-backup-") + date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".json");
}

QCoro::Task<void> BackupCubit::exportLibrary()
{
    if (state().isInProgress() || isClosed())
        co_return;
    emitState(BackupState::inProgress(BackupAction::exportLibrary));
    // The screen may close this holder while the action still runs.
    const QPointer<BackupCubit> self(this);
    const auto service = service_;
    const auto files = files_;
    const QString fileName = fileNameFor(toLocalDateTime(clock_->now()).date());
    try {
        // The file is chosen first and the library written straight into
        // it, so that no library is too large to be backed up.
        auto count = std::make_shared<int>(0);
        const bool saved = co_await files->save(fileName, [service, count](std::shared_ptr<BackupSink> sink) {
            return exportInto(service, std::move(sink), count);
        });
        if (self)
            emitState(saved ? BackupState::exported(*count) : BackupState::idle());
    } catch (...) {
        if (self) {
            const std::exception_ptr error = std::current_exception();
            addError(error);
            emitState(BackupState::failure(BackupAction::exportLibrary, std::nullopt, storageFailureOf(error),
                                           failedFileOf(error)));
        }
    }
}

QCoro::Task<bool> BackupCubit::libraryHoldsNothing()
{
    const auto service = service_;
    try {
        co_return co_await service->holdsNothing();
    } catch (...) {
        // The question is asked then; the import reports what fails.
        co_return false;
    }
}

QCoro::Task<void> BackupCubit::importLibrary(ImportMode mode, QString dialogTitle)
{
    if (state().isInProgress() || isClosed())
        co_return;
    emitState(BackupState::inProgress(BackupAction::importLibrary));
    const QPointer<BackupCubit> self(this);
    const auto service = service_;
    const auto files = files_;
    // Past the chosen file, a file that fails is the library's own (a cover,
    // the database): its path tells the person nothing, its reason does.
    FailedFile failing = FailedFile::backupFile;
    try {
        std::optional<QByteArray> bytes = co_await files->pick(std::move(dialogTitle));
        if (!bytes) {
            if (self)
                emitState(BackupState::idle());
            co_return;
        }
        failing = FailedFile::libraryFile;
        const ImportSummary summary = co_await service->importLibrary(std::move(*bytes), mode);
        if (self)
            emitState(BackupState::imported(summary));
    } catch (const BackupException &failure) {
        if (self)
            emitState(BackupState::failure(BackupAction::importLibrary, failure.error()));
    } catch (...) {
        if (self) {
            addError(std::current_exception());
            emitState(BackupState::failure(BackupAction::importLibrary, std::nullopt,
                                           storageFailureOf(std::current_exception()), failing));
        }
    }
}

} // namespace korvel
