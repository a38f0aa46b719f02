/*
 * Runs the overview on a real database, with the library bloc and the lists cubit between them, so
 * that a card is checked over the whole path from a saved list to its shown text. Each test gets a
 * fresh set of these objects holding six titles and no lists of the user's. Changes arrive
 * asynchronously, so tests save or send an event and then wait for the state before they compare.
 * The geometry and the search field's threshold are static functions and are tested with plain
 * numbers.
 */
#include "core/storage/cover_storage.h"
#include "features/library/data/sqlite_library_repository.h"
#include "features/library/presentation/library_bloc.h"
#include "features/lists/data/sqlite_media_list_repository.h"
#include "features/lists/presentation/media_lists_cubit.h"
#include "features/lists/presentation/media_lists_overview.h"
#include "l10n/texts.h"
#include "lists_fixture.h"

#include <QtTest>

using namespace korvel;
using namespace korvel::test;

// The lists overview: card grid geometry, when the search field shows, and
// what each card says.
class TestListsOverview : public QObject {
    Q_OBJECT

    std::unique_ptr<LibraryDb> store;
    // The repositories are shared with the bloc and the cubit, and kept here as well so that tests
    // can write through them and cleanup can dispose of them.
    std::shared_ptr<SqliteLibraryRepository> titles;
    std::shared_ptr<SqliteMediaListRepository> lists;
    std::unique_ptr<LibraryBloc> bloc;
    std::unique_ptr<MediaListsCubit> cubit;
    std::unique_ptr<MediaListsOverview> overview;

    // The ids in the order of the cards, which makes one comparison cover both the filtering and
    // the sorting.
    QStringList cardIds() const
    {
        QStringList ids;
        for (const ListCard &card : overview->cards()->rows())
            ids << card.id;
        return ids;
    }

    // Writes through the repository, not the cubit, and returns once the cubit has seen the list.
    // A failed QVERIFY leaves only this helper, not the test that called it.
    void addList(const QString &id, const QString &name, QList<MediaListEntry> entries = {})
    {
        await(lists->save(makeList(id, name, std::move(entries))));
        QVERIFY(waitUntil([&] { return cubit->state().listById(id).has_value(); }));
    }

private slots:
    // The expected texts are English, so the language must not depend on the system the tests run
    // on.
    void initTestCase() { Texts::instance()->setLanguage(QStringLiteral("en")); }

    void init()
    {
        store = std::make_unique<LibraryDb>();
        titles = std::make_shared<SqliteLibraryRepository>(store->db);
        lists = std::make_shared<SqliteMediaListRepository>(store->db);
        QList<MediaItem> items;
        for (int i = 1; i <= 6; ++i) {
            MediaItem item = makeItem(QStringLiteral("t%1").arg(i), QStringLiteral("Title %1").arg(i));
            // Odd numbers are series and even ones movies, which the cover test relies on: t1 is a
            // series, t2 a movie.
            item.type = i % 2 ? MediaType::series : MediaType::movie;
            if (i != 3)
                item.cover = QUrl(QStringLiteral("https://image.example/t/p/w342/%1.jpg").arg(i));
            items << item;
        }
        await(titles->saveAll(items));
        bloc = std::make_unique<LibraryBloc>(titles, std::make_shared<SequentialIds>(),
                                             std::make_shared<FileCoverStorage>());
        cubit = std::make_unique<MediaListsCubit>(lists, std::make_shared<SequentialIds>());
        overview = std::make_unique<MediaListsOverview>();
        // The overview gets plain pointers here, so the cubit and the bloc have to outlive it.
        overview->setLists(cubit.get());
        overview->setLibrary(bloc.get());
        // Both are started only after the overview is connected, so its cards have to follow the
        // loading as it happens. The wait ends when both have loaded; without it a test could see
        // a half-filled overview.
        bloc->add(LibraryStarted{});
        cubit->start();
        QVERIFY(waitUntil([&] { return bloc->state().isLoaded() && !cubit->state().isLoading; }));
    }

