#pragma once

#include "core/state/cubit.h"
#include "core/time/clock.h"
#include "features/backup/data/library_backup_service.h"
#include "features/backup/domain/backup_file_gateway.h"
#include "features/backup/presentation/backup_state.h"

#include <memory>

namespace korvel {

// Runs one backup export or import at a time and reports how it went. A
// call while an action runs does nothing.
class BackupCubit final : public Cubit<BackupState> {
    Q_OBJECT
public:
    BackupCubit(std::shared_ptr<LibraryBackupService> service, std::shared_ptr<BackupFileGateway> files,
                std::shared_ptr<Clock> clock, QObject *parent = nullptr);

    // Offers the save dialog under "korvel-backup-YYYY-MM-DD.json" (today's
    // local date), then writes the library into the chosen file. A
    // cancelled dialog returns to idle.
    QCoro::Task<void> exportLibrary();
    // Lets the user choose a file and imports it. A cancelled dialog
    // returns to idle.
    QCoro::Task<void> importLibrary(ImportMode mode, QString dialogTitle);
    // Whether the mode of an import makes no difference: the library holds
    // nothing that either mode could lose. False when that cannot be read.
    QCoro::Task<bool> libraryHoldsNothing();

    // "korvel-backup-2026-03-05.json"
    static QString fileNameFor(const QDate &date);

private:
    std::shared_ptr<LibraryBackupService> service_;
    std::shared_ptr<BackupFileGateway> files_;
    std::shared_ptr<Clock> clock_;
};

} // namespace korvel
