/*
 * Turns a SyncStatus into one line of text and into a hash value, both built from the same five
 * fields that the defaulted operator== compares. A field added to the struct joins the comparison
 * by itself but has to be added to toString() and qHash() by hand.
 */
#include "features/sync/presentation/sync_status.h"

#include "core/json/json_date.h"

#include <QHashFunctions>

namespace korvel {

namespace {
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

QString SyncStatus::toString() const
{
    return QStringLiteral("SyncStatus(signedIn: ") + boolText(signedIn) + QStringLiteral(", phase: SyncPhase.")
        + (phase == SyncPhase::idle ? QStringLiteral("idle") : QStringLiteral("syncing"))
        + QStringLiteral(", lastSyncedAt: ") + (lastSyncedAt ? encodeJsonDate(*lastSyncedAt) : QStringLiteral("null"))
        + QStringLiteral(", error: ") + (error ? QStringLiteral("SyncError.") + syncErrorName(*error) : QStringLiteral("null"))
        + QStringLiteral(", available: ") + boolText(available) + QLatin1Char(')');
}

size_t qHash(const SyncStatus &status, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, status.signedIn);
    seed = combine(seed, int(status.phase));
    // An absent time is hashed as -1 and so collides with a time whose count is -1; operator==
    // still tells them apart.
    seed = combine(seed, status.lastSyncedAt ? status.lastSyncedAt->time_since_epoch().count() : -1);
    seed = combine(seed, status.error ? int(*status.error) : -1);
    seed = combine(seed, status.available);
    return seed;
}

} // namespace korvel
