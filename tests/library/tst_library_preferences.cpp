/*
 * Checks how the library's filter and view-mode cubits restore their choices from the key-value
 * store and save them back. The tests work on a fake store factory, created anew before each test,
 * and open() puts a new repository on it, so a second open() sees what an earlier one saved. Tests
 * either fill the factory's values before opening or change a cubit and read the values
 * afterwards. Setters that save return a task to await; setQuery() does not, as the query stays in
 * memory.
 */
#include "features/library/data/key_value_library_preferences_repository.h"
#include "features/library/presentation/library_filter_cubit.h"
#include "library_fixture.h"
#include "support/fake_platform.h"

#include <QtTest>

using namespace korvel;
using namespace korvel::test;

Q_DECLARE_METATYPE(korvel::LibraryFilter)

namespace {
// Keys and value names are spelled out as stored text, so a rename in the code that would orphan
// saved choices makes these tests fail.
const QString typesKey = QStringLiteral("library.filter.types");
const QString statusKey = QStringLiteral("library.filter.status");
const QString sortKey = QStringLiteral("library.sort");
const QString viewKey = QStringLiteral("library.viewMode");
} // namespace

class TestLibraryPreferences : public QObject {
    Q_OBJECT

    std::shared_ptr<FakePreferenceStoreFactory> factory;

    std::shared_ptr<KeyValueLibraryPreferencesRepository> open()
    {
        return await(KeyValueLibraryPreferencesRepository::create(factory));
    }
    QVariant stored(const QString &key) const { return factory->values->value(key); }

private slots:
    void init() { factory = std::make_shared<FakePreferenceStoreFactory>(); }

    void storedValuesLoad_data()
    {
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<LibraryFilter>("expected");
        const LibraryFilter defaults;
        QTest::newRow("nothing stored") << QVariantMap{} << defaults;
        LibraryFilter custom;
        custom.types = {MediaType::movie};
        custom.status = WatchStatusFilter::notStarted;
        custom.sort = LibrarySortOrder::rating;
        QTest::newRow("every key") << QVariantMap{{typesKey, QStringList{"movie"}}, {statusKey, "notStarted"}, {sortKey, "rating"}}
                                   << custom;
        // Each unknown name falls back to its default, and a type list with nothing known in it
        // becomes the default set, not an empty one.
        QTest::newRow("unknown names") << QVariantMap{{typesKey, QStringList{"book", "game"}}, {statusKey, "paused"}, {sortKey, "random"}}
                                       << defaults;
        QTest::newRow("wrong types") << QVariantMap{{typesKey, "movie"}, {statusKey, 3}, {sortKey, QStringList{"title"}}}
                                     << defaults;
        LibraryFilter series;
        series.types = {MediaType::series};
        // Known names survive beside unknown ones, and the repeated series counts once, which
        // leaves a filter on series alone.
        QTest::newRow("unknown kind dropped") << QVariantMap{{typesKey, QStringList{"book", "series", "series"}}} << series;
    }
    void storedValuesLoad()
    {
        QFETCH(QVariantMap, values);
        QFETCH(LibraryFilter, expected);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            factory->values->insert(it.key(), it.value());
        QCOMPARE(open()->loadFilter(), expected);
    }

    void queryIsNeverStored()
    {
        auto preferences = open();
        LibraryFilterCubit cubit(preferences);
        cubit.setQuery(QStringLiteral(" heat "));
        QCOMPARE(cubit.state().query, QStringLiteral(" heat "));
        // setSort() saves the filter while a query is set, so the empty query after reopening
        // shows that the query was left out.
        await(cubit.setSort(LibrarySortOrder::title));
        QCOMPARE(LibraryFilterCubit(open()).state().query, QString());
        QVERIFY(LibraryFilterCubit(open()).state().sort == LibrarySortOrder::title);
    }

