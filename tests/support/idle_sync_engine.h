#pragma once

#include "features/sync/domain/sync_engine.h"

namespace korvel::test {

// A sync engine with nothing to do, for screens that never depend on a run.
class IdleEngine final : public SyncEngine {
public:
    QCoro::Task<void> sync() override { co_return; }
    QCoro::Task<void> reset() override { co_return; }
    QCoro::Task<std::optional<Instant>> lastSyncedAt() override { co_return std::nullopt; }
    QCoro::Task<bool> namesAccount() override { co_return false; }
    QCoro::Task<bool> hasPendingChanges() override { co_return false; }
    bool isAvailable() const override { return true; }
};

} // namespace korvel::test
