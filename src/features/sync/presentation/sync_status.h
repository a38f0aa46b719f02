#pragma once

#include "core/time/clock.h"
#include "features/sync/domain/sync_exception.h"

#include <QString>
#include <optional>

namespace korvel {

enum class SyncPhase { idle, syncing };

// What the views show of sync.
struct SyncStatus {
    // This device belongs to a sync chain.
    bool signedIn = false;
    SyncPhase phase = SyncPhase::idle;
    // End of the last completed run.
    std::optional<Instant> lastSyncedAt;
    // Why the last run failed, or why the device left the chain.
    std::optional<SyncError> error;
    // Whether sync can be used here at all (the settings show its entry).
    bool available = true;

    SyncStatus withPhase(SyncPhase next) const
    {
        SyncStatus copy = *this;
        copy.phase = next;
        return copy;
    }

    friend bool operator==(const SyncStatus &, const SyncStatus &) = default;
    QString toString() const;
};

size_t qHash(const SyncStatus &status, size_t seed = 0) noexcept;

} // namespace korvel
