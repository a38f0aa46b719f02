/*
 * Chooses the localized sentence for an account error, a sync error or the whole sync status.
 * Nothing is stored: syncStatusText reads the status it is given and passes a failure on to
 * syncErrorText or the time of the last run to syncTimeText. The texts come in as an argument, so
 * a caller that must follow a language switch has to ask again.
 */
#include "features/sync/presentation/sync_labels.h"

#include "features/account/presentation/account_labels.h"
#include "features/maintenance/presentation/maintenance_labels.h"
#include "l10n/app_localizations.h"

namespace korvel {

QString SyncLabels::accountErrorText(const AppLocalizations &texts, AccountError error)
{
    return AccountLabels::accountErrorText(texts, error);
}

QString SyncLabels::syncErrorText(const AppLocalizations &texts, SyncError error)
{
    // There is no default case, so a compiler can warn about a SyncError added without a text;
    // values that leave the switch get the general server text.
    switch (error) {
    case SyncError::network:
        return texts.syncErrorNetwork();
    case SyncError::maintenance:
        return texts.syncErrorMaintenance();
    case SyncError::sessionExpired:
    case SyncError::accountRequired:
        return texts.syncErrorSessionExpired();
    case SyncError::decrypt:
        return texts.syncErrorDecrypt();
    case SyncError::keyringMissing:
        return texts.syncKeyringNeeded();
    case SyncError::keyringLocked:
        return texts.syncErrorKeyringLocked();
    case SyncError::disconnected:
        return texts.syncErrorDisconnected();
    case SyncError::sessionUnkept:
        // Signed in still: the next run, or "Sync now", carries on.
        return texts.syncKeyringLocked();
    case SyncError::reset:
    case SyncError::server:
        break;
    }
    return texts.syncErrorServer();
}

QString SyncLabels::syncStatusText(const AppLocalizations &texts, const SyncStatus &status)
{
    if (status.phase == SyncPhase::syncing)
        return texts.syncStatusSyncing();
    // Tested before the time: after a failed run with lastSyncedAt set, the error is shown.
    if (status.error)
        return syncErrorText(texts, *status.error);
    if (!status.lastSyncedAt)
        return texts.syncStatusNever();
    return texts.syncStatusLast(syncTimeText(texts, toLocalDateTime(*status.lastSyncedAt)));
}

QString SyncLabels::syncTimeText(const AppLocalizations &texts, const QDateTime &time)
{
    const QString &locale = texts.localeName();
    return formatWithSkeleton(time, locale, QStringLiteral("MMMd")) + QLatin1Char(' ')
        + formatWithSkeleton(time, locale, QStringLiteral("Hm"));
}

} // namespace korvel
