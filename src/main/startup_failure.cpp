#include "main/startup_failure.h"

#include "core/database/app_database.h"
#include "core/di/service_locator.h"
#include "core/storage/app_paths.h"
#include "core/storage/cover_storage.h"
#include "core/storage/storage_failure.h"
#include "features/settings/data/key_value_settings_repository.h"
#include "features/settings/domain/settings_repository.h"
#include "l10n/texts.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace korvel {

namespace {
QString startupMessage(const AppLocalizations &texts, const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const NewerDatabaseException &newer) {
        // The library is refused untouched; saying so, and which versions
        // met, tells the person to update rather than to repair anything.
        return texts.databaseNewerVersion(newer.found(), newer.known());
    } catch (...) {
    }
    return openFailureMessage(texts, error);
}
} // namespace

StartupFailureText describeStartupFailure(const std::exception_ptr &error)
{
    AppLanguage language = AppLanguage::system;
    ServiceLocator &registry = serviceLocator();
    if (registry.isRegistered<SettingsRepository>()) {
        try {
            language = registry.get<SettingsRepository>()->load().language;
        } catch (...) {
            // The device's language then.
        }
    }
    Texts *texts = Texts::instance();
    texts->applyLanguageSetting(language);
    const AppLocalizations &localizations = texts->localizations();
    return {localizations.startupFailedTitle(), startupMessage(localizations, error)};
}

namespace {
// The interface language the preference file names, read without writing
// anything; the device's when the file cannot be read at once (a pipe
// standing there would never answer).
const AppLocalizations &storedLanguageTexts()
{
    AppLanguage language = AppLanguage::system;
    const QString onDisk = AppPaths::preferencesFileOnDisk();
    QFile probe;
    bool missing = false;
    if (openRegularFile(probe, onDisk, nullptr, &missing) || missing) {
        probe.close();
        const QSettings preferences(onDisk, QSettings::IniFormat);
        const QVariant stored = preferences.value(QString(KeyValueSettingsRepository::languageKey));
        if (stored.typeId() == QMetaType::QString)
            language = enumFromName<AppLanguage>(stored.toString()).value_or(AppLanguage::system);
    }
    Texts *texts = Texts::instance();
    texts->applyLanguageSetting(language);
    return texts->localizations();
}
} // namespace

StartupFailureText describeLibraryInUse()
{
    const AppLocalizations &localizations = storedLanguageTexts();
    return {localizations.startupFailedTitle(), localizations.startupLibraryInUse()};
}

StartupFailureText describeLockUnusable(const StorageFailure &problem)
{
    const AppLocalizations &localizations = storedLanguageTexts();
    QString reason = storageReasonText(localizations, problem);
    if (reason.isEmpty())
        reason = localizations.storageReasonNotAFile();
    return {localizations.startupFailedTitle(),
            localizations.startupLockUnusable(QDir::toNativeSeparators(problem.file), reason)};
}

} // namespace korvel
