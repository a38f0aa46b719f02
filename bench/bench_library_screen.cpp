// The library screen with 10,000 titles, offscreen: start to the first frame
// of the populated screen; UI-thread time of a search keystroke, a filter
// change and a sort change (the call itself, and the call plus the next
// frame); frame times while scrolling the list and the grid through every
// title and back, 600 px a frame (every title has a cover file of its own in
// the covers folder, so the decoded-cover cache cannot hold them all, as
// with a real library); resident memory afterwards. A frame time is the
// whole interval from the previous frame's swap to this one's (see
// FrameClock). Those runs ask for each frame as soon as the one before is
// on screen, which leaves covers no time to arrive; the grid is also
// scrolled paced at 60 frames a second, as a display asks for them, 600 px a
// frame through every title and 120 px a frame through the first thousand:
// there a frame's time is from its tick to its swap (over 16.7 ms: it
// missed the next refresh). For each grid run: how many of the titles that
// came into view were drawn with their cover.
//
//     QT_QPA_PLATFORM=offscreen build/bench/bench_library_screen
#include "core/widgets/button_labels.h"
#include "core/di/injection.h"
#include "core/async/task.h"
#include "core/database/app_database.h"
#include "core/di/service_locator.h"
#include "core/id/id_generator.h"
#include "core/storage/cover_cache_manager.h"
#include "core/storage/cover_storage.h"
#include "core/widgets/cover_image_provider.h"
#include "features/library/data/key_value_library_preferences_repository.h"
#include "features/library/data/sqlite_library_repository.h"
#include "features/library/presentation/library_bloc.h"
#include "features/library/presentation/library_filter_cubit.h"
#include "features/library/presentation/library_screen.h"
#include "features/library/presentation/library_title_index.h"
#include "features/library/presentation/media_item_list_model.h"
#include "features/lists/data/sqlite_media_list_repository.h"
#include "features/lists/presentation/media_lists_cubit.h"
#include "l10n/texts.h"
#include "services/qt_preference_store.h"

#include "screen_bench.h"
#include "support/process_memory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

void qml_register_types_Korvel();

using namespace korvel;
using namespace korvel::bench;

namespace {

constexpr int titleCount = 10'000;
constexpr int coverCount = titleCount;

template <class T>
T runBlockingHere(QCoro::Task<T> task)
{
    return runBlocking(std::move(task));
}

QList<MediaItem> makeLibrary(const QList<QUrl> &covers)
{
    static const QStringList words{QStringLiteral("Night"), QStringLiteral("River"), QStringLiteral("Über"),
                                   QStringLiteral("Garden"), QStringLiteral("東京"), QStringLiteral("Straße"),
                                   QStringLiteral("Winter"), QStringLiteral("שלום"), QStringLiteral("Éclair"),
                                   QStringLiteral("Paper"), QStringLiteral("Moon"), QStringLiteral("Harbour")};
    QRandomGenerator random(11);
    QList<MediaItem> items;
    items.reserve(titleCount);
    for (int i = 0; i < titleCount; ++i) {
        MediaItem item;
        item.id = QStringLiteral("title-%1").arg(i, 5, 10, QLatin1Char('0'));
        item.title = words[random.bounded(words.size())] + QLatin1Char(' ') + words[random.bounded(words.size())]
                     + QStringLiteral(" number ") + QString::number(i);
        item.type = i % 3 == 0 ? MediaType::series : MediaType::movie;
        item.year = 1960 + int(random.bounded(65));
        if (i % 4)
            item.rating = int(random.bounded(1, 11));
        item.addedAt = instantFromMillis(1'500'000'000'000 + qint64(random.bounded(100'000'000)) * 1000);
        item.updatedAt = instantFromMillis(2'000'000'000'000 - i * 1000LL);
        item.overview = QStringLiteral("A description of the title, long enough to be a realistic first line.");
        item.cover = covers[i % covers.size()];
        if (item.type == MediaType::series && i % 2)
            item.progress = WatchProgress{1 + i % 5, 1 + i % 12};
        if (item.type == MediaType::movie && i % 2)
            item.watchedAt = instantFromMillis(1'600'000'000'000);
        item.externalIds.insert(ExternalSource::tmdb, QString::number(1000 + i));
        items.append(item);
    }
    return items;
}

struct ChangeStats {
    std::vector<double> call;
    std::vector<double> withFrame;
};

void printChange(const char *what, const ChangeStats &stats)
{
    const FrameStats call = statsOf(stats.call);
    const FrameStats total = statsOf(stats.withFrame);
    std::printf("%-22s n=%3d  call median %6.2f ms  max %6.2f ms | call + next frame median %6.2f ms  max %6.2f ms\n",
                what, call.frames, call.median, call.worst, total.median, total.worst);
}

} // namespace

