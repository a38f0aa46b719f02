/*
 * Runs the core async, state, stream and registry helpers through small scenarios whose outcome
 * depends on the order in which things happen. Coroutines are held open for a few milliseconds by
 * `sleepMs` so that calls overlap on one thread, and `waitUntil` or `await` then lets the event
 * loop run until they finish. Arithmetic on small numbers makes a wrong order show up as a wrong
 * total or list. The state tests share one recording observer, installed globally before each test
 * function and taken out after it; everything else is local to its test.
 */
#include "core/async/debounce.h"
#include "core/async/pending_writes.h"
#include "core/async/single_flight.h"
#include "core/di/service_locator.h"
#include "core/state/bloc.h"
#include "core/storage/stream_ops.h"
#include "core/storage/watch_stream.h"
#include "support/test_support.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using namespace korvel;
using korvel::test::await;

namespace {

// Suspends the calling coroutine until a one-shot timer fires. The timer lives in the coroutine
// frame, so it lasts as long as the wait. Even with 0 ms it fires from the event loop, so other
// work gets a turn before the caller resumes.
QCoro::Task<void> sleepMs(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

// Equality by value lets a repeated number count as no change, and `toString` gives the text that
// the observer's recorded lines are compared with.
struct Count {
    int value = 0;
    bool operator==(const Count &) const = default;
    QString toString() const { return QStringLiteral("Count(value: %1)").arg(value); }
};

class Counter : public Cubit<Count> {
    Q_OBJECT
public:
    Counter()
        : Cubit(Count{})
    {
    }
    void set(int v) { emitState(Count{v}); }
};

// For `Adder` a negative amount means failure after the delay; `Searcher` publishes the amount as
// it is.
struct Add {
    int amount;
    int delayMs;
};

// Reads the state, waits, then writes: concurrent handling would lose adds.
class Adder : public Bloc<Add, Count> {
    Q_OBJECT
public:
    Adder()
        : Bloc(Count{})
    {
    }

protected:
    QCoro::Task<void> handle(Add event) override
    {
        // Read before the wait on purpose. If Add{1, 30} and Add{10, 0} overlapped, both would
        // read 0 and the slower one would end by writing 1, where one after the other gives 11.
        const int before = state().value;
        co_await sleepMs(event.delayMs);
        // Thrown after the suspension, so the error arrives through the task and not from `add()`.
        // The state is left as it was.
        if (event.amount < 0)
            throw std::runtime_error("negative");
        emitState(Count{before + event.amount});
    }
};

// Search-like: only the latest run may publish.
class Searcher : public Bloc<Add, Count> {
    Q_OBJECT
public:
    Searcher()
        : Bloc(Count{}, EventTransformer::Restartable)
    {
    }
    // Counts runs at their start, including those overtaken later, so a test can tell that a
    // second event did not wait for the first.
    int started = 0;

protected:
    QCoro::Task<void> handle(Add event) override
    {
        // Must be taken before the wait. Asked for afterwards, it would give the newest run's
        // number, and an overtaken run would pass the check below.
        const quint64 run = currentRun();
        ++started;
        co_await sleepMs(event.delayMs);
        if (isCurrentRun(run))
            emitState(Count{event.amount});
    }
};

// Turns each notification into one line with the holder's type name in front, so a test can
// compare both the order and the source of changes and errors.
class RecordingObserver : public StateObserver {
public:
    void onChange(const StateHolder &holder, const QString &text) override { changes << holder.typeName() + QStringLiteral(": ") + text; }
    void onError(const StateHolder &holder, const QString &error) override { errors << holder.typeName() + QStringLiteral(" failed ") + error; }
    QStringList changes;
    QStringList errors;
};

// Three separate types with the same content, because the registry looks entries up by type; `id`
// tells which instance came back.
struct Service {
    int id;
};
struct Other {
    int id;
};
struct Third {
    int id;
};

} // namespace

class KitTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function, so each begins with empty lists.
    void init()
    {
        observer = std::make_shared<RecordingObserver>();
        setGlobalStateObserver(observer);
    }
    void cleanup() { setGlobalStateObserver(nullptr); }

