#pragma once

#include "core/async/single_flight.h"
#include "core/platform/key_value_store.h"
#include "core/platform/secure_store.h"
#include "core/serve/serve_session.h"

#include <QCoroTask>
#include <QLoggingCategory>
#include <memory>
#include <optional>

namespace korvel {

Q_DECLARE_LOGGING_CATEGORY(lcServe)

// Where the anonymous session is kept between runs.
class ServeSessionStore {
public:
    virtual ~ServeSessionStore() = default;
    virtual QCoro::Task<std::optional<ServeSession>> load() = 0;
    virtual QCoro::Task<void> save(ServeSession session) = 0;
    virtual QCoro::Task<void> clear() = 0;
};

// The token in the secure store, user id and expiry in the preferences. A
// token an older installation left in the preferences is moved into the
// secure store. When the secure store fails, the session is kept in memory
// for this run instead of failing every request.
class KeyValueServeSessionStore final : public ServeSessionStore {
public:
    static inline const QString tokenKey = QStringLiteral("serve.token");
    static inline const QString userIdKey = QStringLiteral("serve.userId");
    static inline const QString expiresAtKey = QStringLiteral("serve.expiresAt");

    KeyValueServeSessionStore(std::shared_ptr<KeyValueStore> preferences, std::shared_ptr<SecureStore> secureStore);
    static QCoro::Task<std::shared_ptr<KeyValueServeSessionStore>> create(PreferenceStoreFactory &factory,
                                                                           std::shared_ptr<SecureStore> secureStore);

    QCoro::Task<std::optional<ServeSession>> load() override;
    QCoro::Task<void> save(ServeSession session) override;
    QCoro::Task<void> clear() override;

private:
    QCoro::Task<std::optional<QString>> loadToken();

    std::shared_ptr<KeyValueStore> preferences_;
    std::shared_ptr<SecureStore> secureStore_;
    // The token of this run when the secure store could not keep it.
    std::shared_ptr<std::optional<QString>> memoryToken_ = std::make_shared<std::optional<QString>>();
};

// Where the account session (with the chain key) is kept.
class AccountSessionStore {
public:
    virtual ~AccountSessionStore() = default;
    virtual QCoro::Task<std::optional<AccountSession>> load() = 0;
    virtual QCoro::Task<void> save(AccountSession session) = 0;
    virtual QCoro::Task<void> clear() = 0;
    // Whether a session saved now would be there at the next start, as far
    // as is known without asking the store.
    virtual KeyringState keyringState() const { return KeyringState::usable; }
    // False when a saved session would not outlast this run (known so far).
    bool keepsSessions() const { return keyringState() == KeyringState::usable; }
    // Asks the store whether it keeps a session saved now. A store that
    // proved it once is trusted for this run unless `again`; one that failed
    // is asked again every time (its keyring may have been unlocked since).
    virtual QCoro::Task<KeyringState> checkKeyring(bool again)
    {
        Q_UNUSED(again)
        co_return keyringState();
    }
    // Whether the last load() could not read the store at all.
    virtual bool lastLoadFailed() const { return false; }
    // Whether a session was stored for this data folder and not deleted
    // since; none where nothing has been recorded (a store kept before the
    // record existed).
    virtual std::optional<bool> signInStored() const { return std::nullopt; }
};

// The account session as JSON text in the secure store entry "korvel.account",
// deleted for good by clear() (see SecureStore::removeForGood).
// Loading deletes only an entry that was read and does not decode: when the
// store itself fails (locked or absent keyring) the entry is left alone and
// the device starts signed out for this run. A locked keyring may also read
// as "no entry"; only checkKeyring() tells it apart.
//
// Beside it, among the preferences of the same data folder, a record of
// whether a session is stored ("account.signInStored"): set when one is
// stored or found, cleared when it is deleted or a keyring that keeps
// secrets has none. A start asks the keyring about a sign-in it could not
// read only where one was stored.
class SecureAccountSessionStore final : public AccountSessionStore {
public:
    static inline const QString entryKey = QStringLiteral("korvel.account");
    static inline const QString storedKey = QStringLiteral("account.signInStored");

    // `preferences` opened with storedKey; without it nothing is recorded.
    explicit SecureAccountSessionStore(std::shared_ptr<SecureStore> secureStore,
                                       std::shared_ptr<KeyValueStore> preferences = nullptr);

    QCoro::Task<std::optional<AccountSession>> load() override;
    QCoro::Task<void> save(AccountSession session) override;
    QCoro::Task<void> clear() override;
    // Missing on a keyring-less desktop (secrets in memory for this run),
    // locked after a check the keyring failed.
    KeyringState keyringState() const override;
    // Writes a check entry and reads it back (see SecureStore::keepsSecrets);
    // concurrent callers share one check.
    QCoro::Task<KeyringState> checkKeyring(bool again) override;

    bool lastLoadFailed() const override { return *lastLoadFailed_; }
    std::optional<bool> signInStored() const override;

private:
    struct KeyringCheck {
        // The outcome of the last check; none before the first.
        std::optional<bool> kept;
        SingleFlight<bool> running;
    };
    static KeyringState stateOf(const SecureStore &secure, const KeyringCheck &check);
    // Records whether a session is stored; a failure is logged (the record
    // only spares a question to the keyring).
    static QCoro::Task<void> recordStored(std::shared_ptr<KeyValueStore> preferences, bool stored);

    std::shared_ptr<SecureStore> secureStore_;
    std::shared_ptr<KeyValueStore> preferences_;
    std::shared_ptr<bool> lastLoadFailed_ = std::make_shared<bool>(false);
    std::shared_ptr<KeyringCheck> check_ = std::make_shared<KeyringCheck>();
};

} // namespace korvel
