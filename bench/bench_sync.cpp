// Sync through the local test server (a separate process, so that the figures
// are the client's alone): the first sync of 10,000 titles, 50 lists, 20,000
// memberships and 1,000 covers of 100 KB into an empty chain, the pull of all
// of it on a second device, a run with nothing to do, and one edit from one
// device to the other. For each: wall time, HTTP requests (for the first
// syncs also by kind: count, bytes sent, their times), peak resident
// memory of the phase and the longest stall of the UI thread (the thread that
// runs the engine; a 1 ms timer measures the gaps between its turns, and the
// thread's own processor time tells its work apart from waiting for a
// processor on a busy machine).
//
//   bench_sync [--server path/to/korvel-test-server]

#include "core/async/task.h"
#include "core/database/app_database.h"
#include "core/serve/serve_client.h"
#include "core/storage/cover_storage.h"
#include "features/library/data/sqlite_library_repository.h"
#include "features/lists/data/sqlite_media_list_repository.h"
#include "features/maintenance/data/http_maintenance_status.h"
#include "features/sync/data/serve_sync_engine.h"
#include "core/state/state_holder.h"
#include "support/fake_platform.h"
#include "support/process_memory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <map>

using namespace korvel;
using namespace korvel::test;

namespace {

constexpr int titleCount = 10'000;
constexpr int listCount = 50;
// 50 lists of 400 make the 20,000 memberships, two for each of the 10,000 titles.
constexpr int membershipsPerList = 400;
constexpr int coverCount = 1'000;
// A multiple of 4, because fill() writes the bytes as 32-bit words.
constexpr int coverBytes = 100 * 1024;

// Processor time of the calling thread, so it must be called on the thread being measured. 2 s and
// 5 ns give 2,000,000,005.
qint64 threadCpuNanos()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The longest gap between two turns of the UI thread's event loop, and how
// much of that gap the thread itself spent running (the rest it waited for
// a processor: this machine is shared).
struct StallMeter {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 lastCpu = 0;
    qint64 longest = 0;
    // Belongs to the gap in `longest` and is not a maximum of its own, while `busiest` is the
    // maximum over all gaps. A 30 ms gap with 2 ms of work and a 12 ms gap with 11 ms of work give
    // longest 30, longestCpu 2 and busiest 11.
    qint64 longestCpu = 0;
    qint64 busiest = 0;

    void start()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            const qint64 cpu = threadCpuNanos();
            // Both values are set together, so that they describe the same gap.
            if (now - last > longest) {
                longest = now - last;
                longestCpu = cpu - lastCpu;
            }
            busiest = std::max(busiest, cpu - lastCpu);
            last = now;
            lastCpu = cpu;
        });
        clock.start();
        last = 0;
        // The thread has used processor time before the meter starts, so this baseline is read
        // here, whereas the restarted clock begins at 0.
        lastCpu = threadCpuNanos();
        longest = 0;
        longestCpu = 0;
        busiest = 0;
        timer.start();
    }
    void stop() { timer.stop(); }
};

// Lets the plain functions here use the coroutine interfaces and get a task's result as a return
// value. The task is moved on, so it can be waited for once; a void task works too.
template <class T>
T wait(QCoro::Task<T> task)
{
    return runBlocking(std::move(task));
}

// Times every request from its creation to its end, by kind (method and the
// path with ids left out), so a slow phase can be traced to the exchange.
class TimedAccessManager : public QNetworkAccessManager {
public:
    // Totals of one kind of request. `millis` keeps every single time, because the median needs
    // them all.
    struct Kind {
        int count = 0;
        qint64 bytesOut = 0;
        std::vector<double> millis;
    };
    std::map<QString, Kind> kinds;

