// When the sync controller runs the engine, and what it shows, with the
// timers moved by hand.

// Qt first: moc needs its configuration before the standard headers.
#include <QtTest>

#include "controller_fixture.h"
#include "core/platform/app_lifecycle.h"
#include "features/sync/presentation/sync_labels.h"
#include "l10n/app_localizations.h"
#include "l10n/texts.h"

#include <QSignalSpy>

using namespace korvel;
using namespace korvel::test;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(SyncError)

namespace {

const Instant syncedAt = instantFromMillis(1'704'463'380'000);

// A device's sync controller, started, once it has synced; its timers move
// only by hand.
std::unique_ptr<SyncCubit> startedController(Installation &device)
{
    SyncCubitOptions options;
    options.timers = std::make_shared<FakeTimers>();
    auto cubit = std::make_unique<SyncCubit>(device.account, device.engine, LocalChangeSource(), options);
    spawn(cubit->start());
    waitUntil([&] { return cubit->signedIn() && !cubit->syncing() && cubit->state().lastSyncedAt; });
    return cubit;
}

} // namespace

class TstSyncController : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Texts::instance()->setLanguage(QStringLiteral("en")); }

    void startRunsAndTicksEveryMinute()
    {
        Controller c(true);
        QVERIFY(c.cubit->signedIn());
        c.engine->lastSynced = instantFromMillis(1'700'000'000'000);
        c.start();
        QCOMPARE(c.engine->runs, 1);
        QVERIFY(c.cubit->syncing());
        QCOMPARE(c.cubit->statusText(), QStringLiteral("Syncing…"));
        c.engine->succeed(syncedAt);
        QVERIFY(!c.cubit->syncing());
        QCOMPARE(c.cubit->state().lastSyncedAt, std::optional(syncedAt));

        c.timers->advance(59s);
        QCOMPARE(c.engine->runs, 1);
        c.timers->advance(1s);
        QCOMPARE(c.engine->runs, 2);
        c.engine->succeed(syncedAt);
        c.timers->advance(60s);
        QCOMPARE(c.engine->runs, 3);

        // A tick during a run joins it; the engine makes it one follow-up.
        c.timers->advance(60s);
        QCOMPARE(c.engine->syncCalls, 4);
        QCOMPARE(c.engine->runs, 3);
        c.engine->succeed(syncedAt);

        // Starting again arms nothing twice.
        c.start();
        c.timers->advance(60s);
        QCOMPARE(c.engine->syncCalls, 5);
    }

    void signedOutStartsNothing()
    {
        Controller c(false);
        c.start();
        c.local.edit();
        c.timers->advance(10min);
        Q_EMIT AppLifecycle::instance()->resumed();
        QCoreApplication::processEvents();
        QCOMPARE(c.engine->syncCalls, 0);
        QCOMPARE(c.engine->pendingQuestions, 0);
        QCOMPARE(c.cubit->statusText(), QStringLiteral("Not synced yet"));
    }

    // Signed out at start although the bookkeeping says this device was in a
    // chain (it never left on purpose): its sign-in may sit in a keyring that
    // could not give it. The status says why; once the keyring gives it, the
    // device is back in its chain. A device never in a chain asks nothing.
    void aSignInTheKeyringWithholdsIsExplained_data()
    {
        QTest::addColumn<QString>("keyring");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("wasInChain");
        QTest::addColumn<int>("error"); // -1: none
        QTest::addColumn<bool>("signedIn");
        const int none = -1;
        QTest::newRow("locked") << "locked" << true << true << int(SyncError::keyringLocked) << false;
        QTest::newRow("no keyring") << "missing" << false << true << int(SyncError::keyringMissing) << false;
        QTest::newRow("unlocked since the start") << "usable" << true << true << none << true;
        QTest::newRow("nothing stored") << "usable" << false << true << none << false;
        QTest::newRow("never in a chain") << "locked" << true << false << none << false;
    }
    void aSignInTheKeyringWithholdsIsExplained()
    {
        QFETCH(QString, keyring);
        QFETCH(bool, stored);
        QFETCH(bool, wasInChain);
        QFETCH(int, error);
        QFETCH(bool, signedIn);
        Controller c(false);
        std::optional<QString> userId;
        if (stored) {
            // What the keyring holds from this device's earlier runs.
            Installation earlier(c.server);
            earlier.createChain();
            userId = earlier.client->account()->userId;
            c.device->secure->entries.insert(SecureAccountSessionStore::entryKey,
                                             earlier.secure->entries.value(SecureAccountSessionStore::entryKey));
        }
        // A locked keyring reads as empty or fails; it never keeps a write.
        c.device->secure->failWrites = keyring == QLatin1String("locked");
        c.device->secure->persistent = keyring != QLatin1String("missing");
        if (wasInChain)
            c.engine->lastSynced = syncedAt;
        const int writes = c.device->secure->writes;
        c.start();
        const std::optional<SyncError> expected = error < 0 ? std::nullopt : std::optional(SyncError(error));
        QVERIFY(waitUntil([&] { return c.cubit->signedIn() == signedIn && c.cubit->state().error == expected; }));
        if (signedIn)
            QCOMPARE(c.device->client->account()->userId, *userId);
        if (!wasInChain)
            QCOMPARE(c.device->secure->writes, writes);
        if (keyring != QLatin1String("locked") || !wasInChain)
            return;

        // Asked again (the sync set-up opened) after the keyring was unlocked.
        c.device->secure->failWrites = false;
        await(c.cubit->checkKeyring());
        QVERIFY(waitUntil([&] { return c.cubit->signedIn(); }));
        QCOMPARE(c.device->client->account()->userId, *userId);
        QCOMPARE(c.cubit->state().error, std::nullopt);
    }

    // A start that finds no sign-in asks the keyring only where one was
    // stored for this folder (a folder from before that was recorded tells
    // by its bookkeeping), and says that the device is out of its chain
    // where the bookkeeping still names it (a refused session, a folder
    // moved away from its sign-in).
    void whatASignedOutStartAsksAndSays_data()
    {
        QTest::addColumn<int>("record"); // -1: never recorded; 0: none stored; 1: one stored
        QTest::addColumn<bool>("namesAccount");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("error"); // -1: none
        const int none = -1;
        const int disconnected = int(SyncError::disconnected);
        const int locked = int(SyncError::keyringLocked);
        QTest::newRow("refused session, keyring locked") << 0 << true << true << false << disconnected;
        QTest::newRow("refused session") << 0 << true << false << false << disconnected;
        QTest::newRow("moved folder") << 1 << true << false << true << disconnected;
        QTest::newRow("stored, keyring locked") << 1 << true << true << true << locked;
        QTest::newRow("recorded before, keyring locked") << -1 << true << true << true << locked;
        QTest::newRow("wiped, keyring locked") << -1 << false << true << false << none;
        QTest::newRow("left on purpose") << 0 << false << false << false << none;
    }
    void whatASignedOutStartAsksAndSays()
    {
        QFETCH(int, record);
        QFETCH(bool, namesAccount);
        QFETCH(bool, locked);
        QFETCH(bool, asked);
        QFETCH(int, error);
        Controller c(false);
        if (record >= 0)
            c.device->preferences->values->insert(SecureAccountSessionStore::storedKey, record == 1);
        c.engine->account = namesAccount;
        if (namesAccount)
            c.engine->lastSynced = syncedAt;
        c.device->secure->failWrites = locked;
        c.device->secure->readsEmpty = locked;
        const int writes = c.device->secure->writes;
        c.start();
        const std::optional<SyncError> expected = error < 0 ? std::nullopt : std::optional(SyncError(error));
        QVERIFY(waitUntil([&] { return c.cubit->state().error == expected && c.cubit->signInRead(); }));
        // Settled: nothing more comes.
        QTest::qWait(50);
        QCOMPARE(c.cubit->state().error, expected);
        QCOMPARE(c.device->secure->writes > writes, asked);
        QVERIFY(!c.cubit->signedIn());
        if (expected == SyncError::disconnected)
            QCOMPARE(c.cubit->errorText(), QStringLiteral("This device is no longer part of sync. Your library and "
                                                          "its changes are kept here \u2013 connect it again to sync "
                                                          "them."));
        // A keyring that answers and has no sign-in: not asked again at the
        // next start.
        if (asked && !locked)
            QCOMPARE(c.device->preferences->values->value(SecureAccountSessionStore::storedKey), QVariant(false));
    }

    void unavailableSyncArmsNothing()
    {
        Controller c(true);
        c.engine->available = false;
        c.start();
        c.timers->advance(10min);
        QCOMPARE(c.engine->syncCalls, 0);
        QCOMPARE(c.timers->pending(), 0);
    }

    void localEditsAreDebounced()
    {
        Controller c(true);
        c.start();
        c.engine->succeed(syncedAt);
        // Ten edits within two seconds: one run, three seconds after the last.
        for (int i = 0; i < 10; ++i) {
            c.local.edit();
            c.timers->advance(200ms);
        }
        c.timers->advance(2799ms);
        QCOMPARE(c.engine->runs, 1);
        c.timers->advance(1ms);
        QCOMPARE(c.engine->pendingQuestions, 1);
        QCOMPARE(c.engine->runs, 2);
        c.engine->succeed(syncedAt);

        // Changes published by a run itself find nothing pending.
        c.engine->pending = false;
        c.local.edit();
        c.timers->advance(3s);
        QCOMPARE(c.engine->pendingQuestions, 2);
        QCOMPARE(c.engine->runs, 2);

        // A run from another trigger cancels a waiting debounce.
        c.engine->pending = true;
        c.local.edit();
        c.timers->advance(1s);
        spawn(c.cubit->syncNow());
        QCoreApplication::processEvents();
        c.engine->succeed(syncedAt);
        c.timers->advance(5s);
        QCOMPARE(c.engine->pendingQuestions, 2);
        QCOMPARE(c.engine->runs, 3);
    }

    void resumeRuns()
    {
        Controller c(true);
        c.start();
        c.engine->succeed(syncedAt);
        Q_EMIT AppLifecycle::instance()->resumed();
        QCoreApplication::processEvents();
        QCOMPARE(c.engine->runs, 2);
    }

    void failuresShowAndClear_data()
    {
        QTest::addColumn<SyncError>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("network") << SyncError::network << "Can't reach the server – will try again later.";
        QTest::newRow("maintenance") << SyncError::maintenance
                                     << "Server maintenance – syncing will resume automatically afterwards.";
        QTest::newRow("session expired") << SyncError::sessionExpired
                                         << "This device is no longer part of sync. Connect it again.";
        QTest::newRow("account required") << SyncError::accountRequired
                                          << "This device is no longer part of sync. Connect it again.";
        QTest::newRow("decrypt") << SyncError::decrypt << "The data on the server can't be decrypted with this key.";
        QTest::newRow("reset") << SyncError::reset << "Sync failed.";
        QTest::newRow("server") << SyncError::server << "Sync failed.";
    }

    void failuresShowAndClear()
    {
        QFETCH(SyncError, error);
        QFETCH(QString, text);
        Controller c(true);
        c.start();
        c.engine->fail(std::make_exception_ptr(SyncException(error)));
        QCOMPARE(c.cubit->state().error, std::optional(error));
        QCOMPARE(c.cubit->statusText(), text);
        QCOMPARE(c.cubit->errorText(), text);
        QVERIFY(c.cubit->signedIn());

        spawn(c.cubit->syncNow());
        QCoreApplication::processEvents();
        c.engine->succeed(syncedAt);
        QVERIFY(!c.cubit->hasError());
        QCOMPARE(c.cubit->statusText(),
                 QStringLiteral("Last synced: ") + SyncLabels::syncTimeText(Texts::instance()->localizations(),
                                                                            toLocalDateTime(syncedAt)));
    }

    void otherFailuresAreServerFailuresAndReported()
    {
        Controller c(true);
        QSignalSpy reported(c.cubit.get(), &StateHolder::errorReported);
        c.start();
        c.engine->fail(std::make_exception_ptr(std::logic_error("malformed answer")));
        QCOMPARE(c.cubit->state().error, std::optional(SyncError::server));
        QCOMPARE(reported.count(), 1);
        QVERIFY(reported.first().first().toString().contains("malformed answer"));
    }

    void leavingTheChain_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("expired");
        QTest::newRow("own sign-out") << "signOut" << false;
        QTest::newRow("chain deleted") << "deleteChain" << false;
        QTest::newRow("account refused by the server") << "refused" << true;
    }

    void leavingTheChain()
    {
        QFETCH(QString, how);
        QFETCH(bool, expired);
        Controller c(true);
        c.start();
        c.engine->succeed(syncedAt);
        if (how == "signOut")
            await(c.cubit->signOut());
        else if (how == "deleteChain")
            await(c.cubit->deleteChain());
        else
            c.accountRefused();
        QVERIFY(waitUntil([&] { return !c.cubit->signedIn(); }));
        // Only the person's own leaving forgets the chain and drops the
        // changes not yet sent.
        QCOMPARE(c.engine->resets, expired ? 0 : 1);
        QCOMPARE(c.cubit->state(), (SyncStatus{false, SyncPhase::idle, std::nullopt,
                                               expired ? std::optional(SyncError::sessionExpired) : std::nullopt, true}));
        // Ticks go on, but nothing runs while signed out.
        c.timers->advance(2min);
        QCOMPARE(c.engine->runs, 1);
        QVERIFY(!c.cubit->recoveryPhrase());
    }

    void pendingChangesThroughALostSession_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("removalKept");
        QTest::newRow("session refused by the server") << "refused" << true;
        QTest::newRow("own sign-out") << "signOut" << false;
    }

    // A real engine on two devices: a removal not yet sent when the device
    // leaves the chain.
    void pendingChangesThroughALostSession()
    {
        QFETCH(QString, how);
        QFETCH(bool, removalKept);
        KorvelTestServer server;
        QVERIFY(server.start());
        Installation a(server);
        Installation b(server);
        a.save(makeTitle("t1", "Favourite"));
        a.addEntry(MediaList::favoritesId, "t1");
        const SyncKey key = a.createChain();
        a.sync();
        b.join(key);
        const std::unique_ptr<SyncCubit> started = startedController(b);
        SyncCubit &cubit = *started;
        auto idleAndSynced = [&] { return cubit.signedIn() && !cubit.syncing() && cubit.state().lastSyncedAt; };
        QVERIFY(idleAndSynced());
        QVERIFY(b.list(MediaList::favoritesId)->contains("t1"));

        await(b.listRepository->removeEntry(MediaList::favoritesId, "t1"));
        QCOMPARE(b.outboxSize(), 1);
        if (how == "refused") {
            // The next run meets a refused renewal.
            server.expireAccessTokens();
            server.revokeRefreshTokens();
            await(cubit.syncNow());
        } else {
            await(cubit.signOut());
        }
        QVERIFY(waitUntil([&] { return !cubit.signedIn(); }));
        QCOMPARE(cubit.state().error,
                 removalKept ? std::optional(SyncError::sessionExpired) : std::optional<SyncError>());
        QCOMPARE(b.outboxSize(), removalKept ? 1 : 0);
        // Only leaving on purpose forgets the chain.
        QCOMPARE(await(b.store->loadState()).userId.has_value(), removalKept);

        // Joining again with the twelve words.
        if (how == "refused")
            a.join(key);
        b.join(key);
        QVERIFY(waitUntil(idleAndSynced));
        QCOMPARE(cubit.state().error, std::optional<SyncError>());
        a.sync();
        QVERIFY(server.violations().isEmpty());
        QCOMPARE(b.outboxSize(), 0);
        QCOMPARE(a.list(MediaList::favoritesId)->contains("t1"), !removalKept);
        QCOMPARE(b.list(MediaList::favoritesId)->contains("t1"), !removalKept);
        cubit.close();
    }

    void clearedFieldsStayClearedThroughALostSession_data()
    {
        QTest::addColumn<QString>("how");          // how the server came to refuse B's session
        QTest::addColumn<QString>("clearedOn");    // "B" before the refusal, "A" while B is out
        QTest::addColumn<bool>("offline");         // B's edit waited through a run that found no server
        QTest::addColumn<bool>("thirdJoins");      // C, with its own copy of the title, joins while B is out
        QTest::addColumn<QStringList>("cleared");
        QTest::newRow("renewal refused: rating and note cleared here")
            << "renewal" << "B" << false << false << QStringList({"rating", "note"});
        QTest::newRow("device revoked: rating and note cleared here")
            << "revoked" << "B" << false << false << QStringList({"rating", "note"});
        QTest::newRow("renewal refused: progress cleared offline")
            << "renewal" << "B" << true << false << QStringList({"progress"});
        QTest::newRow("device revoked: rating cleared offline")
            << "revoked" << "B" << true << false << QStringList({"rating"});
        QTest::newRow("renewal refused: note cleared on the other device meanwhile")
            << "renewal" << "A" << false << false << QStringList({"note"});
        QTest::newRow("device revoked: everything cleared on the other device meanwhile")
            << "revoked" << "A" << false << false << QStringList({"rating", "note", "progress"});
        QTest::newRow("renewal refused: cleared here, a third device joins meanwhile")
            << "renewal" << "B" << false << true << QStringList({"rating", "note"});
        QTest::newRow("device revoked: cleared here, a third device joins meanwhile")
            << "revoked" << "B" << false << true << QStringList({"rating", "note"});
    }

    // A real engine on each device: B's session is refused and B joins the
    // same chain again with its twelve words. What was cleared, on either
    // side, stays cleared everywhere, also when a device that joined
    // meanwhile merged its own copy of the title into the chain's.
    void clearedFieldsStayClearedThroughALostSession()
    {
        QFETCH(QString, how);
        QFETCH(QString, clearedOn);
        QFETCH(bool, offline);
        QFETCH(bool, thirdJoins);
        QFETCH(QStringList, cleared);
        KorvelTestServer server;
        QVERIFY(server.start());
        Installation a(server);
        Installation b(server);
        Installation c(server);
        MediaItem series = makeTitle("t1", "Series", QStringLiteral("1399"), 1'700'000'000'000);
        series.type = MediaType::series;
        series.rating = 8;
        series.note = QStringLiteral("A's note");
        series.progress = WatchProgress{2, 3};
        a.save(series);
        if (thirdJoins) {
            // C's own copy, from the catalogue: older and bare, added before
            // A added it, so the merge changes only the chain's added date.
            MediaItem own = makeTitle("c1", "Series", QStringLiteral("1399"), 1'699'000'000'000);
            own.type = MediaType::series;
            own.addedAt = instantFromMillis(1'680'000'000'000);
            c.save(own);
        }
        const SyncKey key = a.createChain();
        a.sync();
        b.join(key);
        const std::unique_ptr<SyncCubit> started = startedController(b);
        SyncCubit &cubit = *started;
        auto idleAndSynced = [&] { return cubit.signedIn() && !cubit.syncing() && cubit.state().lastSyncedAt; };
        QVERIFY(idleAndSynced());
        QCOMPARE(b.title("t1")->rating, std::optional(8));

        auto clear = [&](Installation &device) {
            MediaItem edited = *device.title("t1");
            if (cleared.contains("rating"))
                edited.rating.reset();
            if (cleared.contains("note"))
                edited.note.reset();
            if (cleared.contains("progress"))
                edited.progress.reset();
            edited.updatedAt = instantFromMillis(1'700'000'500'000);
            device.save(edited);
        };
        if (clearedOn == "B") {
            nextMillisecond();
            clear(b);
            if (offline) {
                ServerFault unreachable;
                unreachable.kind = ServerFault::Kind::Close;
                unreachable.path = QStringLiteral("/api/*");
                unreachable.times = -1;
                server.addFault(unreachable);
                await(cubit.syncNow());
                QCOMPARE(cubit.state().error, std::optional(SyncError::network));
                server.clearFaults();
                QCOMPARE(b.outboxSize(), 1);
            }
        }

        // The server refuses B's session at B's next run.
        if (how == "renewal") {
            server.expireAccessTokens();
            server.revokeRefreshTokens();
        } else {
            const QString session = b.client->account()->sessionId;
            await(a.account->removeDevice(session));
        }
        await(cubit.syncNow());
        QVERIFY(waitUntil([&] { return !cubit.signedIn(); }));
        QCOMPARE(cubit.state().error, std::optional(SyncError::sessionExpired));
        if (clearedOn == "A") {
            if (how == "renewal")
                a.join(key); // A's own session went with the renewal
            clear(a);
            a.sync();
        }
        if (thirdJoins) {
            c.join(key);
            c.sync();
            QCOMPARE(c.title("t1")->addedAt, instantFromMillis(1'680'000'000'000));
        }

        // Joining again with the twelve words.
        b.join(key);
        QVERIFY(waitUntil(idleAndSynced));
        QCOMPARE(cubit.state().error, std::optional<SyncError>());
        if (how == "renewal" && clearedOn == "B")
            a.join(key);
        a.sync();
        // A device that joins now shows what the chain holds.
        if (!thirdJoins)
            c.join(key);
        c.sync();
        QVERIFY(server.violations().isEmpty());
        for (Installation *device : {&a, &b, &c}) {
            const std::optional<MediaItem> got = device->title("t1");
            QVERIFY(got);
            QCOMPARE(got->rating, cleared.contains("rating") ? std::nullopt : std::optional(8));
            QCOMPARE(got->note, cleared.contains("note") ? std::nullopt : std::optional<QString>("A's note"));
            QCOMPARE(got->progress,
                     cleared.contains("progress") ? std::nullopt : std::optional(WatchProgress{2, 3}));
            QCOMPARE(got->updatedAt, instantFromMillis(1'700'000'500'000));
        }
        QCOMPARE(b.outboxSize(), 0);
        cubit.close();
    }

    void signOutDuringARunEndsClean_data()
    {
        QTest::addColumn<bool>("resetWaits");
        QTest::addColumn<bool>("tickDuringReset");
        QTest::newRow("reset waits for the failing run") << true << false;
        QTest::newRow("a tick joins while the reset waits") << true << true;
        QTest::newRow("the run fails after the reset") << false << false;
    }

    void signOutDuringARunEndsClean()
    {
        QFETCH(bool, resetWaits);
        QFETCH(bool, tickDuringReset);
        Controller c(true);
        c.engine->resetWaits = resetWaits;
        c.start();
        QVERIFY(c.engine->isRunning());
        bool signedOut = false;
        auto leave = [](SyncCubit *cubit, bool *done) -> QCoro::Task<void> {
            co_await cubit->signOut();
            *done = true;
        };
        auto task = leave(c.cubit.get(), &signedOut);
        QCoreApplication::processEvents();
        if (tickDuringReset)
            c.timers->advance(60s);
        // The run loses its account half-way.
        c.engine->fail(std::make_exception_ptr(SyncException(SyncError::accountRequired)));
        QVERIFY(waitUntil([&] { return signedOut && !c.cubit->signedIn(); }));
        QCoreApplication::processEvents();
        QCOMPARE(c.cubit->state(), (SyncStatus{false, SyncPhase::idle, std::nullopt, std::nullopt, true}));
        QCOMPARE(c.engine->runs, 1);
    }

    void failedChainDeletionChangesNothing()
    {
        Controller c(true);
        c.start();
        c.engine->succeed(syncedAt);
        const SyncStatus before = c.cubit->state();
        ServerFault refused;
        refused.method = "DELETE";
        refused.path = AccountService::accountPath;
        refused.status = 500;
        refused.body = R"({"error":{"code":"internal"}})";
        c.server.addFault(refused);
        std::optional<AccountError> error;
        try {
            await(c.cubit->deleteChain());
        } catch (const AccountException &failure) {
            error = failure.error();
        }
        QCOMPARE(error, std::optional(AccountError::unexpected));
        QCOMPARE(c.cubit->state(), before);
        QVERIFY(c.device->client->account());
        // The flag did not stay set: a later refusal by the server shows.
        c.accountRefused();
        QVERIFY(waitUntil([&] { return !c.cubit->signedIn(); }));
        QCOMPARE(c.cubit->state().error, std::optional(SyncError::sessionExpired));
    }

    void signingInRuns()
    {
        Controller c(false);
        c.start();
        await(c.cubit->createChain());
        QVERIFY(waitUntil([&] { return c.engine->runs == 1; }));
        QVERIFY(c.cubit->signedIn());
        QVERIFY(c.cubit->syncing());
        c.engine->succeed(syncedAt);
        QCOMPARE(c.cubit->state(), (SyncStatus{true, SyncPhase::idle, syncedAt, std::nullopt, true}));
        QCOMPARE(c.cubit->recoveryPhrase()->size(), 12);
    }

    void closingDuringARunEmitsNothingMore()
    {
        Controller c(true);
        c.start();
        QSignalSpy changes(c.cubit.get(), &StateHolder::changed);
        c.cubit->close();
        c.engine->succeed(syncedAt);
        c.local.edit();
        c.timers->advance(5min);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(c.engine->runs, 1);
        QCOMPARE(c.timers->pending(), 0);
    }

    void labels()
    {
        const QDateTime time(QDate(2024, 1, 5), QTime(14, 3));
        QCOMPARE(SyncLabels::syncTimeText(AppLocalizations::forLanguage(u"en"), time), QStringLiteral("Jan 5 14:03"));
        QCOMPARE(SyncLabels::syncTimeText(AppLocalizations::forLanguage(u"ja"), time), QStringLiteral("1月5日 14:03"));
        QCOMPARE(SyncStatus({true, SyncPhase::syncing, std::nullopt, SyncError::network, true}).toString(),
                 QStringLiteral("SyncStatus(signedIn: true, phase: SyncPhase.syncing, lastSyncedAt: null, "
                                "error: SyncError.network, available: true)"));
    }
};

QTEST_GUILESS_MAIN(TstSyncController)
#include "tst_sync_controller.moc"
