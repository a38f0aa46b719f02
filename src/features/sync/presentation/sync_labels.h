#pragma once

#include "features/account/domain/account_error.h"
#include "features/sync/presentation/sync_status.h"

#include <QDateTime>
#include <QString>

namespace korvel {

class AppLocalizations;

// The texts of sync and account errors and of the sync status.
namespace SyncLabels {
// The account layer's own texts (AccountLabels), under the name the sync
// screens use.
QString accountErrorText(const AppLocalizations &texts, AccountError error);
QString syncErrorText(const AppLocalizations &texts, SyncError error);
// "Syncing…", else the error's text, else "Not synced yet", else
// "Last synced: <time>".
QString syncStatusText(const AppLocalizations &texts, const SyncStatus &status);
// Abbreviated month and day, then hours and minutes in 24-hour form, in the
// texts' language and local time.
QString syncTimeText(const AppLocalizations &texts, const QDateTime &time);
} // namespace SyncLabels

} // namespace korvel
