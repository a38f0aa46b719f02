#include "program_fixture.h"

#include "core/database/app_database.h"
#include "core/di/service_locator.h"
#include "core/storage/app_paths.h"
#include "core/storage/app_reset.h"
#include "core/storage/cover_cache_manager.h"
#include "core/storage/cover_storage.h"
#include "core/di/injection.h"
#include "features/library/domain/library_repository.h"
#include "core/widgets/snack_bars.h"
#include "app/korvel_app_state.h"
#include "features/settings/presentation/settings_screen.h"
#include "features/library/presentation/library_bloc.h"
#include "features/library/presentation/library_filter_cubit.h"
#include "features/settings/presentation/settings_cubit.h"
#include "l10n/texts.h"
#include "main/app_main.h"
#include "main/startup_failure.h"
#include "services/qt_preference_store.h"
#include "services/window_placement.h"
#include "single_instance.h"
#include "support/fake_platform.h"
#include "support/private_mounts.h"
#include "support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLocalServer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/stat.h>
#endif

using namespace korvel;
using namespace korvel::test;

namespace {

const QString movieId = QStringLiteral("m-1");

// The platform of the tests with the real preference file of the data folder.
PlatformServices platformWithPreferenceFile(QQuickWindow &window)
{
    PlatformServices platform = fakePlatform();
    platform.preferences = std::make_shared<QtPreferenceStoreFactory>(AppPaths::preferencesFile());
    platform.windowControl = std::make_shared<FakeWindowControl>(&window);
    return platform;
}

SnackBars *snackBarsOf(QQuickWindow &window)
{
    const QList<QQuickItem *> children = window.contentItem()->childItems();
    QQmlEngine *engine = children.isEmpty() ? nullptr : qmlEngine(children.constFirst());
    return engine ? engine->singletonInstance<SnackBars *>(qmlTypeId("Korvel", 1, 0, "SnackBars")) : nullptr;
}

std::shared_ptr<LibraryBloc> startedLibrary()
{
    auto bloc = serviceLocator().get<LibraryBloc>();
    bloc->add(LibraryStarted{});
    if (!waitUntil([&] { return bloc->state().itemById(movieId).has_value(); }))
        return nullptr;
    return bloc;
}

void writePreferences(const QByteArray &text)
{
    QFile file(AppPaths::preferencesFile());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// A wipe of the current data folder's library, ended right after it
// recorded itself.
void beginWipe()
{
    QtPreferenceStoreFactory preferences(AppPaths::preferencesFile());
    await(PendingWipe::begin(preferences));
}

// Starts the program on the data folder `dataRoot`, to quit right after its
// start, and waits for its end (killing it after 40 s): whether it ended by
// itself; `said` is what it wrote to its error output.
bool startToQuit(QProcess &program, const QString &dataRoot, QByteArray &said)
{
    QElapsedTimer timer;
    timer.start();
    if (!startProgram(program, dataRoot, {}, {{QStringLiteral("KORVEL_QUIT_AFTER_START"), QStringLiteral("1")}})) {
        said = "the program did not start";
        return false;
    }
    const bool finished = program.waitForFinished(40000);
    if (!finished)
        killProgram(program);
    said = collectErrors(program);
    qInfo("the program ended after %lld ms", timer.elapsed());
    return finished;
}

QObject *findInWindow(QQuickWindow &window, const QString &name)
{
    return window.contentItem()->findChild<QObject *>(name);
}

// A small file system of its own as the data folder, unmounted again when
// the test ends.
class SmallDataFolder {
public:
    explicit SmallDataFolder(const QString &path, qint64 bytes = 4 << 20)
        : path_(path)
        , mounted_(mountSmallFileSystem(path, bytes))
    {
    }
    ~SmallDataFolder()
    {
        if (mounted_)
            unmount(path_);
    }
    bool isMounted() const { return mounted_; }

private:
    QString path_;
    bool mounted_;
};

// The seeded movie's library on a small file system of its own, mounted
// read-only; writable again and unmounted when the test ends.
class ReadOnlyLibrary {
public:
    ReadOnlyLibrary()
        : folder_(dir_.path())
    {
        if (!folder_.isMounted())
            return;
        seedMovie(movieId);
        database_ = AppDatabase::defaultDatabasePath();
        readOnly_ = remount(dir_.path(), true);
        hash_ = fileHash(database_);
    }
    ~ReadOnlyLibrary()
    {
        if (readOnly_)
            remount(dir_.path(), false);
    }
    bool ready() const { return readOnly_; }
    const QString &database() const { return database_; }
    // Whether the database file is as it was when it became read-only.
    bool unchanged() const { return fileHash(database_) == hash_; }

private:
    TempDataDir dir_;
    SmallDataFolder folder_;
    QString database_;
    QByteArray hash_;
    bool readOnly_ = false;
};

} // namespace

// What a person meets when the machine misbehaves: every fault is said, in
// the interface language, nothing stored changes and nothing hangs.
class FaultsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { appShutdown(); }

