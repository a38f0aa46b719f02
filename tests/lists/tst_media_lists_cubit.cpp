/*
 * Tests the media lists state holder on top of a real SQLite repository instead of a mock. After
 * start, the cubit follows the repository's stream and copies each delivered set of lists into its
 * state. Its write methods go to the repository, and the change comes back through that stream, so
 * tests can read the state right after awaiting a write. Ids and time are injected, which makes
 * created lists fully predictable.
 */
#include "features/library/data/sqlite_library_repository.h"
#include "features/lists/data/sqlite_media_list_repository.h"
#include "features/lists/presentation/media_lists_cubit.h"
#include "lists_fixture.h"

#include <QtTest>

using namespace korvel;
using namespace korvel::test;

class TestMediaListsCubit : public QObject {
    Q_OBJECT

    std::unique_ptr<LibraryDb> store;
    std::shared_ptr<SqliteMediaListRepository> repository;
    // The first id handed out is "id-1", which some tests use as a literal.
    std::shared_ptr<SequentialIds> ids;
    std::shared_ptr<FakeClock> clock;
    // Declared after the repository and store it depends on, so it is also destroyed before them.
    std::unique_ptr<MediaListsCubit> cubit;
    // Filled from the errorReported signal. One test object serves all test functions, so init has
    // to clear it.
    QStringList errors;

    // The state starts out as loading and leaves that phase with the first delivered lists.
    // Waiting for this keeps later checks from seeing the empty state.
    void startLoaded()
    {
        cubit->start();
        QVERIFY(waitUntil([&] { return !cubit->state().isLoading; }));
    }

private slots:
    void init()
    {
        store = std::make_unique<LibraryDb>();
        repository = std::make_shared<SqliteMediaListRepository>(store->db);
        auto titles = std::make_shared<SqliteLibraryRepository>(store->db);
        await(titles->saveAll({makeItem(QStringLiteral("a")), makeItem(QStringLiteral("b"))}));
        ids = std::make_shared<SequentialIds>();
        clock = std::make_shared<FakeClock>();
        cubit = std::make_unique<MediaListsCubit>(repository, ids, clock);
        errors.clear();
        // Connected before any test calls start, so an error during the first load is caught too.
        connect(cubit.get(), &StateHolder::errorReported, this, [this](const QString &error) { errors << error; });
    }
    void cleanup()
    {
        // Taken down in reverse order of use: the cubit, then the repository it listens to, then
        // the database.
        cubit.reset();
        repository.reset();
        store.reset();
    }

    void beforeTheFirstLoad()
    {
        const MediaListsState &state = cubit->state();
        QVERIFY(state.isLoading);
        // Before the first load favorites() falls back to an empty default, while listById finds
        // nothing, because the list collection itself is still empty.
        QCOMPARE(state.favorites(), MediaList::favorites());
        QVERIFY(!state.isFavorite(QStringLiteral("a")));
        QVERIFY(!state.listById(MediaList::favoritesId));
    }

    void startMirrorsTheStoreOnce()
    {
        store->countLoads();
        startLoaded();
        // A second start must not subscribe again, which would show up as a second load.
        cubit->start();
        QTest::qWait(20);
        QCOMPARE(store->listLoads(), 1);
        QCOMPARE(cubit->state().lists, QList<MediaList>{MediaList::favorites()});
        QCOMPARE(cubit->state().toString(), QStringLiteral("MediaListsState(isLoading: false, lists: [1 lists])"));
    }

    void createTrimsAndStamps()
    {
        startLoaded();
        // Surrounding spaces and the newline are cut off, leaving "Heist films".
        const MediaList made = await(cubit->create(QStringLiteral("🎬"), QStringLiteral("  Heist films \n")));
        QCOMPARE(made.id, QStringLiteral("id-1"));
        QCOMPARE(made.name, QStringLiteral("Heist films"));
        QCOMPARE(made.createdAt, clock->now());
        QCOMPARE(made.updatedAt, clock->now());
        // The new list is in the state as soon as create completes, with no further waiting.
        QCOMPARE(cubit->state().listById(QStringLiteral("id-1")), std::optional<MediaList>(made));
        QCOMPARE(cubit->state().customLists(), QList<MediaList>{made});
    }

    void editChangesOnlyNameAndIcon()
    {
        startLoaded();
        const MediaList made = await(cubit->create(QStringLiteral("🎬"), QStringLiteral("Old")));
        await(cubit->setMembership(made.id, QStringLiteral("a"), true));
        // A membership written behind the state holder's back (as the sync
        // engine does) and not published yet.
        await(store->db->transaction([](SqlConnection &connection) {
            // The lambda captures nothing, so the id is written out. It is the one create has just
            // assigned.
            SqliteMediaListRepository::insertEntry(connection, QStringLiteral("id-1"), entry(QStringLiteral("b"), 5));
        }));
        clock->advance(std::chrono::minutes(1));
        // The cubit's state knows a but not b at this point. Writing the whole list from the state
        // would delete b, so two entries afterwards show that edit leaves memberships alone. A
        // nullopt icon removes the icon; it does not mean "unchanged".
        await(cubit->edit(made.id, std::nullopt, QStringLiteral(" New ")));
        const MediaList after = *cubit->state().listById(made.id);
        QCOMPARE(after.name, QStringLiteral("New"));
        QVERIFY(!after.emoji);
        QCOMPARE(after.createdAt, made.createdAt);
        QCOMPARE(after.updatedAt, clock->now());
        QCOMPARE(after.entries.size(), 2);
    }