    void cubitEmitsOnlyChangesAndNothingAfterClose()
    {
        Counter counter;
        int signals_ = 0;
        connect(&counter, &StateHolder::changed, this, [&] { ++signals_; });
        counter.set(1);
        // Equal to the current state, so it adds neither a signal nor an observer line: three
        // calls give two changes.
        counter.set(1);
        counter.set(2);
        QCOMPARE(signals_, 2);
        QCOMPARE(observer->changes, (QStringList{"Counter: Count(value: 1)", "Counter: Count(value: 2)"}));
        counter.close();
        // After `close()` a new state is dropped without an error, and the last one, 2, can still
        // be read.
        counter.set(3);
        QCOMPARE(counter.state().value, 2);
        QCOMPARE(signals_, 2);
        QVERIFY(counter.isClosed());
    }

    void blocHandlesEventsOneAtATimeInOrder()
    {
        Adder adder;
        adder.add(Add{1, 30}); // slow first: a concurrent handler would finish after the second
        adder.add(Add{10, 0});
        adder.add(Add{-1, 0}); // fails, must not stop the queue
        adder.add(Add{100, 5});
        QVERIFY(test::waitUntil([&] { return !adder.isProcessing(); }));
        // 0 + 1 = 1, then 1 + 10 = 11, the failed event leaves 11, and 11 + 100 = 111. Reaching
        // 111 shows that each handler read what the one before it wrote.
        QCOMPARE(adder.state().value, 111);
        QCOMPARE(observer->errors, QStringList{"Adder failed negative"});
    }

    void blocDropsQueuedEventsWhenClosed()
    {
        Adder adder;
        adder.add(Add{1, 20});
        adder.add(Add{10, 0});
        // Closes while the first handler is still in its 20 ms wait. Its late result is ignored,
        // the queued 10 is not applied and the 100 comes too late, so the state stays 0.
        adder.close();
        adder.add(Add{100, 0});
        QVERIFY(test::waitUntil([&] { return !adder.isProcessing(); }));
        QCOMPARE(adder.state().value, 0);
    }

    void restartableKeepsOnlyTheLatestRun()
    {
        Searcher searcher;
        QList<int> published;
        connect(&searcher, &StateHolder::changed, this, [&] { published << searcher.state().value; });
        // This run sleeps 40 ms and the next one 5 ms, so 2 is published first. When this one
        // wakes its run number is out of date, and 1 is not published over the newer result.
        searcher.add(Add{1, 40});
        searcher.add(Add{2, 5});
        QCOMPARE(searcher.started, 2); // both started at once
        QVERIFY(test::waitUntil([&] { return !searcher.isProcessing(); }));
        QCOMPARE(published, QList<int>{2});
    }

    void skipFirstAndMerge()
    {
        Broadcast<int> a;
        Broadcast<int> b;
        QList<int> seen;
        std::function<void(const int &)> sink = [&](const int &v) { seen << v; };
        SubscriptionGroup merged;
        // Each `skipFirst` call keeps its own memory of what it has skipped, though both pass on
        // to the same sink. With one shared memory, 2 would get through as well.
        merged.add(a.listen(skipFirst<int>(sink)));
        merged.add(b.listen(skipFirst<int>(sink)));
        a.add(1); // skipped: first of a
        b.add(2); // skipped: first of b
        a.add(3);
        b.add(4);
        QCOMPARE(seen, (QList<int>{3, 4}));
        merged.cancel();
        QVERIFY(!a.hasListener() && !b.hasListener());
    }

    void singleFlightSharesOneRun()
    {
        SingleFlight<int> flight;
        int runs = 0;
        auto op = [&runs]() -> QCoro::Task<int> {
            ++runs;
            co_await sleepMs(20);
            // Multiplied after the wait, so the count of runs shows in the result: one shared run
            // gives 7 to both callers, while two overlapping runs would have raised the count to 2
            // and given 14 to both.
            co_return runs * 7;
        };
        QList<int> results;
        // Takes everything as parameters, because a coroutine's frame keeps its parameters but not
        // a lambda's captures, which stay in the closure object.
        auto call = [](SingleFlight<int> *flight, std::function<QCoro::Task<int>()> op, QList<int> *results) -> QCoro::Task<void> {
            results->append(co_await flight->run(op));
        };
        auto a = call(&flight, op, &results);
        auto b = call(&flight, op, &results);
        // Holds at once, without the event loop, because a task runs up to its first suspension as
        // soon as it is called.
        QVERIFY(flight.isRunning());
        QVERIFY(test::waitUntil([&] { return results.size() == 2; }));
        QCOMPARE(results, (QList<int>{7, 7}));
        QCOMPARE(runs, 1);
        QVERIFY(!flight.isRunning());
        // A later call starts a new run.
        QCOMPARE(await(flight.run(op)), 14);
    }