    void readOnlyLibraryIsSaidAndEditsChangeNothing()
    {
        if (!privateMountsAvailable())
            QSKIP("no private mounts on this system");
        ReadOnlyLibrary readOnly;
        QVERIFY(readOnly.ready());
        const QString database = readOnly.database();

        QQuickWindow window;
        await(appMain(platformWithPreferenceFile(window), window));
        QVERIFY(serviceLocator().get<Database>()->isReadOnly());
        SnackBars *bars = snackBarsOf(window);
        QVERIFY(bars);
        const AppLocalizations &texts = Texts::instance()->localizations();
        // Said at start, and it stays until the person dismisses it.
        QCOMPARE(bars->message(), texts.storageReadOnlyNotice(QDir::toNativeSeparators(database)));
        QCOMPARE(bars->actionLabel(), texts.actionHide());

        auto library = startedLibrary();
        QVERIFY(library);
        library->add(LibraryRatingChanged{movieId, 8});
        QVERIFY(waitUntil([&] { return bars->message() == texts.storageSaveFailed(texts.storageReasonReadOnly()); }));
        QCOMPARE(library->state().itemById(movieId)->rating, std::nullopt);
        library->close();
        appShutdown();
        QVERIFY(readOnly.unchanged());
    }

    // Killed during an import: the cover files it wrote for titles it never
    // committed go at the next start; the one a title uses stays.
    void coverFilesOfAnImportCutShortGoAtTheNextStart()
    {
        TempDataDir dir;
        const QString folder = FileCoverStorage::defaultCoversDirectory();
        QVERIFY(QDir().mkpath(folder));
        const QStringList names{QStringLiteral("m-1-1700000000000001.jpg"), QStringLiteral("x-1700000000000002.png"),
                                QStringLiteral("y-1700000000000003.heic")};
        for (const QString &name : names) {
            QFile file(QDir(folder).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("picture");
        }
        seedMovie(movieId, QUrl::fromLocalFile(QDir(folder).filePath(names.first())).toString());

        QQuickWindow window;
        await(appMain(platformWithPreferenceFile(window), window));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{names.first()});
    }

    // Killed half-way through a wipe: the next start finishes it before
    // anything opens, and says so.
    void aWipeCutShortIsFinishedAtTheNextStart()
    {
        TempDataDir dir;
        seedMovie(movieId);
        beginWipe();

        QQuickWindow window;
        await(appMain(platformWithPreferenceFile(window), window));
        QVERIFY(!QFile::exists(PendingWipe::markerPath()));
        QVERIFY(await(serviceLocator().get<LibraryRepository>()->getAll()).isEmpty());
        SnackBars *bars = snackBarsOf(window);
        QVERIFY(bars);
        QTRY_COMPARE(bars->message(), Texts::instance()->localizations().wipeDone());
    }

    // A record of a wipe that no wipe of this library wrote (an empty file
    // that a backup or folder-sync tool brought back) deletes nothing and
    // reports nothing.
    void aStrayWipeRecordDeletesNothing()
    {
        TempDataDir dir;
        seedMovie(movieId);
        writePreferences("[General]\nlibrary.viewMode=grid\n");
        {
            QFile marker(PendingWipe::markerPath());
            QVERIFY(marker.open(QIODevice::WriteOnly));
        }

        QQuickWindow window;
        await(appMain(platformWithPreferenceFile(window), window));
        QVERIFY(!QFile::exists(PendingWipe::markerPath()));
        QVERIFY(!findInWindow(window, QStringLiteral("wipeReport")));
        auto library = startedLibrary();
        QVERIFY(library);
        library->close();
        QVERIFY(serviceLocator().get<LibraryViewModeCubit>()->state() == LibraryViewMode::grid);
        appShutdown();
        QVERIFY(fileBytes(AppPaths::preferencesFile()).contains("library.viewMode=grid"));
    }