int main(int argc, char **argv)
{
    useScreenBenchEnvironment();
    QTemporaryDir data;
    qputenv("KORVEL_DATA_DIR", data.path().toUtf8());
    QGuiApplication app(argc, argv);
    Texts::instance()->setLanguage(QStringLiteral("en"));
    qml_register_types_Korvel();
    useMixedCaseButtonLabels();

    // The seeded library, written before the measured start.
    {
        const QList<QUrl> covers = writeCovers(FileCoverStorage::defaultCoversDirectory(), coverCount);
        std::shared_ptr<Database> db = runBlockingHere(AppDatabase::open());
        auto titles = std::make_shared<SqliteLibraryRepository>(db);
        runBlockingHere(titles->saveAll(makeLibrary(covers)));
        runBlockingHere(titles->dispose());
        runBlockingHere(db->close());
    }
    std::printf("library: %d titles, %d cover files; resident before start %ld MiB\n", titleCount, coverCount,
                test::processStatusKiB("VmRSS:") / 1024);

    QElapsedTimer startClock;
    startClock.start();
    registerLibrary(std::make_shared<QtPreferenceStoreFactory>(QDir(data.path()).filePath(QStringLiteral("preferences.ini"))));
    LibraryHost host;
    if (!openLibraryHost(host))
        return 1;
    auto &engine = host.engine;
    auto &window = host.window;
    FrameClock &clock = *host.clock;
    QQuickItem *root = host.root;

    auto *page = findItem(root, QStringLiteral("libraryPage"));
    auto *screen = page->property("screen").value<LibraryScreen *>();
    QQuickItem *list = nullptr;
    if (!waitFor([&] {
            list = findItem(root, QStringLiteral("libraryList"));
            return screen->phase() == LibraryScreen::Phase::Titles && list && list->property("count").toInt() > 0;
        })) {
        std::fprintf(stderr, "the library never showed\n");
        return 1;
    }
    clock.nextFrame();
    const double startMs = double(startClock.nsecsElapsed()) / 1e6;
    std::printf("start to first frame of the populated screen: %.1f ms\n", startMs);
    // Let the visible covers arrive.
    waitFor([] { return false; }, 500);
    clock.nextFrame();

    // The call, and the interval from the call to the frame that shows it.
    auto measure = [&](ChangeStats &stats, const std::function<void()> &change) {
        clock.restart();
        const qint64 start = clock.now();
        change();
        const qint64 called = clock.now();
        const qint64 frame = clock.nextFrame();
        stats.call.push_back(ms(called - start));
        stats.withFrame.push_back(frame >= 0 ? ms(frame) : ms(clock.now() - start));
    };

    ChangeStats keystrokes;
    const QString typed = QStringLiteral("river number 12");
    for (int round = 0; round < 3; ++round) {
        for (int i = 1; i <= typed.size(); ++i)
            measure(keystrokes, [&] { screen->setQuery(typed.left(i)); });
        for (int i = typed.size() - 1; i >= 0; --i)
            measure(keystrokes, [&] { screen->setQuery(typed.left(i)); });
    }
    ChangeStats filters;
    for (int round = 0; round < 10; ++round) {
        measure(filters, [&] { screen->toggleType(LibraryScreen::Kind::Series); });
        measure(filters, [&] { screen->setStatus(LibraryScreen::Status::Started); });
        measure(filters, [&] { screen->toggleType(LibraryScreen::Kind::Series); });
        measure(filters, [&] { screen->setStatus(LibraryScreen::Status::AllTitles); });
    }
    ChangeStats sorts;
    const LibraryScreen::Sort order[] = {LibraryScreen::Sort::Title, LibraryScreen::Sort::Year,
                                         LibraryScreen::Sort::Rating, LibraryScreen::Sort::LastAdded,
                                         LibraryScreen::Sort::LastUpdated};
    for (int round = 0; round < 8; ++round) {
        for (LibraryScreen::Sort sort : order)
            measure(sorts, [&] { screen->setSort(sort); });
    }
    // Where a change's time goes: the filter over prepared keys, and the
    // title model following the new list.
    {
        auto *bloc = qobject_cast<LibraryBloc *>(screen->libraryBloc());
        LibraryTitleIndex index;
        QElapsedTimer t;
        t.start();
        index.setItems(bloc->state().items());
        std::printf("index: prepare 10,000 titles %.2f ms", ms(t.nsecsElapsed()));
        t.restart();
        index.setItems(bloc->state().items());
        std::printf(", again (keys reused) %.2f ms\n", ms(t.nsecsElapsed()));
        for (LibraryScreen::Sort sort : order) {
            LibraryFilter filter;
            filter.sort = LibrarySortOrder(sort);
            t.restart();
            const QList<MediaItem> sorted = index.apply(filter);
            const double applyMs = ms(t.nsecsElapsed());
            MediaItemListModel model;
            model.setItems(bloc->state().items());
            t.restart();
            model.setItems(sorted);
            std::printf("  sort %d: apply %.2f ms, model follows %.2f ms\n", int(sort), applyMs, ms(t.nsecsElapsed()));
        }
        LibraryFilter filter;
        filter.query = QStringLiteral("river");
        t.restart();
        const QList<MediaItem> found = index.apply(filter);
        std::printf("  query 'river': apply %.2f ms (%lld titles)\n", ms(t.nsecsElapsed()), qlonglong(found.size()));
    }
    printChange("search keystroke", keystrokes);
    printChange("filter change", filters);
    printChange("sort change", sorts);

    list = findItem(root, QStringLiteral("libraryList"));
    scrollThrough(list, clock, 600).print("scroll list (600 px)");

    QMetaObject::invokeMethod(findItem(root, QStringLiteral("viewModeButton")), "clicked");
    QQuickItem *grid = nullptr;
    waitFor([&] {
        grid = findItem(root, QStringLiteral("libraryGrid"));
        return grid && !findItem(root, QStringLiteral("libraryList")) && grid->property("titleCount").toInt() > 0;
    });
    clock.nextFrame();
    // Back to back, as above, and paced as a display asks for frames, where
    // the covers decoded between two frames are drawn: as fast, and at a
    // brisk wheel's pace through the first thousand titles.
    const auto gridRun = [&](const char *what, double step, bool paced, double distance) {
        CoverWatch covers;
        ScrollPace pace{paced, [&] { covers.look(grid); }, distance};
        scrollThrough(grid, clock, step, pace).print(what);
        covers.print();
        waitFor([] { return false; }, 500);
        clock.nextFrame();
    };
    gridRun("scroll grid (600 px)", 600, false, 0);
    const double thousandTitles = std::ceil(1000.0 / grid->property("columns").toInt())
                                  * grid->property("rowHeight").toDouble();
    gridRun("grid at 60 Hz (600 px)", 600, true, 0);
    gridRun("grid at 60 Hz (120 px)", 120, true, thousandTitles);
    std::printf("resident memory after scrolling to the end and back: %ld MiB\n", test::processStatusKiB("VmRSS:") / 1024);

    delete root;
    window.reset();
    engine.reset();
    runBlockingHere(serviceLocator().reset());
    return 0;
}