    void toggleTypeKeepsSetOrderAndNeverEmpties()
    {
        LibraryFilterCubit cubit(open());
        await(cubit.toggleType(MediaType::series));
        // The stored list follows the order of selection: series and movie lose series, and
        // toggling it back on appends it, giving movie, series.
        QCOMPARE(stored(typesKey).toStringList(), QStringList{"movie"});
        await(cubit.toggleType(MediaType::series));
        QCOMPARE(stored(typesKey).toStringList(), (QStringList{"movie", "series"}));

        await(cubit.toggleType(MediaType::movie));
        // Emptied so that the refused toggle below would show up as a new key if it wrote
        // anything.
        factory->values->clear();
        int changes = 0;
        connect(&cubit, &StateHolder::changed, this, [&] { ++changes; });
        await(cubit.toggleType(MediaType::series)); // the last kind stays
        QCOMPARE(changes, 0);
        QVERIFY(factory->values->isEmpty());
        QVERIFY(cubit.state().types == MediaTypeSet{MediaType::series});
    }

    void resetWithDefaultsChangesNothing()
    {
        LibraryFilterCubit cubit(open());
        cubit.setQuery(QStringLiteral("x"));
        await(cubit.resetFilters());
        // Status, sort and types are already at their defaults, so nothing is written, and the
        // query does not count as a filter to reset.
        QVERIFY(factory->values->isEmpty());

        await(cubit.setStatus(WatchStatusFilter::started));
        await(cubit.setSort(LibrarySortOrder::year));
        await(cubit.resetFilters());
        LibraryFilter expected;
        expected.query = QStringLiteral("x");
        QCOMPARE(cubit.state(), expected);
        QCOMPARE(stored(statusKey).toString(), QStringLiteral("all"));
        QCOMPARE(stored(sortKey).toString(), QStringLiteral("lastUpdated"));
        QCOMPARE(stored(typesKey).toStringList(), (QStringList{"series", "movie"}));
    }

    void failedSaveKeepsStateReportsAndFails()
    {
        LibraryFilterCubit cubit(open());
        QStringList reported;
        connect(&cubit, &StateHolder::errorReported, this, [&](const QString &error) { reported << error; });
        *factory->failWrites = true;
        // The new sort is kept for the running session even though it was not saved; the failure
        // reaches both the awaiting caller and errorReported.
        QVERIFY_THROWS_EXCEPTION(PreferenceStoreError, settle(cubit.setSort(LibrarySortOrder::title)));
        QVERIFY(cubit.state().sort == LibrarySortOrder::title);
        QCOMPARE(reported.size(), 1);
    }

    void closedFilterDoesNothing()
    {
        LibraryFilterCubit cubit(open());
        cubit.close();
        // After close() the setters still return normally, but neither state nor store changes.
        await(cubit.setSort(LibrarySortOrder::title));
        cubit.setQuery(QStringLiteral("x"));
        QCOMPARE(cubit.state(), LibraryFilter{});
        QVERIFY(factory->values->isEmpty());
    }

    void viewModeTogglesAndPersists()
    {
        // An unknown view mode name reads as list, so the first toggle goes to grid.
        factory->values->insert(viewKey, QStringLiteral("mosaic"));
        LibraryViewModeCubit cubit(open());
        QVERIFY(cubit.state() == LibraryViewMode::list);
        await(cubit.toggle());
        QVERIFY(cubit.state() == LibraryViewMode::grid);
        QCOMPARE(stored(viewKey).toString(), QStringLiteral("grid"));
        QVERIFY(LibraryViewModeCubit(open()).state() == LibraryViewMode::grid);
        await(cubit.toggle());
        QCOMPARE(stored(viewKey).toString(), QStringLiteral("list"));
    }

    void storeIsLimitedToItsKeys()
    {
        // The fake store throws for any key outside the allow-list it was
        // opened with, so a full round of reads and writes proves the list.
        auto preferences = open();
        LibraryFilterCubit filter(preferences);
        LibraryViewModeCubit view(preferences);
        await(filter.toggleType(MediaType::movie));
        await(view.toggle());
        // One filter change saves types, status and sort together, and the view mode adds the
        // fourth key.
        QCOMPARE(factory->values->size(), 4);
    }
};

QTEST_GUILESS_MAIN(TestLibraryPreferences)
#include "tst_library_preferences.moc"