    void clear() { kinds.clear(); }

protected:
    // Qt calls this for each request the manager sends, so requests are timed without the client
    // knowing of it. The reply comes from the base class unchanged.
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *body) override
    {
        QNetworkReply *reply = QNetworkAccessManager::createRequest(op, request, body);
        // The path alone, without host and query, so requests that differ only in their parameters
        // share a row.
        QString path = request.url().path();
        // Each cover has a path of its own; without this, 1,000 covers would give 1,000 rows.
        if (path.startsWith(QLatin1String("/api/v1/sync/blobs/")))
            path = QStringLiteral("/api/v1/sync/blobs/…");
        // Qt sets this attribute for requests sent with a custom verb, whose operation alone would
        // not tell the method. For the standard calls it is empty and the operation decides, with
        // everything except GET, POST and PUT under "other".
        QString method = QString::fromLatin1(request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray());
        if (method.isEmpty())
            method = op == GetOperation ? QStringLiteral("GET") : op == PostOperation ? QStringLiteral("POST")
                : op == PutOperation                                                ? QStringLiteral("PUT")
                                                                                    : QStringLiteral("other");
        const QString key = method + QLatin1Char(' ') + path;
        // Read now, as the body may no longer exist when the reply finishes. A request without a
        // body counts as 0 bytes.
        const qint64 size = body ? body->size() : 0;
        // Requests overlap and end after this function has returned, so each has its own clock,
        // kept alive by the lambda.
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        // Qt emits finished for failed replies as well, so they are counted and timed too. A
        // request enters the figures when it ends, not when it is sent.
        QObject::connect(reply, &QNetworkReply::finished, this, [this, key, size, clock] {
            Kind &kind = kinds[key];
            ++kind.count;
            kind.bytesOut += size;
            kind.millis.push_back(double(clock->nsecsElapsed()) / 1e6);
        });
        return reply;
    }
};

// One simulated device with its own database, covers folder, stores and network manager; two of
// them share only the server. The lambdas made in the constructor hold `this`, so a Device must
// stay in place.
struct Device {
    // Declared first and so destroyed last: the folder is removed after the members that use files
    // in it are gone.
    QTemporaryDir dir;
    std::shared_ptr<Database> database;
    std::shared_ptr<SqliteLibraryRepository> titles;
    std::shared_ptr<SqliteMediaListRepository> lists;
    std::shared_ptr<FileCoverStorage> covers;
    std::shared_ptr<TimedAccessManager> http = std::make_shared<TimedAccessManager>();
    std::shared_ptr<FakeSecureStore> secure = std::make_shared<FakeSecureStore>();
    std::shared_ptr<FakePreferenceStoreFactory> preferences = std::make_shared<FakePreferenceStoreFactory>();
    std::shared_ptr<HttpMaintenanceStatus> maintenance;
    std::shared_ptr<ServeClient> client;
    std::shared_ptr<ServeSyncEngine> engine;
    // Running total over the device's life. measure() takes the difference, since clearing the
    // manager's kinds does not reset it.
    int requests = 0;

    Device(const QUrl &serverUrl, const QUrl &maintenanceUrl)
    {
        database = wait(AppDatabase::open(dir.filePath(QStringLiteral("korvel.db"))));
        titles = std::make_shared<SqliteLibraryRepository>(database);
        lists = std::make_shared<SqliteMediaListRepository>(database);
        const QString base = dir.path();
        // The path is captured by value, because the local variable ends with the constructor and
        // the storage asks for the folder later.
        covers = std::make_shared<FileCoverStorage>([base]() -> QCoro::Task<QString> { co_return base; });
        // The client and the maintenance status use the same manager, so the requests of both are
        // counted.
        QObject::connect(http.get(), &QNetworkAccessManager::finished, [this](QNetworkReply *) { ++requests; });
        auto maintenancePreferences = wait(HttpMaintenanceStatus::createPreferences(*preferences));
        maintenance = std::make_shared<HttpMaintenanceStatus>(http, maintenanceUrl, maintenancePreferences);
        auto sessions = wait(KeyValueServeSessionStore::create(*preferences, secure));
        auto accounts = std::make_shared<SecureAccountSessionStore>(secure);
        client = std::make_shared<ServeClient>(std::nullopt, accounts, serverUrl, http, maintenance, sessions);
        // Called by the engine to tell the repositories about changes; it writes through a store
        // of its own on the same database, not through them.
        std::vector<ServeSyncEngine::ChangeListener> listeners{[this] { return titles->notifyChanged(); },
                                                               [this] { return lists->notifyChanged(); }};
        engine = std::make_shared<ServeSyncEngine>(std::make_shared<SyncStore>(database), std::make_shared<SyncApi>(client),
                                                   client, covers, std::move(listeners));
    }
    // Client and maintenance status are disposed of before the database closes. Closing is a task
    // that has to be waited for, so devices must be destroyed while the application object still
    // exists.
    ~Device()
    {
        client->dispose();
        maintenance->dispose();
        wait(database->close());
    }

