/*
 * Runs the description backfill against an actual database, with a scripted catalogue and a
 * virtual clock, so that pauses cost no real time. Titles are seeded in the store, the job reads
 * and saves through a recording wrapper around it, and the catalogue double notes what was asked
 * and when. Database work needs the event loop while pauses need the virtual clock, so the tests
 * must drive both. Later cases hold each answer back to change the library or end the job in the
 * middle of a pass.
 */
#include "core/async/task.h"
#include "core/database/app_database.h"
#include "features/library/data/sqlite_library_repository.h"
#include "features/search/data/overview_backfill.h"
#include "support/catalogue_doubles.h"
#include "search_fixture.h"
#include "support/fake_timers.h"
#include "support/log_capture.h"

#include <QElapsedTimer>

using namespace korvel;
using namespace korvel::test;
using namespace std::chrono_literals;

namespace {

// The real title store, counting full reads and recording each batch of
// descriptions it is asked to save.
class RecordingLibrary final : public LibraryRepository {
public:
    // Everything is passed on to the given store, so tests can also write to that store directly;
    // such writes bypass the records kept here.
    explicit RecordingLibrary(std::shared_ptr<SqliteLibraryRepository> inner)
        : inner_(std::move(inner))
    {
    }
    Subscription watchAll(StreamHandlers<QList<MediaItem>> handlers) override { return inner_->watchAll(std::move(handlers)); }
    // Counts the call itself, not its completion. As a pass begins by reading the library, the
    // tests use this number to count passes.
    QCoro::Task<QList<MediaItem>> getAll() override
    {
        ++reads;
        return inner_->getAll();
    }
    QCoro::Task<void> save(MediaItem item) override { return inner_->save(std::move(item)); }
    QCoro::Task<void> saveAll(QList<MediaItem> items) override { return inner_->saveAll(std::move(items)); }
    QCoro::Task<void> replaceAll(QList<MediaItem> items) override { return inner_->replaceAll(std::move(items)); }
    QCoro::Task<void> remove(QString id) override { return inner_->remove(std::move(id)); }
    QCoro::Task<void> saveOverviews(QMap<QString, QString> overviewById) override
    {
        // The size is taken before the map is moved away. It tells how many descriptions were
        // handed over, not how many the store went on to write.
        batches.append(int(overviewById.size()));
        return inner_->saveOverviews(std::move(overviewById));
    }

    int reads = 0;
    QList<int> batches;

private:
    std::shared_ptr<SqliteLibraryRepository> inner_;
};

// Answers descriptions at once from a table, noting the virtual time of
// every request.
class ScriptedDetails final : public MediaDetailsRepository {
public:
    explicit ScriptedDetails(std::shared_ptr<FakeTimers> timers)
        : timers_(std::move(timers))
    {
    }
    QCoro::Task<std::optional<SearchResult>> details(ExternalSource, QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> overview(ExternalSource, QString externalId) override
    {
        // Noted before the outcome is decided, so requests that fail or find nothing are in the
        // list too, in the order they were made.
        asked << externalId;
        times << timers_->now().count();
        if (failing.contains(externalId))
            throw MediaSearchException(MediaSearchError::unreachable, QStringLiteral("Korvel"));
        if (missing.contains(externalId))
            co_return std::nullopt;
        co_return QStringLiteral("About ") + externalId;
    }
    QString sourceName() const override { return QStringLiteral("Korvel"); }

    QStringList asked;
    QList<qint64> times;
    QSet<QString> missing;
    QSet<QString> failing;

private:
    std::shared_ptr<FakeTimers> timers_;
};

// Makes a title whose number also sets its age: each step adds one millisecond, so a higher number
// is more recently updated and t45 is asked about before t44. Without the catalogue flag it has no
// external id and cannot be looked up.
MediaItem title(int n, bool catalogue = true, std::optional<QString> overview = std::nullopt)
{
    MediaItem item;
    item.id = QStringLiteral("t%1").arg(n);
    item.title = QStringLiteral("Title %1").arg(n);
    item.addedAt = instantFromMillis(1'700'000'000'000 + n);
    item.updatedAt = item.addedAt;
    item.overview = overview;
    if (catalogue)
        item.externalIds.insert(ExternalSource::tmdb, QStringLiteral("movie/%1").arg(n));
    return item;
}

// Everything one backfill needs. The order of the members matters, as each initializer uses those
// above it, and the data folder must exist before the database opens.
struct Job {
    TempDataDir dir;
    std::shared_ptr<Database> database = await(AppDatabase::open());
    std::shared_ptr<SqliteLibraryRepository> store = std::make_shared<SqliteLibraryRepository>(database);
    std::shared_ptr<RecordingLibrary> library = std::make_shared<RecordingLibrary>(store);
    std::shared_ptr<FakeTimers> timers = std::make_shared<FakeTimers>();
    std::shared_ptr<ScriptedDetails> details = std::make_shared<ScriptedDetails>(timers);
    std::shared_ptr<OverviewBackfill> backfill;

