#include "features/settings/data/key_value_settings_repository.h"

#include "core/async/pending_writes.h"
#include "core/async/program_end.h"
#include "core/async/task.h"

#include <QLoggingCategory>

namespace korvel {

Q_LOGGING_CATEGORY(lcSettings, "korvel.settings")

namespace {
// Messages of SecureStoreError never carry the secret itself.
QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}
} // namespace

QStringList KeyValueSettingsRepository::allowedKeys()
{
    return {searchSourceKey, legacyTmdbApiKeyKey, languageKey, themeModeKey, darkScheduleStartKey,
            darkScheduleEndKey, titleBarKey, buttonSideKey};
}

KeyValueSettingsRepository::KeyValueSettingsRepository(std::shared_ptr<KeyValueStore> store,
                                                       std::shared_ptr<SecureStore> secureStore)
    : store_(std::move(store))
    , secureStore_(std::move(secureStore))
{
}

QCoro::Task<std::shared_ptr<KeyValueSettingsRepository>> KeyValueSettingsRepository::create(
    std::shared_ptr<PreferenceStoreFactory> preferences, std::shared_ptr<SecureStore> secureStore)
{
    std::shared_ptr<KeyValueSettingsRepository> repository = co_await open(std::move(preferences), std::move(secureStore));
    co_await repository->readCredential();
    co_return repository;
}

QCoro::Task<std::shared_ptr<KeyValueSettingsRepository>> KeyValueSettingsRepository::open(
    std::shared_ptr<PreferenceStoreFactory> preferences, std::shared_ptr<SecureStore> secureStore)
{
    if (!preferences)
        throw PreferenceStoreError("no preference store");
    if (!secureStore)
        throw SecureStoreError("no secure store");
    std::shared_ptr<KeyValueStore> store = co_await preferences->open(allowedKeys());
    std::shared_ptr<KeyValueSettingsRepository> repository(new KeyValueSettingsRepository(store, secureStore));
    repository->self_ = repository;
    repository->credentialPending_ = true;
    // Known without the keyring; moved into it by the read.
    if (auto legacy = store->getString(legacyTmdbApiKeyKey)) {
        repository->credential_ = legacy->trimmed();
        repository->legacyCredential_ = repository->credential_;
    }
    co_return repository;
}

QCoro::Task<void> KeyValueSettingsRepository::readCredential()
{
    if (!credentialPending_)
        co_return;
    // The read holds this repository until it ends.
    std::shared_ptr<KeyValueSettingsRepository> self = self_.lock();
    co_await credentialRead_.run([self] { return loadCredential(self); });
}

QCoro::Task<void> KeyValueSettingsRepository::loadCredential(std::shared_ptr<KeyValueSettingsRepository> self)
{
    try {
        // An older credential is known already; once the program is ending
        // it moves at the next start, as the shutdown releases the stores.
        if (!self->legacyCredential_)
            co_await self->readStoredCredential();
        else if (!programEnding())
            co_await self->moveLegacyCredential(*self->legacyCredential_);
    } catch (const std::exception &error) {
        // The move is tried again at the next start (or save); a read that
        // failed leaves the credential unknown.
        if (!self->legacyCredential_) {
            self->credential_.reset();
            self->stored_.reset();
        }
        qCDebug(lcSettings).noquote() << "TMDB-Schlüssel konnte nicht gelesen werden:" << errorText(error);
    }
    self->credentialPending_ = false;
}

QCoro::Task<void> KeyValueSettingsRepository::moveLegacyCredential(QString credential)
{
    credential = credential.trimmed();
    credential_ = credential;
    legacyCredential_ = credential;
    try {
        // An emptied older key deletes the entry for good, as a cleared one does.
        if (credential.isEmpty())
            co_await secureStore_->removeForGood(tmdbApiKeyEntry);
        else
            co_await secureStore_->write(tmdbApiKeyEntry, credential);
        stored_ = credential;
    } catch (const SecureStoreError &error) {
        // The old key stays for the next start (or the next save).
        qCDebug(lcSettings).noquote() << "TMDB-Schlüssel konnte nicht in den sicheren Speicher verschoben werden:"
                                      << errorText(error);
        co_return;
    }
    // A keyring that keeps secrets for this run only would lose the credential
    // at exit: the older copy then stays where it is (so it does when the
    // program has begun to end meanwhile).
    if (secureStore_->isPersistent() && !programEnding()) {
        co_await store_->remove(legacyTmdbApiKeyKey);
        legacyCredential_.reset();
    }
}

QCoro::Task<void> KeyValueSettingsRepository::readStoredCredential()
{
    try {
        credential_ = (co_await secureStore_->read(tmdbApiKeyEntry)).value_or(QString());
        stored_ = credential_;
    } catch (const SecureStoreError &error) {
        // Unknown, not empty: saving other settings must not delete it.
        credential_.reset();
        stored_.reset();
        qCDebug(lcSettings).noquote() << "TMDB-Schlüssel konnte nicht gelesen werden:" << errorText(error);
    }
}

