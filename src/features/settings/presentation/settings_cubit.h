#pragma once

#include "core/state/cubit.h"
#include "features/settings/domain/settings_repository.h"

#include <memory>

namespace korvel {

// The app-wide settings. Each change is shown at once and then saved; when
// the save fails the change is undone (the settings show what is stored),
// the person is told why through reportFailedWrite(), and the failure
// reaches the caller.
class SettingsCubit final : public Cubit<AppSettings> {
    Q_OBJECT
    // False when the TMDB credential lives in memory for this run only.
    Q_PROPERTY(bool credentialPersistent READ isCredentialPersistent NOTIFY credentialStatusChanged)
    // True while a stored credential exists that could not be read.
    Q_PROPERTY(bool credentialUnknown READ isCredentialUnknown NOTIFY credentialStatusChanged)
    // True until the stored credential has been read (the state has none
    // meanwhile).
    Q_PROPERTY(bool credentialPending READ isCredentialPending NOTIFY credentialStatusChanged)
public:
    explicit SettingsCubit(std::shared_ptr<SettingsRepository> repository, QObject *parent = nullptr);

    QCoro::Task<void> setSearchProvider(SearchProvider provider);
    // Leading and trailing white space is dropped; empty removes the credential.
    QCoro::Task<void> setTmdbApiKey(QString apiKey);
    QCoro::Task<void> setLanguage(AppLanguage language);
    QCoro::Task<void> setThemeMode(AppThemeMode mode);
    QCoro::Task<void> setDarkSchedule(DarkSchedule schedule);
    QCoro::Task<void> setTitleBar(WindowTitleBar titleBar);

    bool isCredentialPersistent() const { return repository_->isCredentialPersistent(); }
    bool isCredentialUnknown() const { return repository_->isCredentialUnknown(); }
    bool isCredentialPending() const { return credentialPending_; }
    // Has the repository read the stored credential (when nothing has yet)
    // and takes it into the state; a credential entered meanwhile stays.
    // Never fails.
    QCoro::Task<void> readCredential();

Q_SIGNALS:
    void credentialStatusChanged();

private:
    QCoro::Task<void> apply(AppSettings next);

    std::shared_ptr<SettingsRepository> repository_;
    bool credentialPending_ = false;
    // The user set a credential while the stored one was still being read.
    bool credentialEntered_ = false;
};

} // namespace korvel