    Job() { make(details); }
    // Stops from the top down: the job while its store still works, then the store while its
    // database is still open.
    ~Job()
    {
        await(backfill->dispose());
        await(store->dispose());
        await(database->close());
    }
    // Puts a new job over the same library, as a restart of the program would. What the former job
    // remembered about missing descriptions is gone.
    void make(std::shared_ptr<MediaDetailsRepository> source)
    {
        backfill = std::make_shared<OverviewBackfill>(library, std::move(source), timers);
    }
    void seed(const QList<MediaItem> &items) { await(store->saveAll(items)); }
    // Gives none both for an unknown id and for a title without a description. It reads the store
    // directly, so the recorded count of reads stays untouched.
    std::optional<QString> overviewOf(const QString &id)
    {
        for (const MediaItem &item : await(store->getAll())) {
            if (item.id == id)
                return item.overview;
        }
        return std::nullopt;
    }
    // Runs one pass, letting virtual time pass whenever it waits for it.
    void pass()
    {
        bool done = false;
        // The job and the flag are passed as parameters because a coroutine keeps its parameters
        // in its own frame. Captures would belong to the temporary closure, which is gone once
        // this statement ends.
        spawn([](std::shared_ptr<OverviewBackfill> job, bool *done) -> QCoro::Task<void> {
            co_await job->run();
            *done = true;
        }(backfill, &done));
        drive([&] { return done; });
    }
    template <class F>
    void drive(F until)
    {
        QElapsedTimer guard;
        guard.start();
        // Gives up after 20 seconds of real time without reporting it; a pass that hangs then
        // shows in the checks that follow.
        while (!until() && guard.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // A pass waits either on the database (no timer pending) or on
            // its spacing timer, which may fire at once on the virtual clock.
            if (!until() && timers->pending() > 0)
                timers->fireNext();
        }
    }
};

} // namespace

// The description backfill: its spacing, batches, the titles it leaves
// alone, its passes and its end.
class TstOverviewBackfill : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void spacedRequestsAndBatchesOfTwenty()
    {
        Job job;
        QList<MediaItem> items;
        for (int n = 1; n <= 45; ++n)
            items << title(n);
        // One title without a catalogue id and one already described: neither may be asked about.
        items << title(100, false) << title(101, true, QStringLiteral("Already described"));
        job.seed(items);
        job.pass();

        QCOMPARE(job.details->asked.size(), 45);
        QVERIFY(!job.details->asked.contains("movie/100"));
        QVERIFY(!job.details->asked.contains("movie/101"));
        // Most recently updated first.
        QCOMPARE(job.details->asked.first(), QStringLiteral("movie/45"));
        // The times come from the virtual clock, so the spacing must be exactly 300 ms and needs
        // no tolerance.
        for (qsizetype i = 1; i < job.details->times.size(); ++i)
            QCOMPARE(job.details->times.at(i) - job.details->times.at(i - 1), qint64(300));
        // Twice a full batch of 20, then the 5 left over: 45 in all. The remainder must be saved
        // when the pass ends.
        QCOMPARE(job.library->batches, (QList<int>{20, 20, 5}));
        QCOMPARE(job.overviewOf("t7"), std::optional<QString>("About movie/7"));
        QCOMPARE(job.overviewOf("t101"), std::optional<QString>("Already described"));
    }

