#pragma once

#include "features/backup/presentation/backup_state.h"
#include "features/settings/domain/app_settings.h"
#include "features/sync/presentation/sync_cubit.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace korvel {

class BackupCubit;
class SettingsCubit;

// What the settings screen shows and does. It reads and changes the settings
// through the app-wide SettingsCubit and runs backups through a BackupCubit
// of its own, both taken from the registry when it is made; the BackupCubit
// is closed when the screen goes. Each group of properties changes only with
// the part of the settings it shows (and with the interface language).
class SettingsScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // The desktop's and the window's present brightness, for the appearance
    // tile; the page binds them.
    Q_PROPERTY(bool systemDark READ systemDark WRITE setSystemDark NOTIFY appearanceChanged)
    Q_PROPERTY(bool shownDark READ shownDark WRITE setShownDark NOTIFY appearanceChanged)

    Q_PROPERTY(int language READ language NOTIFY languageChanged)
    Q_PROPERTY(QString languageSubtitle READ languageSubtitle NOTIFY languageChanged)

    Q_PROPERTY(int themeMode READ themeMode NOTIFY appearanceChanged)
    Q_PROPERTY(QString themeSubtitle READ themeSubtitle NOTIFY appearanceChanged)
    // "brightness-auto", "schedule", "light-mode" or "dark-mode"
    Q_PROPERTY(QString themeIcon READ themeIcon NOTIFY appearanceChanged)
    Q_PROPERTY(bool scheduled READ scheduled NOTIFY appearanceChanged)
    Q_PROPERTY(int darkStart READ darkStart NOTIFY appearanceChanged)
    Q_PROPERTY(int darkEnd READ darkEnd NOTIFY appearanceChanged)
    Q_PROPERTY(QString darkStartText READ darkStartText NOTIFY appearanceChanged)
    Q_PROPERTY(QString darkEndText READ darkEndText NOTIFY appearanceChanged)
    // The time picker offers AM and PM when times are shown so.
    Q_PROPERTY(bool twelveHourClock READ twelveHourClock NOTIFY languageChanged)

    Q_PROPERTY(bool titleBarSupported READ titleBarSupported CONSTANT)
    Q_PROPERTY(int titleBar READ titleBar NOTIFY titleBarChanged)
    Q_PROPERTY(QString titleBarSubtitle READ titleBarSubtitle NOTIFY titleBarChanged)

    Q_PROPERTY(int searchProvider READ searchProvider NOTIFY searchProviderChanged)
    Q_PROPERTY(QString searchProviderSubtitle READ searchProviderSubtitle NOTIFY searchProviderChanged)
    Q_PROPERTY(bool credentialShown READ credentialShown NOTIFY searchProviderChanged)
    Q_PROPERTY(bool hasCredential READ hasCredential NOTIFY credentialChanged)
    // While the stored credential is still being read, the tile says nothing
    // about it.
    Q_PROPERTY(bool credentialPending READ credentialPending NOTIFY credentialChanged)
    Q_PROPERTY(QString credentialSubtitle READ credentialSubtitle NOTIFY credentialChanged)

    Q_PROPERTY(bool backupBusy READ backupBusy NOTIFY backupChanged)
    Q_PROPERTY(bool exporting READ exporting NOTIFY backupChanged)
    Q_PROPERTY(bool importing READ importing NOTIFY backupChanged)
    // The last backup action was an export that was saved.
    Q_PROPERTY(bool exported READ exported NOTIFY backupChanged)
    // Why the last export failed (empty when it did not): the wipe dialog
    // says that nothing was saved.
    Q_PROPERTY(QString exportFailure READ exportFailure NOTIFY backupChanged)

    // The app-wide sync controller; null in a program wired without sync.
    Q_PROPERTY(korvel::SyncCubit *sync READ sync CONSTANT)
    Q_PROPERTY(bool syncAvailable READ syncAvailable NOTIFY syncChanged)

    // "Version <version>" once the version information has loaded, empty
    // before.
    Q_PROPERTY(QString aboutSubtitle READ aboutSubtitle NOTIFY aboutChanged)

