// 500 requests through ServeClient against the local test server (on its own
// thread): requests per second, and the longest gap of a 1 ms timer on the
// client's thread, which is the UI thread in the program.

#include "core/serve/serve_client.h"
#include "features/maintenance/data/http_maintenance_status.h"
#include "support/fake_platform.h"
#include "support/korvel_test_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTimer>
#include <cstdio>

using namespace korvel;
using namespace korvel::test;

namespace {
// Size of each measured phase. report() divides by it too, so a phase run with another count would
// print a wrong rate.
constexpr int requestCount = 500;

// The timer's lambda holds `this`, so a meter must stay where it was started. Every start() adds
// another connection, which is why each phase makes a meter of its own.
struct StallMeter {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;

    void start()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            // A gap is counted when the tick that ends it arrives: ticks at 1.0, 2.0 and 9.5 ms
            // leave 7.5 ms as the longest.
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        last = 0;
        longest = 0;
        timer.start();
    }
    double stop()
    {
        timer.stop();
        return double(longest) / 1e6;
    }
};

// Sends one search and turns its outcome into a count: any status but 200, and any exception, adds
// one to `failures`, which must outlive the task. The client is taken by value so that the
// coroutine's frame keeps it alive while suspended.
QCoro::Task<void> one(std::shared_ptr<ServeClient> client, int i, int *failures)
{
    try {
        // The number makes each query within a phase different; the next phase repeats the same
        // ones.
        const ServeResponse answer = co_await client->get(QStringLiteral("/api/v1/tmdb/search"),
                                                          {{QStringLiteral("query"), QStringLiteral("glass %1").arg(i)},
                                                           {QStringLiteral("language"), QStringLiteral("en-US")}});
        if (answer.status != 200)
            ++*failures;
    } catch (...) {
        ++*failures;
    }
}

// Runs `count` requests with at most `window` in flight.
QCoro::Task<void> run(std::shared_ptr<ServeClient> client, int count, int window, int *failures)
{
    int started = 0;
    int finished = 0;
    QEventLoop loop;
    std::function<void()> next;
    // Receiver of the completion callbacks. It is deleted only when all requests have ended, so no
    // callback is lost.
    auto *context = new QObject();
    next = [&] {
        // With a window of 6 the first call starts 6 requests. Each one that ends leaves 5 in
        // flight, so the callback's call starts one more, until `count` have been started.
        while (started < count && started - finished < window) {
            const int i = started++;
            QCoro::connect(one(client, i, failures), context, [&] {
                ++finished;
                if (finished == count)
                    loop.quit();
                else
                    next();
            });
        }
    };
    next();
    // quit() has no effect on a loop that is not running, so if everything has already finished,
    // exec() would never return.
    if (finished < count)
        loop.exec();
    delete context;
    co_return;
}

void report(const char *label, double seconds, double stallMs, int failures)
{
    std::printf("%-28s %6d requests  %8.0f req/s  longest UI stall %6.2f ms  failures %d\n", label, requestCount,
                requestCount / seconds, stallMs, failures);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestServerThread server;
    if (!server.start()) {
        std::fprintf(stderr, "bench_serve: the local server could not listen\n");
        return 1;
    }
    {
        // The inner scope destroys the client and its stores before the server is stopped.
        auto http = std::make_shared<QNetworkAccessManager>();
        auto preferences = std::make_shared<FakePreferenceStoreFactory>();
        auto secure = std::make_shared<FakeSecureStore>();
        auto maintenancePreferences = QCoro::waitFor(HttpMaintenanceStatus::createPreferences(*preferences));
        auto maintenance = std::make_shared<HttpMaintenanceStatus>(http, server.maintenanceUrl(), maintenancePreferences);
        auto sessions = QCoro::waitFor(KeyValueServeSessionStore::create(*preferences, secure));
        auto accounts = std::make_shared<SecureAccountSessionStore>(secure);
        auto client = std::make_shared<ServeClient>(std::nullopt, accounts, server.baseUrl(), http, maintenance, sessions);

        // Warm-up: registers the anonymous session and opens connections.
        int failures = 0;
        QCoro::waitFor(run(client, 20, 6, &failures));

        const std::pair<const char *, int> phases[] = {{"one at a time", 1}, {"6 in flight", 6}, {"50 in flight", 50}};
        for (const auto &[label, window] : phases) {
            // Also drops the failures of the warm-up.
            failures = 0;
            StallMeter meter;
            meter.start();
            QElapsedTimer elapsed;
            elapsed.start();
            QCoro::waitFor(run(client, requestCount, window, &failures));
            const double seconds = double(elapsed.nsecsElapsed()) / 1e9;
            report(label, seconds, meter.stop(), failures);
        }
        client->dispose();
        maintenance->dispose();
    }
    server.stop();
    return 0;
}