    void singleFlightSharesFailure()
    {
        SingleFlight<void> flight;
        auto failing = []() -> QCoro::Task<void> {
            // The wait lets the second caller join before the failure; without it the first run
            // would be over by then.
            co_await sleepMs(5);
            throw std::runtime_error("boom");
        };
        int failures = 0;
        auto call = [](SingleFlight<void> *flight, std::function<QCoro::Task<void>()> op, int *failures) -> QCoro::Task<void> {
            try {
                co_await flight->run(op);
            } catch (const std::runtime_error &) {
                ++*failures;
            }
        };
        auto a = call(&flight, failing, &failures);
        auto b = call(&flight, failing, &failures);
        QVERIFY(test::waitUntil([&] { return failures == 2; }));
        QVERIFY(!flight.isRunning());
    }

    void debouncerFiresOnceAfterTheLastTrigger()
    {
        int fired = 0;
        Debouncer debouncer(30, [&] { ++fired; });
        debouncer.trigger();
        QTest::qWait(10);
        debouncer.trigger();
        QTest::qWait(10);
        debouncer.trigger();
        // Only about 20 ms have passed, and each trigger came within the 30 ms delay of the one
        // before, so the countdown began anew each time.
        QCOMPARE(fired, 0);
        QVERIFY(test::waitUntil([&] { return fired == 1; }, 500));
        // Twice the delay, long enough for a second, unwanted firing to show.
        QTest::qWait(60);
        QCOMPARE(fired, 1);
        debouncer.trigger();
        debouncer.cancel();
        QTest::qWait(60);
        QCOMPARE(fired, 1);
    }

    void broadcastPauseHoldsValues()
    {
        Broadcast<int> changes;
        QList<int> seen;
        QVERIFY(!changes.hasListener());
        Subscription sub = changes.listen([&](const int &v) { seen << v; });
        QVERIFY(changes.hasListener());
        changes.add(1);
        sub.pause();
        changes.add(2);
        changes.add(3);
        QCOMPARE(seen, QList<int>{1});
        sub.resume();
        // The held values 2 and 3 come in order during `resume()` itself, with no turn of the
        // event loop between.
        QCOMPARE(seen, (QList<int>{1, 2, 3}));
        sub.cancel();
        QVERIFY(!changes.hasListener());
        changes.add(4);
        QCOMPARE(seen, (QList<int>{1, 2, 3}));
    }

    void watchStreamDeliversSnapshotThenChanges()
    {
        Broadcast<int> changes;
        QList<int> seen;
        auto load = [&changes]() -> QCoro::Task<int> {
            // Changes arrive while the snapshot is still loading.
            changes.add(11);
            co_await sleepMs(10);
            changes.add(12);
            co_return 10;
        };
        // Listening has to begin before the load does, or 11 would be lost. 11 and 12 are held
        // back until the snapshot 10 has been delivered, and later changes such as 13 pass
        // straight through.
        Subscription sub = watchStream<int>(changes, load, {[&](const int &v) { seen << v; }, {}, {}});
        QVERIFY(test::waitUntil([&] { return seen.size() == 3; }));
        QCOMPARE(seen, (QList<int>{10, 11, 12}));
        changes.add(13);
        QCOMPARE(seen, (QList<int>{10, 11, 12, 13}));
    }

