#include "features/sync/presentation/sync_cubit.h"

#include "core/async/program_end.h"
#include "core/async/task.h"
#include "core/platform/app_lifecycle.h"
#include "features/sync/presentation/sync_labels.h"
#include "l10n/texts.h"

#include <QCoroTimer>
#include <QPointer>

namespace korvel {

SyncCubit::SyncCubit(std::shared_ptr<AccountService> account, std::shared_ptr<SyncEngine> engine,
                     LocalChangeSource localChanges, Options options, QObject *parent)
    : Cubit<SyncStatus>(
          SyncStatus{account->isSignedIn(), SyncPhase::idle, std::nullopt, std::nullopt, engine->isAvailable()}, parent)
    , account_(std::move(account))
    , engine_(std::move(engine))
    , localChanges_(std::move(localChanges))
    , options_(std::move(options))
{
    accountPresent_ = state().signedIn;
    if (!options_.timers)
        options_.timers = Timers::system();
}

SyncCubit::~SyncCubit()
{
    onClose();
}

QString SyncCubit::statusText() const
{
    return SyncLabels::syncStatusText(Texts::instance()->localizations(), state());
}

QString SyncCubit::errorText() const
{
    const std::optional<SyncError> &error = state().error;
    return error ? SyncLabels::syncErrorText(Texts::instance()->localizations(), *error) : QString();
}

QCoro::Task<std::optional<Instant>> SyncCubit::readLastSynced()
{
    auto engine = engine_;
    try {
        co_return co_await engine->lastSyncedAt();
    } catch (...) {
        // Only the time shown is missing; the next run tries again.
        co_return std::nullopt;
    }
}

QCoro::Task<void> SyncCubit::start()
{
    if (!engine_->isAvailable() || armed_ || isClosed())
        co_return;
    armed_ = true;
    QPointer<SyncCubit> self(this);

    accountSubscription_ = account_->changes().listen(
        [this](const std::optional<AccountSession> &account) { accountChanged(account); });
    if (localChanges_)
        localSubscription_ = localChanges_([this] { localChange(); });
    resumeConnection_ = connect(AppLifecycle::instance(), &AppLifecycle::resumed, this,
                                [this] { spawn(syncNow(), "sync on resume"); });
    periodic_ = options_.timers->every(options_.period, [self] {
        if (self)
            spawn(self->syncNow(), "periodic sync");
    });

    // The sign-in stored on this device; it is no sign-in of its own, so the
    // status takes it here.
    if (!account_->isSignInKnown()) {
        auto account = account_;
        co_await account->signInRead();
        if (!self || isClosed() || programEnding())
            co_return;
        if (account_->isSignedIn() && !state().signedIn) {
            accountPresent_ = true;
            SyncStatus next = state();
            next.signedIn = true;
            emitState(next);
        }
        Q_EMIT signInReadChanged();
    }

    const std::optional<Instant> last = co_await readLastSynced();
    if (!self || isClosed())
        co_return;
    SyncStatus next = state();
    next.lastSyncedAt = last;
    emitState(next);
    if (state().signedIn) {
        co_await syncNow();
        co_return;
    }
    chainKept_ = co_await readNamesAccount();
    if (!self || isClosed())
        co_return;
    // Signed out. Only where a sign-in was stored for this folder (and not
    // deleted since) may a locked keyring hold it back; a folder from before
    // that was recorded tells by its bookkeeping. Never awaited before the
    // first frame.
    if (account_->signInStored().value_or(chainKept_ || last.has_value())) {
        signInUnread_ = true;
        co_await restoreSignIn();
        if (!self || isClosed())
            co_return;
    }
    if (!state().signedIn && !signInUnread_)
        showDisconnected();
}

QCoro::Task<bool> SyncCubit::readNamesAccount()
{
    auto engine = engine_;
    try {
        co_return co_await engine->namesAccount();
    } catch (...) {
        // Only the reason shown is missing.
        co_return false;
    }
}

void SyncCubit::showDisconnected()
{
    // The device left its chain without leaving on purpose (a refused
    // session, a folder moved away from its sign-in): the library and its
    // changes are here, and connecting again carries on with them.
    if (!chainKept_ || state().signedIn || account_->isSignedIn() || state().error)
        return;
    SyncStatus next = state();
    next.error = SyncError::disconnected;
    emitState(next);
}

QCoro::Task<void> SyncCubit::signInKnown()
{
    auto account = account_;
    co_await account->signInRead();
    // start() heard of the read first and has set the status.
}

QCoro::Task<void> SyncCubit::restoreSignIn()
{
    QPointer<SyncCubit> self(this);
    auto account = account_;
    const KeyringState keyring = co_await account->restoreSignIn();
    if (!self || isClosed())
        co_return;
    // Signed in again, the account change has set the status.
    if (state().signedIn || keyring == KeyringState::usable) {
        signInUnread_ = false;
        if (!state().signedIn && state().error
            && (*state().error == SyncError::keyringLocked || *state().error == SyncError::keyringMissing)) {
            SyncStatus next = state();
            next.error.reset();
            emitState(next);
        }
        // The keyring answers and has no sign-in for this folder.
        showDisconnected();
        co_return;
    }
    SyncStatus next = state();
    next.error = keyring == KeyringState::missing ? SyncError::keyringMissing : SyncError::keyringLocked;
    emitState(next);
}

QCoro::Task<void> SyncCubit::checkKeyring()
{
    if (isClosed())
        co_return;
    if (signInUnread_ && !state().signedIn) {
        co_await restoreSignIn();
        co_return;
    }
    auto account = account_;
    co_await account->checkKeyring(false);
}

QCoro::Task<void> SyncCubit::syncNow()
{
    if (!state().signedIn || !accountPresent_ || !engine_->isAvailable() || isClosed())
        co_return;
    QPointer<SyncCubit> self(this);
    auto engine = engine_;
    debounce_.cancel();
    const quint64 epoch = accountEpoch_;
    emitState(state().withPhase(SyncPhase::syncing));

    std::optional<SyncError> error;
    try {
        co_await engine->sync();
    } catch (const SyncException &failure) {
        error = failure.error();
    } catch (...) {
        if (self)
            addError(std::current_exception());
        error = SyncError::server;
    }
    // The account changed during the run: the outcome belongs to the account
    // the device has left, and the state already tells the new story.
    if (!self || isClosed() || epoch != accountEpoch_)
        co_return;
    const std::optional<Instant> last = co_await readLastSynced();
    if (!self || isClosed() || epoch != accountEpoch_)
        co_return;
    SyncStatus next = state();
    next.phase = SyncPhase::idle;
    next.lastSyncedAt = last;
    next.error = error;
    emitState(next);
}

void SyncCubit::requestSync()
{
    spawn(syncNow(), "sync now");
}

void SyncCubit::accountChanged(const std::optional<AccountSession> &account)
{
    ++accountEpoch_;
    accountPresent_ = account.has_value();
    if (account)
        signInUnread_ = false;
    // Read now: the leaving flag is set only while the sign-out that sends
    // this change is on its way.
    const bool wentByItself = !leaving_;
    spawn(followAccount(account.has_value(), wentByItself, accountEpoch_), "following the account");
}

QCoro::Task<void> SyncCubit::followAccount(bool signedIn, bool wentByItself, quint64 epoch)
{
    QPointer<SyncCubit> self(this);
    auto engine = engine_;
    if (!signedIn) {
        // The periodic and debounced triggers stop at once.
        debounce_.cancel();
        // Leaving on purpose ("Stop syncing", deleting the chain) forgets
        // the chain and drops what was not sent; the status follows once
        // that is done. A session the server refused changes nothing here:
        // joining the same chain again carries on where this device stopped
        // and sends what was changed meanwhile, as any run would; joining
        // another chain merges with it as a change of account does.
        if (!wentByItself) {
            try {
                co_await engine->reset();
            } catch (...) {
                if (self)
                    addError(std::current_exception());
            }
        }
        if (!self || isClosed() || epoch != accountEpoch_)
            co_return;
        emitState(SyncStatus{false, SyncPhase::idle, std::nullopt,
                             wentByItself ? std::optional(SyncError::sessionExpired) : std::nullopt,
                             engine->isAvailable()});
        co_return;
    }
    emitState(SyncStatus{true, SyncPhase::idle, std::nullopt, std::nullopt, engine->isAvailable()});
    co_await syncNow();
}

void SyncCubit::localChange()
{
    if (!state().signedIn || !accountPresent_ || isClosed())
        return;
    QPointer<SyncCubit> self(this);
    debounce_ = options_.timers->once(options_.debounce, [self] {
        if (self)
            spawn(self->debouncedRun(), "sync after local changes");
    });
}

QCoro::Task<void> SyncCubit::debouncedRun()
{
    QPointer<SyncCubit> self(this);
    auto engine = engine_;
    bool pending = false;
    try {
        pending = co_await engine->hasPendingChanges();
    } catch (...) {
        if (self)
            addError(std::current_exception());
    }
    // Changes published by a run itself leave the outbox empty.
    if (self && pending)
        co_await syncNow();
}

QCoro::Task<void> SyncCubit::leave(std::function<QCoro::Task<void>()> operation)
{
    QPointer<SyncCubit> self(this);
    auto account = account_;
    leaving_ = true;
    std::exception_ptr failure;
    try {
        co_await operation();
        // One turn of the event loop, so that the account change is handled
        // while the flag still says the user left on purpose.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        leaving_ = false;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> SyncCubit::signOut()
{
    auto account = account_;
    return leave([account] { return account->signOut(); });
}

QCoro::Task<void> SyncCubit::deleteChain()
{
    auto account = account_;
    return leave([account] { return account->deleteChain(); });
}

QCoro::Task<void> SyncCubit::createChain()
{
    auto account = account_;
    co_await account->createChain();
}

QCoro::Task<void> SyncCubit::recover(QStringList words)
{
    auto account = account_;
    co_await account->recover(std::move(words));
}

std::optional<QStringList> SyncCubit::recoveryPhrase() const
{
    return account_->recoveryPhrase();
}

void SyncCubit::onClose()
{
    periodic_.cancel();
    debounce_.cancel();
    if (resumeConnection_)
        disconnect(resumeConnection_);
    accountSubscription_.cancel();
    localSubscription_.cancel();
}

} // namespace korvel
