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

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <vector>

void qml_register_types_Korvel();

using namespace korvel;
using namespace korvel::test;

namespace {

// The UI thread's stalls: a 1 ms timer notes the gaps between its ticks.
// A gap is the wall time the thread did not get back to its event loop; on a
// busy machine much of it is waiting for a processor, so the thread's own
// processor time in the gap is noted too (the work that held it up).
class StallMeter : public QObject {
public:
    StallMeter()
    {
        clock_.start();
        ticker_.setTimerType(Qt::PreciseTimer);
        ticker_.setInterval(1);
        connect(&ticker_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.nsecsElapsed();
            const qint64 cpu = threadCpuNanos();
            if (last_ > 0) {
                const qint64 gap = now - last_;
                const qint64 work = cpu - lastCpu_;
                worst_ = std::max(worst_, gap);
                worstWork_ = std::max(worstWork_, work);
                if (gap > 8'000'000)
                    ++over8_;
                if (work > 8'000'000)
                    ++workOver8_;
                // With --trace-stalls: where each long gap lies on the
                // monotonic clock, to line it up with a profiler's samples.
                if (trace_ && gap > 4'000'000)
                    std::fprintf(stderr, "stall %.3f..%.3f s: gap %.2f ms, work %.2f ms\n",
                                 double(monotonicNanos() - gap) / 1e9, double(monotonicNanos()) / 1e9,
                                 double(gap) / 1e6, double(work) / 1e6);
            }
            last_ = now;
            lastCpu_ = cpu;
        });
        ticker_.start();
    }
    void setTrace(bool trace) { trace_ = trace; }
    double worstMs() const { return double(worst_) / 1e6; }
    double worstWorkMs() const { return double(worstWork_) / 1e6; }
    int over8() const { return over8_; }
    int workOver8() const { return workOver8_; }

private:
    static qint64 monotonicNanos()
    {
        timespec spec{};
        clock_gettime(CLOCK_MONOTONIC, &spec);
        return qint64(spec.tv_sec) * 1'000'000'000 + spec.tv_nsec;
    }
    static qint64 threadCpuNanos()
    {
        timespec spec{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spec);
        return qint64(spec.tv_sec) * 1'000'000'000 + spec.tv_nsec;
    }

    QTimer ticker_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 lastCpu_ = 0;
    qint64 worst_ = 0;
    qint64 worstWork_ = 0;
    int over8_ = 0;
    int workOver8_ = 0;
    bool trace_ = false;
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

    watch.cancel();
    screen.reset();
    runBlocking(serviceLocator().reset());
    stub.stop();
    return described == titles ? 0 : 2;
}
