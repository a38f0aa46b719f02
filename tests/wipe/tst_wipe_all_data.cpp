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
#include "features/backup/presentation/backup_cubit.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <sys/stat.h>

using namespace korvel;
using namespace korvel::test;

namespace {

// Refuses to be released the first time only, so the test can clean up.
struct Broken {
    bool refused = false;
};

MediaItem movie(const QString &id)
{
    return MediaItem{id, MediaType::movie, id, instantFromMillis(1), instantFromMillis(1)};
}

// A started program on a data folder of its own, with fakes of the
// platform's stores.
struct Started {
    TempDataDir data;
    PlatformServices platform = fakePlatform();
    std::shared_ptr<FakeSecureStore> secure = std::static_pointer_cast<FakeSecureStore>(platform.secureStore);
    std::shared_ptr<FakePreferenceStoreFactory> preferences =
        std::static_pointer_cast<FakePreferenceStoreFactory>(platform.preferences);

    Started() { await(configureDependencies(platform)); }
};

// Something in every place a wipe empties (the registry is filled): a title,
// a cover file, a setting and a secret. Answers the cover file.
QString fillEveryPlace()
{
    ServiceLocator &locator = serviceLocator();
    await(locator.get<SettingsCubit>()->setTmdbApiKey(QStringLiteral("secret-key")));
    await(locator.get<SettingsCubit>()->setLanguage(AppLanguage::german));
    const QUrl cover = await(locator.get<CoverStorage>()->store("picture", QStringLiteral(".png"), QStringLiteral("a")));
    await(locator.get<LibraryRepository>()->save(movie(QStringLiteral("a"))));
    return cover.toLocalFile();
}

// The ids of the titles a start finds (it fills the registry).
QStringList titlesAtStart(const PlatformServices &platform)
{
    await(configureDependencies(platform));
    QStringList ids;
    for (const MediaItem &item : await(serviceLocator().get<LibraryRepository>()->getAll()))
        ids << item.id;
    ids.sort();
    return ids;
}

// The ids of the titles the registry's library holds now.
QStringList titlesNow()
{
    QStringList ids;
    for (const MediaItem &item : await(serviceLocator().get<LibraryRepository>()->getAll()))
        ids << item.id;
    ids.sort();
    return ids;
}

// How a record of a wipe can come to lie beside data it does not belong to.
enum class Stray {
    emptyFile,
    earlierForm,       // what earlier versions of the program wrote
    otherWipesToken,   // copied from another machine, or from a backup
    emptyFolder,
    restoredPreferences,
};

const std::set<AppDataLocation> everyPlace{AppDataLocation::database, AppDataLocation::covers, AppDataLocation::coverCache,
                                           AppDataLocation::preferences, AppDataLocation::secureStorage};

} // namespace

