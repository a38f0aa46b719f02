/*
 * Drives a LibraryBloc over the SQLite repository, with a fake cover store, sequential ids and a
 * fake clock, and checks what its events do to state, database and cover files. Each test gets a
 * fresh set of these from init(); most call startWith() to save titles and wait until the bloc has
 * loaded them. Events go in through add() and are handled asynchronously, so a test has to settle
 * the bloc before it looks at results. Changes come back through the repository's publications,
 * failures through signals such as errorReported, writeFailed, changeFailed and removalFailed.
 */
#include "core/storage/cover_storage.h"
#include "features/library/data/sqlite_library_repository.h"
#include "features/library/presentation/library_bloc.h"
#include "l10n/texts.h"
#include "library_fixture.h"

#include <QSignalSpy>
#include <QtTest>

using namespace korvel;
using namespace korvel::test;

// QTest::addColumn and QFETCH carry the event in a QVariant, which needs the type declared as a
// metatype.
Q_DECLARE_METATYPE(korvel::LibraryEvent)

namespace {

// Keeps covers in lists instead of files, so a test can read which names were stored and which
// URLs were handed to remove(). Both calls note the attempt before they check their failure flag,
// so refused attempts are listed too.
class FakeCoverStorage final : public CoverStorage {
public:
    QCoro::Task<QUrl> store(QByteArray bytes, QString extension, QString id) override
    {
        stored << id + extension;
        // The co_return below makes the whole body a coroutine, so this exception is kept in the
        // task and reaches whoever awaits it, not the plain caller of store().
        if (failStore)
            throw std::runtime_error("disk full");
        co_return QUrl(QStringLiteral("file:///covers/") + id + extension);
    }
    QCoro::Task<std::optional<QByteArray>> read(QUrl) override { co_return std::nullopt; }
    QCoro::Task<void> remove(QUrl uri) override
    {
        deleted << uri;
        if (failRemove)
            throw CoverStorageError("cannot delete");
        co_return;
    }
    QStringList stored;
    QList<QUrl> deleted;
    bool failStore = false;
    bool failRemove = false;
};

} // namespace

class TestLibraryBloc : public QObject {
    Q_OBJECT

    std::unique_ptr<LibraryDb> store;
    std::shared_ptr<SqliteLibraryRepository> repository;
    std::shared_ptr<FakeCoverStorage> covers;
    std::shared_ptr<SequentialIds> ids;
    std::shared_ptr<FakeClock> clock;
    std::unique_ptr<LibraryBloc> bloc;
    QStringList errors;

    // Waits until the bloc reports no event in progress; add() only hands an event over, so
    // results read before this may still be the old ones.
    void settleBloc() { QVERIFY(waitUntil([&] { return !bloc->isProcessing(); })); }

    // Saves first and starts the bloc afterwards, so the first loaded state already holds the
    // given titles. With an empty list the state still turns to loaded, just with no items.
    void startWith(QList<MediaItem> items)
    {
        await(repository->saveAll(items));
        bloc->add(LibraryStarted{});
        QVERIFY(waitUntil([&] { return bloc->state().isLoaded(); }));
    }

    // An unknown id gives a default MediaItem, so a missing title shows up as a failed comparison
    // and not as access to an empty optional.
    MediaItem current(const QString &id) const { return bloc->state().itemById(id).value_or(MediaItem{}); }

    // Sends an edit and returns whether it reached the database.
    bool wrote(LibraryEvent event)
    {
        // Saving titles in startWith() leaves rows in the outbox as well; clearing them first
        // means that a row found at the end stems from this event.
        await(store->db->transaction([](SqlConnection &connection) { connection.exec("DELETE FROM sync_outbox"); }));
        bloc->add(std::move(event));
        settleBloc();
        return store->scalar("SELECT COUNT(*) FROM sync_outbox") > 0;
    }

private slots:
    // A new database and a new bloc for each test function and data row, so ids start at id-1
    // again and nothing saved by one row is seen by the next.
    void init()
    {
        store = std::make_unique<LibraryDb>();
        repository = std::make_shared<SqliteLibraryRepository>(store->db);
        covers = std::make_shared<FakeCoverStorage>();
        ids = std::make_shared<SequentialIds>();
        clock = std::make_shared<FakeClock>();
        bloc = std::make_unique<LibraryBloc>(repository, ids, covers, clock);
        errors.clear();
        connect(bloc.get(), &StateHolder::errorReported, this, [this](const QString &error) { errors << error; });
    }
    void cleanup()
    {
        // The bloc goes first because it listens to the repository, then the repository, which
        // works on the database held by store.
        bloc.reset();
        repository.reset();
        store.reset();
    }

