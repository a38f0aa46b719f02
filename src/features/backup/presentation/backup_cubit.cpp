#include "features/backup/presentation/backup_cubit.h"

#include <QPointer>

namespace korvel {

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
        LibraryBackupService::Export exported = co_await service->exportLibrary();
        const int count = exported.count;
        const bool saved = co_await files->save(std::move(exported.bytes), fileName);
        if (self)
            emitState(saved ? BackupState::exported(count) : BackupState::idle());
    } catch (...) {
        if (self) {
            addError(std::current_exception());
            emitState(BackupState::failure(BackupAction::exportLibrary, std::nullopt,
                                           storageFailureOf(std::current_exception())));
        }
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
    try {
        std::optional<QByteArray> bytes = co_await files->pick(std::move(dialogTitle));
        if (!bytes) {
            if (self)
                emitState(BackupState::idle());
            co_return;
        }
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
                                           storageFailureOf(std::current_exception())));
        }
    }
}

} // namespace korvel
