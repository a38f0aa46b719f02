/*
 * Tests one list's screen on a real database, with the library bloc and the lists cubit feeding
 * it. Each test starts with twelve library titles and the list "l1" holding t1 to t3. The detail
 * is created through a QML engine, because its snack bars are that engine's singleton and the undo
 * tests press the action there. Edits run from the detail to the cubit and the database and come
 * back as new state, which the tests wait for. The list picker and the favourite mark are tested
 * here too, on the same cubit.
 */
#include "core/storage/cover_storage.h"
#include "core/widgets/snack_bars.h"
#include "features/library/data/sqlite_library_repository.h"
#include "features/library/presentation/library_bloc.h"
#include "features/lists/data/sqlite_media_list_repository.h"
#include "features/lists/presentation/list_picker.h"
#include "features/lists/presentation/media_list_detail.h"
#include "features/lists/presentation/media_lists_cubit.h"
#include "l10n/texts.h"
#include "lists_fixture.h"
#include "support/qml_types.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

using namespace korvel;
using namespace korvel::test;

// The screen of one list: its titles, its search, taking a title out with
// undo, and editing or deleting the list.
class TestMediaListDetail : public QObject {
    Q_OBJECT

    std::unique_ptr<LibraryDb> store;
    // Shared with the bloc and the cubit; the lists repository also lets a test change a list
    // behind the cubit's back.
    std::shared_ptr<SqliteLibraryRepository> titles;
    std::shared_ptr<SqliteMediaListRepository> lists;
    std::unique_ptr<LibraryBloc> bloc;
    std::unique_ptr<MediaListsCubit> cubit;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<MediaListDetail> detail;

    // Made by QML, as the screen makes it: its snack bars are the engine's.
    std::unique_ptr<MediaListDetail> makeDetail(const QString &listId)
    {
        // create() hands over ownership of the object, which the unique_ptr takes. If the QML
        // fails to load or makes another type, the cast gives null and the run is aborted with the
        // component's errors, as no test could go on without a detail.
        QQmlComponent component(engine.get());
        component.setData("import Korvel\nMediaListDetail {}", QUrl(QStringLiteral("qrc:/test/Detail.qml")));
        std::unique_ptr<MediaListDetail> made(qobject_cast<MediaListDetail *>(component.create()));
        if (!made)
            qFatal("%s", qPrintable(component.errorString()));
        // Plain pointers to objects the fixture owns, so each detail made here has to go before
        // the cubit and the bloc.
        made->setLists(cubit.get());
        made->setLibrary(bloc.get());
        made->setListId(listId);
        return made;
    }

    // The same instance the detail made by QML uses, since a singleton exists once per engine. The
    // pointer is good only until the engine is reset.
    SnackBars *snackBars() const
    {
        return engine->singletonInstance<SnackBars *>(qmlTypeId("Korvel", 1, 0, "SnackBars"));
    }

    QStringList shownIds() const
    {
        QStringList ids;
        for (const MediaItem &item : detail->filtered().items)
            ids << item.id;
        return ids;
    }

    // Waits for the whole list to be equal, not just for its id: a test that saves "l1" again
    // would otherwise go on with the old entries.
    void saveList(const MediaList &list)
    {
        await(lists->save(list));
        QVERIFY(waitUntil([&] { return cubit->state().listById(list.id) == list; }));
    }

private slots:
    void initTestCase()
    {
        // Has to come before the first component is created, or the import of Korvel in makeDetail
        // would fail.
        registerQmlTypes();
        Texts::instance()->setLanguage(QStringLiteral("en"));
    }

    void init()
    {
        store = std::make_unique<LibraryDb>();
        titles = std::make_shared<SqliteLibraryRepository>(store->db);
        lists = std::make_shared<SqliteMediaListRepository>(store->db);
        QList<MediaItem> items;
        for (int i = 1; i <= 12; ++i)
            items << makeItem(QStringLiteral("t%1").arg(i), QStringLiteral("Title %1").arg(i));
        // This is t2. Its umlaut serves the search for "uber", and as the only title not called
        // "Title n" it is easy to tell apart in messages.
        items[1].title = QStringLiteral("Über den Wolken");
        await(titles->saveAll(items));
        bloc = std::make_unique<LibraryBloc>(titles, std::make_shared<SequentialIds>(),
                                             std::make_shared<FileCoverStorage>());
        cubit = std::make_unique<MediaListsCubit>(lists, std::make_shared<SequentialIds>());
        bloc->add(LibraryStarted{});
        cubit->start();
        QVERIFY(waitUntil([&] { return bloc->state().isLoaded() && !cubit->state().isLoading; }));
        engine = std::make_unique<QQmlEngine>();
        // The times fall from t1 to t3, so the entries are newest first.
        saveList(makeList(QStringLiteral("l1"), QStringLiteral("Heist"),
                          {entry(QStringLiteral("t1"), 3000), entry(QStringLiteral("t2"), 2000),
                           entry(QStringLiteral("t3"), 1000)},
                          QStringLiteral("\U0001F3AC")));
        detail = makeDetail(QStringLiteral("l1"));
    }