    // With nothing to look up, the pass must also not save an empty batch.
    void localTitlesAskNothing()
    {
        Job job;
        job.seed({title(1, false), title(2, false)});
        job.pass();
        QVERIFY(job.details->asked.isEmpty());
        QVERIFY(job.library->batches.isEmpty());
    }

    // A title the catalogue has no description for is not asked again in
    // this run of the program; a new run asks again.
    void missingDescriptionsAreAskedOncePerRun()
    {
        Job job;
        job.seed({title(1), title(2)});
        job.details->missing = {QStringLiteral("movie/1")};
        job.pass();
        // Title 2 is newer and comes first. After this pass it has its description, while title 1
        // is kept in the job's list of missing ones.
        QCOMPARE(job.details->asked, (QStringList{"movie/2", "movie/1"}));
        QVERIFY(job.backfill->missingIds().contains("t1"));
        // Adds no request: title 2 is described by now and title 1 is remembered.
        job.pass();
        QCOMPARE(job.details->asked.size(), 2);

        // The new job has an empty memory, so it asks for movie/1 again; movie/2 stays out because
        // its description was saved.
        job.make(job.details);
        job.pass();
        QCOMPARE(job.details->asked.mid(2), QStringList{"movie/1"});
    }

    // A description typed by hand (or brought by sync) while the catalogue
    // was asked is never overwritten by the batch.
    void neverOverwrites()
    {
        // The controlled catalogue leaves each request open until the test resolves it, which
        // allows a change to the library between two answers.
        Job job;
        auto catalogue = std::make_shared<ControlledCatalogue>();
        job.make(catalogue);
        job.seed({title(1), title(2)});
        bool done = false;
        spawn([](std::shared_ptr<OverviewBackfill> backfill, bool *done) -> QCoro::Task<void> {
            co_await backfill->run();
            *done = true;
        }(job.backfill, &done));
        QVERIFY(waitUntil([&] { return catalogue->calls.size() == 1; }));
        QCOMPARE(catalogue->calls.at(0).what, QStringLiteral("movie/2"));
        catalogue->calls.at(0).overview->resolve(QStringLiteral("From the catalogue 2"));
        // Firing the spacing timer sends the second request. The first answer is held for the
        // batch meanwhile and not yet saved.
        QVERIFY(job.timers->fireNext());
        QCOMPARE(catalogue->calls.size(), 2);

        // The typed text reaches the store while the catalogue's text for the same title is
        // waiting in the batch.
        MediaItem typed = title(2, true, QStringLiteral("Typed by hand"));
        typed.updatedAt = instantFromMillis(1'800'000'000'000);
        await(job.store->save(typed));
        catalogue->calls.at(1).overview->resolve(QStringLiteral("From the catalogue 1"));
        QVERIFY(waitUntil([&] { return done; }));
        // Both descriptions were handed over, so the store, when it writes, is what leaves the
        // filled title alone.
        QCOMPARE(job.library->batches, QList<int>{2});
        QCOMPARE(job.overviewOf("t2"), std::optional<QString>("Typed by hand"));
        QCOMPARE(job.overviewOf("t1"), std::optional<QString>("From the catalogue 1"));
    }

    void disposeStopsBeforeTheNextRequest()
    {
        Job job;
        auto catalogue = std::make_shared<ControlledCatalogue>();
        job.make(catalogue);
        job.seed({title(1), title(2), title(3)});
        bool done = false;
        spawn([](std::shared_ptr<OverviewBackfill> backfill, bool *done) -> QCoro::Task<void> {
            co_await backfill->run();
            *done = true;
        }(job.backfill, &done));
        QVERIFY(waitUntil([&] { return catalogue->calls.size() == 1; }));
        // The first title now has its answer, but the job is disposed before the pause to the next
        // request is over.
        catalogue->calls.at(0).overview->resolve(QStringLiteral("Found"));
        await(job.backfill->dispose());
        // Far beyond the 300 ms of spacing, so a timer left behind would have fired and caused a
        // second request.
        job.timers->advance(10s);
        QVERIFY(waitUntil([&] { return done; }));
        QCOMPARE(catalogue->calls.size(), 1);
        // What was found since the last save is dropped.
        QVERIFY(job.library->batches.isEmpty());
        QCOMPARE(job.overviewOf("t3"), std::optional<QString>());
        // A disposed job does not start again.
        job.backfill->start();
        QVERIFY(!job.backfill->isStarted());
    }

