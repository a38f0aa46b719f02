#pragma once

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
    // False when a saved session lasts only until the program ends.
    virtual bool keepsSessions() const { return true; }
};

// The account session as JSON text in the secure store entry "korvel.account".
// Loading deletes only an entry that was read and does not decode: when the
// store itself fails (locked or absent keyring) the entry is left alone and
// the device starts signed out for this run.
class SecureAccountSessionStore final : public AccountSessionStore {
public:
    static inline const QString entryKey = QStringLiteral("korvel.account");

    explicit SecureAccountSessionStore(std::shared_ptr<SecureStore> secureStore);

    QCoro::Task<std::optional<AccountSession>> load() override;
    QCoro::Task<void> save(AccountSession session) override;
    QCoro::Task<void> clear() override;
    // Only as long as the secure store keeps its secrets (not a keyring-less
    // desktop, where they live in memory for this run).
    bool keepsSessions() const override { return secureStore_->isPersistent(); }

    // Whether the last load() could not read the store at all.
    bool lastLoadFailed() const { return *lastLoadFailed_; }

private:
    std::shared_ptr<SecureStore> secureStore_;
    std::shared_ptr<bool> lastLoadFailed_ = std::make_shared<bool>(false);
};

} // namespace korvel