Q_DECLARE_METATYPE(Stray)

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
        Started program;
        auto &[data, platform, secure, preferences] = program;
        ServiceLocator &locator = serviceLocator();
        QCOMPARE(locator.numberOf<AppReset>(), 0);

        auto settings = locator.get<SettingsCubit>();
        await(settings->setLanguage(AppLanguage::german));
        await(settings->setTmdbApiKey(QStringLiteral("secret-key")));
        secure->entries.insert(QStringLiteral("other.app"), QStringLiteral("kept"));
        await(locator.get<LibraryRepository>()->save(movie(QStringLiteral("a"))));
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
        QVERIFY(!QFile::exists(PendingWipe::markerPath()));
        QVERIFY(!preferences->values->contains(PendingWipe::preferenceKey));
    }

    // The backup offered before the wipe went somewhere the user chose:
    // the import after the wipe opens there, not in the documents folder.
    void anImportAfterTheWipeOpensWhereTheExportWent()
    {
        TempDataDir data;
        PlatformServices platform = fakePlatform();
        auto picker = std::make_shared<ScriptedFilePicker>();
        platform.filePicker = picker;
        QTemporaryDir elsewhere;
        const QString file = elsewhere.filePath(QStringLiteral("before-the-wipe.json"));
        picker->answers << file;
        await(configureDependencies(platform));
        ServiceLocator &locator = serviceLocator();
        await(locator.get<LibraryRepository>()->save(movie(QStringLiteral("a"))));
        {
            const std::shared_ptr<BackupCubit> backup = locator.get<BackupCubit>();
            await(backup->exportLibrary());
            QCOMPARE(backup->state().kind, BackupState::Kind::exported);
            backup->close();
        }
        QVERIFY(QFile::exists(file));

        QVERIFY(await(wipeAllData(platform)).empty());
        const std::shared_ptr<BackupCubit> backup = locator.get<BackupCubit>();
        await(backup->importLibrary(ImportMode::merge, QStringLiteral("Choose backup")));
        QCOMPARE(picker->requests.size(), 2);
        QCOMPARE(picker->requests.last().mode, FileRequest::Mode::open);
        QCOMPARE(picker->requests.last().folder, elsewhere.path());
        backup->close();
    }

    // Killed after the database went: the next start finds the record and
    // finishes the wipe before anything is opened. While the preferences
    // hold the record's token the wipe did not run through, whatever
    // database file the start finds.
    void aWipeCutShortIsFinishedAtTheNextStart_data()
    {
        QTest::addColumn<QString>("database");
        QTest::newRow("database gone") << "gone";
        QTest::newRow("an empty file made by another tool") << "empty";
        QTest::newRow("another tool's database") << "foreign";
        QTest::newRow("database restored from a backup") << "restored";
        QTest::newRow("an earlier version's record in the database") << "earlier record";
    }
    void aWipeCutShortIsFinishedAtTheNextStart()
    {
        QFETCH(QString, database);
        Started program;
        auto &[data, platform, secure, preferences] = program;
        ServiceLocator &locator = serviceLocator();
        const QString cover = fillEveryPlace();
        secure->entries.insert(QStringLiteral("other.app"), QStringLiteral("kept"));
        const QString path = AppDatabase::defaultDatabasePath();
        const QString backup = data.filePath(QStringLiteral("korvel-backup.db"));
        QVERIFY(QFile::copy(path, backup));

        // No record: a start finishes nothing and deletes nothing.
        QCOMPARE(await(finishPendingWipe(platform)), std::nullopt);
        QVERIFY(QFile::exists(cover));

        await(PendingWipe::begin(*platform.preferences));
        if (database == u"earlier record") {
            // Earlier versions kept the token in the sync feature's table too.
            const QString token = preferences->values->value(PendingWipe::preferenceKey).toString();
            await(locator.get<Database>()->transaction([token](SqlConnection &connection) {
                connection.prepare("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('wipe_token', ?)").bindAll(token).run();
            }));
        }
        await(locator.reset());
        if (database != u"earlier record")
            QVERIFY(QFile::remove(path));
        if (database == u"empty")
            writeFile(path, {});
        if (database == u"foreign") {
            SqlConnection other;
            other.open(path);
            other.exec("CREATE TABLE notes (text TEXT)");
        }
        if (database == u"restored")
            QVERIFY(QFile::copy(backup, path));
        // The next start.
        const std::optional<std::set<AppDataLocation>> finished = await(finishPendingWipe(platform));
        QVERIFY(finished);
        QVERIFY(finished->empty());
        QVERIFY(!QFile::exists(PendingWipe::markerPath()));
        QVERIFY(!QFile::exists(cover));
        QVERIFY(!secure->entries.contains(QStringLiteral("search.tmdbApiKey")));
        QCOMPARE(secure->entries.value(QStringLiteral("other.app")), QStringLiteral("kept"));
        QVERIFY(!preferences->values->contains(QStringLiteral("app.language")));
        await(configureDependencies(platform));
        QVERIFY(await(locator.get<LibraryRepository>()->getAll()).isEmpty());
        QCOMPARE(locator.get<SettingsCubit>()->state(), AppSettings());
        // Finished once: the start after that finds nothing.
        QCOMPARE(await(finishPendingWipe(platform)), std::nullopt);
    }

    void recordsOfNoWipeOfThisDataDeleteNothing_data()
    {
        QTest::addColumn<Stray>("stray");
        QTest::newRow("empty file") << Stray::emptyFile;
        QTest::newRow("earlier form") << Stray::earlierForm;
        QTest::newRow("another wipe's token") << Stray::otherWipesToken;
        QTest::newRow("empty folder") << Stray::emptyFolder;
        QTest::newRow("preferences restored from a backup") << Stray::restoredPreferences;
    }

    void recordsOfNoWipeOfThisDataDeleteNothing()
    {
        QFETCH(Stray, stray);
        Started program;
        auto &[data, platform, secure, preferences] = program;
        ServiceLocator &locator = serviceLocator();
        const QString cover = fillEveryPlace();
        const QString marker = PendingWipe::markerPath();
        switch (stray) {
        case Stray::emptyFile: writeFile(marker, {}); break;
        case Stray::earlierForm: writeFile(marker, "wipe\n"); break;
        case Stray::otherWipesToken: writeFile(marker, "0123456789abcdef0123456789abcdef\n"); break;
        case Stray::emptyFolder: QVERIFY(QDir().mkpath(marker)); break;
        case Stray::restoredPreferences:
            // A wipe that was cut short at once.
            await(PendingWipe::begin(*platform.preferences));
            break;
        }
        // The program ends; what a person restored is back before the next start.
        await(locator.reset());
        if (stray == Stray::restoredPreferences)
            preferences->values->remove(PendingWipe::preferenceKey);

        QCOMPARE(await(finishPendingWipe(platform)), std::nullopt);
        QVERIFY(!QFileInfo::exists(marker));
        QVERIFY(!preferences->values->contains(PendingWipe::preferenceKey));
        QVERIFY(QFile::exists(cover));
        QCOMPARE(secure->entries.value(QStringLiteral("search.tmdbApiKey")), QStringLiteral("secret-key"));
        QCOMPARE(preferences->values->value(QStringLiteral("app.language")).toString(), QStringLiteral("german"));
        QCOMPARE(titlesAtStart(platform), QStringList{QStringLiteral("a")});
        QCOMPARE(locator.get<SettingsCubit>()->state().language, AppLanguage::german);
    }

    // A folder in the record's place cannot be removed: no start deletes
    // anything because of it, and what was stored between two starts stays.
    void aFolderInTheRecordsPlaceWipesNothingAtAnyStart()
    {
        Started program;
        const PlatformServices &platform = program.platform;
        ServiceLocator &locator = serviceLocator();
        const QString cover = fillEveryPlace();
        const QString marker = PendingWipe::markerPath();
        QVERIFY(QDir().mkpath(marker));
        writeFile(QDir(marker).filePath(QStringLiteral("someone-elses")), "kept");
        await(locator.reset());

        QCOMPARE(await(finishPendingWipe(platform)), std::nullopt);
        QCOMPARE(titlesAtStart(platform), QStringList{QStringLiteral("a")});
        await(locator.get<LibraryRepository>()->save(movie(QStringLiteral("b"))));
        await(locator.reset());

        QCOMPARE(await(finishPendingWipe(platform)), std::nullopt);
        QCOMPARE(titlesAtStart(platform), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        QVERIFY(QFile::exists(cover));
        QVERIFY(QFile::exists(QDir(marker).filePath(QStringLiteral("someone-elses"))));
    }

    // What stands where the wipe's record goes when a wipe begins: a file,
    // link, pipe or empty folder is replaced (a link's file left alone) and
    // the wipe runs; a folder with something in it is a person's, stays,
    // and keeps the wipe from starting: nothing is deleted and the failure
    // names the folder.
    void whatStandsInTheRecordsPlace_data()
    {
        QTest::addColumn<QString>("standing");
        QTest::addColumn<bool>("wipes");
        QTest::newRow("link to a person's file") << "link" << true;
        QTest::newRow("pipe") << "pipe" << true;
        QTest::newRow("empty folder") << "empty folder" << true;
        QTest::newRow("folder with a file") << "folder" << false;
    }
    void whatStandsInTheRecordsPlace()
    {
        QFETCH(QString, standing);
        QFETCH(bool, wipes);
        Started program;
        auto &[data, platform, secure, preferences] = program;
        const QString cover = fillEveryPlace();
        const QString marker = PendingWipe::markerPath();
        const QString theirs = data.filePath(QStringLiteral("notes.txt"));
        writeFile(theirs, "a person's notes");
        if (standing == u"link")
            QVERIFY(QFile::link(theirs, marker));
        if (standing == u"pipe")
            QCOMPARE(::mkfifo(QFile::encodeName(marker).constData(), 0600), 0);
        if (standing == u"empty folder" || standing == u"folder")
            QVERIFY(QDir().mkpath(marker));
        if (standing == u"folder")
            writeFile(QDir(marker).filePath(QStringLiteral("notes.txt")), "a person's notes");

        std::optional<QString> blockedBy;
        try {
            QVERIFY(await(wipeAllData(platform)).empty());
        } catch (const WipeRecordBlocked &blocked) {
            blockedBy = blocked.path();
        }
        QCOMPARE(blockedBy, wipes ? std::nullopt : std::optional(marker));
        QCOMPARE(QFile::exists(cover), !wipes);
        QCOMPARE(secure->entries.contains(QStringLiteral("search.tmdbApiKey")), !wipes);
        QCOMPARE(titlesNow(), wipes ? QStringList() : QStringList{QStringLiteral("a")});
        QVERIFY(!preferences->values->contains(PendingWipe::preferenceKey));
        QCOMPARE(contentOf(theirs), QByteArray("a person's notes"));
        if (wipes)
            QVERIFY(!QFileInfo::exists(marker) && !QFileInfo(marker).isSymLink());
        else
            QCOMPARE(contentOf(QDir(marker).filePath(QStringLiteral("notes.txt"))), QByteArray("a person's notes"));
    }

    // Ended after any number of the wipe's actions: the next start deletes
    // what is left, and the one after finds nothing to do.
    void aWipeCutShortAtAnyMomentIsFinished_data()
    {
        QTest::addColumn<int>("actionsRun");
        QTest::newRow("before the database") << 0;
        QTest::newRow("after the database") << 1;
        QTest::newRow("after the covers") << 2;
        QTest::newRow("after the secure store") << 3;
        QTest::newRow("after the cover cache") << 4;
        QTest::newRow("after the preferences") << 5;
    }

    void aWipeCutShortAtAnyMomentIsFinished()
    {
        QFETCH(int, actionsRun);
        Started program;
        auto &[data, platform, secure, preferences] = program;
        ServiceLocator &locator = serviceLocator();
        const QString cover = fillEveryPlace();
        const AppReset::Actions actions = locator.get<AppReset>()->actions();
        QCOMPARE(actions.size(), size_t(5));

        await(PendingWipe::begin(*platform.preferences));
        await(locator.reset());
        for (int i = 0; i < actionsRun; ++i)
            await(actions[size_t(i)].second());

        const std::optional<std::set<AppDataLocation>> finished = await(finishPendingWipe(platform));
        // With the preferences gone every action had run: nothing is left to
        // finish and nothing to report.
        if (actionsRun < 5)
            QCOMPARE(finished, std::optional<std::set<AppDataLocation>>(std::set<AppDataLocation>{}));
        else
            QCOMPARE(finished, std::nullopt);
        QVERIFY(!QFileInfo::exists(PendingWipe::markerPath()));
        QVERIFY(!QFile::exists(cover));
        QVERIFY(!secure->entries.contains(QStringLiteral("search.tmdbApiKey")));
        QVERIFY(preferences->values->isEmpty());
        QCOMPARE(titlesAtStart(platform), QStringList());
        await(locator.reset());
        QCOMPARE(await(finishPendingWipe(platform)), std::nullopt);
    }

    void aFailingResetDeletesNothing()
    {
        Started program;
        const PlatformServices &platform = program.platform;
        ServiceLocator &locator = serviceLocator();
        await(locator.get<LibraryRepository>()->save(movie(QStringLiteral("a"))));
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
        Started program;
        auto &[data, platform, secure, preferences] = program;
        // The secure store refuses to delete, and the preferences no longer open.
        secure->failWrites = true;
        preferences->failOpen = true;
        preferences->opensBeforeFailing = 1; // the record of the wipe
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
