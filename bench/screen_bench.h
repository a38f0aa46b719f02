#pragma once

// What the screen benchmarks share: the library registry and sample covers,
// and frame timing (the whole interval from one frame on screen to the next,
// summarised as median, 99th percentile, worst and frames over 16.7 ms).

#include "core/async/task.h"
#include "core/database/app_database.h"
#include "core/di/injection.h"
#include "core/di/service_locator.h"
#include "core/id/id_generator.h"
#include "core/storage/cover_cache_manager.h"
#include "core/storage/cover_storage.h"
#include "core/widgets/cover_image_provider.h"
#include "core/widgets/frame_incubation.h"
#include "features/library/data/key_value_library_preferences_repository.h"
#include "features/library/data/sqlite_library_repository.h"
#include "features/lists/data/sqlite_media_list_repository.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

#include <time.h>

namespace korvel::bench {

// `count` distinct 342x513 JPEG covers in `folder`, each a smooth picture of
// its own colours (a coarse random grid scaled up), about 20 KB like a
// catalogue cover. No two are alike, so a scrolled grid decodes every cover
// it shows, as with a real library. Written by three threads: ten thousand
// take a few seconds.
inline QList<QUrl> writeCovers(const QString &folder, int count)
{
    QDir().mkpath(folder);
    QList<int> numbers(count);
    std::iota(numbers.begin(), numbers.end(), 0);
    QList<QUrl> covers;
    covers.reserve(count);
    for (int i : std::as_const(numbers))
        covers << QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("cover-%1.jpg").arg(i)));
    QThreadPool writers;
    writers.setMaxThreadCount(3);
    QtConcurrent::blockingMap(&writers, numbers, [&covers](int i) {
        QRandomGenerator random(quint32(i) * 2654435761u + 1);
        QImage coarse(19, 29, QImage::Format_RGB32);
        const int hue = int(random.bounded(360));
        for (int y = 0; y < coarse.height(); ++y) {
            for (int x = 0; x < coarse.width(); ++x)
                coarse.setPixelColor(x, y, QColor::fromHsv((hue + int(random.bounded(60))) % 360,
                                                           80 + int(random.bounded(150)), 40 + int(random.bounded(200))));
        }
        coarse.scaled(342, 513, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .save(covers.at(i).toLocalFile(), "JPEG", 85);
    });
    return covers;
}

// The library part of the registry, as the program wires it.
inline void registerLibrary(std::shared_ptr<PreferenceStoreFactory> preferences)
{
    ServiceLocator &locator = serviceLocator();
    locator.registerLazySingleton<IdGenerator>([] { return std::make_shared<UuidIdGenerator>(UuidVersion::v7); });
    locator.registerLazySingleton<CoverStorage>([] { return std::make_shared<FileCoverStorage>(); });
    locator.registerSingleton<Database>(runBlocking(AppDatabase::open()),
                                        [](Database &db) -> QCoro::Task<void> { co_await db.close(); });
    locator.registerLazySingleton<LibraryRepository>(
        [] { return std::make_shared<SqliteLibraryRepository>(serviceLocator().get<Database>()); },
        [](LibraryRepository &repository) { return static_cast<SqliteLibraryRepository &>(repository).dispose(); });
    locator.registerLazySingleton<MediaListRepository>(
        [] { return std::make_shared<SqliteMediaListRepository>(serviceLocator().get<Database>()); },
        [](MediaListRepository &repository) { return static_cast<SqliteMediaListRepository &>(repository).dispose(); });
    locator.registerSingleton<LibraryPreferencesRepository>(
        runBlocking(KeyValueLibraryPreferencesRepository::create(std::move(preferences))));
    registerLibraryStateHolders(locator);
}


inline double ms(qint64 nanos)
{
    return double(nanos) / 1e6;
}

struct FrameStats {
    double median = 0;
    double p99 = 0;
    double worst = 0;
    int over = 0;
    int frames = 0;
};

inline FrameStats statsOf(std::vector<double> samples)
{
    FrameStats stats;
    if (samples.empty())
        return stats;
    std::sort(samples.begin(), samples.end());
    stats.frames = int(samples.size());
    stats.median = samples[samples.size() / 2];
    stats.p99 = samples[std::min(samples.size() - 1, size_t(double(samples.size()) * 0.99))];
    stats.worst = samples.back();
    stats.over = int(std::count_if(samples.begin(), samples.end(), [](double v) { return v > 16.7; }));
    return stats;
}

