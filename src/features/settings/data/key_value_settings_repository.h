#pragma once

#include "core/async/single_flight.h"
#include "core/platform/key_value_store.h"
#include "core/platform/secure_store.h"
#include "features/settings/domain/settings_repository.h"

#include <memory>
#include <optional>

namespace korvel {

// Settings in the preference store (enum value names and minutes of the day)
// and the TMDB credential in the secure store.
class KeyValueSettingsRepository final : public SettingsRepository {
public:
    static constexpr QLatin1StringView searchSourceKey{"search.source"};
    // Only read once, to move an older installation's credential.
    static constexpr QLatin1StringView legacyTmdbApiKeyKey{"search.tmdbApiKey"};
    static constexpr QLatin1StringView languageKey{"app.language"};
    static constexpr QLatin1StringView themeModeKey{"app.themeMode"};
    static constexpr QLatin1StringView darkScheduleStartKey{"app.darkSchedule.start"};
    static constexpr QLatin1StringView darkScheduleEndKey{"app.darkSchedule.end"};
    static constexpr QLatin1StringView titleBarKey{"window.titleBar"};
    static constexpr QLatin1StringView buttonSideKey{"window.buttonSide"};
    // Secure store entry of the credential.
    static constexpr QLatin1StringView tmdbApiKeyEntry{"search.tmdbApiKey"};

    static QStringList allowedKeys();

    // Opens the preference store, moves an older credential into the secure
    // store and reads the credential. Fails when the preferences cannot be
    // opened; an unreadable secure store leaves the credential unknown.
    static QCoro::Task<std::shared_ptr<KeyValueSettingsRepository>> create(std::shared_ptr<PreferenceStoreFactory> preferences,
                                                                           std::shared_ptr<SecureStore> secureStore);
    // Opens the preference store only: the credential is moved and read by
    // the first readCredential() (an older credential still among the
    // preferences is known at once).
    static QCoro::Task<std::shared_ptr<KeyValueSettingsRepository>> open(std::shared_ptr<PreferenceStoreFactory> preferences,
                                                                         std::shared_ptr<SecureStore> secureStore);

    AppSettings load() const override;
    QCoro::Task<void> save(AppSettings settings) override;
    bool isCredentialPersistent() const override;
    bool isCredentialUnknown() const override { return !credential_.has_value(); }
    bool isCredentialPending() const override { return credentialPending_; }
    QCoro::Task<void> readCredential() override;

private:
    KeyValueSettingsRepository(std::shared_ptr<KeyValueStore> store, std::shared_ptr<SecureStore> secureStore);

    // Moves an older credential or reads the stored one.
    static QCoro::Task<void> loadCredential(std::shared_ptr<KeyValueSettingsRepository> self);
    QCoro::Task<void> moveLegacyCredential(QString credential);
    QCoro::Task<void> readStoredCredential();
    QCoro::Task<void> saveCredential(QString credential);

    template <class E>
    E readEnum(QLatin1StringView key, E fallback) const;
    int readMinute(QLatin1StringView key, int fallback) const;

    std::shared_ptr<KeyValueStore> store_;
    std::shared_ptr<SecureStore> secureStore_;
    // None while the stored credential is unknown (the secure store failed).
    std::optional<QString> credential_;
    // What the keyring holds as far as known: what it last gave or took.
    std::optional<QString> stored_;
    // The older preference credential while it is still in the preferences.
    std::optional<QString> legacyCredential_;
    // True until the stored credential has been read; one read at a time.
    bool credentialPending_ = false;
    SingleFlight<void> credentialRead_;
    std::weak_ptr<KeyValueSettingsRepository> self_;
};

} // namespace korvel