    // Registers the key as a new account, or recovers the account that already exists for it. One
    // device must therefore have joined with `create` before another can join with the same key.
    void join(const SyncKey &key, bool create)
    {
        const ServeResponse answer = wait(client->sendPublic(
            create ? QStringLiteral("/api/v1/auth/accounts") : QStringLiteral("/api/v1/auth/recover"),
            JsonBody(QJsonObject{{"authKey", key.authKey()}, {"deviceName", "Korvel · Linux"}})));
        // Integer division keeps the first digit: 201 gives 2 and passes, 404 gives 4 and ends the
        // program.
        if (answer.status / 100 != 2)
            qFatal("joining the chain failed with %d", answer.status);
        // From here on the client works as this account; the session is built from the server's
        // answer together with the local key.
        wait(client->useAccount(AccountSession::fromResponse(ServeJson::parseObject(answer.body), key)));
    }
};

// Writes the test library straight into the device's repositories, without any sync. All values
// derive from the index or a fixed seed, so each run starts from the same data.
void fill(Device &device)
{
    QRandomGenerator random(7);
    QList<MediaItem> items;
    items.reserve(titleCount);
    for (int i = 0; i < titleCount; ++i) {
        MediaItem item;
        // The index padded to 12 digits: title 3 ends in 000000000003, the id main() looks up
        // later.
        item.id = QStringLiteral("0190a000-0000-7000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
        item.type = i % 3 == 0 ? MediaType::series : MediaType::movie;
        item.title = QStringLiteral("Title number %1").arg(i);
        // Years run from 1950 to 2024 and then repeat.
        item.year = 1950 + i % 75;
        // Titles are added one second apart, so no two share a time.
        item.addedAt = instantFromMillis(1'600'000'000'000 + qint64(i) * 1000);
        item.updatedAt = item.addedAt;
        item.rating = 1 + i % 10;
        item.overview = QStringLiteral("A quiet drama about a family who run a small cinema in a harbour town. ").repeated(3);
        item.externalIds.insert(ExternalSource::tmdb, QString::number(100000 + i));
        if (item.type == MediaType::series)
            item.progress = WatchProgress{1 + i % 5, 1 + i % 12};
        // The first 1,000 titles get a stored cover file. Of the other 9,000, the even ones get a
        // web address (4,500) and the odd ones no cover.
        if (i < coverCount) {
            QByteArray bytes(coverBytes, Qt::Uninitialized);
            // Random bytes do not compress, so the full size of a cover has to travel.
            random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), coverBytes / 4);
            // The three bytes that open a JPEG file, so the data begins like the type its
            // extension names.
            bytes.replace(0, 3, "\xff\xd8\xff");
            item.cover = wait(device.covers->store(bytes, QStringLiteral(".jpg"), item.id));
        } else if (i % 2 == 0) {
            item.cover = QUrl(QStringLiteral("https://image.example/t/p/w500/%1.jpg").arg(i));
        }
        items.append(std::move(item));
    }
    // Titles are saved before the lists, whose entries refer to them by id.
    wait(device.titles->saveAll(items));
    QList<MediaList> lists;
    for (int l = 0; l < listCount; ++l) {
        MediaList list;
        list.id = QStringLiteral("0190b000-0000-7000-8000-%1").arg(l, 12, 10, QLatin1Char('0'));
        list.name = QStringLiteral("List %1").arg(l);
        list.createdAt = instantFromMillis(1'600'000'000'000);
        list.updatedAt = list.createdAt;
        for (int m = 0; m < membershipsPerList; ++m) {
            // Consecutive lists take consecutive blocks of 400, and list 25 begins again at title
            // 0. List 30, entry 5 is 12,005 and wraps to title 2,005. No title comes twice in one
            // list.
            const int title = (l * membershipsPerList + m) % titleCount;
            list.entries.append(MediaListEntry{items[title].id, instantFromMillis(1'650'000'000'000 + m)});
        }
        lists.append(std::move(list));
    }
    wait(device.lists->saveAll(lists));
}