    void followsEveryPublication()
    {
        QVERIFY(bloc->state().isLoading());
        startWith({makeItem(QStringLiteral("a"), {}, 1, 1)});
        QCOMPARE(bloc->state().items().size(), 1);
        // A write by someone else (another screen, the sync engine) arrives too.
        await(repository->save(makeItem(QStringLiteral("b"), {}, 1, 2)));
        QCOMPARE(bloc->state().items().size(), 2);
        // Titles come newest update first: b was updated at 2 and a at 1, so b leads.
        QCOMPARE(bloc->state().items().first().id, QStringLiteral("b"));
        QCOMPARE(bloc->state().toString(), QStringLiteral("LibraryState.loaded(items: [2 items])"));
    }

    void itemAddedStampsIdsAndTimes()
    {
        startWith({});
        LibraryItemAdded added{MediaType::movie, QStringLiteral("Heat"), 1995, QUrl(QStringLiteral("https://img.example/h.jpg")),
                               QStringLiteral("  A heist.  "), {{ExternalSource::tmdb, QStringLiteral("movie/949")}}};
        bloc->add(added);
        bloc->add(added); // no duplicate check
        settleBloc();
        QCOMPARE(bloc->state().items().size(), 2);
        const MediaItem item = current(QStringLiteral("id-1"));
        QCOMPARE(item.title, QStringLiteral("Heat"));
        QCOMPARE(item.year, std::optional<qint64>(1995));
        QCOMPARE(item.overview, std::optional<QString>(QStringLiteral("A heist.")));
        QCOMPARE(item.addedAt, clock->now());
        QCOMPARE(item.updatedAt, clock->now());
        QVERIFY(!item.progress && !item.watchedAt && !item.rating && !item.note);
        QVERIFY(bloc->state().itemById(QStringLiteral("id-2")));
        QCOMPARE(bloc->state().itemByExternalId(QStringLiteral("movie/949"))->externalIds, added.externalIds);
    }

    void localItemStoresTheCoverFirst()
    {
        startWith({});
        LibraryLocalItemCreated created{MediaType::series, QStringLiteral(" Own "), std::nullopt, QByteArray("png"),
                                        QStringLiteral(".png"), WatchProgress{1, 2}, true, 7};
        // The entry form waits for the outcome of its own ticket.
        QSignalSpy storedTickets(bloc.get(), &LibraryBloc::changeStored);
        QSignalSpy failedTickets(bloc.get(), &LibraryBloc::changeFailed);
        bloc->add(created);
        settleBloc();
        QCOMPARE(storedTickets.count(), 1);
        QCOMPARE(storedTickets.at(0).at(0).toULongLong(), 7u);
        QCOMPARE(failedTickets.count(), 0);
        const MediaItem item = current(QStringLiteral("id-1"));
        // The file name contains the title's id, so the id has to be drawn before the cover is
        // stored, and the cover before the row that holds its URL.
        QCOMPARE(covers->stored, QStringList{QStringLiteral("id-1.png")});
        QCOMPARE(item.cover, std::optional<QUrl>(QUrl(QStringLiteral("file:///covers/id-1.png"))));
        QCOMPARE(item.title, QStringLiteral(" Own ")); // taken as given
        QCOMPARE(item.progress, std::optional<WatchProgress>(WatchProgress{1, 2}));
        QVERIFY(item.watchedAt);
        QVERIFY(item.isLocal());

        // With the cover refused the title must not be saved either: state and table stay at one
        // row, and ticket 8 is reported as failed while changeStored keeps its single entry from
        // ticket 7.
        covers->failStore = true;
        created.ticket = 8;
        bloc->add(created);
        settleBloc();
        QCOMPARE(bloc->state().items().size(), 1);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(store->scalar("SELECT COUNT(*) FROM media_items"), 1);
        QCOMPARE(failedTickets.count(), 1);
        QCOMPARE(failedTickets.at(0).at(0).toULongLong(), 8u);
        QCOMPARE(storedTickets.count(), 1);
    }