    void cleanup()
    {
        // Taken down from the user to the used: first the overview, which points at the cubit and
        // the bloc, then those two, then the repositories once disposed of, and the database last.
        overview.reset();
        cubit.reset();
        bloc.reset();
        await(lists->dispose());
        await(titles->dispose());
        lists.reset();
        titles.reset();
        store.reset();
    }

    void columnsFollowTheWidth_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("columns");
        // The rows fit ceil((width - 20) / 232), held between 2 and 8, where 20 is the two 16 px
        // sides less one 12 px gap. At 484 px that is 464 / 232 = 2 exactly, at 485 px just over 2
        // and so 3, and at 2400 px it would be 11 but for the upper bound.
        QTest::newRow("narrow window, never fewer than 2") << 300.0 << 2;
        QTest::newRow("exactly two tiles") << 484.0 << 2;
        QTest::newRow("a pixel more starts a third") << 485.0 << 3;
        QTest::newRow("600 px: ceil(580 / 232)") << 600.0 << 3;
        QTest::newRow("1024 px") << 1024.0 << 5;
        QTest::newRow("exactly six") << 1412.0 << 6;
        QTest::newRow("2400 px, never more than 8") << 2400.0 << 8;
        // Before the first layout the width is 0 and the formula gives no column at all; the lower
        // bound keeps the count usable as a divisor.
        QTest::newRow("no width yet") << 0.0 << 2;
    }
    void columnsFollowTheWidth()
    {
        QFETCH(qreal, width);
        QFETCH(int, columns);
        QCOMPARE(ListCardLayout::columns(width), columns);
    }

    void tilesAreFourThirdsPlusTheCaption_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("tileWidth");
        QTest::addColumn<qreal>("tileHeight");
        // (600 - 32 - 2 x 12) / 3 = 181.33; x 3/4 + 64
        QTest::newRow("600 px") << 600.0 << 544.0 / 3 << 544.0 / 4 + 64;
        // Two columns: (300 - 32 - 12) / 2 = 128 wide, and 128 x 3/4 + 64 = 160 high.
        QTest::newRow("300 px") << 300.0 << 128.0 << 160.0;
    }
    void tilesAreFourThirdsPlusTheCaption()
    {
        QFETCH(qreal, width);
        QFETCH(qreal, tileWidth);
        QFETCH(qreal, tileHeight);
        const int columns = ListCardLayout::columns(width);
        // QCOMPARE compares floating-point numbers with a tolerance, so thirds such as 181.33 need
        // not agree to the last bit.
        QCOMPARE(ListCardLayout::tileWidth(width, columns), tileWidth);
        QCOMPARE(ListCardLayout::tileHeight(width, columns), tileHeight);
        // The tiles and their gaps fill the width between the 16 px sides.
        QCOMPARE(columns * tileWidth + (columns - 1) * 12 + 32, width);
    }

    void searchFieldThreshold_data()
    {
        QTest::addColumn<int>("lists");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("shown");
        // The count includes the favourites, so the field appears when the total goes from 5 to 6.
        QTest::newRow("favourites and four of the user's") << 5 << QString() << false;
        QTest::newRow("a fifth of the user's") << 6 << QString() << true;
        QTest::newRow("many") << 40 << QString() << true;
        QTest::newRow("a query keeps it") << 1 << QStringLiteral("fav") << true;
        QTest::newRow("blanks are no query") << 5 << QStringLiteral("   ") << false;
    }
    void searchFieldThreshold()
    {
        QFETCH(int, lists);
        QFETCH(QString, query);
        QFETCH(bool, shown);
        QCOMPARE(MediaListsOverview::searchFieldShown(lists, query), shown);
    }

    void searchFieldAppearsWithTheSixthListAndStaysWhileSearching()
    {
        // Together with the favourites these make five, the largest count without a search field.
        for (int i = 1; i <= 4; ++i)
            addList(QStringLiteral("l%1").arg(i), QStringLiteral("List %1").arg(i));
        QCOMPARE(overview->listCount(), 5);
        QVERIFY(!overview->searchShown());
        addList(QStringLiteral("l5"), QStringLiteral("List 5"));
        QVERIFY(overview->searchShown());

        // The query has to be set before the lists go: it alone keeps the field once the count has
        // dropped to 1. Otherwise the user could not clear a search whose field had vanished.
        overview->setQuery(QStringLiteral("list"));
        for (int i = 1; i <= 5; ++i)
            await(cubit->deleteList(QStringLiteral("l%1").arg(i)));
        QVERIFY(waitUntil([&] { return cubit->state().customLists().isEmpty(); }));
        QCOMPARE(overview->listCount(), 1);
        QVERIFY(overview->searchShown());
        // The favourites are still there, but "list" is not part of their name, so no card is
        // left.
        QVERIFY(overview->noMatches());
    }

    void favouritesComeFirstAndMatchTheirShownName()
    {
        addList(QStringLiteral("l1"), QStringLiteral("Favourite films"));
        addList(QStringLiteral("l2"), QStringLiteral("Zombies"));
        QCOMPARE(cardIds(), (QStringList{MediaList::favoritesId, QStringLiteral("l1"), QStringLiteral("l2")}));
        QCOMPARE(overview->cards()->rowAt(0).name, QStringLiteral("Favorites"));

        // The blanks around the query and its case do not matter, and it may match just the start
        // of a name.
        overview->setQuery(QStringLiteral(" FAV "));
        QCOMPARE(cardIds(), (QStringList{MediaList::favoritesId, QStringLiteral("l1")}));
        // One matching word is not enough: "Zombies" has the first word but not the second.
        overview->setQuery(QStringLiteral("zombies horror"));
        QCOMPARE(cardIds(), QStringList{});
        overview->setQuery(QStringLiteral("zom"));
        QCOMPARE(cardIds(), QStringList{QStringLiteral("l2")});

        // The favourites are found by the name shown in the current language, so the German word
        // has to find them now.
        Texts::instance()->setLanguage(QStringLiteral("de"));
        overview->setQuery(QStringLiteral("favoriten"));
        QCOMPARE(cardIds(), QStringList{MediaList::favoritesId});
        Texts::instance()->setLanguage(QStringLiteral("en"));
    }

    void nothingMatchingOffersTheTrimmedQuery()
    {
        addList(QStringLiteral("l1"), QStringLiteral("Heist"));
        overview->setQuery(QStringLiteral("  Horror nights "));
        QVERIFY(overview->noMatches());
        // Only the outer blanks go; the case and the inner blank stay as typed.
        QCOMPARE(overview->trimmedQuery(), QStringLiteral("Horror nights"));
        QVERIFY(!overview->emptyHintShown());
    }

    void emptyHintOnlyWithoutListsOfOwn()
    {
        // The favourites card is present here, but it does not count as a list of the user's own.
        QVERIFY(overview->emptyHintShown());
        addList(QStringLiteral("l1"), QStringLiteral("Mine"));
        QVERIFY(!overview->emptyHintShown());
    }

    void emptyHintNotWhileLoading()
    {
        // This cubit is never started, so it stays in its loading state for the whole test.
        MediaListsCubit loading(lists, std::make_shared<SequentialIds>());
        MediaListsOverview fresh;
        fresh.setLists(&loading);
        // The favourites card is there before the first load.
        QCOMPARE(fresh.cards()->rowCount(), 1);
        // There are no lists of the user's yet, but that is not known before loading ends; showing
        // the hint now would make it flash up for users who do have lists.
        QVERIFY(!fresh.emptyHintShown());
    }

    // The cards' texts come made, in the interface language, and follow it.
    void cardsCarryTheirCountTextAndAccessibleName()
    {
        addList(QStringLiteral("l1"), QStringLiteral("Mine"),
                {entry(QStringLiteral("t1"), 6000), entry(QStringLiteral("t2"), 5000)});
        addList(QStringLiteral("l2"), QStringLiteral("One"), {entry(QStringLiteral("t3"), 6000)});
        // Fetches the row anew on each call, so the same call shows the texts before and after a
        // change of language or library.
        const auto texts = [&](int row) {
            const ListCard card = overview->cards()->rowAt(row);
            return QStringList{card.countText, card.accessibleName};
        };
        QCOMPARE(texts(0), (QStringList{QStringLiteral("Empty"), QStringLiteral("Favorites, Empty")}));
        QCOMPARE(texts(1), (QStringList{QStringLiteral("2 titles"), QStringLiteral("Mine, 2 titles")}));
        QCOMPARE(texts(2), (QStringList{QStringLiteral("1 title"), QStringLiteral("One, 1 title")}));
        // What a view reads of them.
        const QModelIndex mine = overview->cards()->index(1);
        QCOMPARE(mine.data(ListCardModel::CountTextRole).toString(), QStringLiteral("2 titles"));
        QCOMPARE(mine.data(ListCardModel::AccessibleNameRole).toString(), QStringLiteral("Mine, 2 titles"));

        Texts::instance()->setLanguage(QStringLiteral("de"));
        // Both German rows are read before the language goes back, and compared only then: a
        // failing QCOMPARE returns at once and would leave the later tests in German.
        const QStringList german = texts(1);
        const QStringList favourites = texts(0);
        Texts::instance()->setLanguage(QStringLiteral("en"));
        QCOMPARE(german, (QStringList{QStringLiteral("2 Titel"), QStringLiteral("Mine, 2 Titel")}));
        QCOMPARE(favourites, (QStringList{QStringLiteral("Noch leer"), QStringLiteral("Favoriten, Noch leer")}));

        // A title that leaves the library changes the count.
        bloc->add(LibraryItemRemoved{QStringLiteral("t2")});
        // The event went to the library bloc alone, so the card has to follow the library as well
        // as the lists.
        QVERIFY(waitUntil([&] { return overview->cards()->rowAt(1).itemCount == 1; }));
        QCOMPARE(texts(1), (QStringList{QStringLiteral("1 title"), QStringLiteral("Mine, 1 title")}));
    }

    void cardsCountTheLibraryTitlesAndShowTheFirstFourCovers()
    {
        // The entries are given newest first, and the covers are expected in that same order.
        addList(QStringLiteral("l1"), QStringLiteral("Mine"),
                {entry(QStringLiteral("t1"), 6000), entry(QStringLiteral("t2"), 5000), entry(QStringLiteral("t3"), 4000),
                 entry(QStringLiteral("t4"), 3000), entry(QStringLiteral("t5"), 2000)});
        const ListCard card = overview->cards()->rowAt(1);
        QCOMPARE(card.itemCount, 5);
        // t5 has a cover but is the fifth title: it counts towards the number of titles, not
        // towards the covers.
        QCOMPARE(card.covers.size(), 4);
        QCOMPARE(card.covers[0].uri, QStringLiteral("https://image.example/t/p/w342/1.jpg"));
        QVERIFY(card.covers[0].isSeries);
        QVERIFY(!card.covers[1].isSeries);
        // t3 has no cover: its cell shows the placeholder.
        QCOMPARE(card.covers[2].uri, QString());
        // t4 keeps the fourth cell: the title without a cover takes up a cell and is not skipped
        // in favour of t5.
        QCOMPARE(card.covers[3].uri, QStringLiteral("https://image.example/t/p/w342/4.jpg"));

        // A title that leaves the library leaves the card.
        bloc->add(LibraryItemRemoved{QStringLiteral("t1")});
        QVERIFY(waitUntil([&] { return overview->cards()->rowAt(1).itemCount == 4; }));
        // The remaining titles move up, so t2's cover is now the first.
        QCOMPARE(overview->cards()->rowAt(1).covers[0].uri, QStringLiteral("https://image.example/t/p/w342/2.jpg"));
    }
};

QTEST_MAIN(TestListsOverview)
#include "tst_lists_overview.moc"
