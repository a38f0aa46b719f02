#include "core/di/injection.h"

#include "core/database/app_database.h"
#include "core/di/service_locator.h"
#include "core/id/id_generator.h"
#include "core/platform/app_version.h"
#include "core/storage/cover_storage.h"
#include "features/settings/data/key_value_settings_repository.h"
#include "features/settings/presentation/settings_cubit.h"

#include <QNetworkAccessManager>

namespace korvel {

QCoro::Task<void> configureDependencies(PlatformServices &platform)
{
    ServiceLocator &locator = serviceLocator();

    // Core (not awaited)
    auto versionSource = platform.appVersion;
    locator.registerLazySingletonAsync<AppVersion>([versionSource]() -> QCoro::Task<std::shared_ptr<AppVersion>> {
        if (!versionSource)
            throw std::runtime_error("no application version source");
        co_return std::make_shared<AppVersion>(co_await versionSource->read());
    });
    locator.registerLazySingleton<IdGenerator>([] { return std::make_shared<UuidIdGenerator>(UuidVersion::v7); });
    locator.registerLazySingleton<QNetworkAccessManager>(
        [] { return std::make_shared<QNetworkAccessManager>(); },
        [](QNetworkAccessManager &client) -> QCoro::Task<void> {
            client.clearConnectionCache();
            co_return;
        });
    locator.registerLazySingleton<CoverStorage>([] { return std::make_shared<FileCoverStorage>(); });

    // Settings (awaited)
    locator.registerSingleton<SettingsRepository>(
        co_await KeyValueSettingsRepository::create(platform.preferences, platform.secureStore));
    locator.registerLazySingleton<SettingsCubit>(
        [&locator] { return std::make_shared<SettingsCubit>(locator.get<SettingsRepository>()); },
        [](SettingsCubit &cubit) -> QCoro::Task<void> {
            cubit.close();
            co_return;
        });

    // Library (awaited)
    locator.registerSingleton<Database>(co_await AppDatabase::open(), [](Database &db) -> QCoro::Task<void> {
        co_await db.close();
    });
}

} // namespace korvel