    void cleanup()
    {
        // The detail goes before the engine that made it, and both before the cubit and the bloc
        // the detail points to; the database goes last, after its repositories are disposed of.
        detail.reset();
        engine.reset();
        cubit.reset();
        bloc.reset();
        await(lists->dispose());
        await(titles->dispose());
        lists.reset();
        titles.reset();
        store.reset();
    }

    void showsTheListsTitlesInEntryOrder()
    {
        QVERIFY(detail->found());
        QCOMPARE(detail->displayName(), QStringLiteral("Heist"));
        QCOMPARE(detail->emoji(), QStringLiteral("\U0001F3AC"));
        QCOMPARE(shownIds(), (QStringList{QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3")}));
    }

    void undoPutsTheSameEntryBackInItsPlace()
    {
        // A copy of the middle entry with the time it was added. Comparing it after the undo shows
        // that the old entry came back, not a new one with the current time, and the middle
        // position shows that it was not simply put at an end.
        const MediaListEntry before = cubit->state().listById(QStringLiteral("l1"))->entries.at(1);
        QCOMPARE(before.mediaId, QStringLiteral("t2"));
        detail->removeFromList(QStringLiteral("t2"));
        QVERIFY(waitUntil([&] { return shownIds() == QStringList{QStringLiteral("t1"), QStringLiteral("t3")}; }));
        QVERIFY(bloc->state().itemById(QStringLiteral("t2")).has_value()); // still in the library
        SnackBars *bars = snackBars();
        QVERIFY(bars->isShowing());
        QCOMPARE(bars->message(), QStringLiteral("Removed “Über den Wolken” from “Heist”."));
        QCOMPARE(bars->actionLabel(), QStringLiteral("Undo"));
        QVERIFY(!bars->isTimed());

        // Undo works after the screen has gone, too.
        detail.reset();
        // The bars belong to the engine, which is still alive, so the action must not reach back
        // into the deleted detail.
        bars->triggerAction();
        QVERIFY(waitUntil([&] { return cubit->state().listById(QStringLiteral("l1"))->entries.size() == 3; }));
        const MediaList list = *cubit->state().listById(QStringLiteral("l1"));
        QCOMPARE(list.entries.at(1), before);
        // A new detail reads the restored order from the cubit, as reopening the screen would.
        detail = makeDetail(QStringLiteral("l1"));
        QCOMPARE(shownIds(), (QStringList{QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3")}));
    }

    void favouritesUndoNamesTheFavourites()
    {
        // A title outside "l1", so the favourites are the only list it can be taken from.
        await(cubit->toggleFavorite(QStringLiteral("t4")));
        detail = makeDetail(MediaList::favoritesId);
        // The favourites are stored without a name; what is shown comes from the interface texts.
        QCOMPARE(detail->displayName(), QStringLiteral("Favorites"));
        detail->removeFromList(QStringLiteral("t4"));
        // Checked without waiting: the message has to be up when removeFromList returns, even
        // though the cubit's state follows later.
        QCOMPARE(snackBars()->message(), QStringLiteral("Removed “Title 4” from “Favorites”."));
        QVERIFY(waitUntil([&] { return !cubit->state().isFavorite(QStringLiteral("t4")); }));
        // Pressed only after the removal has arrived, so the next wait cannot succeed on the state
        // from before it.
        snackBars()->triggerAction();
        QVERIFY(waitUntil([&] { return cubit->state().isFavorite(QStringLiteral("t4")); }));
    }

    void searchFieldFromTenTitles_data()
    {
        QTest::addColumn<int>("titles");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("shown");
        QTest::newRow("nine") << 9 << QString() << false;
        QTest::newRow("ten") << 10 << QString() << true;
        // A query shows the field whatever the count, even with no titles, so that a search can
        // always be cleared.
        QTest::newRow("a query keeps it") << 0 << QStringLiteral("x") << true;
        QTest::newRow("blanks are no query") << 9 << QStringLiteral("  ") << false;
    }
    void searchFieldFromTenTitles()
    {
        QFETCH(int, titles);
        QFETCH(QString, query);
        QFETCH(bool, shown);
        QCOMPARE(MediaListDetail::searchFieldShown(titles, query), shown);
    }

    void listOfTenShowsTheSearchAndFilters()
    {
        QList<MediaListEntry> entries;
        // The times run from 99 down to 90, which keeps t1 to t10 newest first.
        for (int i = 1; i <= 10; ++i)
            entries << entry(QStringLiteral("t%1").arg(i), 100 - i);
        // Replaces the list from init under the same id, and the open detail has to pick up the
        // change.
        saveList(makeList(QStringLiteral("l1"), QStringLiteral("Heist"), entries));
        QVERIFY(waitUntil([&] { return detail->totalCount() == 10; }));
        QVERIFY(detail->searchShown());
        // The search ignores case and diacritics: "uber" finds "Über den Wolken", the title of t2.
        detail->setQuery(QStringLiteral("uber"));
        QVERIFY(detail->querying());
        QCOMPARE(shownIds(), QStringList{QStringLiteral("t2")});
        QCOMPARE(detail->shownCount(), 1);
        // The total stays that of the whole list; only the shown count follows the query.
        QCOMPARE(detail->totalCount(), 10);
        detail->setQuery(QStringLiteral("nothing like it"));
        QCOMPARE(detail->shownCount(), 0);
    }

    void renamingKeepsEveryMembership()
    {
        const QList<MediaListEntry> entries = cubit->state().listById(QStringLiteral("l1"))->entries;
        // Set up before the edit, so that the signal cannot be missed.
        QSignalSpy header(detail.get(), &MediaListDetail::listChanged);
        // An empty emoji takes the icon away, and the name is saved without its outer blanks.
        detail->edit(QString(), QStringLiteral("  Capers "));
        QVERIFY(waitUntil([&] { return detail->displayName() == QStringLiteral("Capers"); }));
        QCOMPARE(detail->emoji(), QString());
        QCOMPARE(cubit->state().listById(QStringLiteral("l1"))->entries, entries);
        QCOMPARE(detail->totalCount(), 3);
        QVERIFY(header.count() >= 1);
    }

    void listDeletedElsewhereIsNotFound()
    {
        // Goes straight to the repository, so the detail can learn of it only through the cubit
        // following the database.
        await(lists->remove(QStringLiteral("l1")));
        QVERIFY(waitUntil([&] { return !detail->found(); }));
        QCOMPARE(detail->totalCount(), 0);
    }

    void deletingRemovesTheListButNeverTheFavourites()
    {
        detail->deleteList();
        QVERIFY(waitUntil([&] { return !cubit->state().listById(QStringLiteral("l1")); }));
        // Deleting a list deletes its entries only; the titles stay in the library.
        QVERIFY(bloc->state().itemById(QStringLiteral("t1")).has_value());

        await(cubit->toggleFavorite(QStringLiteral("t1")));
        auto favourites = makeDetail(MediaList::favoritesId);
        favourites->deleteList();
        favourites->edit(QStringLiteral("x"), QStringLiteral("Mine"));
        // Both calls above must do nothing, and there is no event to wait for when nothing
        // happens. The pause lets the event loop deliver any change they wrongly made before the
        // state is checked.
        QTest::qWait(100);
        QVERIFY(cubit->state().listById(MediaList::favoritesId).has_value());
        QCOMPARE(cubit->state().favorites().name, QString());
        QVERIFY(cubit->state().isFavorite(QStringLiteral("t1")));
    }

    void pickerTicksAndCreatesWithTheTitle()
    {
        ListPicker picker;
        picker.setLists(cubit.get());
        picker.setMediaId(QStringLiteral("t5"));
        // Only "l1" is offered: the favourites are not among the picker's rows.
        QCOMPARE(picker.count(), 1);
        QCOMPARE(picker.rows().first().toMap().value(QStringLiteral("ticked")).toBool(), false);
        picker.setMembership(QStringLiteral("l1"), true);
        QVERIFY(waitUntil([&] { return picker.rows().first().toMap().value(QStringLiteral("ticked")).toBool(); }));

        picker.createWithTitle(QString(), QStringLiteral(" Night "));
        QVERIFY(waitUntil([&] { return picker.count() == 2; }));
        // Looks for the name and the tick together, as the new list may appear before the title is
        // in it. No tick had to be set by hand: creating the list adds the title.
        QVERIFY(waitUntil([&] {
            const QVariantMap row = picker.rows().at(1).toMap();
            return row.value(QStringLiteral("name")) == QStringLiteral("Night") && row.value(QStringLiteral("ticked")).toBool();
        }));
    }

    void favouriteMarkChangesOnlyWithItsAnswer()
    {
        FavoriteMark mark;
        QSignalSpy changed(&mark, &FavoriteMark::favoriteChanged);
        mark.setLists(cubit.get());
        mark.setMediaId(QStringLiteral("t1"));
        // t1 is no favourite, so the answer is false before and after the id is set, and there is
        // nothing to signal.
        QCOMPARE(changed.count(), 0);
        mark.toggle();
        QVERIFY(waitUntil([&] { return mark.favorite(); }));
        // Both calls change the cubit's state but not the answer for t1, so the count stays at the
        // one change from the first toggle.
        await(cubit->toggleFavorite(QStringLiteral("t2")));
        await(cubit->setMembership(QStringLiteral("l1"), QStringLiteral("t9"), true));
        QCOMPARE(changed.count(), 1);
        mark.toggle();
        QVERIFY(waitUntil([&] { return !mark.favorite(); }));
        QCOMPARE(changed.count(), 2);
    }
};

QTEST_MAIN(TestMediaListDetail)
#include "tst_media_list_detail.moc"
