// The lists screens and the cover viewer, offscreen, in a 1024x768 window,
// every title with a cover of its own:
// - one list of 5,000 titles: push to the first frame, then frame times
//   while scrolling through it in list mode (90 px a frame) and in grid mode
//   (600 px a frame, as the library grid is measured);
// - the lists overview with 200 lists, each with a collage of four covers:
//   push to the first frame, frame times while scrolling (60 and 600 px a
//   frame);
// - the cover viewer on a 4,000 x 6,000 px cover: push to the first frame,
//   frame times while panning (zoomed in) and while wheel-zooming.
// A frame time is the whole interval from the previous frame's swap to this
// one's (see FrameClock). Each figure also comes without drawing (the
// software renderer draws every frame on the UI thread, which a graphics
// card does not) and as the UI thread's processor time.
//
//     build/bench/bench_lists [list] [overview] [viewer]     (default: all)
#include "core/storage/cover_cache_manager.h"
#include "core/widgets/cover_image_provider.h"
#include "features/library/presentation/cover_viewer.h"
#include "features/lists/domain/media_list.h"
#include "l10n/texts.h"
#include "services/qt_preference_store.h"

#include "screen_bench.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QWheelEvent>

void qml_register_types_Korvel();

using namespace korvel;
using namespace korvel::bench;

namespace {

constexpr int titleCount = 5'000;
constexpr int listCount = 200;
constexpr int coverCount = titleCount;

QList<MediaItem> makeTitles(const QList<QUrl> &covers)
{
    QRandomGenerator random(5);
    QList<MediaItem> items;
    items.reserve(titleCount);
    for (int i = 0; i < titleCount; ++i) {
        MediaItem item;
        item.id = QStringLiteral("title-%1").arg(i, 5, 10, QLatin1Char('0'));
        item.title = QStringLiteral("Title number %1").arg(i);
        item.type = i % 3 == 0 ? MediaType::series : MediaType::movie;
        item.year = 1960 + int(random.bounded(65));
        if (i % 4)
            item.rating = int(random.bounded(1, 11));
        item.addedAt = instantFromMillis(1'500'000'000'000 + i * 1000LL);
        item.updatedAt = instantFromMillis(2'000'000'000'000 - i * 1000LL);
        item.overview = QStringLiteral("A description of the title, long enough to be a realistic first line.");
        item.cover = covers[i % covers.size()];
        if (item.type == MediaType::series && i % 2)
            item.progress = WatchProgress{1 + i % 5, 1 + i % 12};
        items.append(item);
    }
    return items;
}

// "All" with every title, then 199 lists of 4 to 12 titles.
QList<MediaList> makeLists()
{
    static const QStringList emoji = {QStringLiteral("\U0001F37F"), QStringLiteral("\U0001F3AC"), QString(),
                                      QStringLiteral("\U0001F680"), QStringLiteral("\U0001F47B")};
    QRandomGenerator random(9);
    QList<MediaList> lists;
    for (int l = 0; l < listCount; ++l) {
        MediaList list;
        list.id = QStringLiteral("list-%1").arg(l, 3, 10, QLatin1Char('0'));
        list.name = l == 0 ? QStringLiteral("All") : QStringLiteral("List %1").arg(l);
        if (!emoji[l % emoji.size()].isEmpty())
            list.emoji = emoji[l % emoji.size()];
        list.createdAt = instantFromMillis(1'600'000'000'000);
        list.updatedAt = list.createdAt;
        const int members = l == 0 ? titleCount : 4 + int(random.bounded(9));
        for (int m = 0; m < members; ++m) {
            const int title = l == 0 ? m : int(random.bounded(titleCount));
            list.entries.append({QStringLiteral("title-%1").arg(title, 5, 10, QLatin1Char('0')),
                                 instantFromMillis(1'700'000'000'000 - m * 1000LL)});
        }
        lists.append(list);
    }
    return lists;
}

QUrl writeLargeCover(const QString &folder)
{
    QImage image(4000, 6000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 4000, 6000);
    gradient.setColorAt(0, QColor(30, 60, 110));
    gradient.setColorAt(1, QColor(200, 160, 60));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(Qt::white, 12));
    for (int y = 0; y < 6000; y += 250)
        painter.drawLine(0, y, 4000, y + 400);
    painter.end();
    const QString path = QDir(folder).filePath(QStringLiteral("large-cover.jpg"));
    image.save(path, "JPEG", 90);
    return QUrl::fromLocalFile(path);
}