struct Phase {
    double seconds = 0;
    int requests = 0;
    long peakKb = 0;
    double stallMs = 0;     // longest gap between event-loop turns
    double stallCpuMs = 0;  // of which the UI thread ran
    double busiestMs = 0;   // the longest the UI thread ran without a turn
};

// Runs `work` once and collects its figures. The timer ticks only while `work` lets this thread's
// event loop run, as the gaps are seen from inside that loop.
Phase measure(Device &device, const std::function<void()> &work)
{
    // The kinds then hold this phase only, so reportRequests() must be called before the next
    // measurement on the same device.
    device.http->clear();
    const test::PeakMemory memory;
    const int requestsBefore = device.requests;
    StallMeter meter;
    meter.start();
    QElapsedTimer elapsed;
    elapsed.start();
    work();
    Phase phase;
    // Read before the other figures are gathered, so that their cost stays out of the time.
    phase.seconds = double(elapsed.nsecsElapsed()) / 1e9;
    meter.stop();
    phase.stallMs = double(meter.longest) / 1e6;
    phase.stallCpuMs = double(meter.longestCpu) / 1e6;
    phase.busiestMs = double(meter.busiest) / 1e6;
    phase.requests = device.requests - requestsBefore;
    phase.peakKb = long(memory.processPeakMiB() * 1024.0);
    return phase;
}

// Requests of the last measured phase by kind: how many, bytes sent, and
// their times (sum, median, slowest).
void reportRequests(const Device &device)
{
    for (const auto &[key, kind] : device.http->kinds) {
        // A copy, because sorting must not change the device's own record.
        std::vector<double> millis = kind.millis;
        std::sort(millis.begin(), millis.end());
        double sum = 0;
        for (double m : millis)
            sum += m;
        // Overlapping requests each add their full time, so the sum can exceed the wall time of
        // the phase. The median of an even count is the upper of the middle two: of 4 times, the
        // third.
        std::printf("    %-40s %6d × %8.1f KB out  sum %9.1f ms  median %7.2f ms  slowest %7.2f ms\n",
                    qPrintable(key), kind.count, double(kind.bytesOut) / 1024.0 / std::max(1, kind.count), sum,
                    millis.empty() ? 0.0 : millis[millis.size() / 2], millis.empty() ? 0.0 : millis.back());
    }
    // Output to a pipe or file is buffered, and qFatal() aborts without writing it out; flushing
    // keeps the finished phases if a later one fails.
    std::fflush(stdout);
}

void report(const char *label, const Phase &phase)
{
    std::printf("%-48s %8.3f s %6d requests  peak %6.1f MB  longest UI gap %6.2f ms (running %5.2f ms)  "
                "longest UI run %5.2f ms\n",
                label, phase.seconds, phase.requests, double(phase.peakKb) / 1024.0, phase.stallMs, phase.stallCpuMs,
                phase.busiestMs);
    std::fflush(stdout);
}

