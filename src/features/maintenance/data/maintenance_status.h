#pragma once

#include "core/storage/broadcast.h"
#include "features/maintenance/domain/maintenance.h"

#include <QCoroTask>
#include <optional>

namespace korvel {

// Whether a server outage is a published maintenance window.
class MaintenanceStatus {
public:
    virtual ~MaintenanceStatus() = default;

    // The active window last found by check(); none after serveReachable().
    virtual std::optional<Maintenance> current() const = 0;
    // Every change of current(); nothing is replayed.
    virtual Broadcast<std::optional<Maintenance>> &changes() = 0;
    // The window active now, from the cache or the published document.
    virtual QCoro::Task<std::optional<Maintenance>> check() = 0;
    // The server answered without an outage.
    virtual void serveReachable() = 0;
    virtual bool wasNotified(const Maintenance &maintenance) const = 0;
    virtual QCoro::Task<void> markNotified(Maintenance maintenance) = 0;
};

} // namespace korvel