// What the screen benchmarks set before the application object exists:
// offscreen with the program's style, and no idle wait before a frame. A
// requested frame normally starts after a 5 ms timer (QPlatformWindow's
// stand-in for a display's pacing); that wait is no work of the screen and
// would sit in every measured interval.
inline void useScreenBenchEnvironment()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE"))
        qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
    if (qEnvironmentVariableIsEmpty("QT_QPA_UPDATE_IDLE_TIME"))
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
}

// Times the window's frames as a person sees them: the interval from one
// frame's swap to the next one's.
//
// A frame's own signals cover less than that. The basic (software) render
// loop delivers the frame's held-back input, polishes, emits afterAnimating,
// synchronises, renders and swaps, and advances the animations after the
// swap; between two frames the event loop runs whatever arrived meanwhile
// (decoded covers, asynchronously built objects, timers). A clock started at
// afterAnimating or beforeSynchronizing leaves polish and all of that out.
// The threaded loop polishes and synchronises on the UI thread and renders
// and swaps on its own thread, one frame overlapping the next. Whatever the
// loop, a frame has waited for everything that happened since the previous
// swap, so swap to swap is the one measure that covers it; the time stamps
// are taken where frameSwapped is emitted (the render thread on the threaded
// loop). After a pause (settling, a page opening) the next interval starts
// at `restart()` instead.
class FrameClock : public QObject {
public:
    explicit FrameClock(QQuickWindow *window)
        : window_(window)
    {
        timer_.start();
        connect(window, &QQuickWindow::beforeRendering, this, [this] { renderStart_ = timer_.nsecsElapsed(); },
                Qt::DirectConnection);
        connect(window, &QQuickWindow::frameSwapped, this, [this] {
            const qint64 at = timer_.nsecsElapsed();
            const qint64 renderAt = renderStart_;
            if (QThread::currentThread() == thread())
                swapped(at, renderAt, threadCpuNanos());
            else
                QMetaObject::invokeMethod(this, [this, at, renderAt] { swapped(at, renderAt, -1); },
                                          Qt::QueuedConnection);
        }, Qt::DirectConnection);
    }

    qint64 now() const { return timer_.nsecsElapsed(); }
    // When the last frame was swapped and when its rendering began, on the
    // clock of now().
    qint64 lastSwapAt() const { return lastSwap_; }
    qint64 lastRenderAt() const { return lastRender_; }
    // The next frame's interval starts now, unless a frame swaps first.
    void restart()
    {
        mark_ = timer_.nsecsElapsed();
        markCpu_ = threadCpuNanos();
    }
    // Of the last frame: its interval up to rendering (the work between
    // frames, polish and the scene graph's sync), without drawing it.
    qint64 lastPreRender() const { return lastPreRender_; }
    // Of the last frame: the UI thread's processor time in its interval
    // (-1 on the threaded loop, where the swap is not on the UI thread). On
    // a busy machine the interval is longer: the rest is waiting for a
    // processor.
    qint64 lastCpu() const { return lastCpu_; }
    // Asks for a frame and waits for it; its interval in ns (-1 on time-out).
    qint64 nextFrame(int timeoutMs = 2000)
    {
        const int before = swaps_;
        window_->update();
        QEventLoop loop;
        loop_ = &loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        if (swaps_ == before)
            loop.exec();
        loop_ = nullptr;
        return swaps_ == before ? -1 : lastFrame_;
    }

private:
    static qint64 threadCpuNanos()
    {
        timespec spec{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spec);
        return qint64(spec.tv_sec) * 1'000'000'000 + spec.tv_nsec;
    }

    void swapped(qint64 at, qint64 renderAt, qint64 cpu)
    {
        const bool fromMark = mark_ > lastSwap_;
        const qint64 from = fromMark ? mark_ : lastSwap_;
        lastFrame_ = at - from;
        lastPreRender_ = renderAt >= from ? renderAt - from : lastFrame_;
        lastRender_ = renderAt >= from ? renderAt : at;
        lastCpu_ = cpu < 0 ? -1 : cpu - (fromMark ? markCpu_ : lastSwapCpu_);
        lastSwap_ = at;
        lastSwapCpu_ = cpu;
        ++swaps_;
        if (loop_)
            loop_->quit();
    }

    QQuickWindow *window_;
    QElapsedTimer timer_;
    // Written on the render thread on the threaded loop.
    std::atomic<qint64> renderStart_ = 0;
    qint64 lastSwap_ = 0;
    qint64 lastSwapCpu_ = 0;
    qint64 mark_ = 0;
    qint64 markCpu_ = 0;
    qint64 lastFrame_ = 0;
    qint64 lastPreRender_ = 0;
    qint64 lastRender_ = 0;
    qint64 lastCpu_ = -1;
    int swaps_ = 0;
    QEventLoop *loop_ = nullptr;
};

