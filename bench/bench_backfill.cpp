// The description backfill over a library of 1,000 catalogue titles without
// description, against the TMDB stub on a thread of its own, wired as the
// program wires it and with the library screen's state listening: spacing
// of the requests as the stub saw them, the saves (publications of the
// library), and the longest UI-thread stall of the whole run.
//
//     QT_QPA_PLATFORM=offscreen build/bench/bench_backfill [--titles N] [--without-screen] [--trace-stalls]
//
// --without-screen leaves the library screen's state out, to tell its share
// of the stalls from the backfill's own. --trace-stalls prints every gap
// over 4 ms with its place on the monotonic clock (perf record -k mono).
// Gaps during which a thread that only sleeps stalled as well are the
// machine's (a shared host pausing the virtual machine) and are reported
// apart.
//
// A run takes about N x 0.3 s.
#include "core/async/task.h"
#include "core/di/injection.h"
#include "core/di/service_locator.h"
#include "features/library/domain/library_repository.h"
#include "features/library/presentation/library_screen.h"
#include "features/search/data/overview_backfill.h"
#include "support/fake_platform.h"
#include "support/tmdb_stub.h"
#include "stall_meter.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

void qml_register_types_Korvel();

using namespace korvel;
using namespace korvel::test;
using korvel::bench::StallMeter;

