#pragma once

#include "core/state/cubit.h"
#include "features/account/data/account_service.h"

#include <QList>
#include <QObject>
#include <memory>
#include <optional>

namespace korvel {

struct DevicesState {
    // None before the first successful load.
    std::optional<QList<SyncDevice>> devices;
    bool loading = false;
    // The failure of the last load.
    std::optional<AccountError> error;

    bool operator==(const DevicesState &) const = default;
    QString toString() const;
};

// The chain's devices on the sync screen: loads the list and removes other
// devices. A failed load keeps the devices shown so far.
class DevicesCubit final : public Cubit<DevicesState> {
    Q_OBJECT
public:
    explicit DevicesCubit(std::shared_ptr<AccountService> account);
    ~DevicesCubit() override;

    // (Re)reads the device list.
    QCoro::Task<void> load();
    // Ends that device's session and drops it from the list. Fails with an
    // AccountException (any other failure is reported as unexpected) and
    // leaves the state as it was.
    QCoro::Task<void> remove(SyncDevice device);

private:
    std::shared_ptr<AccountService> account_;
};

} // namespace korvel
