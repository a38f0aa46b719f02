#pragma once

// Qt first: moc needs its configuration before the standard headers.
#include <QObject>

#include "features/account/data/account_service.h"
#include "core/state/cubit.h"
#include "core/storage/broadcast.h"
#include "core/storage/stream_ops.h"
#include "core/time/timers.h"
#include "features/sync/domain/sync_engine.h"
#include "features/sync/presentation/sync_status.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>
#include <memory>

namespace korvel {

// Subscribes a handler to every local change of titles and lists (not to the
// first snapshot of either).
using LocalChangeSource = std::function<SubscriptionGroup(std::function<void()>)>;

struct SyncCubitOptions {
    std::chrono::milliseconds period{60'000};
    std::chrono::milliseconds debounce{3'000};
    std::shared_ptr<Timers> timers = Timers::system();
};

// The application-wide state holder of sync: decides when the engine runs
// (at start, every minute, 3 s after local changes, on resume, on sign-in),
// publishes SyncStatus and forwards the chain operations of the sync screens.
// The root view hands the registry's instance to the views.
class SyncCubit final : public Cubit<SyncStatus> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The root view provides the registry's instance.")
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(bool syncing READ syncing NOTIFY changed)
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    // In the language of Texts: bindings that must follow a language switch
    // read Texts.language as well.
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // False until the stored sign-in has been read: signedIn says nothing
    // yet meanwhile.
    Q_PROPERTY(bool signInRead READ signInRead NOTIFY signInReadChanged)
public:
    using Options = SyncCubitOptions;

    SyncCubit(std::shared_ptr<AccountService> account, std::shared_ptr<SyncEngine> engine,
              LocalChangeSource localChanges, Options options = {}, QObject *parent = nullptr);
    ~SyncCubit() override;

    // Arms the triggers once, reads the stored sign-in and runs when
    // signed in.
    QCoro::Task<void> start();
    // One run with status updates; never fails.
    QCoro::Task<void> syncNow();
    // Leaves the chain on this device.
    QCoro::Task<void> signOut();
    // Deletes the chain on the server. Fails with AccountException.
    QCoro::Task<void> deleteChain();
    QCoro::Task<void> createChain();
    QCoro::Task<void> recover(QStringList words);
    std::optional<QStringList> recoveryPhrase() const;
    // Whether signing in here would outlast this run (see AccountService).
    bool canKeepSignIn() const { return account_->canKeepSignIn(); }
    KeyringState keyringState() const { return account_->keyringState(); }
    // Asks the keyring whether a sign-in would be kept, before a screen that
    // signs in is used. A device whose sign-in was there but could not be
    // read at start signs in with it once the keyring gives it.
    QCoro::Task<void> checkKeyring();
    // Signed out while the keyring holds back this device's sign-in.
    bool signInHeldBack() const { return signInUnread_ && !state().signedIn; }

    // "Sync now" from a view.
    Q_INVOKABLE void requestSync();

    bool signedIn() const { return state().signedIn; }
    bool signInRead() const { return account_->isSignInKnown(); }
    // Completes once the stored sign-in has been read and the status shows
    // it (start() has taken it).
    QCoro::Task<void> signInKnown();
    bool syncing() const { return state().phase == SyncPhase::syncing; }
    bool available() const { return state().available; }
    bool hasError() const { return state().error.has_value(); }
    QString statusText() const;
    QString errorText() const;

Q_SIGNALS:
    void signInReadChanged();

protected:
    void onClose() override;

private:
    void accountChanged(const std::optional<AccountSession> &account);
    QCoro::Task<void> followAccount(bool signedIn, bool wentByItself, quint64 epoch);
    void localChange();
    QCoro::Task<void> debouncedRun();
    QCoro::Task<void> leave(std::function<QCoro::Task<void>()> operation);
    QCoro::Task<std::optional<Instant>> readLastSynced();
    // Looks for the sign-in a locked keyring kept from this device at start.
    QCoro::Task<void> restoreSignIn();
    QCoro::Task<bool> readNamesAccount();
    // Says that the device is no longer in its chain, when signed out while
    // the bookkeeping names it.
    void showDisconnected();

    std::shared_ptr<AccountService> account_;
    std::shared_ptr<SyncEngine> engine_;
    LocalChangeSource localChanges_;
    Options options_;
    Subscription accountSubscription_;
    SubscriptionGroup localSubscription_;
    QMetaObject::Connection resumeConnection_;
    TimerHandle periodic_;
    TimerHandle debounce_;
    bool armed_ = false;
    bool leaving_ = false;
    // Whether the account service holds an account right now: the status
    // follows only once the bookkeeping is reset.
    bool accountPresent_ = false;
    // Bumped by every account change: a run that began before belongs to an
    // account the device has left, and its outcome is not shown.
    quint64 accountEpoch_ = 0;
    // This device was in a chain, but its sign-in could not be read at
    // start; it stays set until the keyring gives an answer.
    bool signInUnread_ = false;
    // Signed out at start while the bookkeeping names a chain.
    bool chainKept_ = false;
};

} // namespace korvel