// The page pushed through the library screen's route, and the time from the
// push to its first frame.
QQuickItem *pushTimed(QQuickItem *libraryPage, FrameClock &clock, const QString &name, const QVariantMap &properties,
                      double *firstFrameMs)
{
    clock.restart();
    QVariant pushed;
    QMetaObject::invokeMethod(libraryPage, "libraryRoute", Q_RETURN_ARG(QVariant, pushed), Q_ARG(QVariant, name),
                              Q_ARG(QVariant, properties));
    const qint64 frame = clock.nextFrame();
    *firstFrameMs = frame >= 0 ? ms(frame) : -1;
    return qvariant_cast<QQuickItem *>(pushed);
}

void settle(FrameClock &clock, int ms)
{
    waitFor([] { return false; }, ms);
    clock.nextFrame();
}

// Pans the zoomed cover around a circle for `frames` frames, one step a
// frame, as the viewer's drag handler does with each mouse move. (Synthetic
// mouse events do not reach the handlers outside a test run; the handler
// path itself is covered by the viewer's screen test.)
FrameRun drag(CoverViewerTransform *zoom, FrameClock &clock, int frames)
{
    FrameRun run;
    QPointF last(0, 0);
    clock.restart();
    for (int i = 1; i <= frames; ++i) {
        const double angle = i * 0.05;
        const QPointF at(std::cos(angle) * 200, std::sin(angle) * 150);
        run.step(clock, [&] {
            zoom->panBy(at.x() - last.x(), at.y() - last.y());
            last = at;
        });
    }
    return run;
}

