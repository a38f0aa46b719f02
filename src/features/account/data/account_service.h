#pragma once

#include "core/crypto/pairing_code.h"
#include "core/serve/serve_client.h"
#include "core/time/clock.h"
#include "features/account/domain/account_error.h"
#include "features/account/domain/sync_device.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QStringList>
#include <memory>
#include <optional>

namespace korvel {

// The one speaker of the server's account, pairing and device endpoints:
// creates a chain, recovers one from its twelve words, shows and completes
// pairing codes in both roles, lists and removes the chain's devices, signs
// this device out and deletes the chain. Every failure it expects leaves as
// an AccountException. The signed-in account lives in the ServeClient.
// Build it with std::make_shared: running operations keep it alive. The
// operations are virtual so tests can make them fail in other ways.
class AccountService : public std::enable_shared_from_this<AccountService> {
public:
    static inline const QString accountsPath = QStringLiteral("/api/v1/auth/accounts");
    static inline const QString recoverPath = QStringLiteral("/api/v1/auth/recover");
    static inline const QString pairingRequestsPath = QStringLiteral("/api/v1/auth/pairings/requests");
    static inline const QString pairingOffersPath = QStringLiteral("/api/v1/auth/pairings/offers");
    static inline const QString pairingsPath = QStringLiteral("/api/v1/auth/pairings/");
    static inline const QString sessionsPath = QStringLiteral("/api/v1/auth/sessions");
    static inline const QString logoutPath = QStringLiteral("/api/v1/auth/logout");
    static inline const QString accountPath = QStringLiteral("/api/v1/auth/account");

    // The path that removes the device session `id`: the id is one path
    // segment, so a "/" in it travels as %2F.
    static QString devicePath(const QString &id);

    AccountService(std::shared_ptr<ServeClient> client, QString deviceName,
                   std::shared_ptr<Clock> clock = SystemClock::shared());
    virtual ~AccountService() = default;

    const QString &deviceName() const { return deviceName_; }
    const std::shared_ptr<Clock> &clock() const { return clock_; }
    // Whether this device belongs to a chain; false too until the stored
    // sign-in has been read.
    bool isSignedIn() const { return client_->account().has_value(); }
    // False until the stored sign-in has been read (from the keyring).
    bool isSignInKnown() const { return client_->isAccountKnown(); }
    // Completes once the stored sign-in is known, reading it when nothing
    // has yet. Never fails.
    QCoro::Task<void> signInRead() { return client_->accountRead(); }
    // Whether a sign-in would outlast this run, as far as is known. Before
    // anything that would sign this device in is sent (creating, recovering,
    // showing a request, claiming, accepting), the keyring proves that it
    // keeps a secret; without a keyring that fails with keyringMissing, with
    // one that is locked or refuses with keyringLocked, and nothing is sent.
    bool canKeepSignIn() const { return client_->keepsAccount(); }
    KeyringState keyringState() const { return client_->keyringState(); }
    // Asks the keyring (again after a failure, or when `again`).
    QCoro::Task<KeyringState> checkKeyring(bool again) { return client_->checkKeyring(again); }
    // Whether the stored sign-in could not be read at start.
    bool signInUnread() const { return client_->accountUnread(); }
    // Whether a sign-in was stored for this data folder (see
    // SecureAccountSessionStore); none where that was never recorded.
    std::optional<bool> signInStored() const { return client_->signInStored(); }
    // Signed out, for a device whose sign-in may be in a keyring that could
    // not be read at start: once the keyring proves usable, the stored
    // sign-in is read again and used. Gives the keyring's state.
    virtual QCoro::Task<KeyringState> restoreSignIn();

    // A new chain with a fresh key; this device signs in to it.
    virtual QCoro::Task<void> createChain();
    // Joins the chain of a recovery phrase. Words that are no phrase fail
    // with invalidPhrase before anything is sent.
    virtual QCoro::Task<void> recover(QStringList words);
    // The twelve words of the signed-in chain's key; none while signed out.
    std::optional<QStringList> recoveryPhrase() const;

    // A device outside any chain asks to join.
    virtual QCoro::Task<ShownCodeRef> showRequest();
    // A device in a chain offers to add another.
    virtual QCoro::Task<ShownCodeRef> showOffer();
    // Has a new device taken the offer?
    virtual QCoro::Task<OfferProgress> offerProgress(ShownCodeRef shown);
    // Has the request been approved? True once this device has joined.
    virtual QCoro::Task<bool> claim(ShownCodeRef shown);
    // The name of the device behind a scanned request.
    virtual QCoro::Task<std::optional<QString>> inspectRequest(PairingCode code);
    // Lets the device of a scanned request join.
    virtual QCoro::Task<void> approve(PairingCode code);
    // Joins through a scanned offer.
    virtual QCoro::Task<void> accept(PairingCode code);

    // The chain's device sessions, in the server's order.
    virtual QCoro::Task<QList<SyncDevice>> devices();
    // Ends another device's session.
    virtual QCoro::Task<void> removeDevice(QString id);

    // Leaves the chain on this device; never fails.
    virtual QCoro::Task<void> signOut();
    // Deletes the chain on the server, then signs out. On failure the
    // device stays signed in.
    virtual QCoro::Task<void> deleteChain();

    // Sign-in, sign-out and changes of chain.
    Broadcast<std::optional<AccountSession>> &changes() { return client_->accountChanges(); }

private:
    // Sends through `sending` and gives the answer of a 2xx status; every
    // other outcome becomes an AccountException.
    static QCoro::Task<ServeResponse> exchange(QCoro::Task<ServeResponse> sending);
    QCoro::Task<ServeResponse> sendAccount(QString method, QString path, std::optional<JsonBody> json = std::nullopt);
    QCoro::Task<ServeResponse> sendPublic(QString path, JsonBody json);

    // Signs in with the session of an answer. When the session cannot be
    // kept, the server forgets it again (and a chain that was just created
    // with it, whose key would otherwise be lost).
    QCoro::Task<void> join(QJsonObject answer, SyncKey key, bool createdChain);
    QCoro::Task<void> joinSealed(QJsonObject answer, PairingCode code);
    QCoro::Task<void> discard(AccountSession session, bool createdChain);
    ShownCodeRef shown(PairingCode code, const QJsonObject &answer) const;
    // Fails with keyringMissing or keyringLocked unless the keyring keeps a
    // secret (asked afresh when `again`).
    QCoro::Task<void> requireKeptSignIn(bool again);

    std::shared_ptr<ServeClient> client_;
    QString deviceName_;
    std::shared_ptr<Clock> clock_;
};

} // namespace korvel
