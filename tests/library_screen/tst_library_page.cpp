// The library screen in a real window over a real database: what it shows
// for each state of the library, and what searching, the filter sheet, the
// view-mode button and a failed removal do.
#include "app/theme.h"
#include "core/di/service_locator.h"
#include "core/storage/cover_cache_manager.h"
#include "core/storage/cover_storage.h"
#include "core/widgets/cover_image_provider.h"
#include "core/widgets/snack_bars.h"
#include "features/library/presentation/library_bloc.h"
#include "features/share/data/incoming_links.h"
#include "features/library/presentation/library_filter_cubit.h"
#include "features/library/presentation/library_route.h"
#include "features/library/presentation/library_screen.h"
#include "features/library/presentation/title_details.h"
#include "features/lists/presentation/media_lists_cubit.h"
#include "l10n/texts.h"
#include "screen_fixture.h"
#include "support/fake_incoming_links.h"
#include "support/qml_types.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>
#include <cmath>

using namespace korvel;
using namespace korvel::test;

namespace {

QAbstractItemModel *titlesOf(QQuickItem *view)
{
    return view ? qobject_cast<QAbstractItemModel *>(view->property("titles").value<QObject *>()) : nullptr;
}

QStringList shownTitles(QQuickItem *view)
{
    QStringList titles;
    QAbstractItemModel *model = titlesOf(view);
    if (!model)
        return {QStringLiteral("<no view>")};
    const int titleRole = model->roleNames().key("title");
    for (int row = 0; row < model->rowCount(); ++row)
        titles << model->index(row, 0).data(titleRole).toString();
    return titles;
}

// The shown items below `item` whose object name starts with `prefix`.
QList<QQuickItem *> shownItemsBelow(QQuickItem *item, const QString &prefix)
{
    QList<QQuickItem *> found;
    for (QQuickItem *child : item->childItems()) {
        if (!child->isVisible())
            continue;
        if (child->objectName().startsWith(prefix))
            found << child;
        found << shownItemsBelow(child, prefix);
    }
    return found;
}

bool isShown(QQuickItem *item)
{
    return item && item->isVisible() && item->opacity() > 0;
}

QString textOf(QQuickItem *item)
{
    return item ? item->property("text").toString() : QStringLiteral("<missing>");
}

} // namespace

class LibraryPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<LibraryRegistry> registry;
    std::unique_ptr<ScreenWindow> view;

    LibraryScreen *screen() const
    {
        return view->page() ? view->page()->property("screen").value<LibraryScreen *>() : nullptr;
    }
    LibraryFilterCubit *filterCubit() const { return qobject_cast<LibraryFilterCubit *>(screen()->filterCubit()); }
    QQuickItem *listView() const { return view->item(QStringLiteral("libraryList")); }

    // Opens the screen on the seeded library and waits until it shows it;
    // with `asTheProgram` made as the program makes it (ScreenWindow).
    void open(int width = 800, int height = 700, bool asTheProgram = false)
    {
        view = std::make_unique<ScreenWindow>(width, height, asTheProgram);
        QVERIFY(waitUntil([this] { return view->page() != nullptr; }));
        QVERIFY(screen());
        QVERIFY(waitUntil([this] { return screen()->phase() != LibraryScreen::Phase::Loading; }));
        view->settle();
    }

    // Opens the screen on that many numbered titles, in the list or the
    // grid; the view, or null when it does not show.
    QQuickItem *openTitles(int titles, bool grid, QSize size = QSize(800, 700))
    {
        registry->seed(numberedTitles(titles));
        open(size.width(), size.height());
        if (QTest::currentTestFailed())
            return nullptr;
        if (grid) {
            if (!view->click(view->item(QStringLiteral("viewModeButton"))))
                return nullptr;
            view->settle();
        }
        return view->item(grid ? QStringLiteral("libraryGrid") : QStringLiteral("libraryList"));
    }
    QQuickItem *openGrid(int titles) { return openTitles(titles, true); }

    void typeQuery(const QString &text)
    {
        QQuickItem *search = view->item(QStringLiteral("librarySearch"));
        QVERIFY(search);
        auto *input = search->property("input").value<QQuickItem *>();
        QVERIFY(input);
        input->forceActiveFocus();
        for (const QChar c : text) {
            const auto key = c.unicode() < 0x80 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Press, &view->window(), key, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, &view->window(), key, QString(c), Qt::NoModifier);
        }
        view->settle(50);
    }

    void openSheet()
    {
        QVERIFY(view->click(view->item(QStringLiteral("filterButton"))));
        QObject *sheet = view->find(QStringLiteral("libraryFilterSheet"));
        QVERIFY(sheet);
        QVERIFY(waitUntil([sheet] { return sheet->property("opened").toBool(); }));
    }

