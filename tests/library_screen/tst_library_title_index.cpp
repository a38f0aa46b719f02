// The prepared index that the library screen filters with gives what the
// filter's own rules give, and keeps doing so as titles change.
#include "features/library/presentation/library_title_index.h"
#include "screen_fixture.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace korvel;
using namespace korvel::test;

namespace {

// Titles with every field the filter looks at varied, and all sort keys
// distinct, so that the filter's order is fully determined.
QList<MediaItem> variedLibrary()
{
    // Several words are the same text in another case, accent or ß spelling; others come from
    // scripts without case or carry extra spaces. The number added to each, as in "Über 0" for the
    // first title, lets a query such as "STRASSE 1" combine a word with digits.
    const QStringList words{QStringLiteral("Über"), QStringLiteral("uber"), QStringLiteral("Straße"),
                            QStringLiteral("strasse"), QStringLiteral("Éclair"), QStringLiteral("niño"),
                            QStringLiteral("東京"), QStringLiteral("שלום"), QStringLiteral("Zebra"),
                            QStringLiteral("  padded  "), QStringLiteral("CAFÉ"), QStringLiteral("café au lait")};
    // The seed is fixed, so each call builds the same library: all data rows filter the same
    // titles, and a failing row fails again when run alone.
    QRandomGenerator random(7);
    QList<MediaItem> items;
    for (int i = 0; i < 240; ++i) {
        MediaItem item = makeTitle(QStringLiteral("id%1").arg(i),
                                   words[i % words.size()] + QLatin1Char(' ') + QString::number(i),
                                   2'000'000'000'000 - qint64(i) * 1000, i % 3 ? MediaType::movie : MediaType::series);
        // Two titles may draw the same random second, but i stays below 1000 and fills the
        // millisecond digits, so no two of them were added at the same instant.
        item.addedAt = instantFromMillis(1'000'000'000'000 + qint64(random.bounded(1'000'000)) * 1000 + i);
        // Years and ratings are left out at different steps, which mixes the cases: title 20 has
        // neither, title 5 a year but no rating, title 4 a rating but no year.
        if (i % 4)
            item.year = 1990 + random.bounded(30);
        if (i % 5)
            item.rating = 1 + random.bounded(10);
        // Only odd titles get a watch state, in the form that suits their type: title 3, a series,
        // gets WatchProgress{1, 3}, title 1, a movie, a watched time, and title 2 nothing.
        if (item.type == MediaType::series && i % 2)
            item.progress = WatchProgress{1, i};
        if (item.type == MediaType::movie && i % 2)
            item.watchedAt = instantFromMillis(1'000);
        items.append(item);
    }
    return items;
}

} // namespace

// Takes LibraryFilter::apply() as the reference for LibraryTitleIndex::apply(), then checks
// against written-out results what a comparison on one unchanged list can't show: the order of
// ties, and what a second setItems() leaves behind.
class LibraryTitleIndexTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sameAsTheFilter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<MediaType>>("types");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("sort");

        const QStringList queries{QString(), QStringLiteral("uber"), QStringLiteral("STRASSE 1"), QStringLiteral("199"),
                                  QStringLiteral("東京"), QStringLiteral("   "), QStringLiteral("cafe lait")};
        const QList<QList<MediaType>> kinds{{MediaType::series, MediaType::movie}, {MediaType::movie}, {MediaType::series}};
        for (const QString &query : queries) {
            for (const QList<MediaType> &types : kinds) {
                // Status and sort are walked as enum numbers and cast back in the test, 315 rows
                // in all. An enumerator above 2 or 4 is not compared until these bounds grow with
                // it.
                for (int status = 0; status < 3; ++status) {
                    for (int sort = 0; sort < 5; ++sort) {
                        QTest::addRow("q='%s' kinds=%d status=%d sort=%d", qPrintable(query), int(types.size() == 2 ? 2 : int(types[0])),
                                      status, sort)
                            << query << types << status << sort;
                    }
                }
            }
        }
    }

    void sameAsTheFilter()
    {
        QFETCH(QString, query);
        QFETCH(QList<MediaType>, types);
        QFETCH(int, status);
        QFETCH(int, sort);
        LibraryFilter filter;
        filter.query = query;
        filter.types = MediaTypeSet();
        for (MediaType type : types)
            filter.types.insert(type);
        filter.status = WatchStatusFilter(status);
        filter.sort = LibrarySortOrder(sort);

        QList<MediaItem> items = variedLibrary();
        // Filter and index get the same sorted list, so a difference in the result comes from
        // their rules and not from their input.
        std::sort(items.begin(), items.end(), MediaItem::lessByLastUpdate);
        LibraryTitleIndex index;
        index.setItems(items);
        const QList<MediaItem> expected = filter.apply(items);
        const QList<MediaItem> actual = index.apply(filter);
        // The ids come first because a mismatch there is easy to read; comparing whole items then
        // catches a right title returned with wrong fields.
        QCOMPARE(idsOf(actual), idsOf(expected));
        QCOMPARE(actual, expected);
    }

    void tiesKeepTheLibraryOrder()
    {
        // Equal titles (after folding) and equal years: the most recently
        // updated comes first, every time.
        QList<MediaItem> items{makeTitle(QStringLiteral("a"), QStringLiteral("Café"), 3'000),
                               makeTitle(QStringLiteral("b"), QStringLiteral("cafe"), 2'000),
                               makeTitle(QStringLiteral("c"), QStringLiteral("CAFE"), 1'000)};
        LibraryTitleIndex index;
        index.setItems(items);
        // The three titles are made alike but for spelling and update time, so none of these
        // orders can tell them apart and the order of the list has to survive the sort.
        for (LibrarySortOrder sort : {LibrarySortOrder::title, LibrarySortOrder::year, LibrarySortOrder::rating}) {
            LibraryFilter filter;
            filter.sort = sort;
            QCOMPARE(idsOf(index.apply(filter)), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        }
    }

    void followsChangedTitles()
    {
        QList<MediaItem> items = numberedTitles(5);
        LibraryTitleIndex index;
        index.setItems(items);
        LibraryFilter filter;
        filter.query = QStringLiteral("zürich");
        QVERIFY(index.apply(filter).isEmpty());

        // A renamed title, a new year and a removed one: the next list is
        // matched by what it says now, not by what was prepared before.
        items[2].title = QStringLiteral("Zurich");
        items[3].year = 1888;
        items.removeAt(4);
        // The ids of the changed titles stay the same, so anything the index prepared and kept by
        // id alone would still answer with the old title or year here.
        index.setItems(items);
        QCOMPARE(index.size(), 4);
        QCOMPARE(idsOf(index.apply(filter)), QStringList{QStringLiteral("t3")});
        filter.query = QStringLiteral("1888");
        QCOMPARE(idsOf(index.apply(filter)), QStringList{QStringLiteral("t4")});
        filter.query = QStringLiteral("2004");
        QVERIFY(index.apply(filter).isEmpty());
        filter.query = QStringLiteral("title 5");
        QVERIFY(index.apply(filter).isEmpty());

        // A changed watch state moves the title between the status filters.
        filter.query.clear();
        // The query is emptied first, since "title 5" would go on hiding t2 whatever its watch
        // state.
        filter.status = WatchStatusFilter::started;
        QVERIFY(index.apply(filter).isEmpty());
        items[1].watchedAt = instantFromMillis(5);
        index.setItems(items);
        QCOMPARE(idsOf(index.apply(filter)), QStringList{QStringLiteral("t2")});
    }
};

// No window or QML is created here, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(LibraryTitleIndexTest)
#include "tst_library_title_index.moc"
