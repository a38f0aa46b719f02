/*
 * Checks the rules for library items and for the filter over them: overview cleaning, ordering,
 * equality, search, and how types, status, query and sort combine. Items come from makeItem,
 * directly or through a helper that adds year and rating. Search and filter results are mostly
 * compared as lists of titles, so membership and order both count. Qt Test calls a slot ending in
 * _data first, then runs its partner once per row. Slots build their own items and share no state.
 */
#include "features/library/domain/library_filter.h"
#include "library_fixture.h"

#include <QtTest>

using namespace korvel;
using namespace korvel::test;

// addColumn and QFETCH pass values through Qt's meta-type system, so both column types have to be
// declared before the class uses them.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(korvel::LibrarySortOrder)

namespace {

QStringList titles(const QList<MediaItem> &items)
{
    QStringList out;
    for (const MediaItem &item : items)
        out << item.title;
    return out;
}

// The title doubles as the id, so items with different titles also differ in id. Year and rating
// stay unset unless given.
MediaItem titled(const QString &title, std::optional<int> year = std::nullopt, std::optional<int> rating = std::nullopt)
{
    MediaItem item = makeItem(title, title);
    item.year = year;
    item.rating = rating;
    return item;
}

} // namespace

class TestMediaItem : public QObject {
    Q_OBJECT
private slots:
    void localMeansNoCatalogueId()
    {
        MediaItem item = makeItem(QStringLiteral("a"));
        QVERIFY(item.isLocal());
        item.externalIds.insert(ExternalSource::tvdb, QStringLiteral("1"));
        QVERIFY(!item.isLocal());
    }

    void cleanOverview_data()
    {
        QTest::addColumn<std::optional<QString>>("input");
        QTest::addColumn<std::optional<QString>>("expected");
        // One visible character, but three emoji and two zero-width joiners: 2 + 1 + 2 + 1 + 2 = 8
        // UTF-16 units. A limit of 2000 QChars would cut after 250 of them, so the row below holds
        // only if whole visible characters are counted.
        const QString emoji = QString::fromUtf16(u"👨‍👩‍👧");
        QString many;
        for (int i = 0; i < 2001; ++i)
            many += emoji;
        QString expectedMany;
        for (int i = 0; i < 2000; ++i)
            expectedMany += emoji;
        QTest::newRow("none") << std::optional<QString>() << std::optional<QString>();
        QTest::newRow("blanks") << std::optional<QString>(QStringLiteral(" \n\t ")) << std::optional<QString>();
        QTest::newRow("trimmed") << std::optional<QString>(QStringLiteral("  x y ")) << std::optional<QString>(QStringLiteral("x y"));
        QTest::newRow("2001 family emoji") << std::optional<QString>(many) << std::optional<QString>(expectedMany);
        const QString exact(2000, QLatin1Char('a'));
        // The limit is inclusive: 2000 letters pass untouched, and the 2001st is cut with no
        // ellipsis added.
        QTest::newRow("exactly 2000") << std::optional<QString>(exact) << std::optional<QString>(exact);
        QTest::newRow("2001 letters") << std::optional<QString>(exact + QLatin1Char('b')) << std::optional<QString>(exact);
    }
    void cleanOverview()
    {
        QFETCH(std::optional<QString>, input);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(MediaItem::cleanOverview(input), expected);
    }

    // A negative result puts the first argument ahead, so the newest update leads. When both
    // updates are 5000, the item added at 2000 goes before the one added at 1000.
    void byLastUpdate()
    {
        const MediaItem older = makeItem(QStringLiteral("a"), QStringLiteral("a"), 1000, 5000);
        const MediaItem newer = makeItem(QStringLiteral("b"), QStringLiteral("b"), 1000, 6000);
        const MediaItem tieAddedLater = makeItem(QStringLiteral("c"), QStringLiteral("c"), 2000, 5000);
        QVERIFY(MediaItem::byLastUpdate(newer, older) < 0);
        QVERIFY(MediaItem::byLastUpdate(older, newer) > 0);
        QVERIFY(MediaItem::byLastUpdate(tieAddedLater, older) < 0);
        QCOMPARE(MediaItem::byLastUpdate(older, older), 0);
    }