    // The record of a wipe cut short whose file cannot be removed (its
    // folder became read-only): the wipe is not finished, said once, and no
    // later start deletes anything because of it.
    void aWipeRecordThatCannotGoIsSaidOnceAndFinishesNothing()
    {
        if (!privateMountsAvailable())
            QSKIP("no private mounts on this system");
        TempDataDir dir;
        const QString dataFolder = AppPaths::dataDirectory();
        SmallDataFolder folder(dataFolder);
        QVERIFY(folder.isMounted());
        seedMovie(movieId);
        writePreferences("[General]\nlibrary.viewMode=grid\n");
        beginWipe();
        QVERIFY(remount(dataFolder, true));

        for (int start = 1; start <= 3; ++start) {
            if (start == 3)
                QVERIFY(remount(dataFolder, false));
            QQuickWindow window;
            await(appMain(platformWithPreferenceFile(window), window));
            // The title is still there.
            auto library = startedLibrary();
            QVERIFY(library);
            library->close();
            QObject *report = findInWindow(window, QStringLiteral("wipeReportDialog"));
            if (start == 1) {
                QVERIFY(report);
                QTRY_VERIFY(report->property("visible").toBool());
                QVERIFY(findInWindow(window, QStringLiteral("wipeReportMessage"))
                            ->property("text")
                            .toString()
                            .contains(Texts::instance()->localizations().wipeLocationDatabase()));
            } else {
                QVERIFY2(!report, qPrintable(QStringLiteral("start %1").arg(start)));
            }
            // Nothing else went either.
            QVERIFY(serviceLocator().get<LibraryViewModeCubit>()->state() == LibraryViewMode::grid);
            appShutdown();
        }
        QVERIFY(!QFile::exists(PendingWipe::markerPath()));
    }

    // Covers and cached covers kept in folders of the person's own, reached
    // through links: neither the start's sweep nor a wipe deletes anything
    // there, whatever the files are called, and the wipe removes the links.
    void linkedCoverFoldersKeepTheirFiles()
    {
        TempDataDir dir;
        seedMovie(movieId);
        QTemporaryDir pictures;
        const QString coverLike = FileCoverStorage::coverFileName(QStringLiteral("m-2"), 1700000000000000, QStringLiteral(".jpg"));
        const QString cacheLike = QFileInfo(CoverCacheManager::instance().cacheFileOf(QUrl(QStringLiteral("https://x.example/a.jpg"))))
                                      .fileName();
        const QString coversLink = FileCoverStorage::defaultCoversDirectory();
        const QString cacheLink = CoverCacheManager::instance().directory();
        const QList<std::pair<QString, QString>> links{{coversLink, pictures.filePath(QStringLiteral("posters"))},
                                                       {cacheLink, pictures.filePath(QStringLiteral("downloads"))}};
        QStringList theirs;
        for (const auto &[link, folder] : links) {
            QVERIFY(QDir().mkpath(QFileInfo(link).absolutePath()));
            QDir(link).removeRecursively();
            QVERIFY(QFile::link(folder, link));
            for (const QString &name : {coverLike, cacheLike, QStringLiteral("holiday.jpg"), QStringLiteral("2023/beach.jpg")}) {
                theirs << QDir(folder).filePath(name);
                QVERIFY(QDir().mkpath(QFileInfo(theirs.last()).absolutePath()));
                writeFile(theirs.last(), theirs.last().toUtf8());
            }
        }
        // Each of the person's files is there with what it held.
        const auto allThere = [&theirs] {
            return std::all_of(theirs.cbegin(), theirs.cend(),
                               [](const QString &file) { return fileBytes(file) == file.toUtf8(); });
        };

        QQuickWindow window;
        const PlatformServices platform = platformWithPreferenceFile(window);
        await(appMain(platform, window));
        QVERIFY(allThere());

        QCOMPARE(await(wipeAllData(platform)), std::set<AppDataLocation>());
        QVERIFY(allThere());
        for (const auto &[link, folder] : links)
            QVERIFY(!QFileInfo(link).isSymLink());
    }