namespace {

// The machine's own pauses: a thread that does nothing but sleep 1 ms at a
// time notes every gap over 3 ms in its ticks. On a shared virtual machine
// the host stops all processors now and then (the guest still counts that
// time as the thread's processor time); a UI-thread gap that overlaps such a
// pause is the machine's, not the program's.
class PauseWatch {
public:
    PauseWatch()
    {
        thread_ = std::thread([this] {
            qint64 last = monotonicNanos();
            while (!stop_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                const qint64 now = monotonicNanos();
                if (now - last > 3'000'000) {
                    std::lock_guard lock(mutex_);
                    pauses_.push_back({last, now});
                }
                last = now;
            }
        });
    }
    ~PauseWatch()
    {
        stop_ = true;
        thread_.join();
    }
    bool overlaps(qint64 from, qint64 to)
    {
        std::lock_guard lock(mutex_);
        return std::any_of(pauses_.begin(), pauses_.end(),
                           [&](const std::pair<qint64, qint64> &pause) { return pause.first < to && pause.second > from; });
    }
    size_t count()
    {
        std::lock_guard lock(mutex_);
        return pauses_.size();
    }
    static qint64 monotonicNanos()
    {
        timespec spec{};
        clock_gettime(CLOCK_MONOTONIC, &spec);
        return qint64(spec.tv_sec) * 1'000'000'000 + spec.tv_nsec;
    }

private:
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::pair<qint64, qint64>> pauses_;
};


} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int titles = 1000;
    bool withScreen = true;
    bool traceStalls = false;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--without-screen") == 0)
            withScreen = false;
        if (qstrcmp(argv[i], "--trace-stalls") == 0)
            traceStalls = true;
    }
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--titles") == 0)
            titles = std::max(1, QByteArray(argv[i + 1]).toInt());
    }
    QTemporaryDir data;
    qputenv("KORVEL_DATA_DIR", data.path().toUtf8());

    QGuiApplication app(argc, argv);
    TmdbStubThread stub;
    if (!stub.start([titles](TmdbStub &tmdb) { tmdb.addGeneratedTitles(1, titles); })) {
        std::fprintf(stderr, "the TMDB stub could not listen\n");
        return 1;
    }
    qputenv("KORVEL_TMDB_API_URL", stub.baseUrl().toString().toUtf8());
    qputenv("KORVEL_TMDB_IMAGE_URL", stub.baseUrl().toString().toUtf8());

    qml_register_types_Korvel();
    PlatformServices platform = fakePlatform();
    auto preferences = std::static_pointer_cast<FakePreferenceStoreFactory>(platform.preferences);
    preferences->values->insert(QStringLiteral("search.source"), QStringLiteral("tmdb"));
    std::static_pointer_cast<FakeSecureStore>(platform.secureStore)
        ->entries.insert(QStringLiteral("search.tmdbApiKey"), TmdbStub::apiKey);
    runBlocking(configureDependencies(platform));

    auto library = serviceLocator().get<LibraryRepository>();
    {
        QList<MediaItem> items;
        for (int n = 1; n <= titles; ++n) {
            MediaItem item;
            item.id = QStringLiteral("title-%1").arg(n);
            item.title = QStringLiteral("Generated %1").arg(n);
            item.addedAt = instantFromMillis(1'600'000'000'000 + n * 1000LL);
            item.updatedAt = item.addedAt;
            item.externalIds.insert(ExternalSource::tmdb, QStringLiteral("movie/%1").arg(n));
            items << item;
        }
        runBlocking(library->saveAll(items));
    }

    // What the library screen does with every publication.
    auto screen = withScreen ? std::make_unique<LibraryScreen>() : nullptr;
    int publications = -1; // the first list is the snapshot
    int described = 0;
    Subscription watch = library->watchAll(StreamHandlers<QList<MediaItem>>{
        [&](const QList<MediaItem> &items) {
            ++publications;
            described = int(std::count_if(items.begin(), items.end(), [](const MediaItem &item) { return item.overview.has_value(); }));
        },
        {},
        {}});

    PauseWatch pauses;
    StallMeter stalls;
    stalls.setTrace(traceStalls);
    QElapsedTimer elapsed;
    elapsed.start();
    serviceLocator().get<OverviewBackfill>()->start();
    while (described < titles && elapsed.elapsed() < qint64(titles) * 1000 + 60'000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double seconds = double(elapsed.elapsed()) / 1000.0;

    std::vector<qint64> gaps;
    const QList<TmdbRequest> requests = stub.stub()->requests();
    for (qsizetype i = 1; i < requests.size(); ++i)
        gaps.push_back(requests.at(i).receivedMs - requests.at(i - 1).receivedMs);
    std::sort(gaps.begin(), gaps.end());
    std::printf("backfill of %d titles: %d described in %.1f s, %lld requests, %d saves (publications)\n", titles,
                described, seconds, qlonglong(requests.size()), publications);
    if (!gaps.empty())
        std::printf("spacing between requests as the stub saw them: min %lld ms, median %lld ms, max %lld ms\n",
                    qlonglong(gaps.front()), qlonglong(gaps[gaps.size() / 2]), qlonglong(gaps.back()));
    std::printf("UI thread: longest gap in its event loop %.2f ms (%d over 8 ms); longest work without a break "
                "(its own processor time in a gap) %.2f ms (%d over 8 ms)\n",
                stalls.worstMs(), stalls.over8(), stalls.worstWorkMs(), stalls.workOver8());
    {
        // The same without the gaps the machine paused in.
        double worst = 0;
        double worstWork = 0;
        int over8 = 0;
        int paused = 0;
        for (const StallMeter::Gap &gap : stalls.gaps()) {
            if (pauses.overlaps(gap.from, gap.to)) {
                ++paused;
                continue;
            }
            worst = std::max(worst, double(gap.to - gap.from) / 1e6);
            worstWork = std::max(worstWork, double(gap.work) / 1e6);
            over8 += gap.to - gap.from > 8'000'000;
        }
        std::printf("  of the %zu gaps over 4 ms, %d overlap a pause of the whole machine (a thread that only sleeps "
                    "stalled too, %zu such pauses); without them: longest gap %.2f ms (%d over 8 ms), longest work "
                    "%.2f ms\n",
                    stalls.gaps().size(), paused, pauses.count(), worst, over8, worstWork);
    }

    watch.cancel();
    screen.reset();
    runBlocking(serviceLocator().reset());
    stub.stop();
    return described == titles ? 0 : 2;
}