// An exception ends the whole program, because the figures of a failed sync would mean nothing and
// the later phases build on this one.
void syncOnce(Device &device)
{
    try {
        wait(device.engine->sync());
    } catch (...) {
        qFatal("sync failed: %s", qPrintable(describeException(std::current_exception())));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString serverPath = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../tests/korvel-test-server"));
    const QStringList arguments = app.arguments();
    // Without a path after it, the option is ignored and the default stays.
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--server")); at >= 0 && at + 1 < arguments.size())
        serverPath = arguments[at + 1];

    QProcess server;
    server.setProgram(serverPath);
    // Errors of the server go straight to the terminal, while its standard output stays readable
    // here for the addresses.
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start();
    if (!server.waitForStarted() || !server.waitForReadyRead(10'000)) {
        std::fprintf(stderr, "bench_sync: the local server %s did not start\n", qPrintable(serverPath));
        return 1;
    }
    QUrl serverUrl;
    QUrl maintenanceUrl;
    // Takes the two addresses in either order and skips other lines. It gives up when the server
    // stays silent for 5 seconds or ends.
    while (serverUrl.isEmpty() || maintenanceUrl.isEmpty()) {
        if (!server.canReadLine() && !server.waitForReadyRead(5'000))
            break;
        const QString line = QString::fromUtf8(server.readLine()).trimmed();
        if (line.startsWith(QLatin1String("KORVEL_SERVE_URL=")))
            serverUrl = QUrl(line.section(u'=', 1));
        else if (line.startsWith(QLatin1String("KORVEL_MAINTENANCE_URL=")))
            maintenanceUrl = QUrl(line.section(u'=', 1));
    }
    if (serverUrl.isEmpty()) {
        std::fprintf(stderr, "bench_sync: the local server gave no address\n");
        return 1;
    }

    {
        // Both devices use this one key, which is what puts them on the same chain.
        const SyncKey key = SyncKey::generate();
        Device a(serverUrl, maintenanceUrl);
        Device b(serverUrl, maintenanceUrl);
        std::printf("filling device A: %d titles, %d lists, %d memberships, %d covers of %d KB\n", titleCount,
                    listCount, listCount * membershipsPerList, coverCount, coverBytes / 1024);
        std::fflush(stdout);
        // Filling and joining happen outside measure(), so their time and requests are in none of
        // the figures.
        fill(a);
        a.join(key, true);
        b.join(key, false);

        report("first sync of device A (push all)", measure(a, [&] { syncOnce(a); }));
        reportRequests(a);
        report("first sync of device B (pull all)", measure(b, [&] { syncOnce(b); }));
        reportRequests(b);
        // A spot check on title 3, which is among the first 1,000 and so has a stored cover. A
        // local file on B shows that the cover itself arrived, not just the row.
        const std::optional<MediaItem> check = wait(b.database->read([](SqlConnection &connection) {
            return SqliteLibraryRepository::readItem(connection, QStringLiteral("0190a000-0000-7000-8000-000000000003"));
        }));
        if (!check || !check->cover || !check->cover->isLocalFile())
            qFatal("device B did not receive the covers");

        // Nothing to do: the median of 20 runs.
        std::vector<Phase> idle;
        for (int i = 0; i < 20; ++i)
            idle.push_back(measure(b, [&] { syncOnce(b); }));
        // Whole phases are sorted by time, so the other figures printed come from that same run.
        // Index 10 of 20 is the upper of the middle two.
        std::sort(idle.begin(), idle.end(), [](const Phase &x, const Phase &y) { return x.seconds < y.seconds; });
        report("run with nothing to do (median of 20)", idle[idle.size() / 2]);

        // One edit on A until B shows it, the runs themselves (the controller
        // adds A's 3 s debounce and up to B's next minute tick).
        MediaItem edited = *check;
        // fill() gave title 3 the rating 4, so this is a real change.
        edited.rating = 3;
        edited.note = QStringLiteral("Seen again");
        Phase edit;
        // The local save is part of A's time, as the edit begins with it.
        Phase aRun = measure(a, [&] {
            wait(a.titles->save(edited));
            syncOnce(a);
        });
        Phase bRun = measure(b, [&] { syncOnce(b); });
        const std::optional<MediaItem> seen = wait(b.database->read([](SqlConnection &connection) {
            return SqliteLibraryRepository::readItem(connection, QStringLiteral("0190a000-0000-7000-8000-000000000003"));
        }));
        if (!seen || seen->note != edited.note)
            qFatal("device B did not receive the edit");
        // The runs follow one another, so times and requests add up; peaks and stalls are maxima,
        // for which the larger of the two counts.
        edit.seconds = aRun.seconds + bRun.seconds;
        edit.requests = aRun.requests + bRun.requests;
        edit.peakKb = std::max(aRun.peakKb, bRun.peakKb);
        edit.stallMs = std::max(aRun.stallMs, bRun.stallMs);
        edit.stallCpuMs = std::max(aRun.stallCpuMs, bRun.stallCpuMs);
        edit.busiestMs = std::max(aRun.busiestMs, bRun.busiestMs);
        report("one edit from A until B has it (A's run + B's)", edit);
    }

    // Both devices are already destroyed here, so they shut down while the server was still
    // running.
    server.terminate();
    server.waitForFinished(5'000);
    return 0;
}
