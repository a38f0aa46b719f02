// Backups of a large library, offscreen: export, import by merge and import
// by replacement of 10,000 titles, 4,200 of them with a 100 KB cover file
// (a file of over 500 MB; --covers N for another number), with the library
// screen open in a window as in the program: wall time, peak resident memory above the start
// of the step and the whole process's peak during it (VmHWM), each against
// the file's size, and the longest the UI thread went without running its
// timer (every step runs its heavy work off that thread). Then the import's inserts beside a raw sqlite3
// prepared-statement batch of the same rows, and a data wipe of such a
// library until the first frame of the fresh library screen.
//
//     QT_QPA_PLATFORM=offscreen build/bench/bench_backup [--covers N]
#include "app/korvel_app_state.h"
#include "core/async/task.h"
#include "core/database/app_database.h"
#include "core/di/injection.h"
#include "core/di/service_locator.h"
#include "core/id/id_generator.h"
#include "core/storage/cover_cache_manager.h"
#include "core/storage/cover_storage.h"
#include "core/storage/unused_cover_files.h"
#include "core/widgets/cover_image_provider.h"
#include "core/widgets/frame_incubation.h"
#include "features/backup/data/dialog_backup_file_gateway.h"
#include "features/backup/data/library_backup_service.h"
#include "features/library/data/sqlite_library_repository.h"
#include "features/library/presentation/library_screen.h"
#include "features/library/presentation/media_item_list_model.h"
#include "features/lists/data/sqlite_media_list_repository.h"
#include "l10n/texts.h"
#include "core/async/off_thread.h"
#include "services/qt_preference_store.h"
#include "support/fake_platform.h"
#include "screen_bench.h"
#include "support/process_memory.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <sqlite3.h>

void qml_register_types_Korvel();

using namespace korvel;

namespace {

constexpr int titleCount = 10'000;
int coverCount = 4'200;
constexpr qsizetype coverBytes = 100 * 1024;

// Processor time of the whole process (every thread).
double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// A step's peak resident memory and processor time from now on.
class StepCost : public test::PeakMemory {
public:
    double cpuMs() const { return processCpuMs() - cpuStart_; }

private:
    double cpuStart_ = processCpuMs();
};

qint64 threadCpuNanos()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The longest gap between two runs of a 2 ms timer on the UI thread, and
// the most processor time the UI thread spent between two runs (the gap
// without the time the busy machine did not run the thread at all).
class StallWatch {
public:
    StallWatch()
    {
        clock_.start();
        last_ = clock_.nsecsElapsed();
        lastCpu_ = threadCpuNanos();
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            const qint64 cpu = threadCpuNanos();
            worst_ = std::max(worst_, now - last_);
            worstCpu_ = std::max(worstCpu_, cpu - lastCpu_);
            if (now - last_ > 16'000'000)
                ++over_;
            if (cpu - lastCpu_ > 16'000'000)
                ++overCpu_;
            last_ = now;
            lastCpu_ = cpu;
        });
        timer_.start();
    }
    double worstMs() const { return double(worst_) / 1e6; }
    int over16() const { return over_; }
    double worstCpuMs() const { return double(worstCpu_) / 1e6; }
    int overCpu16() const { return overCpu_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 lastCpu_ = 0;
    qint64 worst_ = 0;
    qint64 worstCpu_ = 0;
    int over_ = 0;
    int overCpu_ = 0;
};

template <class T>
T run(QCoro::Task<T> task)
{
    return runBlocking(std::move(task));
}

// A noise picture of about `bytes` bytes as a JPEG.
QByteArray coverPicture(qsizetype bytes)
{
    for (int side = 120;; side += 10) {
        QImage image(side, side * 3 / 2, QImage::Format_RGB32);
        auto *random = QRandomGenerator::global();
        for (int y = 0; y < image.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                row[x] = random->generate() | 0xff000000;
        }
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 60);
        if (out.size() >= bytes)
            return out;
    }
}