    // Something of the person's where the wipe's record belongs (a folder
    // with files in it): no wipe can start, none deletes anything, and the
    // report names what is in the way instead of asking for a restart,
    // which would never help.
    void aFolderInTheWipeRecordsPlaceIsNamedInTheReport()
    {
        TempDataDir dir;
        seedMovie(movieId);
        const QString marker = PendingWipe::markerPath();
        const QString kept = QDir(marker).filePath(QStringLiteral("kept.txt"));
        QVERIFY(QDir().mkpath(marker));
        writeFile(kept, "a person's file");

        QQuickWindow window;
        await(appMain(platformWithPreferenceFile(window), window));
        KorvelAppState *state = KorvelAppState::of(window.contentItem()->childItems().constFirst());
        QVERIFY(state);
        QSignalSpy restarted(state, &KorvelAppState::restarted);
        QVERIFY_THROWS_EXCEPTION(std::exception, await(state->restart()));
        QTRY_COMPARE(restarted.count(), 1);
        QObject *message = findInWindow(window, QStringLiteral("wipeReportMessage"));
        QVERIFY(message);
        const QString said = message->property("text").toString();
        QVERIFY2(said.endsWith(Texts::instance()->localizations().wipeBlockedHint(QDir::toNativeSeparators(marker))),
                 qPrintable(said));
        auto library = startedLibrary();
        QVERIFY(library);
        library->close();
        appShutdown();
        QCOMPARE(fileBytes(kept), QByteArray("a person's file"));
    }

    // A wipe cannot delete anything from a read-only library: the settings
    // start none, and a wipe run all the same says that nothing was deleted.
    void aWipeOfAReadOnlyLibrarySaysItsFailure()
    {
        if (!privateMountsAvailable())
            QSKIP("no private mounts on this system");
        ReadOnlyLibrary readOnly;
        QVERIFY(readOnly.ready());
        const QString database = readOnly.database();

        QQuickWindow window;
        await(appMain(platformWithPreferenceFile(window), window));
        SettingsScreen screen;
        QVERIFY(screen.libraryReadOnly());
        KorvelAppState *state = KorvelAppState::of(window.contentItem()->childItems().constFirst());
        QVERIFY(state);
        QSignalSpy restarted(state, &KorvelAppState::restarted);
        QVERIFY_THROWS_EXCEPTION(std::exception, await(state->restart()));
        QTRY_COMPARE(restarted.count(), 1);
        QCOMPARE(restarted.at(0).at(0).toStringList(),
                 (QStringList{QStringLiteral("database"), QStringLiteral("covers"), QStringLiteral("coverCache"),
                              QStringLiteral("preferences"), QStringLiteral("secureStorage")}));
        // Its record cannot be written there: the report names the folder
        // and what would help, which a restart would not.
        const QString folder = QDir::toNativeSeparators(QDir(AppPaths::dataDirectory()).absolutePath());
        QObject *message = findInWindow(window, QStringLiteral("wipeReportMessage"));
        QVERIFY(message);
        const QString said = message->property("text").toString();
        QVERIFY2(said.endsWith(QStringLiteral("\n\n") + Texts::instance()->localizations().wipeReadOnlyHint(folder)),
                 qPrintable(said));
        appShutdown();
        QVERIFY(readOnly.unchanged());
    }

    void fullDiskEditsAreSaidAndChangeNothing()
    {
        if (!privateMountsAvailable())
            QSKIP("no private mounts on this system");
        TempDataDir dir;
        SmallDataFolder folder(dir.path());
        QVERIFY(folder.isMounted());
        seedMovie(movieId);
        writePreferences("[General]\nlibrary.viewMode=list\n");
        const QString database = AppDatabase::defaultDatabasePath();

        QQuickWindow window;
        await(appMain(platformWithPreferenceFile(window), window));
        SnackBars *bars = snackBarsOf(window);
        QVERIFY(bars);
        auto library = startedLibrary();
        QVERIFY(library);
        const QString filler = fillFileSystem(dir.path());
        QVERIFY(!filler.isEmpty());
        const AppLocalizations &texts = Texts::instance()->localizations();
        const QString diskFull = texts.storageSaveFailed(texts.storageReasonDiskFull());

        // A note needs pages the disk no longer has.
        library->add(LibraryNoteChanged{movieId, QString(20000, u'n')});
        QVERIFY(waitUntil([&] { return bars->isShowing() && bars->message() == diskFull; }));
        QCOMPARE(library->state().itemById(movieId)->note, std::nullopt);

        // A preference the person changed: the disk is full, not "not
        // accessible".
        bars->hideCurrent();
        auto viewMode = serviceLocator().get<LibraryViewModeCubit>();
        spawn(viewMode->toggle());
        QVERIFY(waitUntil([&] { return bars->isShowing(); }));
        QCOMPARE(bars->message(), diskFull);

        library->close();
        appShutdown();
        QVERIFY(QFile::remove(filler));
        QCOMPARE(storedText(database, "PRAGMA integrity_check"), std::optional<QString>(QStringLiteral("ok")));
        QCOMPARE(storedInteger(database, "SELECT count(*) FROM media_items WHERE note IS NOT NULL"),
                 std::optional<qint64>(0));
        QCOMPARE(fileBytes(AppPaths::preferencesFile()), QByteArray("[General]\nlibrary.viewMode=list\n"));
    }