    // The argument's overview only fills a gap: an overview the item already has wins over the
    // stored one.
    void keepingOverviewOf()
    {
        MediaItem incoming = makeItem(QStringLiteral("a"));
        MediaItem stored = incoming;
        stored.overview = QStringLiteral("known");
        QCOMPARE(incoming.keepingOverviewOf(stored).overview, stored.overview);
        incoming.overview = QStringLiteral("new");
        QCOMPARE(incoming.keepingOverviewOf(stored).overview, std::optional<QString>(QStringLiteral("new")));
    }

    void equalityCoversEveryField()
    {
        const MediaItem a = makeItem(QStringLiteral("a"));
        MediaItem b = a;
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        // A comparison in whole milliseconds would still call these two equal.
        b.updatedAt += std::chrono::microseconds(1);
        QVERIFY(!(a == b));
        b = a;
        b.note = QStringLiteral("");
        QVERIFY(!(a == b)); // an empty note is still a note
    }

    void searchMedia_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("blanks find all") << QStringLiteral("   ") << QStringList{"Amélie", "Amelie Two", "Heat"};
        // Every term must match, in the title or as the year. AMEL fits both Amélie and Amelie
        // Two, whatever the case and accents, but 2010 leaves only the first.
        QTest::newRow("accents folded") << QStringLiteral("AMEL 2010") << QStringList{"Amélie"};
        QTest::newRow("year alone") << QStringLiteral("2001") << QStringList{"Amelie Two"};
        QTest::newRow("every term") << QStringLiteral("heat 1995") << QStringList{"Heat"};
        QTest::newRow("no match") << QStringLiteral("heat 1996") << QStringList{};
    }
    void searchMedia()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        const QList<MediaItem> items{titled(QString::fromUtf16(u"Amélie"), 2010), titled(QStringLiteral("Amelie Two"), 2001),
                                     titled(QStringLiteral("Heat"), 1995)};
        // The qualified name is needed: inside this class, plain searchMedia finds the slot, which
        // takes no arguments.
        QCOMPARE(titles(korvel::searchMedia(items, query)), expected);
    }

    // The flags react to different fields: narrowsResults to a query that is not blank,
    // hasActiveFilters to the types but not to query or sort, isCustomized to a changed sort.
    void filterFlags()
    {
        LibraryFilter filter;
        QVERIFY(!filter.hasActiveFilters());
        QVERIFY(!filter.isCustomized());
        filter.query = QStringLiteral("  ");
        QVERIFY(!filter.narrowsResults());
        filter.query = QStringLiteral("x");
        QVERIFY(filter.narrowsResults());
        QVERIFY(!filter.hasActiveFilters());
        filter.types = {MediaType::series};
        QVERIFY(filter.hasActiveFilters());
        filter = LibraryFilter{};
        filter.sort = LibrarySortOrder::title;
        QVERIFY(filter.isCustomized());
        QVERIFY(!filter.hasActiveFilters());
        QCOMPARE(LibraryFilter{}.toString(),
                 QStringLiteral("LibraryFilter(query: , types: {MediaType.series, MediaType.movie}, "
                                "status: WatchStatusFilter.all, sort: LibrarySortOrder.lastUpdated)"));
    }

    void typeSetsCompareAsSets()
    {
        QCOMPARE(MediaTypeSet({MediaType::movie, MediaType::series}), MediaTypeSet::both());
        // Equality ignores the order of the values, yet movie, given first, is also listed first.
        QVERIFY(MediaTypeSet({MediaType::movie, MediaType::series}).values().first() == MediaType::movie);
    }

    void filterSorts_data()
    {
        QTest::addColumn<LibrarySortOrder>("sort");
        QTest::addColumn<QStringList>("expected");
        // Newest year first. Éclair and Zebra share 2019 and are ordered by title, although Zebra
        // comes first in the input. Avocado and none have no year and go last, again by title.
        QTest::newRow("year") << LibrarySortOrder::year << QStringList{"Late", "Éclair", "Zebra", "Avocado", "none"};
        QTest::newRow("rating") << LibrarySortOrder::rating << QStringList{"Zebra", "Éclair", "Late", "Avocado", "none"};
        // Neither case nor accents decide: by raw code units the order would be Avocado, Late,
        // Zebra, none, Éclair.
        QTest::newRow("title") << LibrarySortOrder::title << QStringList{"Avocado", "Éclair", "Late", "none", "Zebra"};
    }
    void filterSorts()
    {
        QFETCH(LibrarySortOrder, sort);
        QFETCH(QStringList, expected);
        const QList<MediaItem> items{titled(QStringLiteral("Zebra"), 2019, 10), titled(QString::fromUtf16(u"Éclair"), 2019, 3),
                                     titled(QStringLiteral("none")), titled(QStringLiteral("Late"), 2021, 3),
                                     titled(QStringLiteral("Avocado"))};
        LibraryFilter filter;
        filter.sort = sort;
        QCOMPARE(titles(filter.apply(items)), expected);
    }

    void lastAddedSortsByTheAddedTime()
    {
        // Added, updated and title order all differ, so only the added time
        // gives this order; given newest-updated first, as the library holds them.
        const QList<MediaItem> items{makeItem(QStringLiteral("b"), QStringLiteral("B"), 2'000, 9'000),
                                     makeItem(QStringLiteral("d"), QStringLiteral("D"), 4'000, 8'000),
                                     makeItem(QStringLiteral("a"), QStringLiteral("A"), -5'000, 7'000),
                                     makeItem(QStringLiteral("c"), QStringLiteral("C"), 3'000, 6'000),
                                     makeItem(QStringLiteral("e"), QStringLiteral("E"), 1'000, 5'000)};
        LibraryFilter filter;
        filter.sort = LibrarySortOrder::lastAdded;
        // The extra parentheses stop the commas in the braces from splitting the macro's
        // arguments. A, added at -5000 ms and so before 1970, must rank as the oldest, behind E.
        QCOMPARE(titles(filter.apply(items)), (QStringList{"D", "C", "B", "E", "A"}));
        filter.sort = LibrarySortOrder::lastUpdated;
        QCOMPARE(titles(filter.apply(items)), (QStringList{"B", "D", "A", "C", "E"}));
    }

    // What counts as started depends on the type: a watched date for a film, progress for a
    // series.
    void filterByKindAndStatus()
    {
        MediaItem watchedFilm = makeItem(QStringLiteral("wf"), QStringLiteral("wf"), 1, 4, MediaType::movie);
        watchedFilm.watchedAt = instantFromMillis(2);
        const MediaItem film = makeItem(QStringLiteral("f"), QStringLiteral("f"), 1, 3, MediaType::movie);
        MediaItem startedSeries = makeItem(QStringLiteral("ss"), QStringLiteral("ss"), 1, 2, MediaType::series);
        startedSeries.progress = WatchProgress{1, 1};
        MediaItem series = makeItem(QStringLiteral("s"), QStringLiteral("s"), 1, 1, MediaType::series);
        series.watchedAt = instantFromMillis(2); // a watched date does not start a series
        // The update times here run 1, 3, 2, 4, so the first expected list requires apply to sort.
        const QList<MediaItem> items{series, film, startedSeries, watchedFilm};

        LibraryFilter filter;
        QCOMPARE(titles(filter.apply(items)), (QStringList{"wf", "f", "ss", "s"}));
        filter.status = WatchStatusFilter::started;
        QCOMPARE(titles(filter.apply(items)), (QStringList{"wf", "ss"}));
        filter.status = WatchStatusFilter::notStarted;
        QCOMPARE(titles(filter.apply(items)), (QStringList{"f", "s"}));
        // The status is still notStarted, so both conditions apply and f drops out, leaving only
        // s.
        filter.types = {MediaType::series};
        QCOMPARE(titles(filter.apply(items)), (QStringList{"s"}));
        filter.status = WatchStatusFilter::all;
        filter.query = QStringLiteral("ss");
        QCOMPARE(titles(filter.apply(items)), (QStringList{"ss"}));
        filter = LibraryFilter{};
        filter.sort = LibrarySortOrder::lastAdded;
        QCOMPARE(filter.apply(items).size(), 4);
    }
};

// Starts without a GUI application. The moc include after it is required because the Q_OBJECT
// class is defined in a source file.
QTEST_GUILESS_MAIN(TestMediaItem)
#include "tst_media_item.moc"
