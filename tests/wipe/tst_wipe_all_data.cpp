// The whole wipe through the registry: every instance is new afterwards and
// the data is gone; a registry that cannot be reset or filled again is
// reported as such, with what is still there.
#include "support/fake_platform.h"
#include "support/test_support.h"

#include "core/database/app_database.h"
#include "core/storage/cover_storage.h"
#include "core/di/injection.h"
#include "features/sync/presentation/sync_cubit.h"
#include "core/di/service_locator.h"
#include "features/library/domain/library_repository.h"
#include "features/settings/presentation/settings_cubit.h"

#include <QFile>
#include <QtTest>

using namespace korvel;
using namespace korvel::test;

namespace {

// Refuses to be released the first time only, so the test can clean up.
struct Broken {
    bool refused = false;
};

const std::set<AppDataLocation> everyPlace{AppDataLocation::database, AppDataLocation::covers, AppDataLocation::coverCache,
                                           AppDataLocation::preferences, AppDataLocation::secureStorage};

} // namespace

class WipeAllDataTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        try {
            await(serviceLocator().reset());
        } catch (...) {
        }
    }

    void wipesAndRegistersAnew()
    {
        TempDataDir data;
        PlatformServices platform = fakePlatform();
        auto secure = std::static_pointer_cast<FakeSecureStore>(platform.secureStore);
        auto preferences = std::static_pointer_cast<FakePreferenceStoreFactory>(platform.preferences);
        await(configureDependencies(platform));
        ServiceLocator &locator = serviceLocator();
        QCOMPARE(locator.numberOf<AppReset>(), 0);

        auto settings = locator.get<SettingsCubit>();
        await(settings->setLanguage(AppLanguage::german));
        await(settings->setTmdbApiKey(QStringLiteral("secret-key")));
        secure->entries.insert(QStringLiteral("other.app"), QStringLiteral("kept"));
        await(locator.get<LibraryRepository>()->save(MediaItem{QStringLiteral("a"), MediaType::movie, QStringLiteral("A"),
                                                               instantFromMillis(1), instantFromMillis(1)}));
        const QPointer<SettingsCubit> oldSettings = settings.get();
        settings.reset();

        const std::set<AppDataLocation> failed = await(wipeAllData(platform));
        QVERIFY(failed.empty());
        // The old holder was closed by the registry's reset.
        QVERIFY(!oldSettings || oldSettings->isClosed());
        auto fresh = locator.get<SettingsCubit>();
        QVERIFY(fresh.get() != oldSettings.data());
        QCOMPARE(fresh->state(), AppSettings());
        QVERIFY(await(locator.get<LibraryRepository>()->getAll()).isEmpty());
        QVERIFY(!secure->entries.contains(QStringLiteral("search.tmdbApiKey")));
        QCOMPARE(secure->entries.value(QStringLiteral("other.app")), QStringLiteral("kept"));
        QVERIFY(!preferences->values->contains(QStringLiteral("app.language")));
        // The new registry's sync controller runs at once and finds no account.
        QVERIFY(locator.hasInstance<SyncCubit>());
        QVERIFY(!locator.get<SyncCubit>()->signedIn());
        // The record of the wipe under way went with it.
        QVERIFY(!QFile::exists(AppReset::pendingMarkerPath()));
    }

    // Killed after the database went: the next start finds the record and
    // finishes the wipe before anything is opened.
    void aWipeCutShortIsFinishedAtTheNextStart()
    {
        TempDataDir data;
        PlatformServices platform = fakePlatform();
        auto secure = std::static_pointer_cast<FakeSecureStore>(platform.secureStore);
        auto preferences = std::static_pointer_cast<FakePreferenceStoreFactory>(platform.preferences);
        await(configureDependencies(platform));
        ServiceLocator &locator = serviceLocator();
        await(locator.get<SettingsCubit>()->setTmdbApiKey(QStringLiteral("secret-key")));
        await(locator.get<SettingsCubit>()->setLanguage(AppLanguage::german));
        secure->entries.insert(QStringLiteral("other.app"), QStringLiteral("kept"));
        const QUrl cover = await(locator.get<CoverStorage>()->store("picture", QStringLiteral(".png"), QStringLiteral("a")));
        await(locator.get<LibraryRepository>()->save(MediaItem{QStringLiteral("a"), MediaType::movie, QStringLiteral("A"),
                                                               instantFromMillis(1), instantFromMillis(1)}));

        // No record: a start finishes nothing and deletes nothing.
        QCOMPARE(await(finishPendingWipe(platform)), std::nullopt);
        QVERIFY(QFile::exists(cover.toLocalFile()));

        await(AppReset::markPending());
        await(locator.reset());
        QVERIFY(QFile::remove(AppDatabase::defaultDatabasePath()));
        // The next start.
        const std::optional<std::set<AppDataLocation>> finished = await(finishPendingWipe(platform));
        QVERIFY(finished);
        QVERIFY(finished->empty());
        QVERIFY(!QFile::exists(AppReset::pendingMarkerPath()));
        QVERIFY(!QFile::exists(cover.toLocalFile()));
        QVERIFY(!secure->entries.contains(QStringLiteral("search.tmdbApiKey")));
        QCOMPARE(secure->entries.value(QStringLiteral("other.app")), QStringLiteral("kept"));
        QVERIFY(!preferences->values->contains(QStringLiteral("app.language")));
        await(configureDependencies(platform));
        QVERIFY(await(locator.get<LibraryRepository>()->getAll()).isEmpty());
        QCOMPARE(locator.get<SettingsCubit>()->state(), AppSettings());
        // Finished once: the start after that finds nothing.
        QCOMPARE(await(finishPendingWipe(platform)), std::nullopt);
    }

    void aFailingResetDeletesNothing()
    {
        TempDataDir data;
        PlatformServices platform = fakePlatform();
        await(configureDependencies(platform));
        ServiceLocator &locator = serviceLocator();
        await(locator.get<LibraryRepository>()->save(MediaItem{QStringLiteral("a"), MediaType::movie, QStringLiteral("A"),
                                                               instantFromMillis(1), instantFromMillis(1)}));
        // Released first, and it fails: the rest of the registry stays as it is.
        locator.registerSingleton<Broken>(std::make_shared<Broken>(), [](Broken &broken) -> QCoro::Task<void> {
            if (!broken.refused) {
                broken.refused = true;
                throw std::runtime_error("cannot release");
            }
            co_return;
        });
        try {
            await(wipeAllData(platform));
            QFAIL("the wipe went on");
        } catch (const RegistryResetError &failure) {
            QCOMPARE(failure.notWiped(), everyPlace);
        }
        QVERIFY(QFile::exists(AppDatabase::defaultDatabasePath()));
        QVERIFY(locator.isRegistered<Broken>());
    }

    void aFailingRegistrationAfterTheWipeIsReported()
    {
        TempDataDir data;
        PlatformServices platform = fakePlatform();
        auto preferences = std::static_pointer_cast<FakePreferenceStoreFactory>(platform.preferences);
        auto secure = std::static_pointer_cast<FakeSecureStore>(platform.secureStore);
        await(configureDependencies(platform));
        // The secure store refuses to delete, and the preferences no longer open.
        secure->failWrites = true;
        preferences->failOpen = true;
        try {
            await(wipeAllData(platform));
            QFAIL("the wipe went on");
        } catch (const RegistryResetError &failure) {
            QCOMPARE(failure.notWiped(), std::set<AppDataLocation>{AppDataLocation::secureStorage});
        }
        QVERIFY(!QFile::exists(AppDatabase::defaultDatabasePath()));
    }
};

QTEST_GUILESS_MAIN(WipeAllDataTest)
#include "tst_wipe_all_data.moc"
