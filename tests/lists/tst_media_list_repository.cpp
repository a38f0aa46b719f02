/*
 * Runs the SQLite media list repository against a database fixture that is rebuilt for each test.
 * Tests write through the repository, then look at the result through getAll, through direct SQL,
 * or through a Listener that records what watchAll delivers. Four titles are saved first, because
 * memberships of unknown titles are dropped on writing. Several tests count publications and
 * loads, so the number and timing of notifications are part of what is checked, not just the
 * stored data.
 */
#include "features/library/data/sqlite_library_repository.h"
#include "features/lists/data/sqlite_media_list_repository.h"
#include "lists_fixture.h"

#include <QtTest>

using namespace korvel;
using namespace korvel::test;

namespace {

// Records what one watchAll subscription delivers. The handlers capture this, so a Listener must
// stay where it is once listen has been called. The subscription is the last member and is
// therefore destroyed before the containers the handlers append to.
struct Listener {
    QList<QList<MediaList>> lists;
    QStringList errors;
    bool done = false;
    Subscription subscription;

    // Tests wait for the first value before they act, so later counts start from one known
    // publication.
    void listen(MediaListRepository &repository)
    {
        subscription = repository.watchAll(StreamHandlers<QList<MediaList>>{
            [this](const QList<MediaList> &value) { lists.append(value); },
            [this](const QString &error) { errors.append(error); },
            [this] { done = true; }});
    }
};

// Favourites have an empty name, so "*" stands for them and keeps them visible in the expected
// orders.
QStringList names(const QList<MediaList> &lists)
{
    QStringList out;
    for (const MediaList &list : lists)
        out << (list.isFavorites() ? QStringLiteral("*") : list.name);
    return out;
}

// Keeps the order of the entries, which lets tests check sorting as well as content.
QStringList mediaIds(const MediaList &list)
{
    QStringList out;
    for (const MediaListEntry &e : list.entries)
        out << e.mediaId;
    return out;
}

} // namespace

class TestMediaListRepository : public QObject {
    Q_OBJECT

    std::unique_ptr<LibraryDb> store;
    std::shared_ptr<SqliteMediaListRepository> repository;

    // Reads through getAll, so the result has passed the repository's own loading and sorting. An
    // unknown id gives nullopt.
    std::optional<MediaList> stored(const QString &id)
    {
        for (const MediaList &list : await(repository->getAll())) {
            if (list.id == id)
                return list;
        }
        return std::nullopt;
    }

private slots:
    void init()
    {
        store = std::make_unique<LibraryDb>();
        repository = std::make_shared<SqliteMediaListRepository>(store->db);
        auto titles = std::make_shared<SqliteLibraryRepository>(store->db);
        // The ids that entries may refer to. "ghost" is left out on purpose, and the last id mixes
        // a quote, SQL wildcards and an emoji.
        await(titles->saveAll({makeItem(QStringLiteral("a")), makeItem(QStringLiteral("b")), makeItem(QStringLiteral("c")),
                               makeItem(QString::fromUtf16(u"q'%_🎬"))}));
    }
    void cleanup()
    {
        // The repository was built on the fixture's database, so it is released first.
        repository.reset();
        store.reset();
    }

    void freshDatabaseHasOnlyFavourites()
    {
        // Favourites exist before anything has been written, and they equal the default value,
        // dates included.
        QCOMPARE(await(repository->getAll()), QList<MediaList>{MediaList::favorites()});
    }

    void saveKeepsKnownTitlesNewestFirst()
    {
        // The ghost entry at 20 has no title and is dropped. The other two come back by descending
        // date: b at 30, then a at 10.
        await(repository->save(makeList(QStringLiteral("l"), QStringLiteral("L"),
                                        {entry(QStringLiteral("a"), 10), entry(QStringLiteral("ghost"), 20),
                                         entry(QStringLiteral("b"), 30)})));
        QCOMPARE(mediaIds(*stored(QStringLiteral("l"))), (QStringList{"b", "a"}));

        // A second save makes the memberships exactly the given entries.
        await(repository->save(makeList(QStringLiteral("l"), QStringLiteral("L2"), {entry(QStringLiteral("c"), 5)})));
        QCOMPARE(mediaIds(*stored(QStringLiteral("l"))), QStringList{QStringLiteral("c")});
        QCOMPARE(stored(QStringLiteral("l"))->name, QStringLiteral("L2"));
        // Saving under an existing id updates that row and does not add a second one.
        QCOMPARE(store->scalar("SELECT COUNT(*) FROM media_lists WHERE id = 'l'"), 1);
    }