    void watchStreamCancelledBeforeSnapshot()
    {
        Broadcast<int> changes;
        QList<int> seen;
        bool loaded = false;
        auto load = [&loaded]() -> QCoro::Task<int> {
            co_await sleepMs(10);
            loaded = true;
            co_return 1;
        };
        {
            Subscription sub = watchStream<int>(changes, load, {[&](const int &v) { seen << v; }, {}, {}});
            // Leaving the scope destroys the subscription, which stops the listening but not the
            // load already under way.
            QVERIFY(changes.hasListener());
        }
        QVERIFY(!changes.hasListener());
        // The load writes to `loaded` on this stack frame, so the test must stay until that has
        // happened. The short wait after it gives a wrongly delivered snapshot time to appear.
        QVERIFY(test::waitUntil([&] { return loaded; }));
        QTest::qWait(5);
        QVERIFY(seen.isEmpty());
    }

    void watchStreamForwardsLoadFailure()
    {
        Broadcast<int> changes;
        QStringList errors;
        QList<int> seen;
        auto load = []() -> QCoro::Task<int> {
            co_await sleepMs(1);
            throw std::runtime_error("disk on fire");
        };
        Subscription sub = watchStream<int>(changes, load, {[&](const int &v) { seen << v; }, [&](const QString &e) { errors << e; }, {}});
        QVERIFY(test::waitUntil([&] { return !errors.isEmpty(); }));
        QCOMPARE(errors, QStringList{"disk on fire"});
        // A failed load is reported but does not end the subscription: changes go on arriving
        // without a snapshot before them.
        changes.add(5);
        QCOMPARE(seen, QList<int>{5});
    }

