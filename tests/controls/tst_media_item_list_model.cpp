/*
 * Checks the list model behind the title rows and the grid model that folds those rows into tiles.
 * A test gives its own model some titles through setItems, changes something and reads the result
 * back through the roles a view would ask for. Where a removal or a favourite is involved, a
 * TitleLibrary stands behind the model and the test waits, because the outcome arrives later
 * through the event loop. Signal spies are attached after the first fill, so they count what the
 * tested step caused. The tests share the language held by the Texts singleton.
 */
#include "controls_fixture.h"
#include "features/library/presentation/grid_row_model.h"
#include "features/library/presentation/media_item_list_model.h"
#include "l10n/texts.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace korvel;
using namespace korvel::test;

namespace {

// Reads rows() and not the list last given to setItems, so a dismissed title is missing here while
// it is still among the given ones.
QStringList shownIds(const MediaItemListModel &model)
{
    QStringList ids;
    for (const MediaItem &item : model.rows())
        ids << item.id;
    return ids;
}

QVariant roleOf(const MediaItemListModel &model, int row, MediaItemListModel::Role role)
{
    return model.data(model.index(row), role);
}

// "t1" to "tN" (and extra ids), in that order.
QList<MediaItem> titlesNamed(const QStringList &ids)
{
    QList<MediaItem> items;
    // The title text is made from the id, "t2" giving "Title t2", so two tiles with the same id
    // also carry the same text. Comparing ids is then enough to tell whether a grid row changed.
    for (const QString &id : ids)
        items.append(makeTitle(id, QStringLiteral("Title ") + id, 1));
    return items;
}

// Counts from 1: numberedIds(3) gives t1, t2, t3, and 0 gives an empty list.
QStringList numberedIds(int count)
{
    QStringList ids;
    for (int i = 1; i <= count; ++i)
        ids << QStringLiteral("t%1").arg(i);
    return ids;
}

// The grid's rows as "t1 t2 t3|t4 t5", each title by its id role.
QString rowsOf(const GridRowModel &grid)
{
    // A grid without rows gives an empty string, which is what the "none left" case expects.
    QStringList rows;
    // With 4 columns, row 2 must report 8 as its first title. Any other number is added to the
    // row's text, so the comparison of the whole string fails without a separate check.
    for (int row = 0; row < grid.rowCount(); ++row) {
        QStringList ids;
        // A tile is a map keyed by role name. The ids can be read only if setRoles was given
        // "itemId"; a missing key would come out as an empty string.
        const QVariantList tiles = grid.data(grid.index(row), GridRowModel::TilesRole).toList();
        for (const QVariant &tile : tiles)
            ids << tile.toMap().value(QStringLiteral("itemId")).toString();
        // A row that does not know where its titles start shows it.
        if (grid.data(grid.index(row), GridRowModel::FirstRole).toInt() != row * grid.columns())
            ids << QStringLiteral("(first %1)").arg(grid.data(grid.index(row), GridRowModel::FirstRole).toInt());
        rows << ids.join(QLatin1Char(' '));
    }
    return rows.join(QLatin1Char('|'));
}

} // namespace