    void favouritesCannotBeEditedOrDeleted()
    {
        startLoaded();
        // Both calls complete without an error and without effect, and so does editing an unknown
        // id below, which must not create a list.
        await(cubit->edit(MediaList::favoritesId, QStringLiteral("⭐"), QStringLiteral("Mine")));
        await(cubit->deleteList(MediaList::favoritesId));
        QCOMPARE(cubit->state().favorites(), MediaList::favorites());
        await(cubit->edit(QStringLiteral("missing"), std::nullopt, QStringLiteral("x")));
        QCOMPARE(cubit->state().lists.size(), 1);
    }

    void toggleFavoriteAndRestore()
    {
        startLoaded();
        await(cubit->toggleFavorite(QStringLiteral("a")));
        clock->advance(std::chrono::seconds(1));
        await(cubit->toggleFavorite(QStringLiteral("b")));
        QVERIFY(cubit->state().isFavorite(QStringLiteral("a")));
        // Entries are sorted newest first. Title a was added one second before b, so it is last
        // and its date is the current time minus 1000 ms.
        const MediaListEntry removed = cubit->state().favorites().entries.last();
        QCOMPARE(removed, entry(QStringLiteral("a"), toMillis(clock->now()) - 1000));

        await(cubit->toggleFavorite(QStringLiteral("a")));
        QVERIFY(!cubit->state().isFavorite(QStringLiteral("a")));
        // If restoring used the current time, a would now come out ahead of b.
        clock->advance(std::chrono::minutes(5));
        await(cubit->restoreEntry(MediaList::favoritesId, removed));
        // Back in its old place, with its old date.
        QCOMPARE(cubit->state().favorites().entries.last(), removed);
        // Favourites are not counted as a custom list, even though they contain a.
        QVERIFY(cubit->state().customListsContaining(QStringLiteral("a")).isEmpty());
    }

    void customListsContaining()
    {
        startLoaded();
        const MediaList one = await(cubit->create(std::nullopt, QStringLiteral("One")));
        await(cubit->create(std::nullopt, QStringLiteral("Two")));
        await(cubit->setMembership(one.id, QStringLiteral("a"), true));
        await(cubit->toggleFavorite(QStringLiteral("a")));
        // Title a is in "One" and in Favourites, and "Two" is empty, so exactly one list is
        // expected.
        const QList<MediaList> containing = cubit->state().customListsContaining(QStringLiteral("a"));
        QCOMPARE(containing.size(), 1);
        QCOMPARE(containing.first().id, one.id);
        await(cubit->setMembership(one.id, QStringLiteral("a"), false));
        QVERIFY(cubit->state().customListsContaining(QStringLiteral("a")).isEmpty());
        await(cubit->deleteList(one.id));
        QVERIFY(!cubit->state().listById(one.id));
    }

    void failedWriteKeepsStateAndReports()
    {
        startLoaded();
        // A copy, not a reference, so that it still holds the old state after the failed write.
        const MediaListsState before = cubit->state();
        // The failure reaches the caller as an exception and is also reported through the signal,
        // once.
        QVERIFY_THROWS_EXCEPTION(SqlError, settle(cubit->setMembership(QStringLiteral("nope"), QStringLiteral("a"), true)));
        QCOMPARE(cubit->state(), before);
        QCOMPARE(errors.size(), 1);
    }

    void loadErrorIsReported()
    {
        // With the database closed, the first load fails. No lists arrive, so the state goes on
        // loading.
        await(store->db->close());
        cubit->start();
        QVERIFY(waitUntil([&] { return !errors.isEmpty(); }));
        QVERIFY(cubit->state().isLoading);
    }

    void closedCubitEmitsNothing()
    {
        startLoaded();
        int changes = 0;
        connect(cubit.get(), &StateHolder::changed, this, [&] { ++changes; });
        // Closing gives up the repository subscription at once, and a later start does not renew
        // it.
        cubit->close();
        QVERIFY(!repository->hasListeners());
        cubit->start();
        QVERIFY(!repository->hasListeners());
        // The write itself succeeds, since the repository is still in use. The closed cubit just
        // keeps its last state and signals no change.
        await(repository->addEntry(MediaList::favoritesId, entry(QStringLiteral("a"), 1)));
        QCOMPARE(changes, 0);
        QVERIFY(!cubit->state().isFavorite(QStringLiteral("a")));
    }
};

QTEST_GUILESS_MAIN(TestMediaListsCubit)
#include "tst_media_lists_cubit.moc"
