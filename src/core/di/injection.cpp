/*
 * Fills the application's service registry, wipes the data stored on the device and fills the
 * registry again, and finishes at the next start a wipe that was cut short. Stores and the
 * database are opened while the registry is filled, whereas many services are registered as
 * creators that look up their collaborators when they run. A wipe stops sync, records itself,
 * empties the registry, deletes, and then runs configureDependencies once more. finishPendingWipe
 * works on the platform stores alone and belongs before the registry is filled, because it deletes
 * with nothing open. Both wipes build their reset through the same helper.
 */
#include "core/di/injection.h"

#include "core/database/app_database.h"
#include "core/di/service_locator.h"
#include "core/id/id_generator.h"
#include "core/platform/app_version.h"
#include "core/platform/key_value_store.h"
#include "features/settings/data/key_value_settings_repository.h"
#include "features/settings/presentation/settings_cubit.h"
#include "core/storage/cover_storage.h"
#include "features/library/data/key_value_library_preferences_repository.h"
#include "features/library/data/sqlite_library_repository.h"
#include "features/library/presentation/library_bloc.h"
#include "features/library/presentation/library_filter_cubit.h"
#include "features/lists/data/sqlite_media_list_repository.h"
#include "features/lists/presentation/media_lists_cubit.h"
#include "core/platform/platform_services.h"
#include "core/serve/serve_client.h"
#include "core/serve/session_stores.h"
#include "app/app_info.h"
#include "features/maintenance/data/http_maintenance_status.h"
#include "features/maintenance/presentation/maintenance_cubit.h"
#include "core/state/state_holder.h"
#include "core/async/program_end.h"
#include "core/async/task.h"
#include "core/storage/app_reset.h"
#include "core/storage/owed_keyring_wipe.h"
#include "core/widgets/cover_image_provider.h"
#include "features/backup/data/dialog_backup_file_gateway.h"
#include "features/backup/data/library_backup_service.h"
#include "features/backup/presentation/backup_cubit.h"
#include "core/platform/window_control.h"
#include "core/time/clock.h"
#include "features/account/data/account_service.h"
#include "features/account/presentation/devices_cubit.h"
#include "features/account/presentation/pairing_cubit.h"
#include "core/platform/device_info.h"
#include "features/sync/data/serve_sync_engine.h"
#include "features/sync/presentation/sync_cubit.h"
#include "core/storage/stream_ops.h"
#include "features/search/data/key_value_search_preferences_repository.h"
#include "features/search/data/overview_backfill.h"
#include "features/search/data/tmdb_search_repository.h"
#include "features/search/presentation/search_bloc.h"
#include "features/share/data/incoming_links.h"
#include "l10n/interface_language.h"
#include "features/onboarding/data/key_value_onboarding_repository.h"
#include "features/onboarding/presentation/onboarding_cubit.h"
#include "features/feedback/data/serve_feedback_repository.h"
#include "features/feedback/presentation/feedback_cubit.h"
#include "features/window/data/native_desktop_window.h"

#include <QNetworkAccessManager>

