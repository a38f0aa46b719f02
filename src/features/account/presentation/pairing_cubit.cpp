/*
 * Runs a pairing from the first shown code to the final state. A timer drives poll(), which renews
 * the code or learns that the other device has answered; scanned() and approve() cover the
 * opposite direction, where this device reads a code. Success on any of these paths goes through
 * finish(), and failures go through fail(). State is read again after each wait, because the other
 * paths may have changed it in the meantime.
 */
#include "features/account/presentation/pairing_cubit.h"

#include "core/async/task.h"

#include <QPointer>

namespace korvel {

namespace {
// Serves both kinds of optional in PairingState: a QString is returned as it is, other types go
// through their toString overload. The branch must be constexpr so that only the fitting one is
// compiled for each type.
template <class T>
QString optionalText(const std::optional<T> &value)
{
    if (!value)
        return QStringLiteral("null");
    if constexpr (std::is_same_v<T, QString>)
        return *value;
    else
        return toString(*value);
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

QString PairingState::toString() const
{
    return QStringLiteral("PairingState(shown: %1, busy: %2, pendingApproval: %3, pendingDeviceName: %4, done: %5, "
                          "pairedDeviceName: %6, joined: %7, error: %8)")
        .arg(shown ? shown->toString() : QStringLiteral("null"), flag(busy),
             pendingApproval ? pendingApproval->toString() : QStringLiteral("null"), optionalText(pendingDeviceName),
             flag(done), optionalText(pairedDeviceName), flag(joined), optionalText(error));
}

PairingCubit::PairingCubit(std::shared_ptr<AccountService> account, std::chrono::milliseconds pollInterval)
    : Cubit(PairingState{})
    , account_(std::move(account))
{
    pollTimer_.setInterval(pollInterval);
    // A timer slot cannot wait for a coroutine, so each tick spawns poll() and leaves it to run by
    // itself.
    connect(&pollTimer_, &QTimer::timeout, this, [this] { spawn(poll(), "pairing poll"); });
}

PairingCubit::~PairingCubit() = default;

void PairingCubit::onClose()
{
    pollTimer_.stop();
}

// The caller passes the state with its other changes already made, so these and the error reach
// listeners in one emission.
void PairingCubit::fail(const std::exception_ptr &failure, PairingState next)
{
    next.error = accountErrorOf(failure);
    if (!failureIsAccountException(failure))
        addError(failure);
    emitState(std::move(next));
}

QCoro::Task<void> PairingCubit::start()
{
    if (isClosed())
        co_return;
    // A second start() keeps the running timer and its rhythm but still asks for a code.
    if (!pollTimer_.isActive())
        pollTimer_.start();
    co_await show();
}

QCoro::Task<void> PairingCubit::show()
{
    QPointer<PairingCubit> self(this);
    auto account = account_;
    ShownCodeRef shown;
    std::exception_ptr failure;
    try {
        // The membership is looked up for each new code, so a device that has left its chain gets
        // a request in place of an offer.
        shown = inChain() ? co_await account->showOffer() : co_await account->showRequest();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || isClosed())
        co_return;
    PairingState next = state();
    if (failure) {
        // With no code left, poll() takes its first branch and decides by the error whether to ask
        // again.
        next.shown.reset();
        fail(failure, std::move(next));
        co_return;
    }
    // A scan or an approval may have completed the pairing during the wait; a late code must not
    // alter that final state.
    if (next.done)
        co_return;
    next.shown = std::move(shown);
    next.error.reset();
    emitState(std::move(next));
}

QCoro::Task<void> PairingCubit::poll()
{
    // One poll runs at a time. If an answer takes 5 s at an interval of 2 s, the ticks in between
    // return here. A scan or approval in progress also holds back new polls.
    if (polling_ || isClosed() || state().done || state().busy)
        co_return;
    QPointer<PairingCubit> self(this);
    auto account = account_;
    polling_ = true;
    const ShownCodeRef shown = state().shown;
    // Kept as a flag because C++ does not allow co_await inside a catch handler; the new code is
    // fetched further down.
    bool showAgain = false;
    std::exception_ptr failure;
    try {
        if (!shown) {
            // A code appears once the server is reachable again; other
            // failures stay on screen until it is opened again.
            const std::optional<AccountError> error = state().error;
            // An empty error equals neither value. Before the first code arrives there is neither
            // code nor error, so a tick does not send a second request beside the one from
            // start().
            showAgain = error == AccountError::network || error == AccountError::maintenance;
        } else if (account->clock()->now() >= shown->expiresAt) {
            showAgain = true;
        } else if (inChain()) {
            // Whether the device is in a chain decides, not the shown code's
            // role: an offer still shown after the account went away is
            // claimed, the server forgets it (pairingExpired) and a request
            // takes its place.
            const OfferProgress progress = co_await account->offerProgress(shown);
            if (self && progress.done)
                finish(progress.deviceName, false);
        } else {
            const bool joined = co_await account->claim(shown);
            if (self && joined)
                finish(std::nullopt, true);
        }
    } catch (const AccountException &error) {
        // Expiry is a normal event here: it leads to a new code and is not shown as an error.
        if (error.error() == AccountError::pairingExpired)
            showAgain = true;
        else
            failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure && !isClosed()) {
        // The shown code stays; the next tick tries again.
        fail(failure, state());
    }
    if (showAgain && !isClosed() && !state().done)
        co_await show();
    // Released only after show() has ended, so fetching a replacement is covered by the guard too.
    // The pointer is tested once more because the cubit may have gone during that wait.
    if (self)
        polling_ = false;
}

void PairingCubit::finish(std::optional<QString> deviceName, bool joined)
{
    pollTimer_.stop();
    if (isClosed())
        return;
    // Built from scratch, so busy, the pending request and any earlier error are cleared together.
    // Only the shown code is carried over.
    PairingState next;
    next.shown = state().shown;
    next.done = true;
    next.pairedDeviceName = std::move(deviceName);
    next.joined = joined;
    emitState(std::move(next));
}

QCoro::Task<void> PairingCubit::scanned(QString text)
{
    if (isClosed() || state().busy || state().done)
        co_return;
    // Fixed before the wait: accepting an offer signs this device in, and asking again afterwards
    // would lead into the approval branch.
    const bool chainSide = inChain();
    const std::optional<PairingCode> code = PairingCode::parse(text);
    const PairingRole expected = chainSide ? PairingRole::request : PairingRole::offer;
    // The two sides must hold opposite roles. A device in a chain that scans an offer ends here
    // with invalidCode, and the service is not called.
    if (!code || code->role() != expected) {
        PairingState next = state();
        next.error = AccountError::invalidCode;
        emitState(std::move(next));
        co_return;
    }
    {
        PairingState next = state();
        next.busy = true;
        next.error.reset();
        emitState(std::move(next));
    }
    QPointer<PairingCubit> self(this);
    auto account = account_;
    std::optional<QString> name;
    std::exception_ptr failure;
    try {
        if (chainSide)
            name = co_await account->inspectRequest(*code);
        else
            co_await account->accept(*code);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || isClosed())
        co_return;
    PairingState next = state();
    next.busy = false;
    if (failure) {
        // A request waiting from before stays.
        fail(failure, std::move(next));
        co_return;
    }
    if (!chainSide) {
        finish(std::nullopt, true);
        co_return;
    }
    // Nothing is approved yet. The request stays in the state until approve() or rejectPending()
    // takes it up.
    next.pendingApproval = code;
    next.pendingDeviceName = name;
    emitState(std::move(next));
}

QCoro::Task<void> PairingCubit::approve()
{
    if (isClosed() || !state().pendingApproval || state().busy)
        co_return;
    // Code and name are copied because rejectPending() can clear them from the state while the
    // approval is under way.
    const PairingCode code = *state().pendingApproval;
    const std::optional<QString> name = state().pendingDeviceName;
    {
        PairingState next = state();
        next.busy = true;
        next.error.reset();
        emitState(std::move(next));
    }
    QPointer<PairingCubit> self(this);
    auto account = account_;
    std::exception_ptr failure;
    try {
        co_await account->approve(code);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || isClosed())
        co_return;
    if (failure) {
        PairingState next = state();
        next.busy = false;
        // Unlike a failed scan, a failed approval drops the request, so it has to be scanned
        // again.
        next.pendingApproval.reset();
        next.pendingDeviceName.reset();
        fail(failure, std::move(next));
        co_return;
    }
    finish(name, false);
}

void PairingCubit::rejectPending()
{
    PairingState next = state();
    next.pendingApproval.reset();
    next.pendingDeviceName.reset();
    emitState(std::move(next));
}

} // namespace korvel