QList<MediaItem> makeLibrary(const QList<QUrl> &covers)
{
    QList<MediaItem> items;
    const qint64 base = 1'700'000'000'000;
    for (int i = 0; i < titleCount; ++i) {
        MediaItem item;
        item.id = QStringLiteral("0190a1b2-c3d4-7e5f-8a9b-%1").arg(i, 12, 10, QLatin1Char('0'));
        item.type = i % 2 ? MediaType::movie : MediaType::series;
        item.title = QStringLiteral("Title number %1 of the library").arg(i);
        item.addedAt = instantFromMillis(base + i * 1000);
        item.updatedAt = instantFromMillis(base + i * 2000);
        item.year = 1950 + i % 75;
        if (i < covers.size())
            item.cover = covers[i];
        else if (i % 3 == 0)
            // Catalogue covers, on a loopback port where nothing listens: the
            // screens ask for them as for any web cover, and the bench stays
            // off the network.
            item.cover = QUrl(QStringLiteral("http://127.0.0.1:9/t/p/w500/poster%1.jpg").arg(i));
        if (item.type == MediaType::series && i % 4 == 0)
            item.progress = WatchProgress{1 + i % 5, 1 + i % 12};
        if (item.type == MediaType::movie && i % 5 == 1)
            item.watchedAt = instantFromMillis(base + i * 3000);
        if (i % 3 == 1)
            item.rating = 1 + i % 10;
        if (i % 7 == 0)
            item.note = QStringLiteral("A note about title %1, with a few words more.").arg(i);
        item.overview = QStringLiteral("The description of title %1: ").arg(i) + QString(240, u'x');
        if (i % 10 != 0)
            item.externalIds.insert(ExternalSource::tmdb, QStringLiteral("%1/%2").arg(item.type == MediaType::movie ? "movie" : "tv").arg(i));
        items << item;
    }
    return items;
}

QList<MediaList> makeLists()
{
    QList<MediaList> lists;
    for (int l = 0; l < 6; ++l) {
        MediaList list;
        list.id = l == 0 ? MediaList::favoritesId : QStringLiteral("list-%1").arg(l);
        list.name = l == 0 ? QString() : QStringLiteral("List %1").arg(l);
        list.createdAt = instantFromMillis(1'700'000'000'000);
        list.updatedAt = list.createdAt;
        for (int e = 0; e < 300; ++e)
            list.entries << MediaListEntry{QStringLiteral("0190a1b2-c3d4-7e5f-8a9b-%1").arg(l * 1500 + e, 12, 10, QLatin1Char('0')),
                                           instantFromMillis(1'700'000'000'000 + e)};
        lists << list;
    }
    return lists;
}

struct Library {
    std::shared_ptr<Database> db;
    std::shared_ptr<SqliteLibraryRepository> titles;
    std::shared_ptr<SqliteMediaListRepository> lists;
    std::shared_ptr<FileCoverStorage> covers = std::make_shared<FileCoverStorage>();
    std::shared_ptr<LibraryBackupService> service;

    // A database of its own at `path`.
    explicit Library(const QString &path)
        : owned_(true)
    {
        db = run(AppDatabase::open(path));
        titles = std::make_shared<SqliteLibraryRepository>(db);
        lists = std::make_shared<SqliteMediaListRepository>(db);
        service = std::make_shared<LibraryBackupService>(titles, lists, covers, SystemClock::shared());
    }
    // The registry's database and stores, which the library screen uses.
    Library()
    {
        ServiceLocator &registry = serviceLocator();
        db = registry.get<Database>();
        titles = std::static_pointer_cast<SqliteLibraryRepository>(registry.get<LibraryRepository>());
        lists = std::static_pointer_cast<SqliteMediaListRepository>(registry.get<MediaListRepository>());
        service = std::make_shared<LibraryBackupService>(titles, lists, covers, SystemClock::shared());
    }
    ~Library()
    {
        if (!owned_)
            return;
        run(titles->dispose());
        run(lists->dispose());
        run(db->close());
    }

private:
    bool owned_ = false;
};

void report(const char *step, double ms, const StepCost &memory, const StallWatch &stalls, qint64 fileBytes)
{
    const double fileMiB = double(fileBytes) / 1024.0 / 1024.0;
    std::printf("%-18s %7.0f ms (processor %6.0f ms)   peak +%4.0f MiB (%.2fx the file), process peak %5.0f MiB "
                "(%.2fx the file)   UI thread: longest gap %5.1f ms (%d over 16 ms), longest work %5.1f ms (%d over 16 ms)\n",
                step, ms, memory.cpuMs(), memory.riseMiB(), memory.riseMiB() / fileMiB,
                memory.processPeakMiB(), memory.processPeakMiB() / fileMiB, stalls.worstMs(), stalls.over16(),
                stalls.worstCpuMs(), stalls.overCpu16());
}

// The save dialog, answered with one path.
class ChosenFile final : public FilePicker {
public:
    explicit ChosenFile(QString path)
        : path_(std::move(path))
    {
    }
    QCoro::Task<std::optional<QString>> choose(FileRequest) override
    {
        std::optional<QString> answer = path_;
        co_return answer;
    }

private:
    QString path_;
};