FrameRun wheel(QQuickWindow *window, FrameClock &clock, int frames)
{
    FrameRun run;
    clock.restart();
    for (int i = 0; i < frames; ++i) {
        const QPointF at(window->width() * (0.3 + 0.4 * (i % 7) / 6.0), window->height() * 0.5);
        const int notch = (i / 20) % 2 ? -120 : 120;
        QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, notch), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        run.step(clock, [&] { QCoreApplication::sendEvent(window, &event); });
    }
    return run;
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
    const QStringList parts = app.arguments().mid(1);
    const auto runs = [&parts](const char *part) { return parts.isEmpty() || parts.contains(QLatin1String(part)); };

    QUrl largeCover;
    {
        const QString folder = FileCoverStorage::defaultCoversDirectory();
        const QList<QUrl> covers = writeCovers(folder, coverCount);
        largeCover = writeLargeCover(folder);
        std::shared_ptr<Database> db = runBlocking(AppDatabase::open());
        auto titles = std::make_shared<SqliteLibraryRepository>(db);
        auto lists = std::make_shared<SqliteMediaListRepository>(db);
        QList<MediaItem> items = makeTitles(covers);
        items[0].cover = largeCover;
        runBlocking(titles->saveAll(items));
        runBlocking(lists->saveAll(makeLists()));
        runBlocking(lists->dispose());
        runBlocking(titles->dispose());
        runBlocking(db->close());
    }
    std::printf("library: %d titles, %d lists (one of all titles), %d cover files\n", titleCount, listCount, coverCount);

    registerLibrary(std::make_shared<QtPreferenceStoreFactory>(QDir(data.path()).filePath(QStringLiteral("preferences.ini"))));
    LibraryHost host;
    if (!openLibraryHost(host))
        return 1;
    auto &engine = host.engine;
    auto &window = host.window;
    FrameClock &clock = *host.clock;
    QQuickItem *root = host.root;
    QQuickItem *navigator = findItem(root, QStringLiteral("navigator"));
    QQuickItem *libraryPage = findItem(root, QStringLiteral("libraryPage"));
    if (!waitFor([&] { return findItem(root, QStringLiteral("libraryList")) != nullptr; })) {
        std::fprintf(stderr, "the library never showed\n");
        return 1;
    }
    settle(clock, 300);
    auto top = [&] { return qvariant_cast<QQuickItem *>(navigator->property("currentItem")); };
    QJSValue stack = engine->newQObject(navigator);
    auto pop = [&] {
        stack.property(QStringLiteral("pop")).callWithInstance(stack);
        waitFor([&] { return top() == libraryPage; }, 5000);
        settle(clock, 400);
    };

    // One list of 5,000 titles, as a list and as a grid.
    double firstFrame = 0;
    if (runs("list")) {
    QQuickItem *listPage = pushTimed(libraryPage, clock, QStringLiteral("MediaListDetailPage"),
                                     {{QStringLiteral("listId"), QStringLiteral("list-000")}}, &firstFrame);
    QQuickItem *rows = nullptr;
    waitFor([&] {
        rows = findItem(listPage, QStringLiteral("listTitles"));
        return rows && rows->property("count").toInt() == titleCount;
    });
    std::printf("list of %d, push to first frame: %.1f ms\n", titleCount, firstFrame);
    settle(clock, 800);
    scrollThrough(rows, clock, 90).print("list mode (90 px)");
    QObject *modeButton = findItem(listPage, QStringLiteral("viewModeButton"));
    QMetaObject::invokeMethod(modeButton, "clicked");
    QQuickItem *grid = nullptr;
    waitFor([&] {
        grid = findItem(listPage, QStringLiteral("listGrid"));
        return grid && grid->property("titleCount").toInt() == titleCount
               && !findItem(listPage, QStringLiteral("listTitles"));
    });
    settle(clock, 800);
    scrollThrough(grid, clock, 600).print("grid mode (600 px)");
    QMetaObject::invokeMethod(modeButton, "clicked");
    settle(clock, 400);
    pop();
    }

    // The overview of 200 lists.
    if (runs("overview")) {
    QQuickItem *overviewPage = pushTimed(libraryPage, clock, QStringLiteral("MediaListsPage"), {}, &firstFrame);
    QQuickItem *cards = findItem(overviewPage, QStringLiteral("listsGrid"));
    waitFor([&] { return cards && cards->property("cardCount").toInt() == listCount + 1; });
    std::printf("overview of %d lists, push to first frame: %.1f ms\n", listCount, firstFrame);
    settle(clock, 800);
    scrollThrough(cards, clock, 60).print("overview (60 px)");
    settle(clock, 400);
    scrollThrough(cards, clock, 600).print("overview (600 px)");
    pop();
    }

    // The viewer on a 4,000 px cover.
    if (runs("viewer")) {
    clock.restart();
    const qint64 start = clock.now();
    const QVariantMap viewerProperties{{QStringLiteral("cover"), largeCover.toString()},
                                       {QStringLiteral("title"), QStringLiteral("Large")}};
    const QJSValue pushed = stack.property(QStringLiteral("push")).callWithInstance(
        stack, {engine->toScriptValue(QUrl(QStringLiteral("qrc:/qt/qml/Korvel/CoverViewerPage.qml"))),
                engine->toScriptValue(viewerProperties), QJSValue(0) /* StackView.Immediate */});
    clock.nextFrame();
    std::printf("viewer, push to first frame: %.1f ms\n", ms(clock.now() - start));
    auto *viewer = qobject_cast<QQuickItem *>(pushed.toQObject());
    QElapsedTimer decoded;
    decoded.start();
    waitFor([&] {
        QQuickItem *image = findItem(viewer, QStringLiteral("coverImage"));
        return image && image->property("status").toInt() == 1;
    });
    std::printf("viewer, 4,000 px cover decoded and shown after %.1f ms\n", double(decoded.elapsed()));
    settle(clock, 500);
    auto *zoom = viewer->findChild<CoverViewerTransform *>(QStringLiteral("coverViewerTransform"));
    zoom->doubleTap(window->width() / 2.0, window->height() / 2.0, false);
    settle(clock, 100);
    const QPointF before(zoom->x(), zoom->y());
    drag(zoom, clock, 400).print("viewer drag at 2.5x");
    std::printf("  (moved from %.0f,%.0f to %.0f,%.0f at scale %.2f)\n", before.x(), before.y(), zoom->x(), zoom->y(),
                zoom->scale());
    wheel(window.get(), clock, 200).print("viewer wheel zoom");
    std::printf("  (scale afterwards %.2f)\n", zoom->scale());
    }

    delete root;
    engine.reset();
    window.reset();
    runBlocking(serviceLocator().reset());
    return 0;
}