    // The preference file and the window's place are replaced only by files
    // wholly on disk: a disk without room for the new content leaves the
    // old one as it was, and says so.
    void aFullDiskLeavesSettingsAndTheWindowPlaceWhole_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("free");
        QTest::newRow("preferences, 8 KB free") << "preferences" << qint64(8 * 1024);
        QTest::newRow("preferences, full") << "preferences" << qint64(0);
        QTest::newRow("window place, full") << "window" << qint64(0);
    }
    void aFullDiskLeavesSettingsAndTheWindowPlaceWhole()
    {
        QFETCH(QString, file);
        QFETCH(qint64, free);
        if (!privateMountsAvailable())
            QSKIP("no private mounts on this system");
        TempDataDir dir;
        SmallDataFolder folder(dir.path(), 64 * 1024);
        QVERIFY(folder.isMounted());
        const bool preferences = file == u"preferences";
        const QString path = preferences ? AppPaths::preferencesFile() : windowPlacementFile();
        const WindowPlacement left{QRect(60, 40, 700, 560), false};
        if (preferences)
            writePreferences("[General]\nlibrary.note=" + QByteArray(8000, 'o') + "\n");
        else
            QVERIFY(saveWindowPlacement(path, left));
        const QByteArray old = fileBytes(path);
        QVERIFY(!old.isEmpty());
        const QString filler = fillFileSystemLeaving(dir.path(), free);
        QVERIFY(!filler.isEmpty());

        if (preferences) {
            QtPreferenceStoreFactory factory(path);
            const std::shared_ptr<KeyValueStore> store = await(factory.open({QStringLiteral("library.note")}));
            try {
                await(store->setString(QStringLiteral("library.note"), QString(12000, u'n')));
                QFAIL("written onto a disk without room");
            } catch (const PreferenceStoreError &error) {
                QVERIFY(error.failure());
                QCOMPARE(error.failure()->problem, StorageProblem::diskFull);
            }
        } else {
            QVERIFY(!saveWindowPlacement(path, WindowPlacement{QRect(10, 10, 900, 700), true}));
            QCOMPARE(loadWindowPlacement(path), std::optional(left));
        }
        QCOMPARE(fileBytes(path), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QFileInfo(filler).fileName(), QFileInfo(path).fileName()}));
    }

    // A change too large for the room left fails alone: a change of another
    // key issued right after it is saved, and the failed one is neither in
    // the file nor read in this run.
    void aChangeTooLargeForTheDiskFailsAlone()
    {
        if (!privateMountsAvailable())
            QSKIP("no private mounts on this system");
        TempDataDir dir;
        SmallDataFolder folder(dir.path(), 64 * 1024);
        QVERIFY(folder.isMounted());
        writePreferences("[General]\nlibrary.note=old\n");
        const QString filler = fillFileSystemLeaving(dir.path(), 8 * 1024);
        QVERIFY(!filler.isEmpty());

        QtPreferenceStoreFactory factory(AppPaths::preferencesFile());
        const std::shared_ptr<KeyValueStore> store =
            await(factory.open({QStringLiteral("library.note"), QStringLiteral("library.viewMode")}));
        QCoro::Task<void> large = store->setString(QStringLiteral("library.note"), QString(12000, u'n'));
        QCoro::Task<void> small = store->setString(QStringLiteral("library.viewMode"), QStringLiteral("list"));
        QVERIFY_THROWS_EXCEPTION(PreferenceStoreError, await(std::move(large)));
        await(std::move(small));
        QCOMPARE(store->getString(QStringLiteral("library.note")), std::optional(QStringLiteral("old")));
        QCOMPARE(store->getString(QStringLiteral("library.viewMode")), std::optional(QStringLiteral("list")));
        const QByteArray written = fileBytes(AppPaths::preferencesFile());
        QVERIFY2(written.contains("library.note=old\n") && written.contains("library.viewMode=list\n"),
                 written.constData());
    }

    void startupFailureNamesTheFileInTheInterfaceLanguage_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reasonKey");
        QTest::newRow("damaged database") << "damaged" << "storageReasonDamaged";
        QTest::newRow("read-only folder") << "read-only" << "storageReasonReadOnly";
        QTest::newRow("full disk") << "full" << "storageReasonDiskFull";
    }

    void startupFailureNamesTheFileInTheInterfaceLanguage()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reasonKey);
        if (fault != QLatin1String("damaged") && !privateMountsAvailable())
            QSKIP("no private mounts on this system");
        TempDataDir dir;
        SmallDataFolder folder(dir.path(), 1 << 20);
        if (fault != QLatin1String("damaged"))
            QVERIFY(folder.isMounted());
        writePreferences("[General]\napp.language=japanese\n");
        const QString database = AppDatabase::defaultDatabasePath();
        QVERIFY(QDir().mkpath(QFileInfo(database).absolutePath()));
        if (fault == QLatin1String("damaged")) {
            QFile file(database);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("not a database").repeated(300));
        } else if (fault == QLatin1String("read-only")) {
            QVERIFY(remount(dir.path(), true));
        } else {
            QVERIFY(!fillFileSystem(dir.path()).isEmpty());
        }

        QQuickWindow window;
        std::exception_ptr failure;
        try {
            await(appMain(platformWithPreferenceFile(window), window));
        } catch (...) {
            failure = std::current_exception();
        }
        QVERIFY(failure);
        QVERIFY(!window.isVisible());
        const StartupFailureText text = describeStartupFailure(failure);
        const AppLocalizations &japanese = AppLocalizations::forLanguage(u"ja");
        QCOMPARE(text.title, japanese.startupFailedTitle());
        QCOMPARE(text.message, japanese.storageOpenFailed(QDir::toNativeSeparators(database),
                                                          japanese.text(*textIdForKey(reasonKey))));
        appShutdown();
        if (fault == QLatin1String("read-only"))
            QVERIFY(remount(dir.path(), false));
    }

    // A library written by a newer version is refused before anything is
    // written to it, in the language the person chose.
    void newerLibraryStopsStartUpUntouched_data()
    {
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<QString>("code");
        QTest::newRow("english") << QByteArray("english") << "en";
        QTest::newRow("japanese") << QByteArray("japanese") << "ja";
    }
    void newerLibraryStopsStartUpUntouched()
    {
        QFETCH(QByteArray, language);
        QFETCH(QString, code);
        TempDataDir dir;
        writePreferences("[General]\napp.language=" + language + "\n");
        const QString database = AppDatabase::defaultDatabasePath();
        QVERIFY(QDir().mkpath(QFileInfo(database).absolutePath()));
        {
            SqlConnection connection;
            connection.open(database);
            connection.exec("CREATE TABLE media_items (id TEXT PRIMARY KEY NOT NULL, newer_column BLOB)");
            connection.exec("INSERT INTO media_items (id, newer_column) VALUES ('a', x'00ff')");
            connection.setUserVersion(99);
        }
        const QByteArray before = fileBytes(database);

        QQuickWindow window;
        std::exception_ptr failure;
        try {
            await(appMain(platformWithPreferenceFile(window), window));
        } catch (...) {
            failure = std::current_exception();
        }
        QVERIFY(failure);
        QVERIFY(!window.isVisible());
        const StartupFailureText text = describeStartupFailure(failure);
        const AppLocalizations &texts = AppLocalizations::forLanguage(code);
        QCOMPARE(text.title, texts.startupFailedTitle());
        QCOMPARE(text.message, texts.databaseNewerVersion(99, AppDatabase::version));
        appShutdown();
        QCOMPARE(fileBytes(database), before);
        QVERIFY(!QFile::exists(database + QStringLiteral("-journal")));
    }

    // The window closes while a setting is being written: the program lets
    // the write finish before it ends, every key of it.
    void quittingDuringAPreferenceWriteKeepsIt()
    {
        TempDataDir dir;
        QQuickWindow window;
        await(appMain(platformWithPreferenceFile(window), window));
        auto settings = serviceLocator().get<SettingsCubit>();
        spawn(settings->setThemeMode(AppThemeMode::dark));
        // No event loop runs from here: the program is shutting down.
        appShutdown();
        // Read from the disk: this process's own settings cache would show
        // values that never got there.
        const QByteArray stored = fileBytes(AppPaths::preferencesFile());
        QVERIFY2(stored.contains("app.themeMode=dark\n"), stored.constData());
        // The last key the save writes.
        QVERIFY2(stored.contains("window.buttonSide=automatic\n"), stored.constData());
        QVERIFY(!QFile::exists(AppPaths::preferencesFile() + QStringLiteral(".lock")));
    }

    // A quit that arrived while the program shut down (the session asking
    // twice) ended every wait of the shutdown at once: the registry was never
    // released, and the exit then waited for good on the preference writer.
    void quitDuringShutdownLetsItFinish()
    {
        TempDataDir dir;
        QQuickWindow window;
        await(appMain(platformWithPreferenceFile(window), window));
        spawn(serviceLocator().get<SettingsCubit>()->setThemeMode(AppThemeMode::dark));
        // Handled by the first loop the shutdown runs.
        QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
        QElapsedTimer timer;
        timer.start();
        appShutdown();
        QVERIFY2(timer.elapsed() < 5000, "the shutdown spun until its time limit");
        QVERIFY2(!serviceLocator().isRegistered<SettingsCubit>(), "the registry was left half released");
        const QByteArray stored = fileBytes(AppPaths::preferencesFile());
        QVERIFY2(stored.contains("app.themeMode=dark\n"), stored.constData());
    }

    // The session sends its termination signal again and again while the
    // program shuts down: the program still ends, normally.
    void repeatedQuitSignalsEndTheProgram()
    {
#ifdef Q_OS_UNIX
        TempDataDir dir;
        QProcess program;
        QVERIFY(startProgram(program, dir.path()));
        QVERIFY2(waitForListener(AppPaths::dataDirectory(), 20000), collectErrors(program).constData());
        QElapsedTimer timer;
        timer.start();
        // A burst over the whole shutdown.
        while (program.state() != QProcess::NotRunning && timer.elapsed() < 3000) {
            ::kill(pid_t(program.processId()), SIGTERM);
            program.waitForFinished(15);
        }
        const bool finished = program.state() == QProcess::NotRunning || program.waitForFinished(20000);
        if (!finished)
            killProgram(program);
        QVERIFY2(finished, "the program did not end");
        qInfo("the program ended %lld ms after the first signal", timer.elapsed());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == 0, collectErrors(program).constData());