template <class E>
E KeyValueSettingsRepository::readEnum(QLatin1StringView key, E fallback) const
{
    const std::optional<QString> stored = store_->getString(key);
    if (!stored)
        return fallback;
    return enumFromName<E>(*stored).value_or(fallback);
}

int KeyValueSettingsRepository::readMinute(QLatin1StringView key, int fallback) const
{
    const std::optional<qint64> stored = store_->getInt(key);
    if (!stored || !DarkSchedule::isValidMinute(*stored))
        return fallback;
    return int(*stored);
}

AppSettings KeyValueSettingsRepository::load() const
{
    const AppSettings defaults;
    AppSettings settings;
    settings.searchProvider = readEnum(searchSourceKey, defaults.searchProvider);
    settings.tmdbApiKey = credential_.value_or(QString());
    settings.language = readEnum(languageKey, defaults.language);
    settings.themeMode = readEnum(themeModeKey, defaults.themeMode);
    settings.darkSchedule.start = readMinute(darkScheduleStartKey, defaults.darkSchedule.start);
    settings.darkSchedule.end = readMinute(darkScheduleEndKey, defaults.darkSchedule.end);
    settings.titleBar = readEnum(titleBarKey, defaults.titleBar);
    settings.windowButtonSide = readEnum(buttonSideKey, defaults.windowButtonSide);
    return settings;
}

QCoro::Task<void> KeyValueSettingsRepository::saveCredential(QString credential)
{
    credential = credential.trimmed();
    // An unreadable credential with nothing new entered stays as it is stored
    // (so does one still being read).
    if (!credential_ && credential.isEmpty())
        co_return;
    // A new one is written after the read, which would otherwise put the
    // stored one back.
    if (credentialPending_) {
        auto self = self_.lock();
        co_await readCredential();
        if (!credential_ && credential.isEmpty())
            co_return;
    }
    const std::optional<QString> previous = credential_;
    credential_ = credential;
    // The keyring keeps what it gave: a keyring that answered with nothing
    // (locked, on some desktops) may still hold the key, and saving any other
    // setting must not delete it. An older credential still among the
    // preferences is written all the same: that finishes its move.
    if (stored_ == credential && !legacyCredential_)
        co_return;
    stored_.reset();
    try {
        // A cleared key is deleted for good: a locked keyring answers a plain
        // deletion with "no entry" and would give the key back at the next
        // start.
        if (credential.isEmpty())
            co_await secureStore_->removeForGood(tmdbApiKeyEntry);
        else
            co_await secureStore_->write(tmdbApiKeyEntry, credential);
    } catch (...) {
        // Not kept (or a deletion owed but not recorded), so not used either:
        // searches go on with the credential they had (unless a later save
        // has set another meanwhile).
        if (credential_ == credential)
            credential_ = previous;
        throw;
    }
    stored_ = credential;
    // Finish an interrupted move once the secure store holds the credential,
    // or drop the old copy once the user replaced it.
    if (legacyCredential_ && (secureStore_->isPersistent() || *legacyCredential_ != credential)) {
        co_await store_->remove(legacyTmdbApiKeyKey);
        legacyCredential_.reset();
    }
}

QCoro::Task<void> KeyValueSettingsRepository::save(AppSettings settings)
{
    // One change: the program does not end between its keys.
    const PendingWrites::Token pending = PendingWrites::begin();
    // Every value is written, in this order, even after one has failed, and
    // the first failure reaches the caller. A value that could not be
    // written is not kept: load() gives what is stored.
    std::exception_ptr failure;
    const auto keep = [&failure](std::exception_ptr error) {
        if (!failure)
            failure = std::move(error);
    };
    try {
        co_await store_->setString(searchSourceKey, enumName(settings.searchProvider));
    } catch (...) {
        keep(std::current_exception());
    }
    try {
        co_await saveCredential(settings.tmdbApiKey);
    } catch (...) {
        keep(std::current_exception());
    }
    const std::pair<QLatin1StringView, QString> texts[] = {
        {languageKey, enumName(settings.language)},
        {themeModeKey, enumName(settings.themeMode)},
    };
    for (const auto &[key, value] : texts) {
        try {
            co_await store_->setString(key, value);
        } catch (...) {
            keep(std::current_exception());
        }
    }
    const std::pair<QLatin1StringView, int> minutes[] = {
        {darkScheduleStartKey, settings.darkSchedule.start},
        {darkScheduleEndKey, settings.darkSchedule.end},
    };
    for (const auto &[key, value] : minutes) {
        try {
            co_await store_->setInt(key, value);
        } catch (...) {
            keep(std::current_exception());
        }
    }
    const std::pair<QLatin1StringView, QString> window[] = {
        {titleBarKey, enumName(settings.titleBar)},
        {buttonSideKey, enumName(settings.windowButtonSide)},
    };
    for (const auto &[key, value] : window) {
        try {
            co_await store_->setString(key, value);
        } catch (...) {
            keep(std::current_exception());
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

bool KeyValueSettingsRepository::isCredentialPersistent() const
{
    return secureStore_->isPersistent();
}

} // namespace korvel