    // A quit while the program shuts down (the session asking twice) ended
    // the shutdown's nested loops, and made every later one return at once:
    // its waits were cut short and its work left half done.
    void shutdownWaitsOutlastAQuit()
    {
        // Fires inside the first nested loop that runs, early in the first 50 ms wait. The second
        // wait then checks that a loop started after the quit still lasts.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        const int answer = runBlocking([]() -> QCoro::Task<int> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
            co_return 42;
        }());
        QCOMPARE(answer, 42);

        // A write still running when the quit comes is waited for, not
        // spun past until the time limit.
        auto token = std::make_shared<std::optional<PendingWrites::Token>>(PendingWrites::begin());
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        // Emptying the optional destroys the token, which ends the write. The token is shared so
        // that this callback and the test can both hold it.
        QTimer::singleShot(100, [token] { token->reset(); });
        QElapsedTimer timer;
        timer.start();
        QVERIFY(PendingWrites::drain(std::chrono::seconds(5)));
        // The token goes after about 100 ms, so a proper wait ends far below 2 seconds, while one
        // that kept the event loop from working would use up the full 5.
        QVERIFY2(timer.elapsed() < 2000, "the wait spun until its time limit");
    }

    void registryKindsAndNumbers()
    {
        ServiceLocator locator;
        int lazyMade = 0;
        locator.registerSingleton<Service>(std::make_shared<Service>(Service{1}));
        locator.registerLazySingleton<Other>([&] {
            ++lazyMade;
            return std::make_shared<Other>(Other{2});
        });
        locator.registerFactory<Third>([] { return std::make_shared<Third>(Third{3}); });
        // Numbers follow the order of registration from 0, whatever the kind of entry, and asking
        // for one does not create the instance.
        QCOMPARE(locator.numberOf<Service>(), 0);
        QCOMPARE(locator.numberOf<Other>(), 1);
        QCOMPARE(locator.numberOf<Third>(), 2);
        QCOMPARE(lazyMade, 0);
        QCOMPARE(locator.get<Other>().get(), locator.get<Other>().get());
        QCOMPARE(lazyMade, 1);
        // Both pointers live until the end of the expression, so the second object cannot reuse
        // the first one's address and the comparison is reliable.
        QVERIFY(locator.get<Third>().get() != locator.get<Third>().get());
        QCOMPARE(locator.get<Service>()->id, 1);
        // A second registration of the same type is refused, not taken as a replacement, and a
        // type that was not registered throws too.
        QVERIFY_THROWS_EXCEPTION(RegistryError, locator.registerSingleton<Service>(std::make_shared<Service>()));
        QVERIFY_THROWS_EXCEPTION(RegistryError, locator.get<int>());
    }

    void failingLazyFactoryIsRetried()
    {
        ServiceLocator locator;
        int attempts = 0;
        locator.registerLazySingleton<Service>([&]() -> std::shared_ptr<Service> {
            if (++attempts == 1)
                throw std::runtime_error("first fails");
            return std::make_shared<Service>(Service{attempts});
        });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, locator.get<Service>());
        QVERIFY(!locator.hasInstance<Service>());
        // The id is the number of the attempt, so 2 shows that the failure was not remembered and
        // the factory ran once more.
        QCOMPARE(locator.get<Service>()->id, 2);
    }

    void asyncLazySingletonIsCreatedOnce()
    {
        ServiceLocator locator;
        int made = 0;
        locator.registerLazySingletonAsync<Service>([&made]() -> QCoro::Task<std::shared_ptr<Service>> {
            co_await sleepMs(10);
            co_return std::make_shared<Service>(Service{++made});
        });
        // The instance needs a coroutine to make it, so the plain `get` throws here and does not
        // block.
        QVERIFY_THROWS_EXCEPTION(RegistryError, locator.get<Service>());
        std::shared_ptr<Service> a, b;
        auto fetch = [](ServiceLocator *l, std::shared_ptr<Service> *out) -> QCoro::Task<void> { *out = co_await l->getAsync<Service>(); };
        auto ta = fetch(&locator, &a);
        auto tb = fetch(&locator, &b);
        // Both requests overlap during the 10 ms creation and must end with the same pointer; a
        // second creation would raise `made` to 2.
        QVERIFY(test::waitUntil([&] { return a && b; }));
        QCOMPARE(a.get(), b.get());
        QCOMPARE(made, 1);
    }

    void resetDisposesCreatedInstancesInReverseOrder()
    {
        ServiceLocator locator;
        QStringList disposed;
        // Builds a hook that fits each service type through its `auto &` parameter. The inner
        // coroutine reads its captures after a suspension, so the stored hook has to stay alive
        // until its task is done.
        auto hook = [&disposed](QString name) {
            return [&disposed, name](auto &) -> QCoro::Task<void> {
                co_await sleepMs(1);
                disposed << name;
            };
        };
        locator.registerSingleton<Service>(std::make_shared<Service>(), DisposeHook<Service>(hook(QStringLiteral("first"))));
        locator.registerLazySingleton<Other>([] { return std::make_shared<Other>(); }, DisposeHook<Other>(hook(QStringLiteral("never made"))));
        locator.registerLazySingleton<Third>([] { return std::make_shared<Third>(); }, DisposeHook<Third>(hook(QStringLiteral("third"))));
        locator.registerFactory<int>([] { return std::make_shared<int>(1); });
        locator.get<Third>();
        locator.get<int>();
        await(locator.reset());
        // Registered as first, never made, third, and disposed from the end. The lazy entry nobody
        // asked for is passed over, and so is the factory's product, which has no hook.
        QCOMPARE(disposed, (QStringList{"third", "first"}));
        QCOMPARE(locator.size(), 0);
        QVERIFY(!locator.isRegistered<Service>());
        // Registration starts again from number 0.
        locator.registerFactory<int>([] { return std::make_shared<int>(1); });
        QCOMPARE(locator.numberOf<int>(), 0);
    }

    void failingDisposeStopsReset()
    {
        ServiceLocator locator;
        QStringList disposed;
        locator.registerSingleton<Service>(std::make_shared<Service>(), [&disposed](Service &) -> QCoro::Task<void> {
            disposed << QStringLiteral("first");
            co_return;
        });
        locator.registerSingleton<Other>(std::make_shared<Other>(), [](Other &) -> QCoro::Task<void> {
            throw std::runtime_error("cannot close");
            // Not reached, but it makes the lambda a coroutine, so the exception travels in the
            // task and not out of the call itself.
            co_return;
        });
        // Disposal goes backwards, so `Other` fails first and `Service`, registered before it, is
        // left undisposed; the exception reaches whoever awaits the reset.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(locator.reset()));
        QVERIFY(disposed.isEmpty());
    }

private:
    // The test keeps its own share so that it can read the recorded lists while the observer is
    // installed globally.
    std::shared_ptr<RecordingObserver> observer;
};

// Supplies a `main` with a core application, whose event loop the timers and coroutines need, and
// no graphical one.
QTEST_GUILESS_MAIN(KitTest)
#include "tst_kit.moc"