    // Titles are asked in the order 3, 2, 1. If 3 fails, nothing has been found yet and nothing is
    // saved; if 2 fails, the description of 3 is still saved as a batch of one.
    void failuresEndThePassQuietly_data()
    {
        QTest::addColumn<QString>("failingId");
        QTest::addColumn<QList<int>>("batches");
        QTest::newRow("first request") << "movie/3" << QList<int>{};
        QTest::newRow("after one was found") << "movie/2" << QList<int>{1};
    }

    void failuresEndThePassQuietly()
    {
        QFETCH(QString, failingId);
        QFETCH(QList<int>, batches);
        LogCapture log;
        Job job;
        job.seed({title(1), title(2), title(3)});
        job.details->failing = {failingId};
        job.pass();

        QCOMPARE(job.library->batches, batches);
        // Title 1 comes last in both rows, so its absence shows that the pass stopped at the
        // failure.
        QVERIFY(!job.details->asked.contains("movie/1"));
        // Filtered by a word of the message, so other log output does not matter; exactly one line
        // must be left.
        const QStringList lines = log.lines().filter(QStringLiteral("Beschreibungen"));
        QCOMPARE(lines, QStringList{"Beschreibungen nicht nachgeladen: MediaSearchException(Korvel: unreachable)"});
        // A failed title is not remembered as missing: the next pass asks again.
        QVERIFY(job.backfill->missingIds().isEmpty());
        job.details->failing.clear();
        job.pass();
        QVERIFY(job.details->asked.count(failingId) == 2);
    }

    // Passes come after the library has been quiet for five seconds; changes
    // while waiting push the pass back, and a pass that runs answers every
    // further run.
    void passesFollowQuietLibrary()
    {
        // Only titles without a catalogue id are used, so each pass reads the library once and
        // then ends without requests or spacing timers.
        Job job;
        job.seed({title(1, false)});
        job.backfill->start();
        QVERIFY(job.backfill->isStarted());
        QVERIFY(waitUntil([&] { return job.timers->pending() == 1; }));
        // One millisecond short of the five seconds: no read yet, and the next millisecond brings
        // it.
        job.timers->advance(4999ms);
        QCOMPARE(job.library->reads, 0);
        job.timers->advance(1ms);
        QVERIFY(waitUntil([&] { return job.library->reads == 1 && !job.backfill->isRunning(); }));

        // Two changes three seconds apart: one pass, five seconds after the second.
        await(job.store->save(title(2, false)));
        job.timers->advance(3s);
        await(job.store->save(title(3, false)));
        // By now 7999 ms have passed since the first change but only 4999 since the second, so a
        // job that did not restart its wait would already have read.
        job.timers->advance(4999ms);
        // Gives a pass that started too early the chance to show itself before the count is
        // checked.
        QCoreApplication::processEvents();
        QCOMPARE(job.library->reads, 1);
        job.timers->advance(1ms);
        QVERIFY(waitUntil([&] { return job.library->reads == 2 && !job.backfill->isRunning(); }));

        // Single flight.
        job.library->reads = 0;
        bool first = false;
        bool second = false;
        auto runOnce = [](std::shared_ptr<OverviewBackfill> backfill, bool *done) -> QCoro::Task<void> {
            co_await backfill->run();
            *done = true;
        };
        // The second call arrives while the first is under way. Both must finish, yet the library
        // is read only once.
        spawn(runOnce(job.backfill, &first));
        spawn(runOnce(job.backfill, &second));
        QVERIFY(waitUntil([&] { return first && second; }));
        QCOMPARE(job.library->reads, 1);
    }
};

QTEST_GUILESS_MAIN(TstOverviewBackfill)
#include "tst_overview_backfill.moc"
