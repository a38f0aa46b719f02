#pragma once

#include "core/storage/storage_failure.h"
#include "features/backup/domain/backup.h"

#include <QString>
#include <optional>

namespace korvel {

enum class BackupAction { exportLibrary, importLibrary };

// Which file a failure concerns: the backup file itself, or one of the
// library's own (a cover file, the database) read for an export or written
// by an import.
enum class FailedFile { backupFile, libraryFile };

// "BackupAction.export", "BackupAction.import"
QString toString(BackupAction action);

// Where the backup controller stands: idle, running one action, or the
// outcome of the last one (kept until the next action starts).
struct BackupState {
    enum class Kind { idle, inProgress, exported, imported, failure };

    Kind kind = Kind::idle;
    BackupAction action = BackupAction::exportLibrary; // inProgress, failure
    int count = 0;                                     // exported
    ImportSummary summary;                             // imported
    std::optional<BackupError> error;                  // failure; none for an unexpected one
    // failure: the file that could not be written or read, and why.
    std::optional<StorageFailure> fileFailure;
    FailedFile failedFile = FailedFile::backupFile;

    static BackupState idle() { return {}; }
    static BackupState inProgress(BackupAction action) { return {Kind::inProgress, action, 0, {}, std::nullopt, {}}; }
    static BackupState exported(int count)
    {
        return {Kind::exported, BackupAction::exportLibrary, count, {}, std::nullopt, {}};
    }
    static BackupState imported(ImportSummary summary)
    {
        return {Kind::imported, BackupAction::importLibrary, 0, summary, std::nullopt, {}};
    }
    static BackupState failure(BackupAction action, std::optional<BackupError> error = std::nullopt,
                               std::optional<StorageFailure> fileFailure = std::nullopt,
                               FailedFile failedFile = FailedFile::backupFile)
    {
        return {Kind::failure, action, 0, {}, error, std::move(fileFailure), failedFile};
    }

    bool isInProgress() const { return kind == Kind::inProgress; }

    // "BackupState.inProgress(action: BackupAction.export)" and the like.
    QString toString() const;
    friend bool operator==(const BackupState &, const BackupState &) = default;
};

} // namespace korvel
