#pragma once

#include "core/time/clock.h"

#include <QCoroTask>
#include <optional>

namespace korvel {

// Keeps the local library in step with the sync chain. Runs never overlap.
class SyncEngine {
public:
    virtual ~SyncEngine() = default;

    // Starts a run, or, while one runs, asks for exactly one more after it
    // and completes with the running one. Fails with SyncException (or, for a
    // malformed answer or record, another error).
    virtual QCoro::Task<void> sync() = 0;
    // Waits for a running run (ignoring its failure), then forgets all
    // bookkeeping: outbox, cursor, account and blob map.
    virtual QCoro::Task<void> reset() = 0;
    // End of the last completed run, none before the first.
    virtual QCoro::Task<std::optional<Instant>> lastSyncedAt() = 0;
    // Whether the bookkeeping names an account: this device synced with a
    // chain and did not leave it on purpose (a refused session keeps it, and
    // so does a data folder moved elsewhere).
    virtual QCoro::Task<bool> namesAccount() = 0;
    virtual QCoro::Task<bool> hasPendingChanges() = 0;
    // Whether sync can be used on this installation at all.
    virtual bool isAvailable() const = 0;
};

} // namespace korvel