    void namesAndIdsAreStoredExactly_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("quotes") << QStringLiteral("l'\"") << QStringLiteral("Bob's \"best\"");
        QTest::newRow("wildcards") << QStringLiteral("%_") << QStringLiteral("100% _x_");
        QTest::newRow("emoji rtl") << QString::fromUtf16(u"🍿") << QString::fromUtf16(u"أفلام 🍿 שלום");
        QTest::newRow("empty name") << QStringLiteral("e") << QStringLiteral("");
    }
    void namesAndIdsAreStoredExactly()
    {
        QFETCH(QString, id);
        QFETCH(QString, name);
        // Must equal the fourth title saved in init, otherwise the entry would be dropped and the
        // comparison below would fail.
        const QString media = QString::fromUtf16(u"q'%_🎬");
        const MediaList list = makeList(id, name, {entry(media, 1)}, QString::fromUtf16(u"👨‍👩‍👧"));
        await(repository->save(list));
        QCOMPARE(stored(id), std::optional<MediaList>(list));
        // Removal has to match the ids literally. With "%_" as list id, this also exercises
        // characters that are wildcards in a LIKE pattern.
        await(repository->removeEntry(id, media));
        QVERIFY(stored(id)->entries.isEmpty());
        await(repository->remove(id));
        // The one list left is Favourites.
        QCOMPARE(await(repository->getAll()).size(), 1);
    }

    void addEntryKeepsTheFirstDateAndPublishes()
    {
        Listener listener;
        listener.listen(*repository);
        QVERIFY(waitUntil([&] { return listener.lists.size() == 1; }));
        await(repository->addEntry(MediaList::favoritesId, entry(QStringLiteral("a"), 100)));
        await(repository->addEntry(MediaList::favoritesId, entry(QStringLiteral("a"), 999)));
        // One initial value plus one per addEntry, although the second call changed no date. There
        // is no wait here, so each publication must have arrived by the time its write completes.
        QCOMPARE(listener.lists.size(), 3);
        // Favourites sort first, hence first(). The entry keeps 100, because adding a title that
        // is already present does not overwrite its date with 999.
        QCOMPARE(listener.lists.last().first().entries, QList<MediaListEntry>{entry(QStringLiteral("a"), 100)});
        await(repository->addEntry(MediaList::favoritesId, entry(QStringLiteral("ghost"), 1))); // dropped silently
        QCOMPARE(listener.lists.last().first().entries.size(), 1);
    }

    void addEntryToMissingListFails()
    {
        Listener listener;
        listener.listen(*repository);
        QVERIFY(waitUntil([&] { return listener.lists.size() == 1; }));
        // A missing list is an error, unlike a missing title, which is dropped. The failed write
        // must leave no row and cause no publication.
        QVERIFY_THROWS_EXCEPTION(SqlError, settle(repository->addEntry(QStringLiteral("nope"), entry(QStringLiteral("a"), 1))));
        QCOMPARE(listener.lists.size(), 1);
        QCOMPARE(store->scalar("SELECT COUNT(*) FROM media_list_entries"), 0);
    }

    void favouritesCannotBeRemoved()
    {
        await(repository->addEntry(MediaList::favoritesId, entry(QStringLiteral("a"), 1)));
        Listener listener;
        listener.listen(*repository);
        QVERIFY(waitUntil([&] { return listener.lists.size() == 1; }));
        // Empties the outbox of whatever earlier writes queued, so the count below speaks for
        // remove alone.
        await(store->db->transaction([](SqlConnection &connection) { connection.exec("DELETE FROM sync_outbox"); }));
        await(repository->remove(MediaList::favoritesId));
        // Runs the event loop for a moment, so that a late publication would still be counted.
        QTest::qWait(20);
        QCOMPARE(listener.lists.size(), 1);
        QCOMPARE(store->scalar("SELECT COUNT(*) FROM sync_outbox"), 0);
        QCOMPARE(stored(MediaList::favoritesId)->entries.size(), 1);
    }

    void removeTakesMembershipsAlong()
    {
        await(repository->save(makeList(QStringLiteral("l"), QStringLiteral("L"), {entry(QStringLiteral("a"), 1)})));
        await(repository->remove(QStringLiteral("l")));
        // Counted in the table itself, since getAll could not show memberships whose list is gone.
        QCOMPARE(store->scalar("SELECT COUNT(*) FROM media_list_entries"), 0);
        QCOMPARE(await(repository->getAll()).size(), 1);
    }

    void replaceAllKeepsAFreshFavourites()
    {
        MediaList favourites = MediaList::favorites({entry(QStringLiteral("a"), 1)});
        // A date other than the default, so the comparison after replaceAll proves that Favourites
        // were reset and not just emptied.
        favourites.updatedAt = instantFromMillis(77);
        await(repository->saveAll({favourites, makeList(QStringLiteral("l"), QStringLiteral("L"))}));
        await(repository->replaceAll({}));
        QCOMPARE(await(repository->getAll()), QList<MediaList>{MediaList::favorites()});

        // The given set has no Favourites, yet they remain beside the new list.
        await(repository->replaceAll({makeList(QStringLiteral("m"), QStringLiteral("M"), {entry(QStringLiteral("b"), 2)})}));
        QCOMPARE(names(await(repository->getAll())), (QStringList{"*", "M"}));
    }

    void favouritesHaveNoNameOrIcon()
    {
        MediaList favourites = MediaList::favorites();
        favourites.name = QStringLiteral("Mine");
        favourites.emoji = QStringLiteral("⭐");
        await(repository->save(favourites));
        // Checks the columns directly: name is stored as empty text and emoji as NULL, so the
        // values set above do not reach the database.
        QCOMPARE(store->text("SELECT name FROM media_lists WHERE id = 'favorites'"), QStringLiteral(""));
        QCOMPARE(store->scalar("SELECT emoji IS NULL FROM media_lists WHERE id = 'favorites'"), 1);
        QCOMPARE(*stored(MediaList::favoritesId), MediaList::favorites());
    }

    void listsSortFavouritesFirstThenByName()
    {
        // A case-sensitive sort would give Beta, Gamma, alpha. Neither the ids nor the order of
        // saving matches the expected result, so the name must decide.
        await(repository->saveAll({makeList(QStringLiteral("1"), QStringLiteral("Beta")),
                                   makeList(QStringLiteral("2"), QStringLiteral("alpha")),
                                   makeList(QStringLiteral("3"), QStringLiteral("Gamma"))}));
        QCOMPARE(names(await(repository->getAll())), (QStringList{"*", "alpha", "Beta", "Gamma"}));
    }

    // A rename writes the list's own row only: memberships committed since the
    // caller's copy was taken stay.
    void saveDetailsLeavesMembershipsAlone()
    {
        const MediaList list = makeList(QStringLiteral("l"), QStringLiteral("Old"), {entry(QStringLiteral("a"), 1)});
        await(repository->save(list));
        await(repository->addEntry(QStringLiteral("l"), entry(QStringLiteral("b"), 2)));
        MediaList renamed = list; // the stale copy, without b
        renamed.name = QStringLiteral("New");
        renamed.emoji = QStringLiteral("🎞");
        // Clearing the entries makes the check strict: a full save of this copy would delete both
        // a and b.
        renamed.entries.clear();
        await(repository->saveDetails(renamed));
        const MediaList after = *stored(QStringLiteral("l"));
        QCOMPARE(after.name, QStringLiteral("New"));
        QCOMPARE(after.emoji, std::optional<QString>(QStringLiteral("🎞")));
        QCOMPARE(mediaIds(after), (QStringList{"b", "a"}));
    }

    void publicationsAndLoads()
    {
        store->countLoads();
        await(repository->addEntry(MediaList::favoritesId, entry(QStringLiteral("a"), 1)));
        // Without a listener, a write does not load the lists at all.
        QCOMPARE(store->listLoads(), 0);

        Listener listener;
        listener.listen(*repository);
        QVERIFY(waitUntil([&] { return listener.lists.size() == 1; }));
        await(repository->removeEntry(MediaList::favoritesId, QStringLiteral("a")));
        QCOMPARE(listener.lists.size(), 2); // before the write returned
        QVERIFY(listener.lists.last().first().entries.isEmpty());
        // One load for the new subscription and one for the publication after removeEntry.
        QCOMPARE(store->listLoads(), 2);
    }

    void transactionLevelOperations()
    {
        await(repository->save(makeList(QStringLiteral("l"), QStringLiteral("L"), {entry(QStringLiteral("a"), 1)})));
        Listener listener;
        listener.listen(*repository);
        QVERIFY(waitUntil([&] { return listener.lists.size() == 1; }));
        // The static functions work on the caller's connection inside its transaction and publish
        // nothing. The caller has to follow up with notifyChanged after the commit.
        const auto read = await(store->db->transaction([](SqlConnection &connection) {
            MediaList row = makeList(QStringLiteral("l"), QStringLiteral("Synced"));
            SqliteMediaListRepository::writeList(connection, row);
            SqliteMediaListRepository::writeList(connection, makeList(QStringLiteral("n"), QStringLiteral("New")));
            return std::make_pair(SqliteMediaListRepository::readList(connection, QStringLiteral("l")),
                                  SqliteMediaListRepository::readList(connection, QStringLiteral("none")));
        }));
        // readList returns the list's own row without its entries: the membership of a is still
        // stored, as the last check shows, but is not part of this value.
        QCOMPARE(read.first, std::optional<MediaList>(makeList(QStringLiteral("l"), QStringLiteral("Synced"))));
        QVERIFY(!read.second);
        QTest::qWait(20);
        QCOMPARE(listener.lists.size(), 1);
        await(repository->notifyChanged());
        QCOMPARE(names(listener.lists.last()), (QStringList{"*", "New", "Synced"}));
        // "Synced" sorts after "New", so last() is the list that was saved with an entry.
        QCOMPARE(listener.lists.last().last().entries.size(), 1); // writeList left the entries
    }

    void disposeEndsTheStream()
    {
        Listener listener;
        listener.listen(*repository);
        QVERIFY(waitUntil([&] { return listener.lists.size() == 1; }));
        await(repository->dispose());
        QVERIFY(listener.done);
        // After dispose a write is refused with its own error type. The database stays open, and
        // its single row is Favourites.
        QVERIFY_THROWS_EXCEPTION(RepositoryDisposedError, settle(repository->save(makeList(QStringLiteral("l"), QStringLiteral("L")))));
        QCOMPARE(store->scalar("SELECT COUNT(*) FROM media_lists"), 1);
    }
};

QTEST_GUILESS_MAIN(TestMediaListRepository)
#include "tst_media_list_repository.moc"