    // Each row runs the test against the title a set up below (progress 1/3, watched, rating 6, a
    // note and an overview) and says whether the event must reach the outbox.
    void editsWriteOnlyRealChanges_data()
    {
        QTest::addColumn<LibraryEvent>("event");
        QTest::addColumn<bool>("writes");
        const QString id = QStringLiteral("a");
        // Progress is not compared with the stored value, unlike rating, note and overview:
        // setting 1/3 over 1/3 still writes and moves updatedAt.
        QTest::newRow("same progress still writes") << LibraryEvent(LibraryProgressChanged{id, WatchProgress{1, 3}}) << true;
        QTest::newRow("watched when watched") << LibraryEvent(LibraryWatchedChanged{id, true}) << false;
        QTest::newRow("unwatched") << LibraryEvent(LibraryWatchedChanged{id, false}) << true;
        QTest::newRow("same rating") << LibraryEvent(LibraryRatingChanged{id, 6}) << false;
        // Ratings are limited to 1 to 10 before the comparison, so 12 becomes 10 and differs from
        // the stored 6.
        QTest::newRow("rating 12 is 10") << LibraryEvent(LibraryRatingChanged{id, 12}) << true;
        QTest::newRow("same note after trim") << LibraryEvent(LibraryNoteChanged{id, QStringLiteral("  note\n")}) << false;
        QTest::newRow("blank note clears") << LibraryEvent(LibraryNoteChanged{id, QStringLiteral("   ")}) << true;
        QTest::newRow("same overview after cleaning") << LibraryEvent(LibraryOverviewChanged{id, QStringLiteral(" text ")}) << false;
        QTest::newRow("overview cleared") << LibraryEvent(LibraryOverviewChanged{id, std::nullopt}) << true;
        // The id zz is not in the state, so there is no title to change and the event ends without
        // a write.
        QTest::newRow("unknown title") << LibraryEvent(LibraryRatingChanged{QStringLiteral("zz"), 3}) << false;
    }
    void editsWriteOnlyRealChanges()
    {
        QFETCH(LibraryEvent, event);
        QFETCH(bool, writes);
        MediaItem item = makeItem(QStringLiteral("a"), QStringLiteral("a"), 1, 1, MediaType::series);
        item.progress = WatchProgress{1, 3};
        item.watchedAt = instantFromMillis(1);
        item.rating = 6;
        item.note = QStringLiteral("note");
        item.overview = QStringLiteral("text");
        startWith({item});
        QCOMPARE(wrote(event), writes);
        const MediaItem after = current(QStringLiteral("a"));
        // updatedAt moves exactly when something was written; an edit without effect must leave it
        // alone, since the library is ordered by it.
        QCOMPARE(after.updatedAt == item.updatedAt, !writes);
        if (writes)
            QCOMPARE(after.updatedAt, clock->now());
    }

    void valuesAreNormalised()
    {
        startWith({makeItem(QStringLiteral("a"))});
        bloc->add(LibraryRatingChanged{QStringLiteral("a"), 0});
        settleBloc();
        QCOMPARE(current(QStringLiteral("a")).rating, std::optional<int>(1));
        const QString emoji = QString::fromUtf16(u"👍🏽");
        QString longNote;
        for (int i = 0; i < 5001; ++i)
            longNote += emoji;
        bloc->add(LibraryNoteChanged{QStringLiteral("a"), longNote});
        settleBloc();
        // The note is cut to 5000 visible characters, not code units. The emoji is two code
        // points, each a surrogate pair, so 5001 of them become 5000 times 4, or 20000 units, and
        // none is split in the middle.
        QCOMPARE(current(QStringLiteral("a")).note->size(), 5000 * emoji.size());
        bloc->add(LibraryWatchedChanged{QStringLiteral("a"), true});
        // Advancing the clock between add() and settling leaves the exact time open, so the check
        // is only that watchedAt is set.
        clock->advance(std::chrono::seconds(5));
        settleBloc();
        QVERIFY(current(QStringLiteral("a")).watchedAt);
    }