namespace korvel {

// The creators ask serviceLocator() when they run and ignore the `locator` they were registered
// with. Handing in another registry would therefore store the creators there while their
// repositories still came from the global one.
void registerLibraryStateHolders(ServiceLocator &locator)
{
    locator.registerFactory<LibraryBloc>([] {
        ServiceLocator &registry = serviceLocator();
        return std::make_shared<LibraryBloc>(registry.get<LibraryRepository>(), registry.get<IdGenerator>(),
                                             registry.get<CoverStorage>());
    });
    locator.registerFactory<MediaListsCubit>([] {
        ServiceLocator &registry = serviceLocator();
        return std::make_shared<MediaListsCubit>(registry.get<MediaListRepository>(), registry.get<IdGenerator>());
    });
    locator.registerFactory<LibraryViewModeCubit>(
        [] { return std::make_shared<LibraryViewModeCubit>(serviceLocator().get<LibraryPreferencesRepository>()); });
    locator.registerFactory<LibraryFilterCubit>(
        [] { return std::make_shared<LibraryFilterCubit>(serviceLocator().get<LibraryPreferencesRepository>()); });
}

namespace {
// This program's own entries of the secure store.
QStringList ownSecureEntries()
{
    // Both the wipe and OwedKeyringWipe::guard work from this list. A new kind of entry in the
    // secure store has to be added here, or neither of them is told about it.
    return {SecureAccountSessionStore::entryKey, KeyValueServeSessionStore::tokenKey,
            QString(KeyValueSettingsRepository::tmdbApiKeyEntry), SecureStore::checkEntry};
}

// Needs only the platform's stores and a function, nothing from the registry. That lets the same
// reset be built at start, before anything is registered, and run in wipeAllData after the
// registry was emptied.
std::shared_ptr<AppReset> deviceReset(const PlatformServices &platform)
{
    // The secure store holds this data folder's entries only (see
    // AppPaths::keyringService): other folders' sign-ins stay.
    return AppReset::device(platform.secureStore, ownSecureEntries(), platform.preferences, &Covers::forgetLoadedImages);
}

// After the wipe of the preferences: entries the keyring kept are deleted at
// the first start where it answers, and used by nothing before.
QCoro::Task<void> rememberOwedKeyring(const std::set<AppDataLocation> &failed, PreferenceStoreFactory &preferences)
{
    // With `failed` = {secureStorage} a note is written to the preferences; with an empty set, or
    // one naming only other locations, nothing is written. The note has to follow wipeAll, as one
    // written earlier would be deleted along with the preferences.
    if (failed.contains(AppDataLocation::secureStorage))
        co_await OwedKeyringWipe::remember(preferences);
}
} // namespace

// Runs at start and again from wipeAllData once the registry is empty, so an entry that holds a
// resource needs a release function for the reset in between. `platform` is taken by value because
// the parameter then lives in the coroutine's frame and outlasts each suspension. An exception
// leaves the entries registered so far in place; nothing here takes them back.
QCoro::Task<void> configureDependencies(PlatformServices platform)
{
    ServiceLocator &locator = serviceLocator();

    // Registered before the first co_await, so it can be looked up even when a later step throws.
    locator.registerSingleton<AppReset>(deviceReset(platform));

    // Core (not awaited)
    auto versionSource = platform.appVersion;
    // A missing version source does not stop the start: the exception is raised inside the task
    // and reaches whoever asks for the version.
    locator.registerLazySingletonAsync<AppVersion>([versionSource]() -> QCoro::Task<std::shared_ptr<AppVersion>> {
        if (!versionSource)
            throw std::runtime_error("no application version source");
        co_return std::make_shared<AppVersion>(co_await versionSource->read());
    });
    // Version 7 UUIDs begin with a timestamp in milliseconds, so ids sort roughly in the order
    // they were made, which random ones would not.
    locator.registerLazySingleton<IdGenerator>([] { return std::make_shared<UuidIdGenerator>(UuidVersion::v7); });
    // Maintenance, server and search code share this manager. It is registered as lazy, yet the
    // maintenance status further down asks for it at once, so it is created during this function.
    // Its connections are dropped on release and do not wait for the last holder of the shared
    // pointer to go.
    locator.registerLazySingleton<QNetworkAccessManager>(
        [] { return std::make_shared<QNetworkAccessManager>(); },
        [](QNetworkAccessManager &client) -> QCoro::Task<void> {
            client.clearConnectionCache();
            co_return;
        });
    locator.registerLazySingleton<CoverStorage>([] { return std::make_shared<FileCoverStorage>(); });

    // Settings (awaited). After each awaited creation: a program that ends
    // meanwhile registers nothing more, as its shutdown is emptying the
    // registry. Nothing here waits for the keyring (its bus, an unlock
    // prompt): the TMDB key is read once the window shows, and whatever
    // needs it waits for it.
    // Entries of this folder that a wipe could not delete go before
    // anything reads them.
    std::shared_ptr<SecureStore> secureStore = platform.secureStore;
    // A null store gets past this point unguarded and is refused at the latest by the check in the
    // server group, which is also what permits the plain dereferences of platform.preferences
    // after it.
    if (secureStore && platform.preferences) {
        // From here on `secureStore` is the guarded store and no longer platform.secureStore.
        // Settings, the account store and the server session store are all given this one; a new
        // reader that took the platform's store directly would bypass the guard and could pick up
        // an entry that should have been wiped.
        secureStore = co_await OwedKeyringWipe::guard(secureStore, ownSecureEntries(), *platform.preferences);
        stopIfProgramEnding();
    }
    auto settingsRepository = co_await KeyValueSettingsRepository::open(platform.preferences, secureStore);
    stopIfProgramEnding();
    locator.registerSingleton<SettingsRepository>(std::move(settingsRepository));
    // Capturing `locator` by reference binds to the registry it refers to, not to the local name
    // in this coroutine's frame, so the creator can still run after the coroutine has finished.
    locator.registerLazySingleton<SettingsCubit>(
        [&locator] { return std::make_shared<SettingsCubit>(locator.get<SettingsRepository>()); },
        [](SettingsCubit &cubit) -> QCoro::Task<void> {
            cubit.close();
            co_return;
        });

    // Onboarding (awaited)
    auto onboardingRepository = co_await KeyValueOnboardingRepository::create(platform.preferences);
    stopIfProgramEnding();
    locator.registerSingleton<OnboardingRepository>(std::move(onboardingRepository));
    locator.registerLazySingleton<OnboardingCubit>(
        [] { return std::make_shared<OnboardingCubit>(serviceLocator().get<OnboardingRepository>()); },
        [](OnboardingCubit &cubit) -> QCoro::Task<void> {
            cubit.close();
            co_return;
        });

    // Library (awaited)
    // Closed again when it goes unregistered.
    std::shared_ptr<Database> database = co_await AppDatabase::open();
    stopIfProgramEnding();
    // The title repository, the list repository and the sync store all look up this one Database.
    // A second instance for any of them would break the shared transaction that a backup import
    // relies on.
    locator.registerSingleton<Database>(std::move(database), [](Database &db) -> QCoro::Task<void> {
        co_await db.close();
    });
    // The entry is registered under its interface, but dispose belongs to the SQLite class. The
    // static_cast holds only because the creator next to it makes exactly that class; a
    // static_cast to the wrong class is not noticed at run time, so both must change together. The
    // backup and sync creators also require this concrete class and throw when they get another.
    locator.registerLazySingleton<LibraryRepository>(
        [] { return std::make_shared<SqliteLibraryRepository>(serviceLocator().get<Database>()); },
        [](LibraryRepository &repository) { return static_cast<SqliteLibraryRepository &>(repository).dispose(); });
    locator.registerLazySingleton<MediaListRepository>(
        [] { return std::make_shared<SqliteMediaListRepository>(serviceLocator().get<Database>()); },
        [](MediaListRepository &repository) { return static_cast<SqliteMediaListRepository &>(repository).dispose(); });
    auto libraryPreferences = co_await KeyValueLibraryPreferencesRepository::create(platform.preferences);
    stopIfProgramEnding();
    locator.registerSingleton<LibraryPreferencesRepository>(std::move(libraryPreferences));
    registerLibraryStateHolders(locator);

    // Server (awaited)
    if (!secureStore || !platform.preferences)
        throw std::runtime_error("the server group needs the secure store and the preference store");
    // The stored sign-in is read from the keyring when first needed, once
    // the window shows (see ServeClient::accountRead).
    auto signInRecord = co_await platform.preferences->open({SecureAccountSessionStore::storedKey});
    stopIfProgramEnding();
    auto accountStore = std::make_shared<SecureAccountSessionStore>(secureStore, std::move(signInRecord));
    auto maintenancePreferences = co_await HttpMaintenanceStatus::createPreferences(*platform.preferences);
    stopIfProgramEnding();
    // Built immediately instead of on first use, so its preferences must already be open. The
    // client registered below receives this same instance.
    locator.registerSingleton<MaintenanceStatus>(
        std::make_shared<HttpMaintenanceStatus>(locator.get<QNetworkAccessManager>(), AppInfo::maintenanceStatusUrl(),
                                                maintenancePreferences),
        [](MaintenanceStatus &status) -> QCoro::Task<void> {
            // Unlike the repositories' static_cast, this one is checked: a status of another class
            // would be released without a dispose call.
            if (auto *http = dynamic_cast<HttpMaintenanceStatus *>(&status))
                http->dispose();
            co_return;
        });
    locator.registerLazySingleton<MaintenanceCubit>(
        [] { return std::make_shared<MaintenanceCubit>(serviceLocator().get<MaintenanceStatus>()); },
        [](MaintenanceCubit &cubit) -> QCoro::Task<void> {
            cubit.close();
            co_return;
        });
    auto serveSessionStore = co_await KeyValueServeSessionStore::create(*platform.preferences, secureStore);
    stopIfProgramEnding();
    locator.registerSingleton<ServeSessionStore>(std::move(serveSessionStore));
    locator.registerSingleton<AccountSessionStore>(accountStore);
    // Account, search, feedback and sync all take this one client, so they work with the same
    // stored account and the same session store.
    locator.registerLazySingleton<ServeClient>(
        [] {
            ServiceLocator &registry = serviceLocator();
            return std::make_shared<ServeClient>(ServeClient::StoredAccount(), registry.get<AccountSessionStore>(),
                                                 AppInfo::serveUrl(),
                                                 registry.get<QNetworkAccessManager>(), registry.get<MaintenanceStatus>(),
                                                 registry.get<ServeSessionStore>());
        },
        [](ServeClient &client) -> QCoro::Task<void> {
            client.dispose();
            co_return;
        });
    // Worked out now, so that the creator below captures a finished string and does not keep the
    // device info object. Without that object the name falls back to the static one.
    const QString platformDisplayName =
        platform.deviceInfo ? platform.deviceInfo->platformDisplayName() : DeviceInfo::builtPlatformDisplayName();
    locator.registerLazySingleton<AccountService>([platformDisplayName] {
        return std::make_shared<AccountService>(serviceLocator().get<ServeClient>(),
                                                AppInfo::deviceName(platformDisplayName), SystemClock::shared());
    });
    locator.registerFactory<PairingCubit>(
        [] { return std::make_shared<PairingCubit>(serviceLocator().get<AccountService>()); });
    locator.registerFactory<DevicesCubit>(
        [] { return std::make_shared<DevicesCubit>(serviceLocator().get<AccountService>()); });

    // Search (awaited)
    auto searchPreferences = co_await KeyValueSearchPreferencesRepository::create(platform.preferences);
    stopIfProgramEnding();
    locator.registerSingleton<SearchPreferencesRepository>(std::move(searchPreferences));
    auto deviceInfo = platform.deviceInfo;
    // The languages are passed as a function, so they are read when the repository asks and not
    // frozen at registration. Without a device info object, deviceLanguageCodes() answers instead.
    locator.registerLazySingleton<SettingsAwareSearchRepository>([deviceInfo] {
        ServiceLocator &registry = serviceLocator();
        return std::make_shared<SettingsAwareSearchRepository>(
            registry.get<SettingsRepository>(), registry.get<QNetworkAccessManager>(), registry.get<ServeClient>(),
            [deviceInfo] { return deviceInfo ? languageCodesOf(deviceInfo->preferredLanguages()) : deviceLanguageCodes(); },
            SettingsAwareSearchRepository::Addresses{AppInfo::tmdbApiUrl(), AppInfo::tmdbImageUrl()});
    });
    // This entry and the next hand out the object registered above under two interfaces. Creating
    // a repository in each would give search and details separate objects with separate state.
    locator.registerLazySingleton<MediaSearchRepository>(
        [] { return std::static_pointer_cast<MediaSearchRepository>(serviceLocator().get<SettingsAwareSearchRepository>()); });
    locator.registerLazySingleton<MediaDetailsRepository>(
        [] { return std::static_pointer_cast<MediaDetailsRepository>(serviceLocator().get<SettingsAwareSearchRepository>()); });
    locator.registerFactory<SearchBloc>([] {
        ServiceLocator &registry = serviceLocator();
        return std::make_shared<SearchBloc>(registry.get<SearchPreferencesRepository>(),
                                            registry.get<MediaSearchRepository>(), AppInfo::serveUrl());
    });
    locator.registerLazySingleton<OverviewBackfill>(
        [] {
            ServiceLocator &registry = serviceLocator();
            return std::make_shared<OverviewBackfill>(registry.get<LibraryRepository>(),
                                                      registry.get<MediaDetailsRepository>());
        },
        [](OverviewBackfill &backfill) { return backfill.dispose(); });

    // Backup (not awaited)
    const std::shared_ptr<WindowControl> dialogWindow = platform.windowControl;
    const std::shared_ptr<FilePicker> filePicker = platform.filePicker;
    locator.registerLazySingleton<BackupFileGateway>([dialogWindow, filePicker] {
        // A platform file picker takes precedence. Otherwise the gateway gets a function for the
        // window instead of the window itself, so the window may appear after the gateway is
        // created; with no window control the function returns null.
        if (filePicker)
            return std::make_shared<DialogBackupFileGateway>(filePicker);
        return std::make_shared<DialogBackupFileGateway>(
            [dialogWindow]() -> QQuickWindow * { return dialogWindow ? dialogWindow->window() : nullptr; });
    });
    locator.registerLazySingleton<LibraryBackupService>([] {
        ServiceLocator &registry = serviceLocator();
        // An import writes titles and lists in one transaction of their database.
        auto titles = std::dynamic_pointer_cast<SqliteLibraryRepository>(registry.get<LibraryRepository>());
        auto lists = std::dynamic_pointer_cast<SqliteMediaListRepository>(registry.get<MediaListRepository>());
        // The check runs when the service is first requested, not at start, so a repository of
        // another class shows up as an exception at that moment.
        if (!titles || !lists)
            throw RegistryError("the backup service needs the SQLite title and list repositories");
        return std::make_shared<LibraryBackupService>(std::move(titles), std::move(lists), registry.get<CoverStorage>(),
                                                      SystemClock::shared());
    });
    locator.registerFactory<BackupCubit>([] {
        ServiceLocator &registry = serviceLocator();
        return std::make_shared<BackupCubit>(registry.get<LibraryBackupService>(), registry.get<BackupFileGateway>(),
                                             SystemClock::shared());
    });

    // Feedback (not awaited)
    locator.registerLazySingleton<FeedbackRepository>(
        [] { return std::make_shared<ServeFeedbackRepository>(serviceLocator().get<ServeClient>()); });
    locator.registerFactory<FeedbackCubit>([] {
        ServiceLocator &registry = serviceLocator();
        // The creator is an ordinary function and cannot await, so the cubit is handed the result
        // of getAsync and not a finished version.
        return std::make_shared<FeedbackCubit>(registry.getAsync<AppVersion>(), AppInfo::platformName(),
                                               registry.get<FeedbackRepository>());
    });

    // Sync (not awaited)
    locator.registerLazySingleton<SyncEngine>([] {
        ServiceLocator &registry = serviceLocator();
        // The engine reads and writes inside the SQLite repositories' own
        // tables and has them publish after a run.
        auto titles = std::dynamic_pointer_cast<SqliteLibraryRepository>(registry.get<LibraryRepository>());
        auto lists = std::dynamic_pointer_cast<SqliteMediaListRepository>(registry.get<MediaListRepository>());
        if (!titles || !lists)
            throw RegistryError("the sync engine needs the SQLite title and list repositories");
        auto client = registry.get<ServeClient>();
        // Each listener captures a shared pointer, which keeps its repository alive for as long as
        // the engine holds the listener, even if the registry has already let go of it.
        std::vector<ServeSyncEngine::ChangeListener> listeners{[titles] { return titles->notifyChanged(); },
                                                               [lists] { return lists->notifyChanged(); }};
        // The store works on the registered Database, the same one the two repositories use, and
        // the API wrapper uses the same client as the engine.
        return std::make_shared<ServeSyncEngine>(std::make_shared<SyncStore>(registry.get<Database>()),
                                                 std::make_shared<SyncApi>(client), client, registry.get<CoverStorage>(),
                                                 std::move(listeners), SystemClock::shared());
    });
    locator.registerLazySingleton<SyncCubit>(
        [] {
            ServiceLocator &registry = serviceLocator();
            auto titles = registry.get<LibraryRepository>();
            auto lists = registry.get<MediaListRepository>();
            // Every change the repositories publish, not the first list each
            // stream gives a new listener.
            LocalChangeSource localChanges = [titles, lists](std::function<void()> onChange) {
                // Both subscriptions travel in one group, so the caller holds a single object for
                // the two streams. Each stream needs its own skipFirst: after subscribing, one
                // list of titles and one list of lists arrive and onChange runs 0 times; the next
                // published title change makes it 1. With a single skip for both, the second
                // initial list would count as a change.
                SubscriptionGroup group;
                group.add(titles->watchAll(
                    {skipFirst<QList<MediaItem>>([onChange](const QList<MediaItem> &) { onChange(); }), {}, {}}));
                group.add(lists->watchAll(
                    {skipFirst<QList<MediaList>>([onChange](const QList<MediaList> &) { onChange(); }), {}, {}}));
                return group;
            };
            return std::make_shared<SyncCubit>(registry.get<AccountService>(), registry.get<SyncEngine>(),
                                               std::move(localChanges));
        },
        [](SyncCubit &cubit) -> QCoro::Task<void> {
            cubit.close();
            co_return;
        });

    // Share (not awaited)
    auto incomingLinks = platform.incomingLinks;
    locator.registerLazySingleton<IncomingLinks>(
        [incomingLinks] { return std::make_shared<PlatformIncomingLinks>(incomingLinks); });
    // Window (not awaited)
    auto windowControl = platform.windowControl;
    locator.registerLazySingleton<DesktopWindow>(
        [windowControl] { return std::make_shared<NativeDesktopWindow>(windowControl); },
        [](DesktopWindow &window) -> QCoro::Task<void> {
            // The window is registered under its interface, so dispose is reached through a
            // checked cast and skipped for any other class.
            if (auto *native = dynamic_cast<NativeDesktopWindow *>(&window))
                native->dispose();
            co_return;
        });
}

// Returns the locations that could not be deleted, an empty set when everything went. An exception
// before the registry reset leaves the registry filled and the data undeleted, though sync may
// have been reset already. A RegistryResetError means the registry is unusable: with all locations
// nothing was deleted, otherwise it lists what the deletion left behind.
QCoro::Task<std::set<AppDataLocation>> wipeAllData(PlatformServices platform)
{
    ServiceLocator &locator = serviceLocator();
    // Held in a local shared pointer because locator.reset() releases the registry's own, and
    // wipeAll is called after that.
    const std::shared_ptr<AppReset> reset = locator.get<AppReset>();
    if (!platform.preferences)
        throw std::runtime_error("no preference store");
    std::exception_ptr notStarted;
    try {
        // A running sync run ends before its tables are emptied, and none can
        // write while the database goes away.
        co_await locator.get<SyncEngine>()->reset();
        // Recorded before anything goes, so that a wipe cut short is finished
        // at the next start.
        co_await PendingWipe::begin(*platform.preferences);
    } catch (...) {
        // The exception is carried out of the handler because C++ does not allow co_await inside a
        // catch block.
        notStarted = std::current_exception();
    }
    if (notStarted)
        co_await PendingWipe::rethrowNotStarted(notStarted);
    const std::set<AppDataLocation> everything = allAppDataLocations();
    // Where the backup offered before the wipe went: an import afterwards
    // opens there. A path the user chose, kept in memory only.
    const QString backupFolder = [&locator] {
        // Read before the reset, while the gateway in use is still registered; the returned string
        // is independent of it. A gateway of another class yields an empty string.
        const auto gateway = std::dynamic_pointer_cast<DialogBackupFileGateway>(locator.get<BackupFileGateway>());
        return gateway ? gateway->lastFolder() : QString();
    }();
    try {
        // Has to come before wipeAll: the release functions run here, among them the one that
        // closes the database, so the deletion does not start underneath open repositories.
        co_await locator.reset();
    } catch (...) {
        // Some instances are released and some not: nothing was deleted. The
        // record stays, and the program started afresh finishes the wipe.
        throw RegistryResetError("the registry could not be reset: "
                                     + describeException(std::current_exception()).toStdString(),
                                 everything);
    }
    const std::set<AppDataLocation> failed = co_await reset->wipeAll();
    // Must precede configureDependencies, whose guard is given the same preferences. Written
    // later, the note would come after the settings were opened, and they could read an entry the
    // keyring had kept.
    co_await rememberOwedKeyring(failed, *platform.preferences);
    // Every action has run; what failed is reported and tried again by the
    // next wipe.
    try {
        co_await PendingWipe::end();
    } catch (...) {
        // Its token went with the preferences: at the next start it matches
        // nothing and goes.
        qWarning().noquote() << "Data wipe: the record of the wipe stays:" << describeException(std::current_exception());
    }
    try {
        // Uses the same platform services but creates new instances. Pointers taken from the
        // registry before the wipe still refer to the released objects, so callers have to look
        // theirs up again.
        co_await configureDependencies(platform);
    } catch (...) {
        // Carries `failed` and not every location, because the deletion has already run: if only
        // the secure storage resisted, only that is reported, although the registry cannot be
        // used.
        throw RegistryResetError("the registry could not be filled again: "
                                     + describeException(std::current_exception()).toStdString(),
                                 failed);
    }
    if (auto next = std::dynamic_pointer_cast<DialogBackupFileGateway>(locator.get<BackupFileGateway>()))
        next->setLastFolder(backupFolder);
    // The new sync controller finds no account; the overview backfill waits
    // for the next launch.
    spawn(locator.get<SettingsCubit>()->readCredential(), "reading the TMDB key");
    // Spawned like the key reading above, not awaited, so that the result of the wipe does not
    // wait for a keyring prompt or for sync.
    spawn(locator.get<SyncCubit>()->start(), "starting sync");
    co_return failed;
}

// Tells the caller three things apart: no value means no wipe was owed and nothing was deleted, an
// empty set means the wipe is now complete, and a filled set names what is still there. It uses no
// registry entry, so it can run before configureDependencies.
QCoro::Task<std::optional<std::set<AppDataLocation>>> finishPendingWipe(PlatformServices platform)
{
    if (!platform.preferences)
        throw std::runtime_error("no preference store");
    PreferenceStoreFactory &preferences = *platform.preferences;
    switch (co_await PendingWipe::inspect(preferences)) {
    case PendingWipe::State::none:
        co_return std::nullopt;
    case PendingWipe::State::foreign:
        qWarning().noquote() << "A data wipe record that belongs to none of this data is dropped; nothing is deleted:"
                             << PendingWipe::markerPath();
        co_await PendingWipe::dismiss(preferences);
        co_return std::nullopt;
    case PendingWipe::State::stuck:
        // Finished, it would be found again at the next start, and the one
        // after, and delete what was stored in between. Said once: the
        // record no longer matches afterwards.
        qWarning().noquote() << "The interrupted data wipe is not finished: its record cannot be removed:"
                             << PendingWipe::markerPath();
        co_await PendingWipe::dismiss(preferences);
        // Nothing was deleted on this path, so every location counts as failed. Returning no value
        // would look as if no wipe had been pending.
        co_return allAppDataLocations();
    // The only state that leaves the switch and goes on to delete; the other three return before
    // any data is touched.
    case PendingWipe::State::ours:
        break;
    }
    // Nothing is open yet: the actions delete what the cut-short wipe left.
    const std::set<AppDataLocation> failed = co_await deviceReset(platform)->wipeAll();
    // The note is written before the normal start opens the settings, so the guard in
    // configureDependencies can find it.
    co_await rememberOwedKeyring(failed, preferences);
    try {
        co_await PendingWipe::end();
    } catch (...) {
        // Logged and not passed on: the deletion has already run, and the caller still needs to
        // learn which locations failed.
        qWarning().noquote() << "Data wipe: the record of the wipe stays:" << describeException(std::current_exception());
    }
    co_return failed;
}

} // namespace korvel