// A slot ending in _data fills a table for the slot of the same name, which Qt Test then runs once
// per table row.
class TestMediaItemListModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so the German
    // or Spanish set by one of them does not reach the next, whose expected texts may be English.
    void init() { Texts::instance()->setLanguage(QStringLiteral("en")); }

    // A swipe hides the row at once; once the library has removed the title
    // the row is gone for good and the swiped-away set forgets it.
    void swipeRemovalThatSucceeds()
    {
        TitleLibrary library;
        library.addTitles(3);
        MediaItemListModel model;
        // The tester follows the model's signals and checks that inserts, removals and moves agree
        // with the row count. In this mode a violation is reported as a failure of the running
        // test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The model gets a plain pointer. The library is declared first and therefore destroyed
        // after the model that points into it.
        model.setBloc(library.bloc.get());
        // The test passes the titles on itself, here and again once the library has changed, so
        // the state before and after the second setItems can be told apart.
        model.setItems(library.bloc->state().items());
        QSignalSpy failed(&model, &MediaItemListModel::removalFailed);

        model.removeFromLibrary(QStringLiteral("t2"));
        // No event loop has run since the call, so the row must have been hidden without waiting
        // for the library's answer.
        QCOMPARE(shownIds(model), (QStringList{"t1", "t3"}));
        QVERIFY(model.isDismissed(QStringLiteral("t2")));

        // The shown ids are the same before and after this step. What changes is the dismissed
        // flag: the new list no longer holds t2, so there is nothing left to hide.
        library.waitForItems(2);
        model.setItems(library.bloc->state().items());
        QCOMPARE(shownIds(model), (QStringList{"t1", "t3"}));
        QVERIFY(!model.isDismissed(QStringLiteral("t2")));
        // Gives a late failure signal time to arrive. Checked at once, a count of 0 would prove
        // nothing.
        QTest::qWait(120);
        QCOMPARE(failed.count(), 0);
    }

    // A removal that fails must not look like one that worked: the row
    // comes back where it was and the view is told.
    void swipeRemovalThatFailsBringsTheRowBack()
    {
        TitleLibrary library;
        library.addTitles(3);
        // Must be set before the removal starts, since the row is hidden first and the failure is
        // learnt afterwards.
        library.flaky->failRemovals = true;
        MediaItemListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setBloc(library.bloc.get());
        model.setItems(library.bloc->state().items());
        QSignalSpy failed(&model, &MediaItemListModel::removalFailed);

        model.removeFromLibrary(QStringLiteral("t2"));
        QCOMPARE(shownIds(model), (QStringList{"t1", "t3"}));

        // Returns as soon as the signal comes, and gives false if two seconds pass without it.
        QVERIFY(failed.wait(2000));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("t2"));
        // The signal carries the id first and the title's text second, so a receiver can name the
        // title without looking it up.
        QCOMPARE(failed.at(0).at(1).toString(), QStringLiteral("Title 2"));
        // No setItems follows the failure. The model must have kept t2 and its place to put it
        // back between t1 and t3.
        QCOMPARE(shownIds(model), (QStringList{"t1", "t2", "t3"}));
        QVERIFY(!model.isDismissed(QStringLiteral("t2")));
        QCOMPARE(library.bloc->state().items().size(), 3);
    }

    // A swiped title that is still given stays hidden (its removal may still
    // be on its way) until restored; other updates go through.
    void dismissedRowsStayHiddenWhileGiven()
    {
        MediaItemListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<MediaItem> items{makeTitle("a", "A", 3), makeTitle("b", "B", 2), makeTitle("c", "C", 1)};
        model.setItems(items);
        // No bloc is set here: dismiss hides the row without asking a library to remove anything.
        model.dismiss(QStringLiteral("b"));
        QCOMPARE(shownIds(model), (QStringList{"a", "c"}));

        items[0].title = QStringLiteral("A2");
        // Turns a, b, c into b, c, a. With b hidden, one update has to carry a changed text and a
        // move at once, and the shown rows become c, a.
        items.move(0, 2);
        model.setItems(items);
        QCOMPARE(shownIds(model), (QStringList{"c", "a"}));
        QCOMPARE(roleOf(model, 1, MediaItemListModel::TitleRole).toString(), QStringLiteral("A2"));

        model.restore(QStringLiteral("b"));
        // The row returns at its place in the latest list, which is first, and not at the second
        // place it had when it was hidden.
        QCOMPARE(shownIds(model), (QStringList{"b", "c", "a"}));
        QCOMPARE(model.count(), 3);
    }

    // Changing one favourite redraws that one mark only.
    void favouriteMarksChangeOneRow()
    {
        TitleLibrary library;
        library.addTitles(4);
        MediaItemListModel model;
        model.setLists(library.lists.get());
        model.setItems(library.bloc->state().items());
        QVERIFY(!roleOf(model, 2, MediaItemListModel::FavoriteRole).toBool());
        // Created after the rows are filled, so the count below belongs to the toggle alone.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        model.toggleFavorite(QStringLiteral("t3"));
        // The mark is stored through the lists and comes back later, so the role is polled until
        // it turns true.
        QVERIFY(waitUntil([&] { return roleOf(model, 2, MediaItemListModel::FavoriteRole).toBool(); }));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 2);
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>().row(), 2);
        // The range is row 2 to row 2 and the role list names the favourite mark alone, so a view
        // need not redraw the title or the cover.
        QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int>{MediaItemListModel::FavoriteRole});
        for (int row : {0, 1, 3})
            QVERIFY(!roleOf(model, row, MediaItemListModel::FavoriteRole).toBool());

        model.toggleFavorite(QStringLiteral("t3"));
        QVERIFY(waitUntil([&] { return !roleOf(model, 2, MediaItemListModel::FavoriteRole).toBool(); }));
    }

    // The grid's rows follow the titles and the column count without a
    // reset, and every row whose titles changed is reported: inserted,
    // removed or changed.
    void gridRowsFollowTheTitles_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("columnsAfter");
        QTest::addColumn<QString>("rows");

        const QStringList ten = numberedIds(10);
        QTest::newRow("as they are") << ten << 4 << ten << 4 << "t1 t2 t3 t4|t5 t6 t7 t8|t9 t10";
        QStringList withoutSecond = ten;
        // Takes out t2. Each later title moves forward by one place, so all three rows change
        // although one title left.
        withoutSecond.removeAt(1);
        QTest::newRow("one removed") << ten << 4 << withoutSecond << 4 << "t1 t3 t4 t5|t6 t7 t8 t9|t10";
        // Nine titles in 4 columns need three rows, eight fill two. The last row goes and the
        // first two stay as they were.
        QTest::newRow("the last row emptied") << numberedIds(9) << 4 << numberedIds(8) << 4 << "t1 t2 t3 t4|t5 t6 t7 t8";
        // The reverse: eight titles become nine, so both old rows shift and a third is inserted.
        QTest::newRow("a new first") << numberedIds(8) << 4 << (QStringList{"n"} + numberedIds(8)) << 4
                                     << "n t1 t2 t3|t4 t5 t6 t7|t8";
        QStringList moved = ten;
        // Brings t9 to the front. t1 to t8 move back by one while t10 keeps place 9, so the last
        // row turns from "t9 t10" into "t8 t10".
        moved.move(8, 0);
        QTest::newRow("one moved to the top") << ten << 4 << moved << 4 << "t9 t1 t2 t3|t4 t5 t6 t7|t8 t10";
        // Ten titles go from three rows to four, and in the next case from four rows to two, with
        // the titles themselves unchanged.
        QTest::newRow("fewer columns") << ten << 4 << ten << 3 << "t1 t2 t3|t4 t5 t6|t7 t8 t9|t10";
        QTest::newRow("more columns") << ten << 3 << ten << 6 << "t1 t2 t3 t4 t5 t6|t7 t8 t9 t10";
        QTest::newRow("none left") << ten << 4 << QStringList() << 4 << "";
    }

    void gridRowsFollowTheTitles()
    {
        QFETCH(QStringList, before);
        QFETCH(int, columns);
        QFETCH(QStringList, after);
        QFETCH(int, columnsAfter);
        // Declared before the grid, which holds a pointer to it, so the grid is destroyed first.
        MediaItemListModel titles;
        titles.setItems(titlesNamed(before));
        GridRowModel grid;
        QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::QtTest);
        grid.setRoles({QStringLiteral("itemId"), QStringLiteral("title")});
        grid.setColumns(columns);
        grid.setSource(&titles);
        const QStringList rowsBefore = rowsOf(grid).split(QLatin1Char('|'));

        // Collects the rows a view would have redrawn or built anew. Both signals give inclusive
        // ranges, so the loops run up to and including the last row.
        QSet<int> told;
        QSignalSpy reset(&grid, &QAbstractItemModel::modelReset);
        connect(&grid, &QAbstractItemModel::dataChanged, this, [&told](const QModelIndex &from, const QModelIndex &to) {
            for (int row = from.row(); row <= to.row(); ++row)
                told.insert(row);
        });
        connect(&grid, &QAbstractItemModel::rowsInserted, this, [&told](const QModelIndex &, int from, int to) {
            for (int row = from; row <= to; ++row)
                told.insert(row);
        });
        titles.setItems(titlesNamed(after));
        grid.setColumns(columnsAfter);

        QTEST(rowsOf(grid), "rows");
        QCOMPARE(grid.titleCount(), int(after.size()));
        // A reset would satisfy any comparison of contents, but it makes a view drop its delegates
        // and position, so it is ruled out on its own.
        QCOMPARE(reset.count(), 0);
        const QStringList rowsAfter = rowsOf(grid).split(QLatin1Char('|'));
        // A row must have been reported if it lies past the old end or its text differs. A row
        // reported without a change is accepted.
        for (int row = 0; row < grid.rowCount(); ++row) {
            if (row >= rowsBefore.size() || rowsBefore.at(row) != rowsAfter.at(row))
                QVERIFY2(told.contains(row), qPrintable(QStringLiteral("row %1 changed unreported").arg(row)));
        }
        // A title by its place, as the keyboard reads it.
        if (!after.isEmpty())
            QCOMPARE(grid.tile(int(after.size()) - 1).value(QStringLiteral("itemId")).toString(), after.last());
        // One place past the end gives an empty map. With no titles left, that place is 0.
        QVERIFY(grid.tile(int(after.size())).isEmpty());
    }

    // A change of a role the tiles do not show reports no row.
    void gridRowsIgnoreRolesTheyDoNotShow()
    {
        TitleLibrary library;
        library.addTitles(6);
        MediaItemListModel titles;
        titles.setLists(library.lists.get());
        titles.setItems(library.bloc->state().items());
        GridRowModel grid;
        grid.setColumns(4);
        grid.setRoles({QStringLiteral("itemId"), QStringLiteral("title")});
        grid.setSource(&titles);
        QSignalSpy changed(&grid, &QAbstractItemModel::dataChanged);
        titles.toggleFavorite(QStringLiteral("t5"));
        // Waits on the source model, since the grid is expected to stay silent. Once the role has
        // turned, the change has passed through and a count of 0 means something.
        QVERIFY(waitUntil([&] { return roleOf(titles, 4, MediaItemListModel::FavoriteRole).toBool(); }));
        QCOMPARE(changed.count(), 0);

        // Shown, the mark redraws the one row that has it.
        grid.setRoles({QStringLiteral("itemId"), QStringLiteral("favorite")});
        // Drops whatever the change of roles itself reported.
        changed.clear();
        titles.toggleFavorite(QStringLiteral("t5"));
        QVERIFY(waitUntil([&] { return !roleOf(titles, 4, MediaItemListModel::FavoriteRole).toBool(); }));
        QCOMPARE(changed.count(), 1);
        // t5 has index 4, and 4 / 4 puts it at the start of row 1.
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 1);
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>().row(), 1);
        QCOMPARE(grid.tile(4).value(QStringLiteral("favorite")).toBool(), false);
    }

    void rowTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<MediaItem>("item");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("watchedOn");
        QTest::addColumn<QString>("stars");

        MediaItem film = makeTitle("m", "Film", 1);
        // Built from 20:00 local time, so the local day is March 5 in whatever zone the test runs.
        film.watchedAt = Instant(std::chrono::milliseconds(QDateTime(QDate(2024, 3, 5), QTime(20, 0)).toMSecsSinceEpoch()));
        // Ratings count half stars: 7 gives 3.5, written with a comma in German.
        film.rating = 7;
        QTest::newRow("watched film, en") << "en" << film << "Watched" << "Watched" << "on Mar 5, 2024" << "3.5";
        QTest::newRow("watched film, de") << "de" << film << "Gesehen" << "Gesehen" << "am 5. März 2024" << "3,5";
        MediaItem show = makeTitle("s", "Show", 1, MediaType::series);
        show.progress = WatchProgress{1, 5};
        QTest::newRow("series, en") << "en" << show << "S01 E05" << "S01 E05" << "" << "";
        QTest::newRow("series, es") << "es" << show << "T01 E05" << "T01 E05" << "" << "";
        // A new series and a new film share the badge but differ in the status line.
        QTest::newRow("new series") << "en" << makeTitle("n", "New", 1, MediaType::series) << "New"
                                    << "Not started" << "" << "";
        QTest::newRow("new film") << "en" << makeTitle("f", "New", 1) << "New" << "Not watched" << "" << "";
    }

    void rowTexts()
    {
        QFETCH(QString, language);
        QFETCH(MediaItem, item);
        Texts::instance()->setLanguage(language);
        MediaItemListModel model;
        model.setItems({item});
        QTEST(roleOf(model, 0, MediaItemListModel::ProgressBadgeRole).toString(), "badge");
        QTEST(roleOf(model, 0, MediaItemListModel::StatusLineRole).toString(), "status");
        QTEST(roleOf(model, 0, MediaItemListModel::WatchedOnShortRole).toString(), "watchedOn");
        QTEST(roleOf(model, 0, MediaItemListModel::RatingStarsRole).toString(), "stars");
    }

    // Switching the language redraws every row in the new language.
    void languageSwitchRedrawsRows()
    {
        MediaItemListModel model;
        model.setItems({makeTitle("a", "A", 2), makeTitle("b", "B", 1)});
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        Texts::instance()->setLanguage(QStringLiteral("de"));
        QCOMPARE(changed.count(), 1);
        // One signal covers both rows: its last row is 1, not one signal for each row.
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>().row(), 1);
        QCOMPARE(roleOf(model, 0, MediaItemListModel::ProgressBadgeRole).toString(), QStringLiteral("Neu"));
    }

    // Rows and tiles lay out what the model gives: a title of any length
    // (an import, another device) is cut for showing, whole clusters only.
    void titlesAreShownBounded_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        // The limit counts whole characters as a reader sees them, and the ellipsis comes on top
        // of it. In the accent case max + 1 pairs are cut to max pairs, which is 2 * max code
        // units; counting units would keep half as many.
        const qsizetype max = MediaItem::maxShownTitleLength;
        QTest::newRow("short") << QStringLiteral("Arrival") << QStringLiteral("Arrival");
        QTest::newRow("at the limit") << QString(max, u'a') << QString(max, u'a');
        QTest::newRow("two million") << QString(2000000, u'a') << QString(max, u'a') + QChar(0x2026);
        // Each "e" with its accent is one character of two code units.
        QTest::newRow("accents stay whole") << QStringLiteral("e\u0301").repeated(max + 1)
                                            << QStringLiteral("e\u0301").repeated(max) + QChar(0x2026);
    }
    void titlesAreShownBounded()
    {
        QFETCH(QString, title);
        MediaItemListModel model;
        model.setItems({makeTitle("a", title, 1)});
        QTEST(roleOf(model, 0, MediaItemListModel::TitleRole).toString(), "shown");
        // The map from get() and the role are separate ways to the same title and must cut it
        // alike.
        QTEST(model.get(QStringLiteral("a")).value(QStringLiteral("title")).toString(), "shown");
    }

    // The row has space for one line, so the text up to the first line break is given.
    void firstOverviewLine()
    {
        MediaItem item = makeTitle("a", "A", 1);
        item.overview = QStringLiteral("First line\nSecond line");
        MediaItemListModel model;
        model.setItems({item});
        QCOMPARE(roleOf(model, 0, MediaItemListModel::OverviewLineRole).toString(), QStringLiteral("First line"));
    }
};

// Supplies the application object and event loop the waits depend on. The include below is needed
// because a Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestMediaItemListModel)
#include "tst_media_item_list_model.moc"
