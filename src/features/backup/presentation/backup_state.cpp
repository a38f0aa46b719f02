/*
 * Renders a backup state as one line of text, showing only fields that belong to its kind.
 */
#include "features/backup/presentation/backup_state.h"

namespace korvel {

QString toString(BackupAction action)
{
    return action == BackupAction::exportLibrary ? QStringLiteral("BackupAction.export")
                                                 : QStringLiteral("BackupAction.import");
}

QString BackupState::toString() const
{
    switch (kind) {
    case Kind::idle:
        return QStringLiteral("BackupState.idle()");
    case Kind::inProgress:
        // The namespace is needed here, since the member toString() hides the free function of
        // that name.
        return QStringLiteral("BackupState.inProgress(action: %1)").arg(korvel::toString(action));
    case Kind::exported:
        return QStringLiteral("BackupState.exported(count: %1)").arg(count);
    case Kind::imported:
        return QStringLiteral("BackupState.imported(summary: %1)").arg(summary.toString());
    case Kind::failure:
        // Without a BackupError this prints "error: null"; fileFailure and failedFile are not
        // shown, so unequal failures can give the same text.
        return QStringLiteral("BackupState.failure(action: %1, error: %2)")
            .arg(korvel::toString(action), error ? QStringLiteral("BackupError.") + backupErrorName(*error)
                                                 : QStringLiteral("null"));
    }
    return {};
}

} // namespace korvel
