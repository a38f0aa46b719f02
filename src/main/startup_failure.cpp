#include "main/startup_failure.h"

#include "core/di/service_locator.h"
#include "core/storage/storage_failure.h"
#include "features/settings/domain/settings_repository.h"
#include "l10n/texts.h"

namespace korvel {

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
    return {localizations.startupFailedTitle(), openFailureMessage(localizations, error)};
}

} // namespace korvel
