#pragma once

#include "core/time/clock.h"
#include "features/maintenance/domain/maintenance.h"

#include <QDateTime>
#include <QString>

namespace korvel {

class AppLocalizations;

// The texts that tell the user about a maintenance window.
namespace MaintenanceLabels {
QString maintenanceReason(const AppLocalizations &texts, MaintenanceCode code);
// "Expected to last until …" with the end in local time in the texts' locale:
// only hours and minutes when it ends on the local date of `now`, else month,
// day, hours and minutes.
QString maintenanceUntilText(const AppLocalizations &texts, const QDateTime &end,
                             const QDateTime &now = QDateTime::currentDateTime());
// Reason, a space, and the until text.
QString maintenanceText(const AppLocalizations &texts, const Maintenance &maintenance);
} // namespace MaintenanceLabels

// `dateTime` in local time, formatted in `localeName` with the best pattern
// for the skeleton (ICU date-time skeletons such as "Hm" or "MMMd").
QString formatWithSkeleton(const QDateTime &dateTime, const QString &localeName, const QString &skeleton);

} // namespace korvel