inline QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

inline void printFrames(const char *what, const FrameStats &stats)
{
    std::printf("%-24s %5d frames  median %6.2f ms  p99 %6.2f ms  max %6.2f ms  over 16.7 ms: %d\n", what,
                stats.frames, stats.median, stats.p99, stats.worst, stats.over);
}

// The frames of a run of changes, one change a frame: their whole
// intervals, the same up to rendering (the software renderer draws on the UI
// thread, which a graphics card does not), and the UI thread's processor
// time in each. A paced run (below) also has each frame's time from its
// tick to its swap.
struct FrameRun {
    std::vector<double> frames;
    std::vector<double> beforeDrawing;
    std::vector<double> cpu;
    std::vector<double> tickToSwap;

    // Makes one change and times the frame that shows it.
    void step(FrameClock &clock, const std::function<void()> &change)
    {
        change();
        const qint64 frame = clock.nextFrame();
        if (frame < 0)
            return;
        frames.push_back(ms(frame));
        beforeDrawing.push_back(ms(clock.lastPreRender()));
        if (clock.lastCpu() >= 0)
            cpu.push_back(ms(clock.lastCpu()));
        // With KORVEL_TRACE_FRAMES set: every frame, and where it ends on the
        // monotonic clock, to line it up with a profiler's samples.
        static const bool trace = qEnvironmentVariableIsSet("KORVEL_TRACE_FRAMES");
        if (trace) {
            timespec end{};
            clock_gettime(CLOCK_MONOTONIC, &end);
            std::fprintf(stderr, "frame %zu: %.2f ms, before drawing %.2f ms, processor %.2f ms, ends at %ld.%09ld s\n",
                         frames.size(), frames.back(), beforeDrawing.back(), ms(clock.lastCpu()), long(end.tv_sec),
                         long(end.tv_nsec));
        }
    }

    void print(const char *what) const
    {
        // Paced: a frame's interval is mostly the wait for its tick.
        if (!tickToSwap.empty())
            printFrames(what, statsOf(tickToSwap));
        else
            printFrames(what, statsOf(frames));
        printFrames("  without drawing", statsOf(beforeDrawing));
        if (!cpu.empty())
            printFrames("  UI-thread processor", statsOf(cpu));
    }
};

// Which titles came into view while a grid of rows (LibraryGrid) scrolled,
// and which of them were drawn with their cover: a tile ("tile_<id>") in a
// row the view shows whose "coverImage" is ready has its cover in that
// frame.
class CoverWatch {
public:
    // Looks at what the frame just swapped shows.
    void look(QQuickItem *view)
    {
        const double top = view->property("contentY").toDouble();
        int first = -1;
        int last = -1;
        QMetaObject::invokeMethod(view, "indexAt", Q_RETURN_ARG(int, first), Q_ARG(qreal, 1), Q_ARG(qreal, top));
        QMetaObject::invokeMethod(view, "indexAt", Q_RETURN_ARG(int, last), Q_ARG(qreal, 1),
                                  Q_ARG(qreal, top + view->height() - 1));
        if (first < 0)
            first = 0;
        if (last < 0)
            last = view->property("count").toInt() - 1;
        for (int index = first; index <= last; ++index) {
            QQuickItem *row = nullptr;
            QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, index));
            if (row)
                lookAt(row);
        }
    }
    int seen() const { return int(seen_.size()); }
    int shown() const { return int(shown_.size()); }
    void print() const
    {
        std::printf("  covers: %d of %d titles that came into view were drawn with their cover (%.0f %%)\n", shown(),
                    seen(), seen() > 0 ? 100.0 * shown() / seen() : 0.0);
    }

private:
    void lookAt(QQuickItem *item)
    {
        if (!item->isVisible())
            return;
        if (item->objectName().startsWith(QLatin1String("tile_"))) {
            seen_.insert(item->objectName());
            if (QQuickItem *image = findNamed(item, QStringLiteral("coverImage"));
                image && image->isVisible() && image->property("status").toInt() == 1 /* Image.Ready */)
                shown_.insert(item->objectName());
            return;
        }
        for (QQuickItem *child : item->childItems())
            lookAt(child);
    }
    static QQuickItem *findNamed(QQuickItem *item, const QString &name)
    {
        if (item->objectName() == name)
            return item;
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = findNamed(child, name))
                return found;
        }
        return nullptr;
    }

    QSet<QString> seen_;
    QSet<QString> shown_;
};

