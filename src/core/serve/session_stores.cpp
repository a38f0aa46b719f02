/*
 * Keeps the anonymous and the account session across runs, with secrets in the secure store and
 * plain data among the preferences. When the secure store fails, the anonymous side falls back to
 * a token in memory, while the account side lets save() and clear() throw and has load() return
 * none with lastLoadFailed() set. The coroutines copy the shared pointers they need into locals
 * before their first co_await, since the store object may be gone when they resume. State that
 * changes during a run sits behind shared pointers, so those copies and the store see the same
 * values.
 */
#include "core/serve/session_stores.h"

#include "core/serve/serve_exceptions.h"

namespace korvel {

Q_LOGGING_CATEGORY(lcServe, "korvel.serve")

namespace {
QString what(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}
} // namespace

KeyValueServeSessionStore::KeyValueServeSessionStore(std::shared_ptr<KeyValueStore> preferences,
                                                     std::shared_ptr<SecureStore> secureStore)
    : preferences_(std::move(preferences))
    , secureStore_(std::move(secureStore))
{
}

QCoro::Task<std::shared_ptr<KeyValueServeSessionStore>>
KeyValueServeSessionStore::create(PreferenceStoreFactory &factory, std::shared_ptr<SecureStore> secureStore)
{
    // tokenKey is opened as well, although the token belongs in the secure store: loadToken() and
    // clear() still have to reach an older copy there.
    auto preferences = co_await factory.open({tokenKey, userIdKey, expiresAtKey});
    co_return std::make_shared<KeyValueServeSessionStore>(std::move(preferences), std::move(secureStore));
}

// Looks in three places in turn: the secure store, the older copy in the preferences, then memory.
// An empty stored text counts as no token.
QCoro::Task<std::optional<QString>> KeyValueServeSessionStore::loadToken()
{
    auto secure = secureStore_;
    auto preferences = preferences_;
    auto memory = memoryToken_;
    std::optional<QString> token;
    bool storeFailed = false;
    try {
        token = co_await secure->read(tokenKey);
    } catch (const std::exception &error) {
        qCDebug(lcServe).noquote() << QStringLiteral("Sitzung nicht lesbar: ") + what(error);
        storeFailed = true;
    }
    if (token && !token->isEmpty())
        co_return token;

    // A token an older installation kept among the preferences.
    const std::optional<QString> legacy = preferences->getString(tokenKey);
    if (legacy && !legacy->isEmpty()) {
        try {
            // The write comes before the removal below, so an interruption between the two loses
            // no token.
            co_await secure->write(tokenKey, *legacy);
        } catch (const std::exception &error) {
            qCDebug(lcServe).noquote() << QStringLiteral("Sitzung nicht speicherbar: ") + what(error);
            *memory = *legacy;
        }
        // Never left behind in the clear, even when the secure store refused it.
        co_await preferences->remove(tokenKey);
        co_return legacy;
    }
    // Memory counts when the read threw, or when it found no entry although an earlier write had
    // failed and left the token in memory. A failed read with nothing in memory still gives none.
    if (storeFailed || (memory->has_value() && !token))
        co_return std::optional<QString>(*memory); // a copy: co_return would move from it
    co_return std::nullopt;
}

QCoro::Task<std::optional<ServeSession>> KeyValueServeSessionStore::load()
{
    auto preferences = preferences_;
    const std::optional<QString> token = co_await loadToken();
    const std::optional<QString> userId = preferences->getString(userIdKey);
    const std::optional<qint64> expiresAt = preferences->getInt(expiresAtKey);
    // save() writes the three parts one after another, so a first save cut short reads as no
    // session instead of a partial one.
    if (!token || !userId || !expiresAt)
        co_return std::nullopt;
    co_return ServeSession{*token, *userId, instantFromMillis(*expiresAt)};
}

QCoro::Task<void> KeyValueServeSessionStore::save(ServeSession session)
{
    auto secure = secureStore_;
    auto preferences = preferences_;
    auto memory = memoryToken_;
    try {
        co_await secure->write(tokenKey, session.token);
        // An older token in memory has to go now, or loadToken() would hand it out if a later read
        // failed.
        memory->reset();
    } catch (const std::exception &error) {
        qCDebug(lcServe).noquote() << QStringLiteral("Sitzung nicht speicherbar: ") + what(error);
        *memory = session.token;
    }
    co_await preferences->setString(userIdKey, session.userId);
    co_await preferences->setInt(expiresAtKey, toMillis(session.expiresAt));
}

QCoro::Task<void> KeyValueServeSessionStore::clear()
{
    auto secure = secureStore_;
    auto preferences = preferences_;
    memoryToken_->reset();
    try {
        // A locked keyring answers a plain deletion with "no entry" and keeps
        // the token for the next start.
        co_await secure->removeForGood(tokenKey);
    } catch (const std::exception &error) {
        // Without user id and expiry the stale token is never used again.
        qCDebug(lcServe).noquote() << QStringLiteral("Sitzung nicht löschbar: ") + what(error);
    }
    // An older copy left here would be moved back into the secure store by the next loadToken().
    co_await preferences->remove(tokenKey);
    co_await preferences->remove(userIdKey);
    co_await preferences->remove(expiresAtKey);
}

SecureAccountSessionStore::SecureAccountSessionStore(std::shared_ptr<SecureStore> secureStore,
                                                     std::shared_ptr<KeyValueStore> preferences)
    : secureStore_(std::move(secureStore))
    , preferences_(std::move(preferences))
{
}

// None means either that no preferences were given or that they hold no record yet.
std::optional<bool> SecureAccountSessionStore::signInStored() const
{
    return preferences_ ? preferences_->getBool(storedKey) : std::nullopt;
}

QCoro::Task<void> SecureAccountSessionStore::recordStored(std::shared_ptr<KeyValueStore> preferences, bool stored)
{
    // An absent record equals neither true nor false, so the first outcome is written even when it
    // is false; an unchanged one costs no write.
    if (!preferences || preferences->getBool(storedKey) == stored)
        co_return;
    try {
        co_await preferences->setBool(storedKey, stored);
    } catch (const std::exception &error) {
        qCDebug(lcServe).noquote() << QStringLiteral("Anmeldung nicht vermerkt: ") + what(error);
    }
}

QCoro::Task<std::optional<AccountSession>> SecureAccountSessionStore::load()
{
    auto secure = secureStore_;
    auto preferences = preferences_;
    auto check = check_;
    auto failed = lastLoadFailed_;
    *failed = false;
    std::optional<QString> text;
    try {
        text = co_await secure->read(entryKey);
    } catch (const std::exception &error) {
        // The store failed, not the entry: deleting it here would drop the
        // device out of its chain for good because a keyring was locked.
        qCDebug(lcServe).noquote() << QStringLiteral("Konto-Sitzung nicht lesbar: ") + what(error);
        *failed = true;
        co_return std::nullopt;
    }
    if (!text) {
        // A locked keyring may answer "no entry" as well: only one that has
        // just kept a secret says there is none.
        if (check->kept == true && secure->isPersistent())
            co_await recordStored(preferences, false);
        co_return std::nullopt;
    }
    std::optional<AccountSession> session;
    // co_await is not allowed inside a catch handler, so the error text is carried out of it and
    // the deletion runs afterwards. `removed` does the same for the record.
    std::optional<QString> problem;
    try {
        session = AccountSession::fromJson(ServeJson::parseObject(text->toUtf8()));
    } catch (const std::exception &error) {
        problem = what(error);
    }
    if (session) {
        // This also fills in the record for a session that was stored before there was one.
        co_await recordStored(preferences, true);
        co_return session;
    }
    qCDebug(lcServe).noquote() << QStringLiteral("Konto-Sitzung nicht lesbar: ") + *problem;
    bool removed = false;
    try {
        co_await secure->remove(entryKey);
        removed = true;
    } catch (const std::exception &error) {
        qCDebug(lcServe).noquote() << QStringLiteral("Konto-Sitzung nicht löschbar: ") + what(error);
    }
    // After a failed deletion the entry may still be there, so the record stays as it was.
    if (removed)
        co_await recordStored(preferences, false);
    co_return std::nullopt;
}

QCoro::Task<void> SecureAccountSessionStore::save(AccountSession session)
{
    auto secure = secureStore_;
    auto check = check_;
    auto preferences = preferences_;
    // A failed write throws to the caller here, before the check or the record changes. A store
    // that is not persistent touches neither, as its session ends with this run.
    co_await secure->write(entryKey, QString::fromUtf8(session.toJson()));
    if (secure->isPersistent()) {
        check->kept = true;
        co_await recordStored(preferences, true);
    }
}

QCoro::Task<void> SecureAccountSessionStore::clear()
{
    auto secure = secureStore_;
    auto preferences = preferences_;
    // A sign-in that a locked keyring kept would be read at a later start,
    // and the device would sign back in to the chain it left.
    co_await secure->removeForGood(entryKey);
    // Reached only if the deletion did not throw; otherwise the record goes on saying that a
    // sign-in is stored.
    co_await recordStored(preferences, false);
}

// A store that is not persistent is missing whatever the check says. For a persistent one, kept ==
// false gives locked, while true and none both give usable, so a keyring counts as usable until a
// check fails.
KeyringState SecureAccountSessionStore::stateOf(const SecureStore &secure, const KeyringCheck &check)
{
    if (!secure.isPersistent())
        return KeyringState::missing;
    return check.kept == false ? KeyringState::locked : KeyringState::usable;
}

KeyringState SecureAccountSessionStore::keyringState() const
{
    return stateOf(*secureStore_, *check_);
}

QCoro::Task<KeyringState> SecureAccountSessionStore::checkKeyring(bool again)
{
    auto secure = secureStore_;
    auto check = check_;
    if (secure->isPersistent() && (again || check->kept != true)) {
        const bool kept = co_await check->running.run([secure, check]() -> QCoro::Task<bool> {
            const bool result = co_await secure->keepsSecrets();
            // Set inside the shared run, so callers that joined it find the outcome in place when
            // they resume.
            check->kept = result;
            co_return result;
        });
        if (!kept)
            qCDebug(lcServe).noquote() << QStringLiteral("Schlüsselbund behält die Anmeldung nicht");
    }
    // Works on the local copies instead of calling keyringState(), because this object may have
    // been destroyed during the check.
    co_return stateOf(*secure, *check);
}

} // namespace korvel
