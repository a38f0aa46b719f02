/*
 * Connects the settings page to the settings, backup and sync state holders from the service
 * locator. A setter checks its argument where needed and spawns a task on the cubit; the cubit's
 * changed signal then brings the new state into shown_, and a comparison with the previous copy
 * decides which group of properties is announced. Settings getters read shown_, while the pending
 * flag of the credential and the backup state are asked from their cubits. Tasks that come back to
 * the screen hold it through a QPointer, because it may be gone when they resume.
 */
#include "features/settings/presentation/settings_screen.h"

#include "app/app_info.h"
#include "app/korvel_app_state.h"
#include "core/async/task.h"
#include "core/database/database.h"
#include "core/di/service_locator.h"
#include "features/backup/presentation/backup_cubit.h"
#include "features/settings/presentation/settings_cubit.h"
#include "features/settings/presentation/settings_labels.h"
#include "features/onboarding/presentation/onboarding_cubit.h"
#include "features/sync/presentation/sync_cubit.h"
#include "features/window/domain/desktop_window.h"
#include "core/platform/app_version.h"
#include "l10n/texts.h"

#include <QPointer>
#include <QVariantMap>

namespace korvel {

namespace {

const AppLocalizations &texts()
{
    return Texts::instance()->localizations();
}

// Takes the bare name: "schedule" becomes "qrc:/korvel/assets/icons/settings/schedule.svg".
QString icon(const QString &name)
{
    return QStringLiteral("qrc:/korvel/assets/icons/settings/") + name + QStringLiteral(".svg");
}

// The number under "value" is what the page hands back to the matching setter. An empty subtitle
// or icon leaves its key out, so QML finds undefined there and not an empty string.
QVariantMap option(int value, const QString &title, const QString &subtitle = {}, const QString &iconName = {})
{
    QVariantMap map{{QStringLiteral("value"), value}, {QStringLiteral("title"), title}};
    if (!subtitle.isEmpty())
        map.insert(QStringLiteral("subtitle"), subtitle);
    if (!iconName.isEmpty())
        map.insert(QStringLiteral("icon"), icon(iconName));
    return map;
}

QString themeIconName(AppThemeMode mode)
{
    switch (mode) {
    case AppThemeMode::system: return QStringLiteral("brightness-auto");
    case AppThemeMode::scheduled: return QStringLiteral("schedule");
    case AppThemeMode::light: return QStringLiteral("light-mode");
    case AppThemeMode::dark: return QStringLiteral("dark-mode");
    }
    return {};
}

// Turns a number from QML back into an enum value by its position in enumValues(). The options and
// getters send int(value), so each enumerator's number must equal its position in that list. With
// four values, 3 gives the last one, while 4 and -1 give nothing.
template <class E>
std::optional<E> enumAt(int index)
{
    const QList<E> values = enumValues<E>();
    if (index < 0 || index >= values.size())
        return std::nullopt;
    return values.at(index);
}

} // namespace

SettingsScreen::SettingsScreen(QObject *parent)
    : QObject(parent)
{
    ServiceLocator &registry = serviceLocator();
    settings_ = registry.get<SettingsCubit>();
    // Filled before the signals are connected, so the first change is compared with the real state
    // and not with default settings.
    shown_ = settings_->state();
    connect(settings_.get(), &StateHolder::changed, this, &SettingsScreen::settingsStateChanged);
    // The pending status can end without the credential text changing, for example when none is
    // stored, so comparing settings alone would miss it.
    connect(settings_.get(), &SettingsCubit::credentialStatusChanged, this, &SettingsScreen::credentialChanged);
    backup_ = registry.get<BackupCubit>();
    connect(backup_.get(), &StateHolder::changed, this, &SettingsScreen::backupStateChanged);
    // Sync is optional: without it sync_ stays null and syncAvailable() is false.
    if (registry.isRegistered<SyncCubit>()) {
        sync_ = registry.get<SyncCubit>();
        connect(sync_.get(), &StateHolder::changed, this, &SettingsScreen::syncChanged);
    }
    titleBarSupported_ = registry.isRegistered<DesktopWindow>() && registry.get<DesktopWindow>()->isSupported();
    if (registry.isRegistered<AppVersion>()) {
        // The screen comes in as an argument and not as a capture: arguments are kept in the
        // coroutine, whereas captures would die with this lambda at the end of the block, while
        // the task may still be waiting.
        auto load = [](QPointer<SettingsScreen> self) -> QCoro::Task<void> {
            const std::shared_ptr<AppVersion> info = co_await serviceLocator().getAsync<AppVersion>();
            // The screen may have been closed during the wait; its QPointer is null then and no
            // member may be touched.
            if (!self || !info)
                co_return;
            self->version_ = info->version;
            Q_EMIT self->aboutChanged();
        };
        spawn(load(this), "version for the settings screen");
    }
    // The subtitles are built from localized texts, so a language change has to announce them even
    // when no setting changed.
    connect(Texts::instance(), &Texts::languageChanged, this, &SettingsScreen::textsChanged);
}

SettingsScreen::~SettingsScreen()
{
    // The backup state holder lives as long as its screen; one that is still
    // running finishes without reporting.
    if (backup_)
        backup_->close();
}

const AppSettings &SettingsScreen::settings() const
{
    return shown_;
}

void SettingsScreen::setSystemDark(bool dark)
{
    // An unchanged value ends here, so the page does not read the appearance properties again for
    // nothing.
    if (dark == systemDark_)
        return;
    systemDark_ = dark;
    Q_EMIT appearanceChanged();
}

void SettingsScreen::setShownDark(bool dark)
{
    if (dark == shownDark_)
        return;
    shownDark_ = dark;
    Q_EMIT appearanceChanged();
}

void SettingsScreen::settingsStateChanged()
{
    // A copy, not a reference, since shown_ is overwritten next and the old values are needed for
    // the comparisons.
    const AppSettings previous = shown_;
    // Must come before the signals: whatever reacts to them reads the getters, which return
    // shown_.
    shown_ = settings_->state();
    if (previous.language != shown_.language)
        Q_EMIT languageChanged();
    // The schedule belongs to this group because darkStart, darkEnd and their texts are announced
    // by appearanceChanged.
    if (previous.themeMode != shown_.themeMode || previous.darkSchedule != shown_.darkSchedule)
        Q_EMIT appearanceChanged();
    if (previous.titleBar != shown_.titleBar || previous.windowButtonSide != shown_.windowButtonSide)
        Q_EMIT titleBarChanged();
    if (previous.searchProvider != shown_.searchProvider)
        Q_EMIT searchProviderChanged();
    if (previous.tmdbApiKey != shown_.tmdbApiKey)
        Q_EMIT credentialChanged();
    Q_EMIT aboutChanged();
}

void SettingsScreen::textsChanged()
{
    Q_EMIT languageChanged();
    Q_EMIT appearanceChanged();
    Q_EMIT titleBarChanged();
    Q_EMIT searchProviderChanged();
    Q_EMIT credentialChanged();
}

void SettingsScreen::backupStateChanged()
{
    const BackupState &state = backup_->state();
    // Idle leaves the flag as it is, so a saved export still counts after the state has gone back
    // to idle. A running action, a finished import or a failure clears it.
    if (state.kind == BackupState::Kind::exported)
        exported_ = true;
    else if (state.kind != BackupState::Kind::idle)
        exported_ = false;
    // Sent before the message, so that whoever handles the message already sees the new backup
    // properties.
    Q_EMIT backupChanged();
    if (const std::optional<QString> text = SettingsLabels::backupMessage(texts(), state))
        Q_EMIT message(*text);
}

QString SettingsScreen::languageSubtitle() const
{
    // The first language is the chosen setting, possibly system; the second is the one the
    // interface is really shown in.
    return SettingsLabels::languageSubtitle(texts(), settings().language, Texts::instance()->language());
}

QString SettingsScreen::themeSubtitle() const
{
    return SettingsLabels::themeSubtitle(texts(), settings().themeMode, systemDark_, shownDark_);
}

QString SettingsScreen::themeIcon() const
{
    return icon(themeIconName(settings().themeMode));
}

bool SettingsScreen::twelveHourClock() const
{
    // Both must use AM and PM, in line with formatMinute(): an English interface on a 24-hour
    // desktop shows 21:30, and the picker then offers no AM or PM.
    return !SettingsLabels::systemUses24Hours()
        && SettingsLabels::languageUsesTwelveHours(Texts::instance()->language());
}

QString SettingsScreen::formatMinute(int minute) const
{
    // An invalid minute gives an empty text and not a wrong time.
    if (!DarkSchedule::isValidMinute(minute))
        return {};
    return SettingsLabels::formatMinute(minute, Texts::instance()->language(), SettingsLabels::systemUses24Hours());
}

QString SettingsScreen::titleBarSubtitle() const
{
    return settings().titleBar == WindowTitleBar::korvel ? AppInfo::productName() : texts().titleBarSystem();
}

QString SettingsScreen::searchProviderSubtitle() const
{
    return settings().searchProvider == SearchProvider::korvel ? texts().searchProviderKorvel()
                                                               : texts().searchProviderOwnKey();
}

bool SettingsScreen::credentialPending() const
{
    return settings_->isCredentialPending();
}

QString SettingsScreen::credentialSubtitle() const
{
    // Must be asked first: until the stored credential is read the state has none, and the next
    // check would report it as missing.
    if (credentialPending())
        return {};
    if (!hasCredential())
        return texts().settingsTmdbApiKeyMissing();
    return texts().settingsTmdbApiKeySet(SettingsLabels::credentialEnding(settings().tmdbApiKey));
}

bool SettingsScreen::backupBusy() const
{
    return backup_->state().isInProgress();
}

bool SettingsScreen::exporting() const
{
    // The action alone does not tell, because a failed state carries one too.
    return backupBusy() && backup_->state().action == BackupAction::exportLibrary;
}

bool SettingsScreen::importing() const
{
    return backupBusy() && backup_->state().action == BackupAction::importLibrary;
}

bool SettingsScreen::exported() const
{
    return exported_;
}

QString SettingsScreen::exportFailure() const
{
    const BackupState &state = backup_->state();
    // A failed import is left out, so the wipe dialog does not take it for a failed export.
    if (state.kind != BackupState::Kind::failure || state.action != BackupAction::exportLibrary)
        return {};
    // A failure that has no text of its own also ends as an empty string.
    return SettingsLabels::backupMessage(texts(), state).value_or(QString());
}

QVariantList SettingsScreen::languageOptions() const
{
    QVariantList options;
    // Only system has a translated title and a subtitle; the others appear under their own names,
    // so people can find their language in any interface language.
    for (AppLanguage language : enumValues<AppLanguage>()) {
        if (language == AppLanguage::system)
            options << option(int(language), texts().languageSystem(), texts().languageSystemSubtitle());
        else
            options << option(int(language), SettingsLabels::nativeLanguageName(language));
    }
    return options;
}

QVariantList SettingsScreen::themeOptions() const
{
    // The present times are written into the subtitle when the list is built, so a list taken
    // earlier does not follow a later schedule change.
    const QString scheduled = texts().themeScheduledSubtitle(darkStartText(), darkEndText());
    return {
        option(int(AppThemeMode::system), texts().themeSystem(), texts().themeSystemSubtitle(),
               themeIconName(AppThemeMode::system)),
        option(int(AppThemeMode::scheduled), texts().themeScheduled(), scheduled, themeIconName(AppThemeMode::scheduled)),
        option(int(AppThemeMode::light), texts().themeLight(), {}, themeIconName(AppThemeMode::light)),
        option(int(AppThemeMode::dark), texts().themeDark(), {}, themeIconName(AppThemeMode::dark)),
    };
}

QVariantList SettingsScreen::titleBarOptions() const
{
    // titleBarSubtitle() uses the same two titles, which keeps the tile and the sheet in
    // agreement.
    return {
        option(int(WindowTitleBar::korvel), AppInfo::productName(), texts().titleBarKorvelSubtitle()),
        option(int(WindowTitleBar::system), texts().titleBarSystem(), texts().titleBarSystemSubtitle()),
    };
}

QVariantList SettingsScreen::searchProviderOptions() const
{
    return {
        option(int(SearchProvider::korvel), texts().searchProviderKorvel(), texts().settingsKorvelSubtitle()),
        option(int(SearchProvider::tmdb), texts().searchProviderOwnKey(), texts().settingsTmdbSubtitle()),
    };
}

void SettingsScreen::setLanguage(int language)
{
    // A number outside the enum is ignored. The new value comes back to the page through
    // settingsStateChanged(), not from this call.
    if (const auto value = enumAt<AppLanguage>(language))
        spawn(settings_->setLanguage(*value), "language change");
}

void SettingsScreen::setThemeMode(int mode)
{
    if (const auto value = enumAt<AppThemeMode>(mode))
        spawn(settings_->setThemeMode(*value), "appearance change");
}

void SettingsScreen::setDarkStart(int minute)
{
    if (!DarkSchedule::isValidMinute(minute))
        return;
    // The schedule is saved as a whole, so the other end is taken from the shown settings: with
    // 1200 to 420 shown, a new start of 1260 saves 1260 to 420.
    spawn(settings_->setDarkSchedule(DarkSchedule{minute, settings().darkSchedule.end}), "schedule change");
}

void SettingsScreen::setDarkEnd(int minute)
{
    if (!DarkSchedule::isValidMinute(minute))
        return;
    spawn(settings_->setDarkSchedule(DarkSchedule{settings().darkSchedule.start, minute}), "schedule change");
}

void SettingsScreen::setTitleBar(int titleBar)
{
    if (const auto value = enumAt<WindowTitleBar>(titleBar))
        spawn(settings_->setTitleBar(*value), "title bar change");
}

void SettingsScreen::chooseSearchProvider(int provider)
{
    const auto value = enumAt<SearchProvider>(provider);
    if (!value)
        return;
    // The task shares ownership of the cubit and so can finish after the screen has gone. When
    // saving the source fails, the failure leaves the task at the first co_await and no credential
    // is asked for.
    auto choose = [](QPointer<SettingsScreen> self, std::shared_ptr<SettingsCubit> cubit,
                     SearchProvider chosen) -> QCoro::Task<void> {
        co_await cubit->setSearchProvider(chosen);
        // Whether one is set is known once the stored one is read.
        co_await cubit->readCredential();
        // Only while the screen is still there.
        if (self && needsApiKey(chosen) && cubit->state().tmdbApiKey.isEmpty())
            Q_EMIT self->credentialWanted();
    };
    spawn(choose(this, settings_, *value), "search source change");
}

void SettingsScreen::setTmdbApiKey(const QString &apiKey)
{
    // Passed on as typed; the cubit trims it and treats an empty one as removal.
    spawn(settings_->setTmdbApiKey(apiKey), "credential change");
}

void SettingsScreen::exportLibrary()
{
    spawn(backup_->exportLibrary(), "backup export");
}

void SettingsScreen::importLibrary(int mode)
{
    // Checked before the cast below, so a number that is neither merge nor replace starts nothing.
    if (mode != int(ImportMode::merge) && mode != int(ImportMode::replace))
        return;
    spawn(backup_->importLibrary(ImportMode(mode), texts().backupPickDialogTitle()), "backup import");
}

void SettingsScreen::startImport()
{
    // checkingImport_ covers the time in which the library is still being looked at and no import
    // runs yet; a second click would otherwise ask or import twice.
    if (checkingImport_ || backupBusy())
        return;
    checkingImport_ = true;
    auto ask = [](QPointer<SettingsScreen> self, std::shared_ptr<BackupCubit> backup) -> QCoro::Task<void> {
        const bool nothingToLose = co_await backup->libraryHoldsNothing();
        if (!self)
            co_return;
        // Cleared before going on, so that the tile works again when the person dismisses the
        // question about the mode.
        self->checkingImport_ = false;
        // With nothing to lose both modes are harmless to the library, so merge is taken without
        // asking.
        if (nothingToLose)
            self->importLibrary(int(ImportMode::merge));
        else
            Q_EMIT self->importModeWanted();
    };
    spawn(ask(this, backup_), "backup import");
}

bool SettingsScreen::syncAvailable() const
{
    return sync_ && sync_->available();
}

QString SettingsScreen::aboutSubtitle() const
{
    // Empty until the task started in the constructor has brought the version.
    if (version_.isEmpty())
        return {};
    return texts().aboutTileSubtitle(version_);
}

void SettingsScreen::restartTour()
{
    ServiceLocator &registry = serviceLocator();
    // In a program wired without the tour this does nothing.
    if (registry.isRegistered<OnboardingCubit>())
        spawn(registry.get<OnboardingCubit>()->restart(), "tour restart");
}

bool SettingsScreen::wipeAllData()
{
    return KorvelAppState::wipeAndRestart(this);
}

bool SettingsScreen::libraryReadOnly() const
{
    ServiceLocator &registry = serviceLocator();
    // Without a registered Database the answer is false, the same as for a writable library.
    return registry.isRegistered<Database>() && registry.get<Database>()->isReadOnly();
}

} // namespace korvel
