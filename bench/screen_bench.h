#pragma once

// What the screen benchmarks share: the library registry and sample covers,
// and frame timing (UI-thread time of each frame, summarised as median, 99th
// percentile, worst and frames over 16.7 ms).

#include "core/async/task.h"
#include "core/database/app_database.h"
#include "core/di/injection.h"
#include "core/di/service_locator.h"
#include "core/id/id_generator.h"
#include "core/storage/cover_cache_manager.h"
#include "core/storage/cover_storage.h"
#include "core/widgets/cover_image_provider.h"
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
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace korvel::bench {

// `count` distinct 342x513 JPEG covers in `folder`.
inline QList<QUrl> writeCovers(const QString &folder, int count)
{
    QDir().mkpath(folder);
    QList<QUrl> covers;
    for (int i = 0; i < count; ++i) {
        QImage image(342, 513, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 342, 513);
        gradient.setColorAt(0, QColor::fromHsv((i * 37) % 360, 160, 200));
        gradient.setColorAt(1, QColor::fromHsv((i * 37 + 120) % 360, 200, 90));
        painter.fillRect(image.rect(), gradient);
        painter.setPen(Qt::white);
        painter.setFont(QFont(QStringLiteral("Sans"), 40));
        painter.drawText(image.rect(), Qt::AlignCenter, QString::number(i));
        painter.end();
        const QString path = QDir(folder).filePath(QStringLiteral("cover-%1.jpg").arg(i));
        image.save(path, "JPEG", 85);
        covers << QUrl::fromLocalFile(path);
    }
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

// Times the window's frames: UI-thread time from the start of a frame
// (animations advanced) to its swap.
class FrameClock : public QObject {
public:
    explicit FrameClock(QQuickWindow *window)
        : window_(window)
    {
        timer_.start();
        connect(window, &QQuickWindow::afterAnimating, this, [this] { frameStart_ = timer_.nsecsElapsed(); },
                Qt::DirectConnection);
        connect(window, &QQuickWindow::beforeRendering, this, [this] { syncEnd_ = timer_.nsecsElapsed(); },
                Qt::DirectConnection);
        connect(window, &QQuickWindow::frameSwapped, this, [this] {
            lastFrame_ = timer_.nsecsElapsed() - frameStart_;
            ++swaps_;
            if (loop_)
                loop_->quit();
        }, Qt::DirectConnection);
    }

    qint64 now() const { return timer_.nsecsElapsed(); }
    // Of the last frame: the part before rendering (animations, polish and
    // the scene graph's sync), without drawing it.
    qint64 lastPreRender() const { return syncEnd_ - frameStart_; }
    // Waits for the next frame; its UI-thread time in ns (-1 on time-out).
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
    QQuickWindow *window_;
    QElapsedTimer timer_;
    qint64 frameStart_ = 0;
    qint64 syncEnd_ = 0;
    qint64 lastFrame_ = 0;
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
    std::printf("%-22s %5d frames  median %6.2f ms  p99 %6.2f ms  max %6.2f ms  over 16.7 ms: %d\n", what,
                stats.frames, stats.median, stats.p99, stats.worst, stats.over);
}

// Scrolls `view` from the top to the end and back by `step` px a frame; the
// UI-thread time of each step (moving the view plus its frame), and in
// `preRender` the same without drawing the frame.
inline FrameStats scrollThrough(QQuickItem *view, FrameClock &clock, double step, FrameStats *preRender = nullptr)
{
    std::vector<double> samples;
    std::vector<double> beforeDrawing;
    const auto contentHeight = [view] { return view->property("contentHeight").toDouble(); };
    const auto maxY = [&] {
        return std::max(0.0, contentHeight() + view->property("topMargin").toDouble()
                                 + view->property("bottomMargin").toDouble() - view->height())
               + view->property("originY").toDouble() - view->property("topMargin").toDouble();
    };
    const double top = view->property("originY").toDouble() - view->property("topMargin").toDouble();
    for (int direction : {1, -1}) {
        for (int guard = 0; guard < 100'000; ++guard) {
            const double y = view->property("contentY").toDouble();
            const double target = direction > 0 ? std::min(maxY(), y + step) : std::max(top, y - step);
            if (std::abs(target - y) < 0.5)
                break;
            const qint64 start = clock.now();
            view->setProperty("contentY", target);
            const qint64 before = clock.now();
            const qint64 frame = clock.nextFrame();
            if (frame >= 0) {
                samples.push_back(ms((before - start) + frame));
                beforeDrawing.push_back(ms((before - start) + clock.lastPreRender()));
            }
        }
    }
    if (preRender)
        *preRender = statsOf(std::move(beforeDrawing));
    return statsOf(std::move(samples));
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
    host.engine->setIncubationController(host.window->incubationController());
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