#else
        QSKIP("termination signals are a Unix matter");
#endif
    }

    // A session bus that takes connections and never answers once kept the
    // window from ever showing, and the program from ending.
    void silentSessionBusHoldsNothing()
    {
        TempDataDir dir;
        QLocalServer silent;
        const QString socket = dir.filePath(QStringLiteral("silent-bus"));
        QVERIFY(silent.listen(socket));
        QProcess program;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(startProgram(program, dir.path(), {},
                             {{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + socket},
                              {QStringLiteral("KORVEL_QUIT_AFTER_START"), QStringLiteral("1")}}));
        const bool finished = program.waitForFinished(30000);
        if (!finished)
            killProgram(program);
        QVERIFY2(finished, "the program hung on the silent bus");
        qInfo("start and exit on a silent bus took %lld ms", timer.elapsed());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == 0, collectErrors(program).constData());
        QVERIFY(timer.elapsed() < 15000);
        // Hidden from the toolkit, whose accessibility bridge would wait for it.
        QVERIFY(collectErrors(program).contains("The session bus does not answer"));
    }

    // A snapshot or backup disk, mounted read-only, that still holds the
    // lock file of the program that ran when it was taken: it opens
    // read-only, as the same disk without the lock does. The old lock could
    // not be judged there, and the library was refused for good.
    void aReadOnlyMountWithALockLeftBehindOpensReadOnly()
    {
        if (!privateMountsAvailable())
            QSKIP("no private mounts on this system");
        TempDataDir dir;
        SmallDataFolder folder(dir.path());
        QVERIFY(folder.isMounted());
        seedMovie(movieId);
        const QString data = AppPaths::dataDirectory();
        const QString lock = SingleInstance::folderLockPath(data);
        {
            QFile file(lock);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("4242\nkorvel\nthe-machine-it-was-made-on\n");
        }
        const QByteArray before = fileHash(AppDatabase::defaultDatabasePath());
        QVERIFY(remount(dir.path(), true));
        const auto writableAgain = qScopeGuard([&] { remount(dir.path(), false); });
        {
            SingleInstance instance(data);
            QCOMPARE(instance.claim({}), SingleInstance::Role::primary);
            QQuickWindow window;
            await(appMain(platformWithPreferenceFile(window), window));
            QVERIFY(serviceLocator().get<Database>()->isReadOnly());
            appShutdown();
        }
        QVERIFY(QFile::exists(lock));
        QCOMPARE(fileHash(AppDatabase::defaultDatabasePath()), before);
    }