// How a view is scrolled through: a step every frame, back to back (each
// frame asked for as soon as the one before is on screen), or paced at
// 60 frames a second as a display asks for them, so that what arrives
// between frames (decoded covers) is drawn. `afterFrame` is called after
// each frame, outside the timed work.
struct ScrollPace {
    bool paced = false;
    std::function<void()> afterFrame;
    // How far down it goes before it comes back; 0: to the end.
    double distance = 0;
};

// Scrolls `view` from the top to the end and back by `step` px a frame.
// Paced, a frame is late when it is swapped more than 16.7 ms after its
// tick (it missed the display's next refresh).
inline FrameRun scrollThrough(QQuickItem *view, FrameClock &clock, double step, const ScrollPace &pace = {})
{
    constexpr qint64 tick = 16'666'667;
    FrameRun run;
    const auto contentHeight = [view] { return view->property("contentHeight").toDouble(); };
    const auto maxY = [&] {
        return std::max(0.0, contentHeight() + view->property("topMargin").toDouble()
                                 + view->property("bottomMargin").toDouble() - view->height())
               + view->property("originY").toDouble() - view->property("topMargin").toDouble();
    };
    const double top = view->property("originY").toDouble() - view->property("topMargin").toDouble();
    const auto bottom = [&] { return pace.distance > 0 ? std::min(maxY(), top + pace.distance) : maxY(); };
    clock.restart();
    qint64 nextTick = clock.now() + tick;
    for (int direction : {1, -1}) {
        for (int guard = 0; guard < 100'000; ++guard) {
            if (pace.paced) {
                // Whatever comes in until the tick is the next frame's work.
                const qint64 wait = nextTick - clock.now();
                if (wait > 0) {
                    QEventLoop idle;
                    QTimer::singleShot(int(wait / 1'000'000), Qt::PreciseTimer, &idle, &QEventLoop::quit);
                    idle.exec();
                }
            }
            const qint64 tickAt = pace.paced ? std::max(nextTick, clock.now()) : clock.now();
            const double y = view->property("contentY").toDouble();
            const double target = direction > 0 ? std::min(bottom(), y + step) : std::max(top, y - step);
            if (std::abs(target - y) < 0.5)
                break;
            const size_t before = run.frames.size();
            run.step(clock, [&] { view->setProperty("contentY", target); });
            // Paced, both count from the tick: the wait before it is idle.
            if (run.frames.size() > before && pace.paced) {
                run.tickToSwap.push_back(ms(clock.lastSwapAt() - tickAt));
                run.beforeDrawing.back() = ms(std::max(tickAt, clock.lastRenderAt()) - tickAt);
            }
            // The next tick of the display; a frame that took longer than
            // a tick waits for the one after.
            while (nextTick <= clock.now())
                nextTick += tick;
            if (pace.afterFrame) {
                pace.afterFrame();
                clock.restart();
            }
        }
    }
    return run;
}

// The library screen in a navigator with the snack bars over it, in a
// 1024x768 window, made as the program makes its views: the program's
// imports and cover provider, asynchronous views built in each frame's spare
// time. The window is shown before the screen is made, so its first frames
// are timed.
struct LibraryHost {
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<FrameClock> clock;
    QQuickItem *root = nullptr;
};

// False, with the error printed, when the screen cannot be made.
inline bool openLibraryHost(LibraryHost &host)
{
    host.engine = std::make_unique<QQmlEngine>();
    host.engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    host.engine->addImageProvider(
        QLatin1StringView(CoverImageProvider::providerId),
        new CoverImageProvider(FileCoverStorage::defaultCoversDirectory(), &CoverCacheManager::instance()));
    host.window = std::make_unique<QQuickWindow>();
    host.window->resize(1024, 768);
    host.clock = std::make_unique<FrameClock>(host.window.get());
    host.engine->setIncubationController(new FrameIncubation(host.window.get(), host.engine.get()));
    host.window->show();

    QQmlComponent component(host.engine.get());
    component.setData(R"(
import QtQuick
import QtQuick.Controls
import Korvel
Item {
    anchors.fill: parent
    Rectangle { anchors.fill: parent; color: Theme.surface }
    StackView { id: stack; objectName: "navigator"; anchors.fill: parent; initialItem: LibraryPage {} }
    SnackBarHost { anchors.fill: parent }
}
)",
                      QUrl(QStringLiteral("qrc:/bench/LibraryHost.qml")));
    host.root = qobject_cast<QQuickItem *>(component.beginCreate(host.engine->rootContext()));
    if (!host.root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return false;
    }
    host.root->setParent(host.window->contentItem());
    host.root->setParentItem(host.window->contentItem());
    component.completeCreate();
    return true;
}

} // namespace korvel::bench
