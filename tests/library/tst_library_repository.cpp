/*
 * Checks the SQLite library repository on a fresh database per test: how titles are written, read
 * back and ordered, what reaches the sync outbox, and when listeners are told. Writes publish a
 * reloaded list only after they succeed and only while someone listens. Listener records these
 * publications; its first list arrives asynchronously, so tests wait for it, while later ones are
 * there by the time the awaited write returns. Some tests put rows in with plain SQL, which skips
 * the repository and publishes nothing.
 */
#include "features/library/data/sqlite_library_repository.h"
#include "library_fixture.h"

#include <QtTest>

using namespace korvel;
using namespace korvel::test;

namespace {

// Collects everything a watchAll() listener receives.
struct Listener {
    // One entry for each publication, in order, so the size tells how many there were and last()
    // is the newest.
    QList<QList<MediaItem>> lists;
    QStringList errors;
    bool done = false;
    // Cancelling this ends the deliveries. The handlers capture this, so a Listener has to stay in
    // place for as long as it is subscribed.
    Subscription subscription;

    void listen(LibraryRepository &repository)
    {
        subscription = repository.watchAll(StreamHandlers<QList<MediaItem>>{
            [this](const QList<MediaItem> &items) { lists.append(items); },
            [this](const QString &error) { errors.append(error); },
            [this] { done = true; }});
    }
};

QStringList ids(const QList<MediaItem> &items)
{
    QStringList out;
    for (const MediaItem &item : items)
        out << item.id;
    return out;
}

// A title with its optional fields filled, so that comparing whole items catches a column lost in
// writing or reading. The milliseconds 123 and 456 would be gone if times were kept in seconds.
MediaItem richItem(const QString &id)
{
    MediaItem item = makeItem(id, QStringLiteral("Rich"), 1'700'000'000'123, 1'700'000'100'456, MediaType::series);
    item.year = 2011;
    item.cover = QUrl(QStringLiteral("https://image.example/p/a.jpg"));
    item.progress = WatchProgress{3, 7};
    item.watchedAt = instantFromMillis(1'700'000'050'000);
    item.rating = 9;
    item.note = QStringLiteral("note");
    item.overview = QStringLiteral("overview");
    item.externalIds = {{ExternalSource::tmdb, QStringLiteral("tv/1399")}, {ExternalSource::tvdb, QStringLiteral("121361")}};
    return item;
}

} // namespace

class TestLibraryRepository : public QObject {
    Q_OBJECT

    std::unique_ptr<LibraryDb> store;
    std::shared_ptr<SqliteLibraryRepository> repository;

private slots:
    void init()
    {
        store = std::make_unique<LibraryDb>();
        repository = std::make_shared<SqliteLibraryRepository>(store->db);
    }
    void cleanup()
    {
        repository.reset();
        store.reset();
    }

    void saveInsertsThenUpdatesOneRow()
    {
        const MediaItem item = richItem(QStringLiteral("a"));
        await(repository->save(item));
        QCOMPARE(await(repository->getAll()), QList<MediaItem>{item});

        MediaItem changed = item;
        changed.title = QStringLiteral("Renamed");
        // Removing tvdb and clearing progress and note must delete or null what the first save
        // stored: the row count for external ids drops from 2 to 1.
        changed.externalIds.remove(ExternalSource::tvdb);
        changed.progress.reset();
        changed.note.reset();
        await(repository->save(changed));
        QCOMPARE(store->scalar("SELECT COUNT(*) FROM media_items"), 1);
        QCOMPARE(store->scalar("SELECT COUNT(*) FROM media_external_ids WHERE media_id = ?", QStringLiteral("a")), 1);
        QCOMPARE(await(repository->getAll()), QList<MediaItem>{changed});
    }