private Q_SLOTS:
    void init()
    {
        Texts::instance()->setLanguage(QStringLiteral("en"));
        registry = std::make_unique<LibraryRegistry>();
    }

    void cleanup()
    {
        view.reset();
        registry.reset();
    }

    void showsTheLibraryMostRecentlyUpdatedFirst()
    {
        registry->seed(numberedTitles(12));
        open();
        QCOMPARE(screen()->phase(), LibraryScreen::Phase::Titles);
        QVERIFY(isShown(view->item(QStringLiteral("libraryToolbar"))));
        QVERIFY(!isShown(view->item(QStringLiteral("emptyPanel"))));
        QVERIFY(!isShown(view->item(QStringLiteral("resultLine"))));
        QVERIFY(!isShown(view->item(QStringLiteral("filterBadge"))));
        QCOMPARE(textOf(view->item(QStringLiteral("libraryTitle"))), QStringLiteral("My library"));
        const QStringList titles = shownTitles(listView());
        QCOMPARE(titles.size(), 12);
        QCOMPARE(titles.first(), QStringLiteral("Title 1"));
        QCOMPARE(titles.last(), QStringLiteral("Title 12"));
        // A title written elsewhere reaches the screen.
        MediaItem newest = makeTitle(QStringLiteral("n"), QStringLiteral("Newest"), 1'800'000'000'000);
        registry->seed({newest});
        QVERIFY(waitUntil([this] { return shownTitles(listView()).value(0) == QStringLiteral("Newest"); }));
    }

    void searchNarrowsAsTyped_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("count");

        QTest::newRow("prefix of several") << QStringLiteral("title 1") << QStringList{
            QStringLiteral("Title 1"), QStringLiteral("Title 10"), QStringLiteral("Title 11"), QStringLiteral("Title 12")}
                                           << QStringLiteral("4 of 12 titles");
        QTest::newRow("year") << QStringLiteral("2007") << QStringList{QStringLiteral("Title 7")}
                              << QStringLiteral("1 of 12 titles");
        QTest::newRow("folded case and accents") << QStringLiteral("TÏTLE 9") << QStringList{QStringLiteral("Title 9")}
                                                 << QStringLiteral("1 of 12 titles");
        QTest::newRow("nothing") << QStringLiteral("zebra") << QStringList{} << QStringLiteral("0 of 12 titles");
    }

    void searchNarrowsAsTyped()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        QFETCH(QString, count);
        registry->seed(numberedTitles(12));
        open();
        typeQuery(query);
        // Every keystroke reaches the filter as typed.
        QCOMPARE(filterCubit()->state().query, query);
        QCOMPARE(screen()->shownCount(), shown.size());
        view->settle();
        QVERIFY(isShown(view->item(QStringLiteral("resultLine"))));
        QCOMPARE(textOf(view->item(QStringLiteral("resultCount"))), count);
        // A typed query alone offers no reset.
        QVERIFY(!isShown(view->item(QStringLiteral("resultReset"))));
        if (shown.isEmpty()) {
            QVERIFY(isShown(view->item(QStringLiteral("noMatchesPanel"))));
            QCOMPARE(textOf(view->item(QStringLiteral("noMatchesText"))), QStringLiteral("No matching titles"));
            QVERIFY(!isShown(view->item(QStringLiteral("noMatchesReset"))));
        } else {
            QVERIFY(!isShown(view->item(QStringLiteral("noMatchesPanel"))));
            QCOMPARE(shownTitles(listView()), shown);
        }
        // The query is never stored.
        QVERIFY(!registry->preference(QStringLiteral("library.filter.types")).isValid());
    }

    void resetKeepsTheQuery()
    {
        registry->seed(numberedTitles(12));
        open();
        typeQuery(QStringLiteral("zebra"));
        screen()->toggleType(LibraryScreen::Kind::Movie);
        view->settle();
        QVERIFY(isShown(view->item(QStringLiteral("noMatchesReset"))));
        QVERIFY(isShown(view->item(QStringLiteral("resultReset"))));
        QVERIFY(isShown(view->item(QStringLiteral("filterBadge"))));
        QCOMPARE(textOf(view->item(QStringLiteral("resultCount"))), QStringLiteral("0 of 12 titles"));

        QVERIFY(view->click(view->item(QStringLiteral("noMatchesReset"))));
        QVERIFY(waitUntil([this] { return filterCubit()->state().types == MediaTypeSet::both(); }));
        QCOMPARE(filterCubit()->state().query, QStringLiteral("zebra"));
        QCOMPARE(textOf(view->item(QStringLiteral("librarySearch"))), QStringLiteral("zebra"));
        view->settle();
        QVERIFY(!isShown(view->item(QStringLiteral("noMatchesReset"))));
        QVERIFY(!isShown(view->item(QStringLiteral("filterBadge"))));

        // Clearing the query brings every title back and hides the count.
        QVERIFY(view->click(view->item(QStringLiteral("clearSearch"))));
        QCOMPARE(filterCubit()->state().query, QString());
        view->settle();
        QVERIFY(!isShown(view->item(QStringLiteral("resultLine"))));
        QCOMPARE(shownTitles(listView()).size(), 12);
    }

    void filterSheetAppliesEachChoiceAtOnce()
    {
        QList<MediaItem> items = numberedTitles(6);
        items[0].progress = WatchProgress{1, 2};          // Title 1: started series
        items[1].watchedAt = instantFromMillis(1'000);    // Title 2: watched film
        items[2].rating = 4;                              // Title 3
        items[3].rating = 9;                              // Title 4
        registry->seed(items);
        open();
        openSheet();
        auto *sheet = view->find(QStringLiteral("libraryFilterSheet"));
        QVERIFY(!view->item(QStringLiteral("sheetReset"))->isEnabled());

        // Kinds: the only selected kind stays selected.
        QVERIFY(view->click(view->item(QStringLiteral("chipSeries"))));
        QVERIFY(waitUntil([this] { return !screen()->seriesShown(); }));
        QCOMPARE(registry->preference(QStringLiteral("library.filter.types")).toStringList(),
                 QStringList{QStringLiteral("movie")});
        QCOMPARE(shownTitles(listView()),
                 (QStringList{QStringLiteral("Title 2"), QStringLiteral("Title 4"), QStringLiteral("Title 6")}));
        QVERIFY(view->click(view->item(QStringLiteral("chipMovies"))));
        view->settle(50);
        QVERIFY(screen()->moviesShown());
        QCOMPARE(filterCubit()->state().types, MediaTypeSet{MediaType::movie});
        QVERIFY(view->item(QStringLiteral("chipMovies"))->property("selected").toBool());
        QVERIFY(!view->item(QStringLiteral("chipSeries"))->property("selected").toBool());
        QVERIFY(view->click(view->item(QStringLiteral("chipSeries"))));
        QVERIFY(waitUntil([this] { return screen()->seriesShown(); }));
        QCOMPARE(registry->preference(QStringLiteral("library.filter.types")).toStringList(),
                 (QStringList{QStringLiteral("movie"), QStringLiteral("series")}));

        // Status.
        QVERIFY(view->click(view->item(QStringLiteral("chip_filterStatusStarted"))));
        QVERIFY(waitUntil([this] { return screen()->status() == LibraryScreen::Status::Started; }));
        QCOMPARE(registry->preference(QStringLiteral("library.filter.status")).toString(), QStringLiteral("started"));
        QCOMPARE(shownTitles(listView()), (QStringList{QStringLiteral("Title 1"), QStringLiteral("Title 2")}));
        QVERIFY(view->click(view->item(QStringLiteral("chip_filterStatusOpen"))));
        QVERIFY(waitUntil([this] { return screen()->status() == LibraryScreen::Status::NotStarted; }));
        QCOMPARE(shownTitles(listView()).size(), 4);
        QVERIFY(view->item(QStringLiteral("sheetReset"))->isEnabled());
        QVERIFY(view->click(view->item(QStringLiteral("chip_filterStatusAll"))));
        QVERIFY(waitUntil([this] { return screen()->status() == LibraryScreen::Status::AllTitles; }));

        // Sort.
        QVERIFY(view->click(view->item(QStringLiteral("chip_sortRating"))));
        QVERIFY(waitUntil([this] { return screen()->sort() == LibraryScreen::Sort::Rating; }));
        QCOMPARE(registry->preference(QStringLiteral("library.sort")).toString(), QStringLiteral("rating"));
        QCOMPARE(shownTitles(listView()).mid(0, 3),
                 (QStringList{QStringLiteral("Title 4"), QStringLiteral("Title 3"), QStringLiteral("Title 1")}));
        QVERIFY(view->click(view->item(QStringLiteral("chip_sortYear"))));
        QVERIFY(waitUntil([this] { return screen()->sort() == LibraryScreen::Sort::Year; }));
        QCOMPARE(shownTitles(listView()).first(), QStringLiteral("Title 6"));
        view->settle();
        QVERIFY(isShown(view->item(QStringLiteral("filterBadge"))));
        // A sort order alone narrows nothing.
        QVERIFY(!isShown(view->item(QStringLiteral("resultLine"))));

        // The sheet stayed open through all of it; Reset restores the
        // defaults, keeps the query and leaves it open.
        QVERIFY(sheet->property("opened").toBool());
        QVERIFY(view->click(view->item(QStringLiteral("sheetReset"))));
        QVERIFY(waitUntil([this] { return screen()->sort() == LibraryScreen::Sort::LastUpdated; }));
        QCOMPARE(registry->preference(QStringLiteral("library.sort")).toString(), QStringLiteral("lastUpdated"));
        QVERIFY(sheet->property("opened").toBool());
        QVERIFY(!view->item(QStringLiteral("sheetReset"))->isEnabled());

        // Escape closes it; the keyboard focus is back on the filter button.
        QTest::keyClick(&view->window(), Qt::Key_Escape);
        QVERIFY(waitUntil([sheet] { return !sheet->property("visible").toBool(); }));
        QVERIFY(view->item(QStringLiteral("filterButton"))->hasActiveFocus());
    }

    void sortOrders_data()
    {
        QTest::addColumn<int>("sort");
        QTest::addColumn<QStringList>("expected");
        // Éclair 2019 r6, Zebra 2019 r6, apple 2021, Mango none r10
        QTest::newRow("title, accents folded")
            << int(LibraryScreen::Sort::Title)
            << QStringList{QStringLiteral("apple"), QStringLiteral("Éclair"), QStringLiteral("Mango"), QStringLiteral("Zebra")};
        QTest::newRow("year, none last, ties by title")
            << int(LibraryScreen::Sort::Year)
            << QStringList{QStringLiteral("apple"), QStringLiteral("Éclair"), QStringLiteral("Zebra"), QStringLiteral("Mango")};
        QTest::newRow("rating, unrated last")
            << int(LibraryScreen::Sort::Rating)
            << QStringList{QStringLiteral("Mango"), QStringLiteral("Éclair"), QStringLiteral("Zebra"), QStringLiteral("apple")};
        QTest::newRow("recently added")
            << int(LibraryScreen::Sort::LastAdded)
            << QStringList{QStringLiteral("Mango"), QStringLiteral("apple"), QStringLiteral("Zebra"), QStringLiteral("Éclair")};
        QTest::newRow("last updated")
            << int(LibraryScreen::Sort::LastUpdated)
            << QStringList{QStringLiteral("Zebra"), QStringLiteral("Éclair"), QStringLiteral("apple"), QStringLiteral("Mango")};
    }

    void sortOrders()
    {
        QFETCH(int, sort);
        QFETCH(QStringList, expected);
        MediaItem zebra = makeTitle(QStringLiteral("z"), QStringLiteral("Zebra"), 4'000'000);
        zebra.year = 2019;
        zebra.rating = 6;
        zebra.addedAt = instantFromMillis(2'000);
        MediaItem eclair = makeTitle(QStringLiteral("e"), QStringLiteral("Éclair"), 3'000'000);
        eclair.year = 2019;
        eclair.rating = 6;
        eclair.addedAt = instantFromMillis(1'000);
        MediaItem apple = makeTitle(QStringLiteral("a"), QStringLiteral("apple"), 2'000'000, MediaType::series);
        apple.year = 2021;
        apple.addedAt = instantFromMillis(3'000);
        MediaItem mango = makeTitle(QStringLiteral("m"), QStringLiteral("Mango"), 1'000'000);
        mango.rating = 10;
        mango.addedAt = instantFromMillis(4'000);
        registry->seed({zebra, eclair, apple, mango});
        open();
        screen()->setSort(LibraryScreen::Sort(sort));
        QVERIFY(waitUntil([&] { return shownTitles(listView()) == expected; }));
    }

    void emptyLibraryThenTheFirstTitle()
    {
        open();
        QCOMPARE(screen()->phase(), LibraryScreen::Phase::Empty);
        QVERIFY(isShown(view->item(QStringLiteral("emptyPanel"))));
        QCOMPARE(textOf(view->item(QStringLiteral("emptyTitle"))), QStringLiteral("Your library is empty"));
        QCOMPARE(textOf(view->item(QStringLiteral("emptyMessage"))),
                 QStringLiteral("Use the + to add your first series or movie."));
        QVERIFY(!isShown(view->item(QStringLiteral("libraryToolbar"))));

        registry->seed({makeTitle(QStringLiteral("first"), QStringLiteral("First"), 1'000'000)});
        QVERIFY(waitUntil([this] { return screen()->phase() == LibraryScreen::Phase::Titles; }));
        view->settle();
        QVERIFY(isShown(view->item(QStringLiteral("libraryToolbar"))));
        QVERIFY(!isShown(view->item(QStringLiteral("emptyPanel"))));
        QCOMPARE(shownTitles(listView()), QStringList{QStringLiteral("First")});
    }

    void failedLoadShowsItsMessage()
    {
        registry->titles->loadError = QStringLiteral("database disk image is malformed <b>x</b>");
        open();
        QCOMPARE(screen()->phase(), LibraryScreen::Phase::Failure);
        QVERIFY(isShown(view->item(QStringLiteral("failurePanel"))));
        QQuickItem *message = view->item(QStringLiteral("failureMessage"));
        QCOMPARE(textOf(message), QStringLiteral("database disk image is malformed <b>x</b>"));
        QCOMPARE(message->property("textFormat").toInt(), int(Qt::PlainText));
        QVERIFY(!isShown(view->item(QStringLiteral("libraryToolbar"))));
        QVERIFY(!isShown(view->item(QStringLiteral("loadingPanel"))));
    }

    void viewModeIsKeptButTheQueryIsNot()
    {
        registry->seed(numberedTitles(3));
        open();
        QVERIFY(listView());
        typeQuery(QStringLiteral("title"));
        QVERIFY(view->click(view->item(QStringLiteral("viewModeButton"))));
        QVERIFY(waitUntil([this] { return view->item(QStringLiteral("libraryGrid")) != nullptr; }));
        view->settle(400);
        QVERIFY(!listView());
        QCOMPARE(shownTitles(view->item(QStringLiteral("libraryGrid"))).size(), 3);
        QCOMPARE(registry->preference(QStringLiteral("library.viewMode")).toString(), QStringLiteral("grid"));

        // A new library screen reads the stored mode and an empty query.
        view.reset();
        open();
        QVERIFY(view->item(QStringLiteral("libraryGrid")));
        QVERIFY(!listView());
        QCOMPARE(screen()->query(), QString());
        QCOMPARE(textOf(view->item(QStringLiteral("librarySearch"))), QString());
    }

    // A failed removal brings the row back and is said once, in the
    // library's own words (no other screen's text borrowed).
    void failedRemovalComesBack()
    {
        registry->seed(numberedTitles(3));
        open();
        auto *bars = view->engine().singletonInstance<SnackBars *>(qmlTypeId("Korvel", 1, 0, "SnackBars"));
        QVERIFY(bars);
        registry->titles->failRemovals = true;
        QAbstractItemModel *model = titlesOf(listView());
        QSignalSpy failed(model, SIGNAL(removalFailed(QString,QString)));
        QVERIFY(QMetaObject::invokeMethod(model, "removeFromLibrary", Q_ARG(QString, QStringLiteral("t2"))));
        QCOMPARE(model->rowCount(), 2);
        QVERIFY(waitUntil([model] { return model->rowCount() == 3; }));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(shownTitles(listView()),
                 (QStringList{QStringLiteral("Title 1"), QStringLiteral("Title 2"), QStringLiteral("Title 3")}));
        // Said once, in the library's own words with the reason.
        QVERIFY(waitUntil([bars] { return bars->isShowing(); }));
        QCOMPARE(bars->message(), Texts::instance()->localizations().storageSaveFailed(QStringLiteral("disk I/O error")));

        // A removal that works takes the title away for good.
        registry->titles->failRemovals = false;
        QVERIFY(QMetaObject::invokeMethod(model, "removeFromLibrary", Q_ARG(QString, QStringLiteral("t2"))));
        QVERIFY(waitUntil([this] { return screen()->totalCount() == 2; }));
        QCOMPARE(shownTitles(listView()), (QStringList{QStringLiteral("Title 1"), QStringLiteral("Title 3")}));
    }

    // A keyboard user reaches the titles with Tab (after the title bar, the
    // search field and the filter button), moves with the arrows and opens
    // one with Enter; Delete asks first and Escape answers no.
    void keyboardOpensATitle_data()
    {
        QTest::addColumn<bool>("grid");
        QTest::newRow("list") << false;
        QTest::newRow("grid") << true;
    }
    void keyboardOpensATitle()
    {
        QFETCH(bool, grid);
        registry->seed(numberedTitles(6));
        open();
        if (grid) {
            QVERIFY(view->click(view->item(QStringLiteral("viewModeButton"))));
            view->settle();
        }
        QQuickItem *titles = view->item(grid ? QStringLiteral("libraryGrid") : QStringLiteral("libraryList"));
        QVERIFY(titles);
        QQuickWindow &window = view->window();
        // From the screen itself, as when it has just been shown.
        view->page()->forceActiveFocus();

        QStringList order;
        const auto noteFocus = [&window, &order] {
            QQuickItem *focused = window.activeFocusItem();
            while (focused && focused->objectName().isEmpty())
                focused = focused->parentItem();
            order << (focused ? focused->objectName() : QStringLiteral("<none>"));
        };
        noteFocus();
        for (int presses = 0; presses < 12 && !titles->hasActiveFocus(); ++presses) {
            QTest::keyClick(&window, Qt::Key_Tab);
            noteFocus();
        }
        QVERIFY2(titles->hasActiveFocus(), qPrintable(order.join(QStringLiteral(", "))));
        const auto before = [&order](const char *first, const char *second) {
            return order.indexOf(QLatin1String(first)) >= 0
                   && order.indexOf(QLatin1String(first)) < order.indexOf(QLatin1String(second));
        };
        QVERIFY2(before("viewModeButton", "librarySearch"), qPrintable(order.join(QStringLiteral(", "))));
        QVERIFY2(before("librarySearch", "filterButton"), qPrintable(order.join(QStringLiteral(", "))));
        // The grid keeps its current tile itself (its rows have none).
        const char *const currentProperty = grid ? "currentTile" : "currentIndex";
        QCOMPARE(titles->property(currentProperty).toInt(), 0);
        QQuickItem *current = nullptr;
        if (grid) {
            QVariant tile;
            QVERIFY(QMetaObject::invokeMethod(titles, "tileItem", Q_RETURN_ARG(QVariant, tile), Q_ARG(QVariant, 0)));
            current = tile.value<QQuickItem *>();
        } else {
            current = titles->property("currentItem").value<QQuickItem *>();
        }
        QVERIFY(current);
        auto *ring = current->findChild<QQuickItem *>(grid ? QStringLiteral("tileFocusRing") : QStringLiteral("rowFocusRing"));
        QVERIFY(ring && ring->isVisible());

        QTest::keyClick(&window, grid ? Qt::Key_Right : Qt::Key_Down);
        QCOMPARE(titles->property(currentProperty).toInt(), 1);

        // Delete asks; Escape answers no and leaves the focus where it was.
        QTest::keyClick(&window, Qt::Key_Delete);
        QVERIFY(waitUntil([this] { return isShown(view->item(QStringLiteral("confirmAccept"))); }));
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(waitUntil([this] { return !isShown(view->item(QStringLiteral("confirmAccept"))); }));
        QVERIFY(titles->hasActiveFocus());
        QCOMPARE(titles->property(currentProperty).toInt(), 1);
        QCOMPARE(screen()->totalCount(), 6);

        QTest::keyClick(&window, Qt::Key_Return);
        QVERIFY(waitUntil([this] { return view->navigator()->property("depth").toInt() == 2; }));
        QCOMPARE(view->page()->property("mediaId").toString(), QStringLiteral("t2"));
    }

    // The arrows cross rows: Right at a row's end goes on to the next row,
    // Left at its start back to the previous one, Down from above a short
    // last row lands on its last tile; at the edges the focus stays.
    void gridArrowsCrossRows_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        // 800 px window: 768 px of grid, four columns; ten titles in rows
        // of 4, 4 and 2.
        QTest::newRow("right at a row's end") << 3 << int(Qt::Key_Right) << 4;
        QTest::newRow("left at a row's start") << 4 << int(Qt::Key_Left) << 3;
        QTest::newRow("down") << 1 << int(Qt::Key_Down) << 5;
        QTest::newRow("up") << 5 << int(Qt::Key_Up) << 1;
        QTest::newRow("down onto a short last row") << 7 << int(Qt::Key_Down) << 9;
        QTest::newRow("down in the last row") << 9 << int(Qt::Key_Down) << 9;
        QTest::newRow("up in the first row") << 2 << int(Qt::Key_Up) << 2;
        QTest::newRow("left at the first") << 0 << int(Qt::Key_Left) << 0;
        QTest::newRow("right at the last") << 9 << int(Qt::Key_Right) << 9;
    }
    void gridArrowsCrossRows()
    {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        QQuickItem *grid = openGrid(10);
        QVERIFY(grid);
        QCOMPARE(grid->property("columns").toInt(), 4);
        grid->forceActiveFocus(Qt::TabFocusReason);
        QCOMPARE(grid->property("currentTile").toInt(), 0);
        grid->setProperty("currentTile", from);
        QTest::keyClick(&view->window(), Qt::Key(key));
        QCOMPARE(grid->property("currentTile").toInt(), to);
        // The ring is on that tile only.
        view->settle(50);
        const QList<QQuickItem *> rings = shownItemsBelow(grid, QStringLiteral("tileFocusRing"));
        QCOMPARE(rings.size(), 1);
        QCOMPARE(rings.first()->parentItem()->objectName(), QStringLiteral("tile_t%1").arg(to + 1));
    }

    // Home and End go to the first and the last title, Page Up and Page
    // Down a screen of rows up or down in the same column (onto a short
    // last row, its last tile); at the edges the focus stays.
    void gridPagesAndEnds()
    {
        QQuickItem *grid = openGrid(42);
        QVERIFY(grid);
        QCOMPARE(grid->property("columns").toInt(), 4);
        QQuickWindow &window = view->window();
        grid->forceActiveFocus(Qt::TabFocusReason);
        const auto current = [grid] { return grid->property("currentTile").toInt(); };
        const double rowHeight = grid->property("rowHeight").toDouble();
        const auto inView = [this, grid](int position) {
            view->settle(50);
            QVariant tile;
            QMetaObject::invokeMethod(grid, "tileItem", Q_RETURN_ARG(QVariant, tile), Q_ARG(QVariant, position));
            auto *item = tile.value<QQuickItem *>();
            if (!item)
                return false;
            const QRectF shown = item->mapRectToItem(grid, QRectF(0, 0, item->width(), item->height()));
            return shown.top() >= -0.5 && shown.bottom() <= grid->height() + 0.5;
        };

        QTest::keyClick(&window, Qt::Key_End);
        QCOMPARE(current(), 41);
        QVERIFY(inView(41));
        QTest::keyClick(&window, Qt::Key_End);
        QCOMPARE(current(), 41);
        QTest::keyClick(&window, Qt::Key_Home);
        QCOMPARE(current(), 0);
        QVERIFY(inView(0));

        // Down a page from the second column: further by whole rows, no
        // more than fill the view, the new tile in view.
        QTest::keyClick(&window, Qt::Key_Right);
        QTest::keyClick(&window, Qt::Key_PageDown);
        const int down = current();
        QCOMPARE(down % 4, 1);
        QVERIFY2(down >= 5 && (down / 4) * rowHeight <= grid->height(), qPrintable(QString::number(down)));
        QVERIFY(inView(down));
        QTest::keyClick(&window, Qt::Key_PageUp);
        QCOMPARE(current(), 1);
        QTest::keyClick(&window, Qt::Key_PageUp);
        QCOMPARE(current(), 1);
        // Paging down to the end lands on the short last row's last tile.
        for (int press = 0; press < 20; ++press)
            QTest::keyClick(&window, Qt::Key_PageDown);
        QCOMPARE(current(), 41);
        QVERIFY(inView(41));
    }

    // The list pages and ends as the grid does: Page Down by no more rows
    // than the view shows, the new row in view; Home and End at the ends.
    void listPagesAndEnds()
    {
        registry->seed(numberedTitles(60));
        open();
        QQuickItem *list = listView();
        QVERIFY(list);
        QQuickWindow &window = view->window();
        list->forceActiveFocus(Qt::TabFocusReason);
        const auto current = [list] { return list->property("currentIndex").toInt(); };
        const auto inView = [this, list] {
            view->settle(50);
            auto *row = list->property("currentItem").value<QQuickItem *>();
            if (!row)
                return false;
            const QRectF shown = row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height()));
            return shown.top() >= -0.5 && shown.bottom() <= list->height() + 0.5;
        };
        QCOMPARE(current(), 0);

        QTest::keyClick(&window, Qt::Key_End);
        QCOMPARE(current(), 59);
        QVERIFY(inView());
        QTest::keyClick(&window, Qt::Key_Home);
        QCOMPARE(current(), 0);
        QVERIFY(inView());

        QTest::keyClick(&window, Qt::Key_PageDown);
        const int down = current();
        auto *row = list->property("currentItem").value<QQuickItem *>();
        QVERIFY(row);
        QVERIFY2(down >= 2 && down * row->height() <= list->height(), qPrintable(QString::number(down)));
        QVERIFY(inView());
        QTest::keyClick(&window, Qt::Key_PageUp);
        QCOMPARE(current(), 0);
        for (int press = 0; press < 40; ++press)
            QTest::keyClick(&window, Qt::Key_PageDown);
        QCOMPARE(current(), 59);
        QVERIFY(inView());
    }

    // An overlay on show moves with the keyboard, and a tapped tile becomes
    // the keyboard's: what Delete names is always the title whose overlay
    // shows.
    void theSelectionFollowsTheKeyboard()
    {
        QQuickItem *grid = openGrid(10);
        QVERIFY(grid);
        QQuickWindow &window = view->window();
        grid->forceActiveFocus(Qt::TabFocusReason);
        const auto selected = [grid] { return grid->property("selectedId").toString(); };
        const auto removalAsked = [this]() -> QString {
            QTest::keyClick(&view->window(), Qt::Key_Delete);
            if (!waitUntil([this] { return isShown(view->item(QStringLiteral("confirmAccept"))); }))
                return QStringLiteral("<not asked>");
            const QString title = textOf(view->item(QStringLiteral("dialogTitle")));
            QTest::keyClick(&view->window(), Qt::Key_Escape);
            waitUntil([this] { return !isShown(view->item(QStringLiteral("confirmAccept"))); });
            return title;
        };

        // Without an overlay the arrows move the ring alone.
        QTest::keyClick(&window, Qt::Key_Right);
        QCOMPARE(selected(), QString());
        QTest::keyClick(&window, Qt::Key_Space);
        QCOMPARE(selected(), QStringLiteral("t2"));
        QTest::keyClick(&window, Qt::Key_Down);
        QCOMPARE(grid->property("currentTile").toInt(), 5);
        QCOMPARE(selected(), QStringLiteral("t6"));
        QTest::keyClick(&window, Qt::Key_End);
        QCOMPARE(selected(), QStringLiteral("t10"));
        view->settle(300);
        const QList<QQuickItem *> overlays = shownItemsBelow(grid, QStringLiteral("selectionOverlay"));
        QCOMPARE(overlays.size(), 1);
        QCOMPARE(overlays.first()->parentItem()->parentItem()->objectName(), QStringLiteral("tile_t10"));
        QCOMPARE(removalAsked(), QString::fromUtf8("Remove “Title 10”?"));
        QTest::keyClick(&window, Qt::Key_Home);
        QCOMPARE(selected(), QStringLiteral("t1"));
        view->settle(300);

        // A tap selects a tile and gives it the ring.
        QVERIFY(view->click(view->item(QStringLiteral("tile_t3"))));
        QCOMPARE(selected(), QStringLiteral("t3"));
        QVERIFY(grid->hasActiveFocus());
        QCOMPARE(grid->property("currentTile").toInt(), 2);
        QCOMPARE(removalAsked(), QString::fromUtf8("Remove “Title 3”?"));
        QCOMPARE(screen()->totalCount(), 10);
    }

    // The focus ring stands out from any cover, dark or light, in both
    // themes: some of its pixels contrast with the cover at least 4.5 : 1.
    void theGridsFocusRingShowsOnAnyCover_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light theme") << false;
        QTest::newRow("dark theme") << true;
    }
    void theGridsFocusRingShowsOnAnyCover()
    {
        QFETCH(bool, dark);
        Theme::instance()->setDark(dark);
        const auto lightAgain = qScopeGuard([] { Theme::instance()->setDark(false); });
        const QString folder = FileCoverStorage::defaultCoversDirectory();
        QVERIFY(QDir().mkpath(folder));
        const QList<QColor> covers{QColor(0x14, 0x14, 0x18), QColor(0xf2, 0xf2, 0xf0)};
        QList<MediaItem> items;
        for (int i = 0; i < covers.size(); ++i) {
            QImage image(200, 300, QImage::Format_RGB32);
            image.fill(covers[i]);
            const QString path = QDir(folder).filePath(QStringLiteral("plain%1.png").arg(i));
            QVERIFY(image.save(path));
            MediaItem item = makeTitle(QStringLiteral("c%1").arg(i), QStringLiteral("Cover %1").arg(i), 2000 - i);
            item.cover = QUrl::fromLocalFile(path);
            items << item;
        }
        registry->seed(items);
        open();
        view->engine().addImageProvider(QLatin1StringView(CoverImageProvider::providerId),
                                        new CoverImageProvider(folder, &CoverCacheManager::instance()));
        QVERIFY(view->click(view->item(QStringLiteral("viewModeButton"))));
        view->settle();
        QQuickItem *grid = view->item(QStringLiteral("libraryGrid"));
        QVERIFY(grid);
        grid->forceActiveFocus(Qt::TabFocusReason);
        for (int i = 0; i < covers.size(); ++i) {
            if (i > 0)
                QTest::keyClick(&view->window(), Qt::Key_Right);
            QQuickItem *tile = view->item(QStringLiteral("tile_c%1").arg(i));
            QVERIFY(tile);
            // The cover itself has loaded: its middle shows its colour.
            QVERIFY(waitUntil([&] {
                const QImage frame = view->grab();
                const QColor middle = frame.pixelColor(tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint());
                return contrast(middle, covers[i]) < 1.1;
            }));
            const QImage frame = view->grab();
            double best = 0;
            // Down from the tile's top edge, 8 px in.
            for (int y = 0; y <= 8; ++y) {
                const QPointF at = tile->mapToScene(QPointF(tile->width() / 2, y));
                best = std::max(best, contrast(frame.pixelColor(at.toPoint()), covers[i]));
            }
            QVERIFY2(best >= 4.5, qPrintable(QStringLiteral("cover %1: best contrast %2").arg(covers[i].name()).arg(best)));
        }
    }

    // Moving down through a long grid scrolls the current tile into view.
    void gridKeysScrollToTheCurrentTile()
    {
        QQuickItem *grid = openGrid(80);
        QVERIFY(grid);
        grid->forceActiveFocus(Qt::TabFocusReason);
        for (int press = 0; press < 8; ++press)
            QTest::keyClick(&view->window(), Qt::Key_Down);
        QCOMPARE(grid->property("currentTile").toInt(), 32);
        view->settle(50);
        QVariant tile;
        QVERIFY(QMetaObject::invokeMethod(grid, "tileItem", Q_RETURN_ARG(QVariant, tile), Q_ARG(QVariant, 32)));
        auto *current = tile.value<QQuickItem *>();
        QVERIFY(current);
        QCOMPARE(current->objectName(), QStringLiteral("tile_t33"));
        const QRectF shown = current->mapRectToItem(grid, QRectF(0, 0, current->width(), current->height()));
        QVERIFY2(shown.top() >= 0 && shown.bottom() <= grid->height(), qPrintable(QStringLiteral("%1..%2 of %3")
                 .arg(shown.top()).arg(shown.bottom()).arg(grid->height())));
        QVERIFY(grid->property("contentY").toDouble() > 0);
    }

    // Scrolling hands the tiles that leave the view to the titles that come
    // into it: a few screens' worth of tiles are made for hundreds of titles,
    // and each shows the title it now has.
    void gridReusesItsTiles()
    {
        QQuickItem *grid = openGrid(400);
        QVERIFY(grid);
        QSet<QQuickItem *> live;
        QObject watching; // ends the destroyed() connections below with the test
        QSet<QString> titlesShown;
        int made = 0;
        int mismatched = 0;
        const auto look = [&] {
            for (QQuickItem *tile : shownItemsBelow(grid, QStringLiteral("tile_"))) {
                if (!live.contains(tile)) {
                    live.insert(tile);
                    ++made;
                    QObject::connect(tile, &QObject::destroyed, &watching, [&live, tile] { live.remove(tile); });
                }
                const QString id = tile->objectName().mid(5);
                titlesShown.insert(id);
                if (tile->property("entry").toMap().value(QStringLiteral("title")).toString()
                    != QStringLiteral("Title %1").arg(id.mid(1)))
                    ++mismatched;
            }
        };
        look();
        const int firstScreen = made;
        QVERIFY(firstScreen >= 8);
        // Half way down, a third of a screen at a time.
        const double end = grid->property("contentHeight").toDouble() / 2;
        for (double y = 0; y < end; y += 250) {
            grid->setProperty("contentY", y);
            view->settle(20);
            look();
        }
        QVERIFY2(titlesShown.size() >= 190, qPrintable(QString::number(titlesShown.size())));
        QCOMPARE(mismatched, 0);
        QVERIFY2(made < firstScreen * 3, qPrintable(QStringLiteral("%1 tiles made, %2 on the first screen")
                                                    .arg(made).arg(firstScreen)));
    }

    // A narrower window puts fewer titles in a row; the title at the top of
    // the view stays in view.
    void gridKeepsItsPlaceWhenResized()
    {
        QQuickItem *grid = openGrid(200);
        QVERIFY(grid);
        QCOMPARE(grid->property("columns").toInt(), 4);
        // Row 20 at the top: titles 81 to 84.
        QVERIFY(QMetaObject::invokeMethod(grid, "positionViewAtIndex", Q_ARG(int, 20), Q_ARG(int, 0)));
        view->settle(50);
        // Two columns: row 20 would now hold titles 41 and 42.
        view->window().resize(400, 700);
        view->settle(100);
        QCOMPARE(grid->property("columns").toInt(), 2);
        QQuickItem *tile = nullptr;
        for (QQuickItem *shown : shownItemsBelow(grid, QStringLiteral("tile_t81"))) {
            if (shown->objectName() == QLatin1String("tile_t81"))
                tile = shown;
        }
        QVERIFY(tile);
        const QRectF shown = tile->mapRectToItem(grid, QRectF(0, 0, tile->width(), tile->height()));
        QVERIFY2(shown.bottom() > 0 && shown.top() < grid->height(),
                 qPrintable(QStringLiteral("%1..%2 of %3").arg(shown.top()).arg(shown.bottom()).arg(grid->height())));
    }

    // The item named `name` below `view` (its rows and tiles), if shown.
    static QQuickItem *shownNamed(QQuickItem *view, const QString &name)
    {
        for (QQuickItem *item : shownItemsBelow(view, name)) {
            if (item->objectName() == name)
                return item;
        }
        return nullptr;
    }

    // Where `item` lies in `view`: its top and bottom.
    static QString placeIn(QQuickItem *item, QQuickItem *view)
    {
        if (!item)
            return QStringLiteral("not shown");
        const QRectF shown = item->mapRectToItem(view, QRectF(0, 0, item->width(), item->height()));
        return QStringLiteral("%1..%2 of %3").arg(shown.top()).arg(shown.bottom()).arg(view->height());
    }

    // A library in the grid, opened again in a window of another size,
    // starts at its first row, with the space above it: it used to start
    // with that row out of sight under the search field. The library screen
    // makes the grid before its panel has a width (less than nothing inside
    // the panel's margins) whenever the titles are in before the screen is
    // laid out, as at the program's start; the panel's width follows.
    void theGridOpensAtItsFirstRow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("800 x 720") << QSize(800, 720);
        QTest::newRow("1024 x 720") << QSize(1024, 720);
        QTest::newRow("400 x 500") << QSize(400, 500);
        QTest::newRow("1280 x 1000") << QSize(1280, 1000);
    }
    void theGridOpensAtItsFirstRow()
    {
        QFETCH(QSize, size);
        registry->seed(numberedTitles(40));
        open();
        QQmlComponent component(&view->engine(), QUrl(QStringLiteral("qrc:/qt/qml/Korvel/LibraryGrid.qml")));
        std::unique_ptr<QObject> made(component.createWithInitialProperties(
            {{QStringLiteral("width"), -32}, {QStringLiteral("height"), size.height() - 164},
             {QStringLiteral("topMargin"), 8}, {QStringLiteral("bottomMargin"), 96},
             {QStringLiteral("items"), QVariant::fromValue(screen()->titles())}}));
        auto *grid = qobject_cast<QQuickItem *>(made.get());
        QVERIFY2(grid, qPrintable(component.errorString()));
        grid->setParentItem(view->page());
        view->settle(50);
        grid->setWidth(size.width() - 32);
        view->settle(200);
        QQuickItem *first = shownNamed(grid, QStringLiteral("tile_t1"));
        QVERIFY2(first, qPrintable(placeIn(first, grid)));
        QCOMPARE(first->mapRectToItem(grid, QRectF(0, 0, 1, 1)).top(), 8.0);
    }

    // The same in the library screen made as the program makes it, a slice
    // at a time behind the curtain (whether the titles are in first depends
    // on timing there).
    void theGridOfTheProgramOpensAtItsFirstRow_data() { theGridOpensAtItsFirstRow_data(); }
    void theGridOfTheProgramOpensAtItsFirstRow()
    {
        QFETCH(QSize, size);
        // Chosen once; the grid is then the stored mode.
        QVERIFY(openGrid(40));
        view.reset();
        open(size.width(), size.height(), true);
        QQuickItem *grid = view->item(QStringLiteral("libraryGrid"));
        QVERIFY(grid);
        view->settle(200);
        QQuickItem *first = shownNamed(grid, QStringLiteral("tile_t1"));
        QVERIFY2(first, qPrintable(placeIn(first, grid)));
        const QRectF shown = first->mapRectToItem(grid, QRectF(0, 0, first->width(), first->height()));
        QVERIFY2(qAbs(shown.top() - grid->property("topMargin").toReal()) < 1, qPrintable(placeIn(first, grid)));
    }

    // No frame shows the empty library's panel for a library that has
    // titles: the library screen, made a slice at a time behind the
    // curtain, used to be drawn half made, its panels as they are before
    // anything is known (the empty one shown).
    void theEmptyPanelShowsOnlyForAnEmptyLibrary_data()
    {
        QTest::addColumn<int>("titles");
        QTest::newRow("1,000 titles") << 1000;
        QTest::newRow("no title") << 0;
    }
    void theEmptyPanelShowsOnlyForAnEmptyLibrary()
    {
        QFETCH(int, titles);
        if (titles > 0)
            registry->seed(numberedTitles(titles));
        view = std::make_unique<ScreenWindow>(800, 700, true);
        int frames = 0;
        QStringList wrong;
        // A frame after every frame, as while the curtain plays.
        const auto look = [&] {
            ++frames;
            QMetaObject::invokeMethod(&view->window(), &QQuickWindow::update, Qt::QueuedConnection);
            QQuickItem *panel = view->item(QStringLiteral("emptyPanel"));
            bool shown = panel && panel->isVisible();
            for (QQuickItem *at = panel; shown && at; at = at->parentItem())
                shown = at->opacity() > 0;
            if (!shown)
                return;
            LibraryScreen *library = screen();
            if (!library || library->phase() != LibraryScreen::Phase::Empty)
                wrong << QStringLiteral("frame %1: %2").arg(frames).arg(library ? int(library->phase()) : -1);
        };
        QObject watching;
        QObject::connect(&view->window(), &QQuickWindow::frameSwapped, &watching, look, Qt::DirectConnection);
        view->window().update();
        // Between the slices it is made in, the screen is not yet on the
        // navigator: it is not to be drawn then.
        bool drawnHalfMade = false;
        QTimer between;
        between.setInterval(0);
        QObject::connect(&between, &QTimer::timeout, &watching, [&] {
            QQuickItem *page = view->item(QStringLiteral("libraryPage"));
            if (page && !view->page() && page->isVisible())
                drawnHalfMade = true;
        });
        between.start();
        QVERIFY(waitUntil([this] { return screen() && screen()->phase() != LibraryScreen::Phase::Loading; }));
        view->settle(400);
        between.stop();
        QVERIFY(!drawnHalfMade);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
        QVERIFY(frames > 0);
        QCOMPARE(isShown(view->item(QStringLiteral("emptyPanel"))), titles == 0);
    }

    // Delete and the confirming button remove the focused row; the focus
    // stays on the row now in its place.
    void keyboardRemovesATitle()
    {
        registry->seed(numberedTitles(3));
        open();
        QQuickItem *list = listView();
        list->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&view->window(), Qt::Key_Down);
        QTest::keyClick(&view->window(), Qt::Key_Delete);
        QVERIFY(waitUntil([this] { return isShown(view->item(QStringLiteral("confirmAccept"))); }));
        // The safe answer has the focus: Tab moves to the confirming one.
        QVERIFY(waitUntil([this] { return view->item(QStringLiteral("confirmCancel"))->hasActiveFocus(); }));
        QTest::keyClick(&view->window(), Qt::Key_Tab);
        QVERIFY(view->item(QStringLiteral("confirmAccept"))->hasActiveFocus());
        QTest::keyClick(&view->window(), Qt::Key_Return);
        QVERIFY(waitUntil([this] { return screen()->totalCount() == 2; }));
        QCOMPARE(shownTitles(list), (QStringList{QStringLiteral("Title 1"), QStringLiteral("Title 3")}));
        QVERIFY(waitUntil([list] { return list->hasActiveFocus(); }));
        QCOMPARE(list->property("currentIndex").toInt(), 1);
    }

    // The row or tile with the keyboard focus, and its title's id.
    QQuickItem *focusedTitle(QQuickItem *titles, bool grid, QString *id = nullptr) const
    {
        if (grid) {
            const int position = titles->property("currentTile").toInt();
            QVariant tile;
            QMetaObject::invokeMethod(titles, "tileItem", Q_RETURN_ARG(QVariant, tile), Q_ARG(QVariant, position));
            if (id) {
                QVariant current;
                QMetaObject::invokeMethod(titles, "currentId", Q_RETURN_ARG(QVariant, current));
                *id = current.toString();
            }
            return tile.value<QQuickItem *>();
        }
        auto *row = titles->property("currentItem").value<QQuickItem *>();
        if (id)
            *id = row ? row->property("itemId").toString() : QString();
        return row;
    }

    // The floating add button never covers the row or tile with the keyboard
    // focus: going down row by row and at the end, in the list and the grid,
    // in the usual window and a small one.
    void theFocusedTitleStaysClearOfTheAddButton_data()
    {
        QTest::addColumn<bool>("grid");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("key");
        for (const bool grid : {false, true}) {
            const char *const view = grid ? "grid" : "list";
            QTest::addRow("%s, Down", view) << grid << QSize(800, 700) << int(Qt::Key_Down);
            QTest::addRow("%s, End", view) << grid << QSize(800, 700) << int(Qt::Key_End);
            QTest::addRow("%s, Page Down", view) << grid << QSize(800, 700) << int(Qt::Key_PageDown);
            QTest::addRow("%s, 400 x 500, Down", view) << grid << QSize(400, 500) << int(Qt::Key_Down);
            QTest::addRow("%s, 400 x 500, End", view) << grid << QSize(400, 500) << int(Qt::Key_End);
        }
    }
    void theFocusedTitleStaysClearOfTheAddButton()
    {
        QFETCH(bool, grid);
        QFETCH(QSize, size);
        QFETCH(int, key);
        QQuickItem *titles = openTitles(30, grid, size);
        QVERIFY(titles);
        QQuickItem *add = view->item(QStringLiteral("addButton"));
        QVERIFY(add && add->isVisible());
        titles->forceActiveFocus(Qt::TabFocusReason);
        const qreal addTop = add->mapToScene(QPointF(0, 0)).y();
        const auto check = [&](int press) {
            view->settle(30);
            QString id;
            QQuickItem *shown = focusedTitle(titles, grid, &id);
            QVERIFY2(shown, qPrintable(QString::number(press)));
            const QRectF box = shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()));
            const QRectF inView = titles->mapRectToScene(QRectF(0, 0, titles->width(), titles->height()));
            QVERIFY2(box.bottom() <= addTop && box.top() >= inView.top() - 0.5,
                     qPrintable(QStringLiteral("%1 after %2 presses: %3..%4, button at %5")
                                    .arg(id).arg(press).arg(box.top()).arg(box.bottom()).arg(addTop)));
        };
        const int presses = key == Qt::Key_End ? 1 : key == Qt::Key_PageDown ? 4 : 12;
        for (int press = 1; press <= presses; ++press) {
            QTest::keyClick(&view->window(), Qt::Key(key));
            check(press);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // Back from a title whose edit put it first (the list is by last
    // change), the keyboard is on that title, wherever it moved: Enter
    // opens it again, not the one now at its old place.
    void theFocusFollowsAnEditedTitle_data()
    {
        QTest::addColumn<bool>("grid");
        QTest::newRow("list") << false;
        QTest::newRow("grid") << true;
    }
    void theFocusFollowsAnEditedTitle()
    {
        QFETCH(bool, grid);
        QQuickItem *titles = openTitles(6, grid);
        QVERIFY(titles);
        QQuickWindow &window = view->window();
        titles->forceActiveFocus(Qt::TabFocusReason);
        for (int press = 0; press < 2; ++press)
            QTest::keyClick(&window, grid ? Qt::Key_Right : Qt::Key_Down);
        QString id;
        focusedTitle(titles, grid, &id);
        QCOMPARE(id, QStringLiteral("t3"));
        LibraryScreen *library = screen();
        QTest::keyClick(&window, Qt::Key_Return);
        QVERIFY(waitUntil([this] { return view->navigator()->property("depth").toInt() == 2; }));
        QVERIFY(waitUntil([this] { return !view->navigator()->property("busy").toBool(); }));
        auto *details = view->page()->findChild<TitleDetails *>();
        QVERIFY(details);
        details->setRating(9);
        QVERIFY(waitUntil([library] { return library->titles().items.value(0).id == u"t3"; }));

        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(waitUntil([this] {
            return view->navigator()->property("depth").toInt() == 1 && !view->navigator()->property("busy").toBool();
        }));
        QVERIFY(waitUntil([titles] { return titles->hasActiveFocus(); }));
        view->settle(50);
        QQuickItem *shown = focusedTitle(titles, grid, &id);
        QCOMPARE(id, QStringLiteral("t3"));
        auto *ring = shown ? shown->findChild<QQuickItem *>(grid ? QStringLiteral("tileFocusRing") : QStringLiteral("rowFocusRing"))
                           : nullptr;
        QVERIFY(ring && ring->isVisible());
        QTest::keyClick(&window, Qt::Key_Return);
        QVERIFY(waitUntil([this] { return view->navigator()->property("depth").toInt() == 2; }));
        QCOMPARE(view->page()->property("mediaId").toString(), QStringLiteral("t3"));
    }

    void screensOpenOnlyWhenTheyExist()
    {
        registry->seed(numberedTitles(2));
        open();
        const struct {
            const char *button;
            const char *page;
        } entries[] = {{"listsButton", "MediaListsPage"}, {"settingsButton", "SettingsPage"}, {"addButton", "SearchPage"}};
        for (const auto &entry : entries) {
            QQuickItem *button = view->item(QString::fromLatin1(entry.button));
            QVERIFY(button);
            QCOMPARE(button->isVisible(), LibraryRoute::has(QString::fromLatin1(entry.page)));
        }

        // Tapping a title opens its details when that screen exists, with
        // the library's state holders and never the filter.
        QQuickItem *navigator = view->navigator();
        // Taken before the push: afterwards the navigator shows the details.
        QQuickItem *libraryPage = view->page();
        LibraryScreen *library = screen();
        QVERIFY(library);
        QQuickItem *row = view->item(QStringLiteral("row_t1"));
        QVERIFY(row);
        QVERIFY(view->click(row));
        view->settle();
        const bool details = LibraryRoute::has(QStringLiteral("MediaDetailPage"));
        QCOMPARE(navigator->property("depth").toInt(), details ? 2 : 1);
        if (details) {
            auto *pushed = navigator->property("currentItem").value<QQuickItem *>();
            QCOMPARE(pushed->property("mediaId").toString(), QStringLiteral("t1"));
            QCOMPARE(pushed->property("libraryBloc").value<QObject *>(), library->libraryBloc());
            QCOMPARE(pushed->property("listsCubit").value<QObject *>(), library->listsCubit());
            QCOMPARE(pushed->property("viewModeCubit").value<QObject *>(), library->viewModeCubit());
        }

        const QVariantMap handed = LibraryRoute::handOn(libraryPage, {{QStringLiteral("mediaId"), QStringLiteral("t1")}});
        QCOMPARE(handed.value(QStringLiteral("mediaId")).toString(), QStringLiteral("t1"));
        QCOMPARE(handed.value(QStringLiteral("libraryBloc")).value<QObject *>(), library->libraryBloc());
        QCOMPARE(handed.value(QStringLiteral("listsCubit")).value<QObject *>(), library->listsCubit());
        QCOMPARE(handed.value(QStringLiteral("viewModeCubit")).value<QObject *>(), library->viewModeCubit());
        QVERIFY(!handed.contains(QStringLiteral("filterCubit")));
        QVERIFY(!LibraryRoute::has(QStringLiteral("NoSuchPage")));
        QVERIFY(!LibraryRoute::has(QStringLiteral("../Korvel/LibraryPage")));
        QVERIFY(LibraryRoute::has(QStringLiteral("LibraryPage")));
    }

    // A library screen still being made (as at start, behind the curtain)
    // has nowhere to open a link: it listens only once it is in the
    // navigator, so a link given to the first start waits for it.
    void linksAreHeardOnlyInTheNavigator()
    {
        auto source = std::make_shared<FakeIncomingLinkSource>();
        serviceLocator().registerLazySingleton<IncomingLinks>(
            [source] { return std::make_shared<PlatformIncomingLinks>(source); });
        {
            registerQmlTypes();
            QQmlEngine engine;
            engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
            QQmlComponent component(&engine);
            component.setData("import Korvel\nLibraryPage {}", QUrl(QStringLiteral("qrc:/tests/LoosePage.qml")));
            std::unique_ptr<QObject> loose(component.create());
            QVERIFY2(loose, qPrintable(component.errorString()));
            QCoreApplication::processEvents();
            QVERIFY(!source->hasListener());
        }
        open();
        QVERIFY(source->hasListener());
        if (!LibraryRoute::has(QStringLiteral("SharedMediaPage")))
            return;
        source->send(QUrl(QStringLiteral("korvel://share/tv/1399")));
        QQuickItem *navigator = view->navigator();
        QTRY_COMPARE_WITH_TIMEOUT(navigator->property("depth").toInt(), 2, 20000);
        auto *shown = navigator->property("currentItem").value<QQuickItem *>();
        QCOMPARE(shown->objectName(), QStringLiteral("sharedMediaPage"));
        QCOMPARE(shown->property("link").toString(), QStringLiteral("tv/1399"));
    }

    void followsLanguageAndThemeSwitches()
    {
        registry->seed(numberedTitles(3));
        open();
        QQuickItem *title = view->item(QStringLiteral("libraryTitle"));
        QCOMPARE(title->property("color").value<QColor>(), QColor(QStringLiteral("#1d1b20")));

        Texts::instance()->setLanguage(QStringLiteral("ja"));
        view->eval(QStringLiteral("Theme.dark = true"));
        view->settle(50);
        QCOMPARE(textOf(title), Texts::instance()->text(QStringLiteral("libraryTitle")));
        QVERIFY(textOf(title) != QStringLiteral("My library"));
        QCOMPARE(view->item(QStringLiteral("librarySearch"))->property("hint").toString(),
                 Texts::instance()->text(QStringLiteral("librarySearchHint")));
        // Light text on the dark surface.
        QCOMPARE(title->property("color").value<QColor>(), QColor(QStringLiteral("#e7e0e8")));
        for (const char *role : {"onPrimaryContainer", "onSecondaryContainer", "onSurface",
                                 "onSurfaceVariant", "onErrorContainer"}) {
            const auto color = view->eval(QStringLiteral("Theme.") + QLatin1String(role)).value<QColor>();
            QVERIFY2(color.isValid() && color.lightness() > 128, role);
        }
        view->eval(QStringLiteral("Theme.dark = false"));
    }

    void stateHoldersCloseWithTheScreen()
    {
        open();
        std::vector<std::unique_ptr<QSignalSpy>> closings;
        for (QObject *holder : {screen()->libraryBloc(), screen()->listsCubit(), screen()->viewModeCubit(),
                                screen()->filterCubit()}) {
            auto *stateHolder = qobject_cast<StateHolder *>(holder);
            QVERIFY(stateHolder);
            QVERIFY(!stateHolder->isClosed());
            closings.push_back(std::make_unique<QSignalSpy>(stateHolder, &StateHolder::closedChanged));
        }
        // Each screen has its own.
        {
            ScreenWindow second;
            auto *other = second.page()->property("screen").value<LibraryScreen *>();
            QVERIFY(other->libraryBloc() != screen()->libraryBloc());
            QVERIFY(other->filterCubit() != screen()->filterCubit());
        }
        for (const auto &spy : closings)
            QCOMPARE(spy->count(), 0);

        view.reset();
        for (const auto &spy : closings)
            QCOMPARE(spy->count(), 1);
    }
};

QTEST_MAIN(LibraryPageTest)
#include "tst_library_page.moc"