    // Edits are handled one after another, each on the title as published
    // after the one before.
    void quickEditsAllCount()
    {
        MediaItem series = makeItem(QStringLiteral("s"), QStringLiteral("s"), 1, 1, MediaType::series);
        series.progress = WatchProgress{2, 5};
        startWith({series});
        // All four events are queued before the first is settled. Each next-episode step adds one
        // to the episode in the current state, so 2/5 becomes 2/6 and then 2/7; if both started
        // from 2/5 the result would be 2/6.
        bloc->add(LibraryNextEpisodeWatched{QStringLiteral("s")});
        bloc->add(LibraryNextEpisodeWatched{QStringLiteral("s")});
        bloc->add(LibraryRatingChanged{QStringLiteral("s"), 8});
        bloc->add(LibraryNoteChanged{QStringLiteral("s"), QStringLiteral("great")});
        settleBloc();
        const MediaItem after = current(QStringLiteral("s"));
        QCOMPARE(after.progress, std::optional<WatchProgress>(WatchProgress{2, 7}));
        QCOMPARE(after.rating, std::optional<int>(8));
        QCOMPARE(after.note, std::optional<QString>(QStringLiteral("great")));

        // Without any progress the next episode is the first of season 1, so clearing and stepping
        // gives 1/1.
        bloc->add(LibraryProgressChanged{QStringLiteral("s"), std::nullopt});
        bloc->add(LibraryNextEpisodeWatched{QStringLiteral("s")});
        settleBloc();
        QCOMPARE(current(QStringLiteral("s")).progress, std::optional<WatchProgress>(WatchProgress{1, 1}));
    }

    void itemRemovedDeletesItsCoverAfterwards()
    {
        MediaItem item = makeItem(QStringLiteral("a"));
        item.cover = QUrl(QStringLiteral("file:///covers/a.jpg"));
        startWith({item, makeItem(QStringLiteral("b"))});
        bloc->add(LibraryItemRemoved{QStringLiteral("a")});
        bloc->add(LibraryItemRemoved{QStringLiteral("b")}); // no cover: nothing to delete
        settleBloc();
        QVERIFY(bloc->state().items().isEmpty());
        QCOMPARE(covers->deleted, QList<QUrl>{*item.cover});
    }

    // Titles that came with one synced blob share its file: removing one
    // leaves the file, and the synced-cover map that names it, to the other;
    // the last one takes both along.
    void aSharedCoverFileGoesWithItsLastTitle()
    {
        const QUrl shared(QStringLiteral("file:///covers/shared.jpg"));
        MediaItem first = makeItem(QStringLiteral("a"));
        first.cover = shared;
        MediaItem second = makeItem(QStringLiteral("b"));
        second.cover = shared;
        startWith({first, second});
        await(store->db->transaction([shared](SqlConnection &connection) {
            auto insert = connection.prepare("INSERT INTO sync_blobs (hash, cover) VALUES ('h', ?)");
            insert.bind(1, QString::fromUtf8(shared.toEncoded()));
            insert.run();
        }));

        bloc->add(LibraryItemRemoved{QStringLiteral("a")});
        settleBloc();
        QCOMPARE(bloc->state().items().size(), 1);
        QVERIFY(covers->deleted.isEmpty());
        QCOMPARE(store->scalar("SELECT COUNT(*) FROM sync_blobs"), 1);

        bloc->add(LibraryItemRemoved{QStringLiteral("b")});
        settleBloc();
        QCOMPARE(covers->deleted, QList<QUrl>{shared});
        QCOMPARE(store->scalar("SELECT COUNT(*) FROM sync_blobs"), 0);
    }