    void textsAreStoredAndFoundExactly_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        // Ids and titles with characters that have a meaning in SQL text or LIKE patterns; they
        // come back unchanged only if they are treated as plain values and ids are compared
        // exactly.
        QTest::newRow("quotes") << QStringLiteral("it's \"x\"") << QStringLiteral("O'Brien \"Quoted\"");
        QTest::newRow("like wildcards") << QStringLiteral("%") << QStringLiteral("100% _under_");
        QTest::newRow("emoji and rtl") << QString::fromUtf16(u"🎬👨‍👩‍👧") << QString::fromUtf16(u"فيلم שלום \u202Eabc");
        QTest::newRow("sql") << QStringLiteral("x'); DROP TABLE media_items; --") << QStringLiteral("'; --");
        QTest::newRow("empty title") << QStringLiteral("e") << QStringLiteral("");
    }
    void textsAreStoredAndFoundExactly()
    {
        QFETCH(QString, id);
        QFETCH(QString, title);
        // A neighbour that a pattern match on the id would also hit.
        await(repository->save(makeItem(QStringLiteral("_other"), QStringLiteral("other"))));
        MediaItem item = makeItem(id, title);
        item.note = title;
        item.externalIds = {{ExternalSource::tmdb, id}};
        await(repository->save(item));

        const std::optional<MediaItem> read = await(store->db->read(
            [id](SqlConnection &connection) { return SqliteLibraryRepository::readItem(connection, id); }));
        QVERIFY(read);
        QCOMPARE(*read, item);
        // With the id % a pattern match would delete _other as well, so the neighbour left over
        // shows that the id was compared exactly.
        await(repository->remove(id));
        QCOMPARE(ids(await(repository->getAll())), QStringList{QStringLiteral("_other")});
    }

    void emptyNoteStaysDistinctFromNone()
    {
        MediaItem item = makeItem(QStringLiteral("a"));
        // An empty note has to be stored as empty text and not as NULL, since NULL reads back as
        // no note.
        item.note = QStringLiteral("");
        await(repository->save(item));
        QCOMPARE(await(repository->getAll()).first().note, std::optional<QString>(QStringLiteral("")));
    }

    void datesKeepMillisecondsRoundedDown()
    {
        MediaItem item = makeItem(QStringLiteral("a"));
        item.addedAt = instantFromMillis(1'000) + std::chrono::microseconds(999);
        // Rounding goes down, not towards zero: -1000 ms plus 1 µs is -999.999 ms and is stored as
        // -1000, where plain truncation would give -999. The date after 1970 loses its 999 µs
        // either way.
        item.updatedAt = instantFromMillis(-1'000) + std::chrono::microseconds(1); // before 1970
        await(repository->save(item));
        QCOMPARE(store->scalar("SELECT added_at FROM media_items"), 1'000);
        QCOMPARE(store->scalar("SELECT updated_at FROM media_items"), -1'000);
        const MediaItem read = await(repository->getAll()).first();
        QCOMPARE(read.addedAt, instantFromMillis(1'000));
        QCOMPARE(read.updatedAt, instantFromMillis(-1'000));
    }

    void getAllOrdersByLastUpdate()
    {
        // Newest update first, and for equal updates the later addition first: 30, then the two at
        // 20 with added times 5 and 2, then 10.
        await(repository->saveAll({makeItem(QStringLiteral("old"), {}, 1, 10), makeItem(QStringLiteral("new"), {}, 1, 30),
                                   makeItem(QStringLiteral("tie-added-late"), {}, 5, 20),
                                   makeItem(QStringLiteral("tie-added-early"), {}, 2, 20)}));
        QCOMPARE(ids(await(repository->getAll())),
                 (QStringList{"new", "tie-added-late", "tie-added-early", "old"}));
    }

    void replaceAllEmptiesEverythingByCascade()
    {
        await(repository->saveAll({richItem(QStringLiteral("a")), richItem(QStringLiteral("b"))}));
        await(store->db->transaction([](SqlConnection &connection) {
            // One list is made here; favorites is used without being inserted, as a new database
            // already has it. The entries tie both titles to lists, so deleting the titles has
            // something to cascade to.
            connection.exec("INSERT INTO media_lists (id, name, created_at, updated_at) VALUES ('l', 'L', 0, 0)");
            connection.exec("INSERT INTO media_list_entries (list_id, media_id, added_at) VALUES ('l', 'a', 0), "
                            "('favorites', 'b', 0)");
        }));
        await(repository->replaceAll({makeItem(QStringLiteral("c"))}));
        QCOMPARE(ids(await(repository->getAll())), QStringList{QStringLiteral("c")});
        QCOMPARE(store->scalar("SELECT COUNT(*) FROM media_external_ids"), 0);
        QCOMPARE(store->scalar("SELECT COUNT(*) FROM media_list_entries"), 0);
        await(repository->replaceAll({}));
        QCOMPARE(store->scalar("SELECT COUNT(*) FROM media_items"), 0);
    }

    void removeCascadesAndIsRecordedForSync()
    {
        await(repository->save(richItem(QStringLiteral("a"))));
        await(store->db->transaction([](SqlConnection &connection) {
            connection.exec("INSERT INTO media_list_entries (list_id, media_id, added_at) VALUES ('favorites', 'a', 0)");
            // Clears the rows left by the save, so that the counts below come from the removal
            // alone.
            connection.exec("DELETE FROM sync_outbox");
        }));
        await(repository->remove(QStringLiteral("a")));
        QCOMPARE(store->scalar("SELECT COUNT(*) FROM media_external_ids"), 0);
        QCOMPARE(store->scalar("SELECT COUNT(*) FROM media_list_entries"), 0);
        QCOMPARE(store->scalar("SELECT COUNT(*) FROM sync_outbox WHERE collection = 'media_items' AND record_id = 'a'"), 1);
        // The entry deleted by the cascade gets its own record, named by list id and title id.
        QCOMPARE(store->scalar("SELECT COUNT(*) FROM sync_outbox WHERE record_id = 'favorites/a'"), 1);
    }

    void listenersGetASnapshotThenEveryChange()
    {
        await(repository->save(makeItem(QStringLiteral("a"))));
        Listener listener;
        listener.listen(*repository);
        QVERIFY(waitUntil([&] { return listener.lists.size() == 1; }));
        QCOMPARE(ids(listener.lists.last()), QStringList{QStringLiteral("a")});

        await(repository->save(makeItem(QStringLiteral("b"), {}, 1, 2'000'000)));
        // Published before the write completed.
        QCOMPARE(listener.lists.size(), 2);
        QCOMPARE(ids(listener.lists.last()), (QStringList{"b", "a"}));

        await(repository->remove(QStringLiteral("missing"))); // an empty change still publishes
        QCOMPARE(listener.lists.size(), 3);
        QCOMPARE(listener.lists.last(), listener.lists.at(1));
    }

    // Reloads share what did not change, so comparing them is cheap.
    void unchangedTitlesAreShared()
    {
        await(repository->saveAll({makeItem(QStringLiteral("a"), {}, 1, 3), makeItem(QStringLiteral("b"), {}, 1, 2),
                                   makeItem(QStringLiteral("c"), {}, 1, 1)}));
        Listener listener;
        listener.listen(*repository);
        QVERIFY(waitUntil([&] { return listener.lists.size() == 1; }));
        await(repository->notifyChanged());
        // Equal constData() pointers mean that both lists share one buffer, so a reload that found
        // no change hands out the earlier list itself.
        QCOMPARE(listener.lists.at(1).constData(), listener.lists.at(0).constData());

        await(repository->saveOverviews({{QStringLiteral("b"), QStringLiteral("new")}}));
        // References into listener.lists stay valid only while nothing is appended; nothing is
        // published from here on.
        const QList<MediaItem> &before = listener.lists.at(1);
        const QList<MediaItem> &after = listener.lists.at(2);
        QCOMPARE(after.at(1).overview, std::optional<QString>(QStringLiteral("new")));
        // Only b changed, so a and c keep the string buffers of the earlier list, while b is a
        // newly read item.
        QCOMPARE(after.at(0).id.constData(), before.at(0).id.constData());
        QCOMPARE(after.at(2).title.constData(), before.at(2).title.constData());
        QVERIFY(after.at(1).id.constData() != before.at(1).id.constData());
        QCOMPARE(after, await(repository->getAll()));
    }

    void changesDuringTheSnapshotLoadAreKept()
    {
        Listener listener;
        listener.listen(*repository);
        await(repository->save(makeItem(QStringLiteral("a")))); // runs while the snapshot loads
        // Both the snapshot and the publication of the save must arrive, and the last one has to
        // contain a, so the snapshot cannot replace a newer list with an older one.
        QVERIFY(waitUntil([&] { return listener.lists.size() == 2; }));
        QCOMPARE(ids(listener.lists.last()), QStringList{QStringLiteral("a")});
    }

    void noLoadWithoutListeners()
    {
        // From here on titleLoads() counts the loads of titles; three changes without a listener
        // must cost none.
        store->countLoads();
        await(repository->save(makeItem(QStringLiteral("a"))));
        await(repository->remove(QStringLiteral("a")));
        await(repository->notifyChanged());
        QCOMPARE(store->titleLoads(), 0);

        Listener listener;
        listener.listen(*repository);
        QVERIFY(waitUntil([&] { return listener.lists.size() == 1; }));
        await(repository->save(makeItem(QStringLiteral("a"))));
        QCOMPARE(store->titleLoads(), 2); // snapshot and one publication

        listener.subscription.cancel();
        await(repository->save(makeItem(QStringLiteral("b"))));
        QCOMPARE(store->titleLoads(), 2);
    }

    void failedWriteChangesNothingAndPublishesNothing()
    {
        store->failWritesOfTitle(QStringLiteral("boom"));
        await(repository->save(makeItem(QStringLiteral("a"))));
        Listener listener;
        listener.listen(*repository);
        QVERIFY(waitUntil([&] { return listener.lists.size() == 1; }));
        const qint64 outbox = store->scalar("SELECT COUNT(*) FROM sync_outbox");

        // a is changed in the same call that fails on b, so finding its old title afterwards shows
        // that the whole transaction was rolled back. The failing replaceAll must likewise give
        // back the titles it was to replace.
        MediaItem changed = makeItem(QStringLiteral("a"), QStringLiteral("changed"));
        QVERIFY_THROWS_EXCEPTION(SqlError, settle(repository->saveAll({changed, makeItem(QStringLiteral("b"), QStringLiteral("boom"))})));
        QVERIFY_THROWS_EXCEPTION(SqlError, settle(repository->replaceAll({makeItem(QStringLiteral("c"), QStringLiteral("boom"))})));

        QCOMPARE(listener.lists.size(), 1);
        const QList<MediaItem> all = await(repository->getAll());
        QCOMPARE(ids(all), QStringList{QStringLiteral("a")});
        QCOMPARE(all.first().title, QStringLiteral("Title"));
        // Outbox rows belong to the same transaction: a leftover row would announce a change that
        // never happened.
        QCOMPARE(store->scalar("SELECT COUNT(*) FROM sync_outbox"), outbox);
    }

    void saveOverviewsIsUntrackedAndPublishesOnce()
    {
        await(repository->saveAll({makeItem(QStringLiteral("a")), makeItem(QStringLiteral("b"))}));
        await(store->db->transaction([](SqlConnection &connection) { connection.exec("DELETE FROM sync_outbox"); }));
        store->countLoads();

        // An empty batch returns before any load or publication, with or without a listener.
        await(repository->saveOverviews({}));
        QCOMPARE(store->titleLoads(), 0);

        Listener listener;
        listener.listen(*repository);
        QVERIFY(waitUntil([&] { return listener.lists.size() == 1; }));
        await(repository->saveOverviews({}));
        QCOMPARE(listener.lists.size(), 1);

        // Three entries lead to one publication, and gone, which has no row, is skipped without
        // failing the others.
        await(repository->saveOverviews({{QStringLiteral("a"), QStringLiteral("A text")},
                                         {QStringLiteral("gone"), QStringLiteral("skipped")},
                                         {QStringLiteral("b"), QStringLiteral("B text")}}));
        QCOMPARE(listener.lists.size(), 2);
        for (const MediaItem &item : listener.lists.last())
            QCOMPARE(item.overview, std::optional<QString>(item.id.toUpper() + QStringLiteral(" text")));
        // Overviews are written without leaving outbox rows, and the applying flag reads 0 once
        // the write is done.
        QCOMPARE(store->scalar("SELECT COUNT(*) FROM sync_outbox"), 0);
        QCOMPARE(store->scalar("SELECT applying FROM sync_control"), 0);
    }

    void rowsAreReadAsStored()
    {
        await(store->db->transaction([](SqlConnection &connection) {
            // SQLite keeps text in an integer column when it cannot convert it, so watched_at can
            // really hold soon. Half a progress, season 2 without an episode, reads as none.
            connection.exec("INSERT INTO media_items (id, type, title, added_at, updated_at, progress_season, cover, "
                            "watched_at) VALUES ('half', 'series', 't', 1, 1, 2, 42, 'soon')");
            connection.exec("INSERT INTO media_external_ids (media_id, source, external_id) VALUES "
                            "('half', 'imdb', 'tt1'), ('half', 'tmdb', 'tv/1')");
        }));
        const MediaItem item = await(repository->getAll()).first();
        QVERIFY(!item.progress); // episode missing
        QVERIFY(!item.watchedAt);  // not an integer
        // The source imdb is not known to the reader, so its row is passed over and tmdb stays.
        QCOMPARE(item.externalIds, (ExternalIds{{ExternalSource::tmdb, QStringLiteral("tv/1")}}));
    }

    // Values no title can have, as a damaged file or another program may
    // have stored them, read as none; everything a title can have is kept.
    void impossibleStoredValuesReadAsNone_data()
    {
        QTest::addColumn<QByteArray>("update");
        QTest::addColumn<QString>("expected"); // rating|progress|watched|year
        // Each update is applied to the row of richItem(), so untouched columns keep 9, 3x7,
        // 1700000050000 and 2011 in the expected text.
        const QByteArray base = "UPDATE media_items SET ";
        QTest::newRow("as saved") << base + "title = title" << "9|3x7|1700000050000|2011";
        // Stored ratings count from 1 to 10; anything outside, or of another type, reads as none
        // and is not pulled to the nearest limit.
        QTest::newRow("rating 99") << base + "rating = 99" << "-|3x7|1700000050000|2011";
        QTest::newRow("rating 0") << base + "rating = 0" << "-|3x7|1700000050000|2011";
        QTest::newRow("rating -1") << base + "rating = -1" << "-|3x7|1700000050000|2011";
        QTest::newRow("rating 1") << base + "rating = 1" << "1|3x7|1700000050000|2011";
        QTest::newRow("rating 10") << base + "rating = 10" << "10|3x7|1700000050000|2011";
        QTest::newRow("rating as text") << base + "rating = 'x'" << "-|3x7|1700000050000|2011";
        // Progress takes any pair of integers, zero and negative ones included, so stored numbers
        // are not judged here.
        QTest::newRow("progress -1/-7") << base + "progress_season = -1, progress_episode = -7" << "9|-1x-7|1700000050000|2011";
        QTest::newRow("season 0") << base + "progress_season = 0, progress_episode = 1" << "9|0x1|1700000050000|2011";
        QTest::newRow("episode 0") << base + "progress_season = 1, progress_episode = 0" << "9|1x0|1700000050000|2011";
        QTest::newRow("special 0/4") << base + "progress_season = 0, progress_episode = 4" << "9|0x4|1700000050000|2011";
        QTest::newRow("smallest season") << base + "progress_season = -2147483648" << "9|-2147483648x7|1700000050000|2011";
        // One below the 32-bit minimum; narrowed to 32 bits it would wrap to 2147483647.
        QTest::newRow("season below 32 bits") << base + "progress_season = -2147483649" << "9|-2147483649x7|1700000050000|2011";
        QTest::newRow("progress 1/1") << base + "progress_season = 1, progress_episode = 1" << "9|1x1|1700000050000|2011";
        // 2 to the power of 32, plus 1, which would turn into season 1 if it passed through a
        // 32-bit integer.
        QTest::newRow("season beyond 32 bits") << base + "progress_season = 4294967297" << "9|4294967297x7|1700000050000|2011";
        QTest::newRow("64-bit extremes") << base + "progress_season = 9223372036854775807, progress_episode = -9223372036854775808"
                                         << "9|9223372036854775807x-9223372036854775808|1700000050000|2011";
        // 1.5 is stored as a real number, not an integer, and a season that cannot be read drops
        // the whole progress.
        QTest::newRow("season as a fraction") << base + "progress_season = 1.5" << "9|-|1700000050000|2011";
        // Times beyond the supported calendar read as none, while a negative time within it is
        // normal: -86400000 ms is exactly one day before the epoch and is kept.
        QTest::newRow("watched at the largest integer") << base + "watched_at = 9223372036854775807" << "9|3x7|-|2011";
        QTest::newRow("watched at the smallest integer") << base + "watched_at = -9223372036854775808" << "9|3x7|-|2011";
        QTest::newRow("watched in year 40000") << base + "watched_at = 1200000000000000" << "9|3x7|-|2011";
        QTest::newRow("watched before 1970") << base + "watched_at = -86400000" << "9|3x7|-86400000|2011";
        QTest::newRow("year beyond 32 bits") << base + "year = 3000000000" << "9|3x7|1700000050000|3000000000";
        QTest::newRow("negative year") << base + "year = -44" << "9|3x7|1700000050000|-44";
    }
    void impossibleStoredValuesReadAsNone()
    {
        QFETCH(QByteArray, update);
        QFETCH(QString, expected);
        await(repository->save(richItem(QStringLiteral("a"))));
        await(store->db->transaction([update](SqlConnection &connection) { connection.exec(update.constData()); }));
        // Turns the four fields into one text so that each row needs a single expected string; a
        // dash stands for none.
        const auto describe = [](const MediaItem &item) {
            const QString none = QStringLiteral("-");
            return QStringList{item.rating ? QString::number(*item.rating) : none,
                               item.progress ? QStringLiteral("%1x%2").arg(item.progress->season).arg(item.progress->episode) : none,
                               item.watchedAt ? QString::number(toMillis(*item.watchedAt)) : none,
                               item.year ? QString::number(*item.year) : none}
                .join(QLatin1Char('|'));
        };
        QCOMPARE(describe(await(repository->getAll()).first()), expected);
        // Titles are read on two paths, the full list and readItem() for one id; both have to
        // apply the same rules.
        const std::optional<MediaItem> one = await(store->db->read(
            [](SqlConnection &connection) { return SqliteLibraryRepository::readItem(connection, QStringLiteral("a")); }));
        QVERIFY(one);
        QCOMPARE(describe(*one), expected);
    }

    void requiredDatesBeyondTheCalendarAreClamped()
    {
        await(repository->save(richItem(QStringLiteral("a"))));
        await(store->db->transaction([](SqlConnection &connection) {
            connection.exec("UPDATE media_items SET added_at = -9223372036854775808, updated_at = 9223372036854775807");
        }));
        const MediaItem item = await(repository->getAll()).first();
        // added_at and updated_at have no none to fall back on, so the extremes are moved to the
        // ends of the calendar. Times are kept in whole milliseconds, so the upper end is compared
        // at that precision.
        QCOMPARE(item.addedAt, earliestInstant);
        QCOMPARE(toMillis(item.updatedAt), toMillis(latestInstant));
    }

    // The literals are split after the escape because a hex escape takes every hex digit that
    // follows: b and c are hex digits, so an unsplit title would be read as one oversized escape.
    void unpairedSurrogateBecomesOneReplacementCharacter()
    {
        // As the JSON reader hands it over from a backup file or sync record.
        MediaItem item = makeItem(QStringLiteral("a"), QString::fromUtf16(u"a\xd800" u"bc"));
        item.note = QString::fromUtf16(u"x\xdc00" u"y");
        item.externalIds = {{ExternalSource::tmdb, QString::fromUtf16(u"movie/1\xd83d")}};
        await(repository->save(item));
        const MediaItem read = await(repository->getAll()).first();
        QCOMPARE(read.title, QString::fromUtf16(u"a\xfffd" u"bc"));
        QCOMPARE(read.note, std::optional<QString>(QString::fromUtf16(u"x\xfffd" u"y")));
        QCOMPARE(read.externalIds.value(ExternalSource::tmdb), QString::fromUtf16(u"movie/1\xfffd"));
        // Counted in characters by SQLite: a, one replacement character, b and c make 4, so the
        // stray half was replaced in the database itself and not only on reading.
        QCOMPARE(store->scalar("SELECT length(title) FROM media_items"), 4);
    }

    void unreadableRowsFailTheLoad_data()
    {
        QTest::addColumn<QByteArray>("insert");
        // The type and added_at are required and an unreadable one has no value to fall back on,
        // so one such row fails the load of the whole list.
        QTest::newRow("unknown type") << QByteArray("INSERT INTO media_items (id, type, title, added_at) VALUES ('x', 'book', 't', 1)");
        QTest::newRow("added_at text") << QByteArray("INSERT INTO media_items (id, type, title, added_at) VALUES ('x', 'movie', 't', 'monday')");
    }
    void unreadableRowsFailTheLoad()
    {
        QFETCH(QByteArray, insert);
        await(store->db->transaction([insert](SqlConnection &connection) { connection.exec(insert.constData()); }));
        QVERIFY_THROWS_EXCEPTION(SqlError, settle(repository->getAll()));
        Listener listener;
        listener.listen(*repository);
        QVERIFY(waitUntil([&] { return !listener.errors.isEmpty(); }));
        QVERIFY(listener.lists.isEmpty());
    }

    void transactionLevelOperationsDoNotPublish()
    {
        Listener listener;
        listener.listen(*repository);
        QVERIFY(waitUntil([&] { return listener.lists.size() == 1; }));
        const MediaItem item = richItem(QStringLiteral("s"));
        // writeItem() and readItem() work on the connection they are given, so a caller can
        // combine them with other steps in one transaction; the read already sees the uncommitted
        // row.
        const std::optional<MediaItem> read = await(store->db->transaction([item](SqlConnection &connection) {
            SqliteLibraryRepository::writeItem(connection, item);
            return SqliteLibraryRepository::readItem(connection, item.id);
        }));
        QCOMPARE(read, std::optional<MediaItem>(item));
        QVERIFY(!await(store->db->read([](SqlConnection &connection) {
                    return SqliteLibraryRepository::readItem(connection, QStringLiteral("none"));
                })));
        // A stray publication could still come through the event loop, so it runs for 20 ms before
        // the count is taken as final.
        QTest::qWait(20);
        QCOMPARE(listener.lists.size(), 1);
        await(repository->notifyChanged()); // what the sync engine calls afterwards
        QCOMPARE(listener.lists.size(), 2);
        QCOMPARE(listener.lists.last(), QList<MediaItem>{item});
    }

    void disposeEndsTheStreamAndRefusesWrites()
    {
        Listener listener;
        listener.listen(*repository);
        QVERIFY(waitUntil([&] { return listener.lists.size() == 1; }));
        // Disposing ends the stream with the done handler, and later writes are refused before
        // they change the database, which is still open for the count below.
        await(repository->dispose());
        QVERIFY(listener.done);
        QVERIFY_THROWS_EXCEPTION(RepositoryDisposedError, settle(repository->save(makeItem(QStringLiteral("a")))));
        QVERIFY_THROWS_EXCEPTION(RepositoryDisposedError, settle(repository->saveOverviews({{QStringLiteral("a"), QStringLiteral("x")}})));
        QCOMPARE(store->scalar("SELECT COUNT(*) FROM media_items"), 0);
    }
};

QTEST_GUILESS_MAIN(TestLibraryRepository)
#include "tst_library_repository.moc"
