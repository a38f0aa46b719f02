// The library screen indexes every published list away from the UI thread
// and shows only the newest list, filtered by the filter that holds when it
// is shown.
#include "features/library/presentation/library_bloc.h"
#include "features/library/presentation/library_screen.h"
#include "screen_fixture.h"
#include "support/pool_hold.h"

#include <QtTest>

using namespace korvel;
using namespace korvel::test;

class LibraryScreenIndexingTest : public QObject {
    Q_OBJECT

    std::unique_ptr<LibraryRegistry> registry;

private Q_SLOTS:
    void init() { registry = std::make_unique<LibraryRegistry>(); }
    void cleanup() { registry.reset(); }

    void theFirstListIsIndexedOffTheUiThread()
    {
        registry->seed(numberedTitles(3));
        PoolHold hold;
        LibraryScreen screen;
        auto *bloc = qobject_cast<LibraryBloc *>(screen.libraryBloc());
        QVERIFY(waitUntil([bloc] { return bloc->state().items().size() == 3; }));
        QTest::qWait(50);
        // Loaded, but not yet indexed: still loading, nothing shown.
        QCOMPARE(screen.phase(), LibraryScreen::Phase::Loading);
        QCOMPARE(screen.totalCount(), 0);

        hold.release();
        QVERIFY(waitUntil([&screen] { return screen.phase() == LibraryScreen::Phase::Titles; }));
        QCOMPARE(screen.shownCount(), 3);
    }

    void onlyTheNewestListIsShownWithTheFilterThatHolds()
    {
        registry->seed(numberedTitles(3));
        LibraryScreen screen;
        auto *bloc = qobject_cast<LibraryBloc *>(screen.libraryBloc());
        QVERIFY(waitUntil([&screen] { return screen.phase() == LibraryScreen::Phase::Titles; }));
        QList<int> totals;
        connect(&screen, &LibraryScreen::titlesChanged, &screen, [&] { totals << screen.totalCount(); });

        PoolHold hold;
        registry->seed({makeTitle(QStringLiteral("n1"), QStringLiteral("Newer"), 1'800'000'000'000)});
        QVERIFY(waitUntil([bloc] { return bloc->state().items().size() == 4; }));
        QTest::qWait(50);
        QCOMPARE(screen.totalCount(), 3);
        // A filter change meanwhile applies at once, to the list at hand.
        screen.setQuery(QStringLiteral("title 22"));
        QCOMPARE(screen.shownCount(), 0);
        registry->seed({makeTitle(QStringLiteral("n2"), QStringLiteral("Title 22"), 1'900'000'000'000)});
        QVERIFY(waitUntil([bloc] { return bloc->state().items().size() == 5; }));
        QTest::qWait(50);
        QCOMPARE(screen.totalCount(), 3);

        hold.release();
        QVERIFY(waitUntil([&screen] { return screen.totalCount() == 5; }));
        QTest::qWait(50);
        // The list of four titles was superseded before it was shown.
        QVERIFY2(!totals.contains(4), qPrintable(QStringLiteral("%1").arg(totals.size())));
        QCOMPARE(totals.last(), 5);
        LibraryFilter filter;
        filter.query = QStringLiteral("title 22");
        QCOMPARE(idsOf(screen.titles().items), idsOf(filter.apply(bloc->state().items())));
        QCOMPARE(idsOf(screen.titles().items), QStringList{QStringLiteral("n2")});
    }
};

QTEST_MAIN(LibraryScreenIndexingTest)
#include "tst_library_screen_indexing.moc"