#ifdef Q_OS_UNIX
    // A pipe where the preferences or the window's placement belong: the
    // program waited for good to read it, with no window and no word. Now
    // the preferences are refused with their file named, and the placement
    // is not read at all.
    void pipesWhereFilesBelongHoldNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("starts");
        QTest::newRow("preferences") << QStringLiteral("preferences.ini") << false;
        QTest::newRow("window placement") << QStringLiteral("window.ini") << true;
    }
    void pipesWhereFilesBelongHoldNothing()
    {
        QFETCH(QString, file);
        QFETCH(bool, starts);
        TempDataDir dir;
        const QString pipe = dir.filePath(file);
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QProcess program;
        QByteArray said;
        QVERIFY2(startToQuit(program, dir.path(), said), said.constData());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        if (starts) {
            QVERIFY2(program.exitCode() == 0, said.constData());
        } else {
            QCOMPARE(program.exitCode(), 1);
            QVERIFY2(said.contains(QDir::toNativeSeparators(pipe).toUtf8()), said.constData());
            QVERIFY(!QFile::exists(AppDatabase::defaultDatabasePath()));
            // Left as it was.
            const QFileInfo info(pipe);
            QVERIFY(info.exists() && !info.isFile());
        }
    }
#endif

    // The database or one of its companion files (SQLite's journal and
    // write-ahead log) is something else than a file: a pipe there held the
    // start for good at "Filling the registry", and a pipe or a device as
    // the database named a wrong reason ("Illegal seek", "disk I/O error").
    // The start ends at once, naming the file and why, and leaves it be.
    void databaseFilesThatAreNoFilesAreSaidAtOnce_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("standing");
        QTest::newRow("journal, a pipe") << "korvel.db-journal" << "pipe";
        QTest::newRow("write-ahead log, a pipe") << "korvel.db-wal" << "pipe";
        QTest::newRow("database, a pipe") << "korvel.db" << "pipe";
        QTest::newRow("database, a link to a device") << "korvel.db" << "device";
    }
    void databaseFilesThatAreNoFilesAreSaidAtOnce()
    {
        QFETCH(QString, file);
        QFETCH(QString, standing);
        TempDataDir dir;
        writePreferences("[General]\napp.language=english\n");
        seedMovie(movieId);
        const QString path = QDir(AppPaths::dataDirectory()).filePath(file);
        QFile::remove(path);
        if (standing == u"pipe")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));

        QProcess program;
        QByteArray said;
        QVERIFY2(startToQuit(program, dir.path(), said), said.constData());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        const AppLocalizations &english = AppLocalizations::forLanguage(u"en");
        const QString expected = english.storageOpenFailed(QDir::toNativeSeparators(path), english.storageReasonNotAFile());
        QVERIFY2(QString::fromUtf8(said).contains(expected), said.constData());
        const QFileInfo left(path);
        QVERIFY(standing == u"pipe" ? (left.exists() && !left.isFile() && !left.isSymLink()) : left.isSymLink());
    }

    // A cover that is a named pipe (or sits on a hung mount) used to keep a
    // pool thread in open() for good, and the program's exit with it.
    void coverThatNeverOpensHoldsNothing()
    {
#ifdef Q_OS_UNIX
        TempDataDir dir;
        const QString covers = FileCoverStorage::defaultCoversDirectory();
        QVERIFY(QDir().mkpath(covers));
        const QString pipe = QDir(covers).filePath(QStringLiteral("m-1-1.jpg"));
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        seedMovie(movieId, QUrl::fromLocalFile(pipe).toString());
        QProcess program;
        // A picture of the library: the cover has been asked for by then.
        QVERIFY(startProgram(program, dir.path(), {},
                             {{QStringLiteral("KORVEL_SCREENSHOT"), dir.filePath(QStringLiteral("library.png"))}}));
        const bool finished = program.waitForFinished(40000);
        if (!finished)
            killProgram(program);
        QVERIFY2(finished, "the program did not end");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == 0, collectErrors(program).constData());
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("library.png"))));
#else
        QSKIP("named pipes are a Unix matter");
#endif
    }
};

int main(int argc, char **argv)
{
    // Before any thread starts.
    enterPrivateMountNamespace();
    QGuiApplication app(argc, argv);
    FaultsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_faults.moc"