public:
    explicit SettingsScreen(QObject *parent = nullptr);
    ~SettingsScreen() override;

    bool systemDark() const { return systemDark_; }
    void setSystemDark(bool dark);
    bool shownDark() const { return shownDark_; }
    void setShownDark(bool dark);

    int language() const { return int(settings().language); }
    QString languageSubtitle() const;
    int themeMode() const { return int(settings().themeMode); }
    QString themeSubtitle() const;
    QString themeIcon() const;
    bool scheduled() const { return settings().themeMode == AppThemeMode::scheduled; }
    int darkStart() const { return settings().darkSchedule.start; }
    int darkEnd() const { return settings().darkSchedule.end; }
    QString darkStartText() const { return formatMinute(darkStart()); }
    QString darkEndText() const { return formatMinute(darkEnd()); }
    bool twelveHourClock() const;
    bool titleBarSupported() const { return titleBarSupported_; }
    int titleBar() const { return int(settings().titleBar); }
    QString titleBarSubtitle() const;
    int searchProvider() const { return int(settings().searchProvider); }
    QString searchProviderSubtitle() const;
    bool credentialShown() const { return settings().searchProvider == SearchProvider::tmdb; }
    bool hasCredential() const { return !settings().tmdbApiKey.isEmpty(); }
    bool credentialPending() const;
    QString credentialSubtitle() const;
    bool backupBusy() const;
    bool exporting() const;
    bool importing() const;
    bool exported() const;
    QString exportFailure() const;
    SyncCubit *sync() const { return sync_.get(); }
    bool syncAvailable() const;
    QString aboutSubtitle() const;

    // The options of the selection sheets: {value, title, subtitle, icon}.
    Q_INVOKABLE QVariantList languageOptions() const;
    Q_INVOKABLE QVariantList themeOptions() const;
    Q_INVOKABLE QVariantList titleBarOptions() const;
    Q_INVOKABLE QVariantList searchProviderOptions() const;

    Q_INVOKABLE void setLanguage(int language);
    Q_INVOKABLE void setThemeMode(int mode);
    Q_INVOKABLE void setDarkStart(int minute);
    Q_INVOKABLE void setDarkEnd(int minute);
    Q_INVOKABLE void setTitleBar(int titleBar);
    // Once saved, a source that needs a credential while none is set asks
    // for one (credentialWanted).
    Q_INVOKABLE void chooseSearchProvider(int provider);
    // The credential as the dialog gives it back; it is kept trimmed.
    Q_INVOKABLE void setTmdbApiKey(const QString &apiKey);
    // For the credential dialog only: the field starts with it, hidden.
    Q_INVOKABLE QString tmdbApiKey() const { return settings().tmdbApiKey; }

    Q_INVOKABLE QString formatMinute(int minute) const;

    Q_INVOKABLE void exportLibrary();
    Q_INVOKABLE void importLibrary(int mode);
    // The import tile: asks for the mode (importModeWanted) unless the
    // library holds nothing that either mode could lose; then it imports.
    Q_INVOKABLE void startImport();

    // Runs the full data wipe behind the closed curtain (the root view
    // rebuilds everything afterwards); false when this screen is not below
    // the root view.
    Q_INVOKABLE bool wipeAllData();
    // The library was found read-only when it was opened: a wipe could
    // delete nothing, so none is started (nor is sync left for one).
    Q_INVOKABLE bool libraryReadOnly() const;

    // Has the guided tour start again from its first step (the caller goes
    // back to the library screen).
    Q_INVOKABLE void restartTour();

Q_SIGNALS:
    void languageChanged();
    void appearanceChanged();
    void titleBarChanged();
    void searchProviderChanged();
    void credentialChanged();
    void backupChanged();
    // A source that needs a credential was chosen while none is set.
    void credentialWanted();
    // The text of a backup outcome, for a snack bar.
    void message(const QString &text);
    // startImport() wants the user to choose merge or replace.
    void importModeWanted();
    void syncChanged();
    void aboutChanged();

private:
    const AppSettings &settings() const;
    void settingsStateChanged();
    void backupStateChanged();
    void textsChanged();

    std::shared_ptr<SettingsCubit> settings_;
    std::shared_ptr<BackupCubit> backup_;
    std::shared_ptr<SyncCubit> sync_;
    QString version_;
    bool titleBarSupported_ = false;
    AppSettings shown_;
    bool systemDark_ = false;
    bool shownDark_ = false;
    bool exported_ = false;
    // startImport() is reading whether the library holds anything.
    bool checkingImport_ = false;
};

} // namespace korvel