    // A removal the database refuses is reported with the title's id, so a
    // view that hid the title shows it again; a cover file that cannot be
    // deleted once the title is gone is no failed removal.
    void failedRemovalIsReported()
    {
        MediaItem refused = makeItem(QStringLiteral("a"), QStringLiteral("boom"));
        refused.cover = QUrl(QStringLiteral("file:///covers/a.jpg"));
        MediaItem removed = makeItem(QStringLiteral("b"));
        removed.cover = QUrl(QStringLiteral("file:///covers/b.jpg"));
        startWith({refused, removed});
        // The refusal is set up after startWith(), which itself has to save the title named boom
        // first.
        store->failWritesOfTitle(QStringLiteral("boom"));
        covers->failRemove = true;
        QSignalSpy failed(bloc.get(), &LibraryBloc::removalFailed);
        QSignalSpy told(bloc.get(), &StateHolder::writeFailed);

        bloc->add(LibraryItemRemoved{QStringLiteral("a")});
        bloc->add(LibraryItemRemoved{QStringLiteral("b")});
        settleBloc();

        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("a"));
        // Only the refused title counts as a failed write; the CoverStorageError for b goes to the
        // error hook alone.
        QCOMPARE(told.count(), 1);
        // Both failures reach the error hook; the refused title keeps its cover.
        QCOMPARE(errors.size(), 2);
        QCOMPARE(bloc->state().items().size(), 1);
        QCOMPARE(bloc->state().items().first().id, QStringLiteral("a"));
        // The row is removed before the file: the refused title a never gets as far as its cover,
        // while the attempt for b is noted although it failed.
        QCOMPARE(covers->deleted, QList<QUrl>{*removed.cover});
    }

    void failedWriteKeepsStateAndGoesOn()
    {
        // Here the refusal can be in place before startWith(), because the saved title is not
        // named boom.
        store->failWritesOfTitle(QStringLiteral("boom"));
        startWith({makeItem(QStringLiteral("a"))});
        const LibraryState before = bloc->state();
        QSignalSpy told(bloc.get(), &StateHolder::writeFailed);
        QSignalSpy toldEverywhere(&FailedWrites::instance(), &FailedWrites::reported);
        bloc->add(LibraryItemAdded{MediaType::movie, QStringLiteral("boom"), {}, {}, {}, {}});
        // Queued behind the failing addition, so it shows that one exception does not stop the
        // handling of later events.
        bloc->add(LibraryRatingChanged{QStringLiteral("a"), 4});
        settleBloc();
        QCOMPARE(errors.size(), 1);
        QCOMPARE(current(QStringLiteral("a")).rating, std::optional<int>(4));
        QCOMPARE(bloc->state().items().size(), before.items().size());
        // The person is told, with the database's reason.
        const QString message = Texts::instance()->localizations().storageSaveFailed(QStringLiteral("refused"));
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.first().first().toString(), message);
        QCOMPARE(toldEverywhere.size(), 1);
        QCOMPARE(toldEverywhere.first().first().toString(), message);
    }

    // The title went as asked; a cover file that stays behind is logged, not
    // told as a failed change.
    void coverLeftBehindIsNoFailedRemoval()
    {
        MediaItem item = makeItem(QStringLiteral("a"));
        item.cover = QUrl(QStringLiteral("file:///covers/a.png"));
        startWith({item});
        covers->failRemove = true;
        QSignalSpy told(bloc.get(), &StateHolder::writeFailed);
        bloc->add(LibraryItemRemoved{QStringLiteral("a")});
        settleBloc();
        QVERIFY(bloc->state().items().isEmpty());
        QCOMPARE(errors.size(), 1);
        QCOMPARE(told.size(), 0);
    }

    void loadFailureShowsAndRecovers()
    {
        await(store->db->transaction([](SqlConnection &connection) {
            connection.exec("INSERT INTO media_items (id, type, title, added_at) VALUES ('x', 'book', 't', 1)");
        }));
        bloc->add(LibraryStarted{});
        QVERIFY(waitUntil([&] { return bloc->state().isFailure(); }));
        QVERIFY(bloc->state().message().contains(QStringLiteral("book")));
        QVERIFY(bloc->state().items().isEmpty());
        QVERIFY(bloc->state().externalRefs().isEmpty());
        // No edit works on a failure state.
        QVERIFY(!wrote(LibraryRatingChanged{QStringLiteral("x"), 3}));
        // SQL on the database publishes nothing by itself, so notifyChanged() has to trigger the
        // reload. It completes after the publication, so the state can be checked without waiting.
        await(store->db->transaction([](SqlConnection &connection) { connection.exec("UPDATE media_items SET type = 'movie'"); }));
        await(repository->notifyChanged());
        QVERIFY(bloc->state().isLoaded());
    }

    void withoutStartOnlyAdditionsWrite()
    {
        await(repository->save(makeItem(QStringLiteral("a"))));
        // Edits look the title up in the bloc's state, which stays empty until LibraryStarted, so
        // the saved row is not found. An addition needs no earlier state and is written.
        QVERIFY(!wrote(LibraryRatingChanged{QStringLiteral("a"), 3}));
        QVERIFY(wrote(LibraryItemAdded{MediaType::movie, QStringLiteral("new"), {}, {}, {}, {}}));
        QVERIFY(bloc->state().isLoading());
    }

    void closedBlocIgnoresEverything()
    {
        startWith({makeItem(QStringLiteral("a"))});
        int changes = 0;
        connect(bloc.get(), &StateHolder::changed, this, [&] { ++changes; });
        // Closing has to end the repository subscription, or the repository would go on publishing
        // to a bloc that ignores it.
        bloc->close();
        QVERIFY(!repository->hasListeners());
        await(repository->save(makeItem(QStringLiteral("b"))));
        QVERIFY(!wrote(LibraryItemAdded{MediaType::movie, QStringLiteral("late"), {}, {}, {}, {}}));
        QCOMPARE(changes, 0);
        QCOMPARE(bloc->state().items().size(), 1);
    }

    void externalRefsCoverEverySource()
    {
        MediaItem a = makeItem(QStringLiteral("a"));
        a.externalIds = {{ExternalSource::tmdb, QStringLiteral("movie/1")}, {ExternalSource::tvdb, QStringLiteral("77")}};
        MediaItem b = makeItem(QStringLiteral("b"));
        // A tvdb id in the form of a tmdb one, to show that itemByExternalId() looks at the source
        // and not just the text.
        b.externalIds = {{ExternalSource::tvdb, QStringLiteral("movie/2")}};
        startWith({a, b});
        const QSet<ExternalRef> refs = bloc->state().externalRefs();
        QCOMPARE(refs.size(), 3);
        QVERIFY(refs.contains(ExternalRef{ExternalSource::tvdb, QStringLiteral("77")}));
        QVERIFY(!bloc->state().itemByExternalId(QStringLiteral("movie/2"))); // tvdb is not looked at
        QCOMPARE(bloc->state().itemByExternalId(QStringLiteral("movie/1"))->id, QStringLiteral("a"));
    }

    void eventTextForms()
    {
        // An unset optional is printed as null, and cover bytes as their count, so the text of an
        // event stays short. The ticket does not appear.
        QCOMPARE(toString(LibraryEvent(LibraryRatingChanged{QStringLiteral("a"), std::nullopt})),
                 QStringLiteral("LibraryEvent.ratingChanged(id: a, rating: null)"));
        QCOMPARE(toString(LibraryEvent(LibraryLocalItemCreated{MediaType::movie, QStringLiteral("t"), {}, QByteArray(3, 'x'),
                                                               QStringLiteral(".jpg"), {}, false})),
                 QStringLiteral("LibraryEvent.localItemCreated(type: MediaType.movie, title: t, overview: null, "
                                "coverBytes: [3 bytes], coverExtension: .jpg, progress: null, watched: false)"));
        QVERIFY(LibraryEvent(LibraryItemRemoved{QStringLiteral("a")}) == LibraryEvent(LibraryItemRemoved{QStringLiteral("a")}));
        QVERIFY(!(LibraryEvent(LibraryItemRemoved{QStringLiteral("a")}) == LibraryEvent(LibraryItemRemoved{QStringLiteral("b")})));
    }
};

// Runs the tests with a QCoreApplication and no GUI; the generated moc source is included below
// because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestLibraryBloc)
#include "tst_library_bloc.moc"
