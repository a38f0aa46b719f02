/*
 * Loads the device list of an account and removes single devices, publishing each step as a new
 * DevicesState. Both operations wait for the account service and then check that the cubit still
 * exists and is open before they touch its state. They differ in how they fail: load() puts the
 * error into the state, while remove() throws to its caller.
 */
#include "features/account/presentation/devices_cubit.h"

#include <QPointer>
#include <QStringList>

namespace korvel {

QString DevicesState::toString() const
{
    QString list = QStringLiteral("null");
    if (devices) {
        QStringList entries;
        for (const SyncDevice &device : *devices)
            entries << device.toString();
        list = QLatin1Char('[') + entries.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    // The arg call with several texts replaces the markers in one pass, so a "%2" inside a
    // device's text stays as it is.
    return QStringLiteral("DevicesState(devices: %1, loading: %2, error: %3)")
        .arg(list, loading ? QStringLiteral("true") : QStringLiteral("false"),
             error ? korvel::toString(*error) : QStringLiteral("null"));
}

DevicesCubit::DevicesCubit(std::shared_ptr<AccountService> account)
    : Cubit(DevicesState{})
    , account_(std::move(account))
{
}

DevicesCubit::~DevicesCubit() = default;

QCoro::Task<void> DevicesCubit::load()
{
    if (isClosed())
        co_return;
    {
        DevicesState next = state();
        next.loading = true;
        next.error.reset();
        emitState(std::move(next));
    }
    QPointer<DevicesCubit> self(this);
    // The local copy keeps the service alive during the wait even if the cubit is destroyed.
    auto account = account_;
    std::optional<QList<SyncDevice>> devices;
    std::exception_ptr failure;
    try {
        devices = co_await account->devices();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || isClosed())
        co_return;
    // Read again after the wait: a removal may have changed the list since the loading state was
    // emitted.
    DevicesState next = state();
    next.loading = false;
    if (failure) {
        // Whatever went wrong, the spinner stops and the error shows.
        next.error = accountErrorOf(failure);
        if (!failureIsAccountException(failure))
            addError(failure);
    } else {
        next.devices = std::move(devices);
        next.error.reset();
    }
    emitState(std::move(next));
}

QCoro::Task<void> DevicesCubit::remove(SyncDevice device)
{
    QPointer<DevicesCubit> self(this);
    auto account = account_;
    std::exception_ptr failure;
    try {
        co_await account->removeDevice(device.id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (failureIsAccountException(failure))
            std::rethrow_exception(failure);
        if (self)
            addError(failure);
        // The caller gets an AccountException in either case, even when the cubit is gone and
        // nothing could be reported.
        throw AccountException(AccountError::unexpected, failure);
    }
    // Without a loaded list there is nothing to drop, though the device has been removed by then.
    if (!self || isClosed() || !state().devices)
        co_return;
    DevicesState next = state();
    next.devices->removeIf([&](const SyncDevice &entry) { return entry.id == device.id; });
    emitState(std::move(next));
}

} // namespace korvel