QCoro::Task<void> exportInto(std::shared_ptr<LibraryBackupService> service, std::shared_ptr<BackupSink> sink, int *count)
{
    *count = co_await service->exportLibrary(std::move(sink));
}

// The import's title inserts: through the repository, and as a raw batch of
// prepared statements on a connection of its own, both into an empty
// database with the program's schema.
void compareInserts(const QString &folder, const QList<MediaItem> &items)
{
    const QString viaRepository = QDir(folder).filePath(QStringLiteral("inserts-repository.db"));
    const QString raw = QDir(folder).filePath(QStringLiteral("inserts-raw.db"));
    double repositoryMs = 0;
    {
        Library library(viaRepository);
        QElapsedTimer clock;
        clock.start();
        run(library.titles->replaceAll(items));
        repositoryMs = double(clock.nsecsElapsed()) / 1e6;
    }
    {
        std::shared_ptr<Database> schema = run(AppDatabase::open(raw));
        run(schema->close());
    }
    sqlite3 *db = nullptr;
    sqlite3_open(raw.toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    QElapsedTimer clock;
    clock.start();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt *title = nullptr;
    sqlite3_stmt *id = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO media_items (id, type, title, year, cover, progress_season, progress_episode, "
                       "watched_at, rating, note, overview, added_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &title, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO media_external_ids (media_id, source, external_id) VALUES (?, ?, ?)", -1, &id, nullptr);
    auto text = [](sqlite3_stmt *statement, int index, const QString &value) {
        const QByteArray utf8 = value.toUtf8();
        sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    };
    for (const MediaItem &item : items) {
        text(title, 1, item.id);
        text(title, 2, mediaTypeName(item.type));
        text(title, 3, item.title);
        item.year ? sqlite3_bind_int64(title, 4, *item.year) : sqlite3_bind_null(title, 4);
        item.cover ? text(title, 5, QString::fromUtf8(item.cover->toEncoded())) : (void)sqlite3_bind_null(title, 5);
        item.progress ? sqlite3_bind_int64(title, 6, item.progress->season) : sqlite3_bind_null(title, 6);
        item.progress ? sqlite3_bind_int64(title, 7, item.progress->episode) : sqlite3_bind_null(title, 7);
        item.watchedAt ? sqlite3_bind_int64(title, 8, toMillis(*item.watchedAt)) : sqlite3_bind_null(title, 8);
        item.rating ? sqlite3_bind_int64(title, 9, *item.rating) : sqlite3_bind_null(title, 9);
        item.note ? text(title, 10, *item.note) : (void)sqlite3_bind_null(title, 10);
        item.overview ? text(title, 11, *item.overview) : (void)sqlite3_bind_null(title, 11);
        sqlite3_bind_int64(title, 12, toMillis(item.addedAt));
        sqlite3_bind_int64(title, 13, toMillis(item.updatedAt));
        sqlite3_step(title);
        sqlite3_reset(title);
        for (auto it = item.externalIds.cbegin(); it != item.externalIds.cend(); ++it) {
            text(id, 1, item.id);
            text(id, 2, externalSourceName(it.key()));
            text(id, 3, it.value());
            sqlite3_step(id);
            sqlite3_reset(id);
        }
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double rawMs = double(clock.nsecsElapsed()) / 1e6;
    sqlite3_finalize(title);
    sqlite3_finalize(id);
    sqlite3_close(db);
    std::printf("inserts of %lld titles: repository %.0f ms, raw sqlite3 batch %.0f ms, ratio %.2f\n",
                static_cast<long long>(items.size()), repositoryMs, rawMs, repositoryMs / rawMs);
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs = 60'000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The whole program's root on a library like the one above; the wipe runs
// as the settings screen starts it. Answers the time until the first frame
// of the fresh library screen.
int wipeOfALargeLibrary(const QByteArray &picture)
{
    QTemporaryDir data;
    qputenv("KORVEL_DATA_DIR", data.path().toUtf8());
    PlatformServices platform = test::fakePlatform();
    platform.preferences = std::make_shared<QtPreferenceStoreFactory>(QDir(data.path()).filePath(QStringLiteral("preferences.ini")));
    {
        Library seed(AppDatabase::defaultDatabasePath());
        QList<QUrl> covers;
        for (int i = 0; i < coverCount; ++i)
            covers << run(seed.covers->store(picture, QStringLiteral(".jpg"), QStringLiteral("c%1").arg(i)));
        run(seed.titles->saveAll(makeLibrary(covers)));
        run(seed.lists->saveAll(makeLists()));
    }
    run(configureDependencies(platform));
    KorvelAppState::installWipe([platform]() -> QCoro::Task<QStringList> {
        QStringList notWiped;
        for (AppDataLocation location : co_await wipeAllData(platform))
            notWiped << appDataLocationName(location);
        co_return notWiped;
    });

    auto engine = std::make_unique<QQmlEngine>();
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine->addImageProvider(QLatin1StringView(CoverImageProvider::providerId),
                             new CoverImageProvider(FileCoverStorage::defaultCoversDirectory(), &CoverCacheManager::instance()));
    auto window = std::make_unique<QQuickWindow>();
    window->resize(1024, 768);
    engine->setIncubationController(new FrameIncubation(window.get(), engine.get()));
    window->show();
    QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Korvel/KorvelApp.qml")));
    QObject *created = component.beginCreate(engine->rootContext());
    auto *root = qobject_cast<QQuickItem *>(created);
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    root->setParent(window->contentItem());
    root->setParentItem(window->contentItem());
    component.completeCreate();
    if (!waitFor([root] { return root->property("curtainOpen").toBool(); })) {
        std::fprintf(stderr, "the curtain never opened\n");
        return 1;
    }
    auto *state = root->property("rootState").value<KorvelAppState *>();
    bool restarted = false;
    QObject::connect(state, &KorvelAppState::restarted, [&restarted] { restarted = true; });
    StepCost memory;
    StallWatch stalls;
    QElapsedTimer clock;
    clock.start();
    spawn(state->restart(), "wipe");
    if (!waitFor([&restarted] { return restarted; })) {
        std::fprintf(stderr, "the wipe never finished\n");
        return 1;
    }
    const double firstFrameMs = double(clock.nsecsElapsed()) / 1e6;
    waitFor([root] { return root->property("curtainOpen").toBool(); });
    const double curtainMs = double(clock.nsecsElapsed()) / 1e6;
    std::printf("wipe of %d titles, %d covers: first frame of the fresh library screen after %.0f ms "
                "(its opening curtain done after %.0f ms); peak +%.0f MiB; longest UI gap %.1f ms, longest work %.1f ms\n",
                titleCount, coverCount, firstFrameMs, curtainMs, memory.riseMiB(), stalls.worstMs(),
                stalls.worstCpuMs());
    const bool gone = !QFile::exists(FileCoverStorage::defaultCoversDirectory())
        || QDir(FileCoverStorage::defaultCoversDirectory()).isEmpty();
    std::printf("covers folder empty afterwards: %s\n", gone ? "yes" : "no");
    delete root;
    engine.reset();
    // As the program's shutdown does: the wipe holds the platform services,
    // whose preference writer must stop before the application object goes,
    // not among the static objects after it.
    KorvelAppState::installWipe({});
    run(serviceLocator().reset());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE"))
        qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
    QTemporaryDir data;
    qputenv("KORVEL_DATA_DIR", data.path().toUtf8());
    QGuiApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList arguments = app.arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--covers")); at >= 0 && at + 1 < arguments.size())
        coverCount = std::clamp(arguments.at(at + 1).toInt(), 0, titleCount);
    Texts::instance()->setLanguage(QStringLiteral("en"));
    qml_register_types_Korvel();

    const QByteArray picture = coverPicture(coverBytes);
    QList<MediaItem> restored;
    {
        Library seed(AppDatabase::defaultDatabasePath());
        QList<QUrl> covers;
        for (int i = 0; i < coverCount; ++i)
            covers << run(seed.covers->store(picture, QStringLiteral(".jpg"), QStringLiteral("c%1").arg(i)));
        std::printf("seeded %d cover files\n", coverCount);
        run(seed.titles->saveAll(makeLibrary(covers)));
        run(seed.lists->saveAll(makeLists()));
    }
    {
        // The library screen is open in a window, as in the program, and
        // follows every step through the registry's stores.
        bench::registerLibrary(
            std::make_shared<QtPreferenceStoreFactory>(QDir(data.path()).filePath(QStringLiteral("preferences.ini"))));
        bench::LibraryHost host;
        if (!bench::openLibraryHost(host))
            return 1;
        QQuickItem *page = bench::findItem(host.root, QStringLiteral("libraryPage"));
        auto *screen = page->property("screen").value<LibraryScreen *>();
        // The titles' view, once made, and its rows.
        MediaItemListModel *rows = nullptr;
        if (!waitFor([page, &rows] {
                auto *view = page->property("titleView").value<QQuickItem *>();
                rows = view ? view->property("titles").value<MediaItemListModel *>() : nullptr;
                return rows && rows->rowCount() == titleCount && !rows->isUpdating();
            })) {
            std::fprintf(stderr, "the library screen never showed the library\n");
            return 1;
        }
        // When the screen last changed what it shows: its titles or the
        // view's rows.
        QElapsedTimer sinceStart;
        sinceStart.start();
        qint64 lastShown = 0;
        const auto shown = [&sinceStart, &lastShown] { lastShown = sinceStart.nsecsElapsed(); };
        QObject::connect(screen, &LibraryScreen::titlesChanged, screen, shown);
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            QObject::connect(rows, signal, rows, shown);
        QObject::connect(rows, &QAbstractItemModel::rowsMoved, rows, shown);
        QObject::connect(rows, &QAbstractItemModel::dataChanged, rows, shown);
        Library library;
        std::printf("library: %d titles, %d covers of %lld bytes, shown in the library screen; resident %ld MiB\n",
                    titleCount, coverCount, static_cast<long long>(picture.size()),
                    test::processStatusKiB("VmRSS:") / 1024);

        const QString path = QDir(data.path()).filePath(QStringLiteral("korvel-backup.json"));
        qint64 fileBytes = 0;
        {
            // As the program saves: the file is chosen, then the library is
            // written straight into it.
            DialogBackupFileGateway gateway(std::make_shared<ChosenFile>(path));
            StepCost memory;
            StallWatch stalls;
            QElapsedTimer clock;
            clock.start();
            int count = 0;
            const auto service = library.service;
            run(gateway.save(QStringLiteral("korvel-backup.json"), [service, &count](std::shared_ptr<BackupSink> sink) {
                return exportInto(service, std::move(sink), &count);
            }));
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            fileBytes = QFileInfo(path).size();
            report("export and save", ms, memory, stalls, fileBytes);
            std::printf("%-22s %d titles, %lld MiB file (%lld bytes)\n", "", count,
                        static_cast<long long>(fileBytes / 1024 / 1024), static_cast<long long>(fileBytes));
        }
        for (ImportMode mode : {ImportMode::merge, ImportMode::replace}) {
            StepCost memory;
            StallWatch stalls;
            QElapsedTimer clock;
            clock.start();
            QByteArray bytes = run(runOffThread([path] { return DialogBackupFileGateway::readFile(path); }));

            const qint64 started = sinceStart.nsecsElapsed() - clock.nsecsElapsed();
            const ImportSummary summary = run(library.service->importLibrary(std::move(bytes), mode));
            const qint64 returned = sinceStart.nsecsElapsed();
            // The step ends when the screen shows what it brought: the
            // import has published it before it returns, and the screen and
            // its view then take it up off the UI thread. That is over once
            // they have been quiet for a while.
            waitFor([&] {
                return !rows->isUpdating() && sinceStart.nsecsElapsed() - std::max(lastShown, returned) > 500'000'000;
            });
            report(mode == ImportMode::merge ? "read and merge" : "read and replace",
                   double(std::max(lastShown, returned) - started) / 1e6, memory, stalls, fileBytes);
            std::printf("%-22s %s\n", "", qPrintable(summary.toString()));
        }
        restored = run(library.titles->getAll());
        int withCoverFile = 0;
        for (const MediaItem &item : restored) {
            if (item.cover && item.cover->isLocalFile() && QFileInfo(item.cover->toLocalFile()).size() == picture.size())
                ++withCoverFile;
        }
        // The web covers on the loopback port are not the catalogue's host,
        // so an import leaves them out; every cover file comes back.
        std::printf("%-22s %lld titles, %d of %d with their cover file\n", "imported back",
                    static_cast<long long>(restored.size()), withCoverFile, coverCount);
        {
            // What every start does before anything writes a cover: here
            // every file is in use, so it only reads and lists.
            QElapsedTimer clock;
            clock.start();
            const int deleted = run(clearUnusedCoverFiles(library.db, FileCoverStorage::defaultCoversDirectory()));
            std::printf("%-22s %8.1f ms, %d files deleted\n", "start-up cover sweep", double(clock.nsecsElapsed()) / 1e6,
                        deleted);
        }
        delete host.root;
        host.window.reset();
        host.engine.reset();
        run(serviceLocator().reset());
    }
    compareInserts(data.path(), restored);
    return wipeOfALargeLibrary(picture);
}
