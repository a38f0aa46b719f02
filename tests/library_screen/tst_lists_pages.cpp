/*
 * Drives the lists screens in a real window with keys, clicks and pointer moves, and checks what
 * comes out in item properties, in grabbed pictures and in the stored lists. Each test starts on
 * the library page with three titles; pages are then pushed on its navigator, mostly through
 * route(), and items are found by object name. Lists that a page should show are saved before it
 * is opened. Pages, dialogs and storage answer later than the input that caused it, so results are
 * polled with waitUntil() or read after settle().
 */
#include "features/lists/data/sqlite_media_list_repository.h"
#include "features/lists/domain/media_list_repository.h"
#include "features/onboarding/data/key_value_onboarding_repository.h"
#include "features/onboarding/presentation/guide_tour.h"
#include "features/onboarding/presentation/onboarding_cubit.h"
#include "core/di/service_locator.h"
#include "core/text/graphemes.h"
#include "screen_fixture.h"

#include <QtTest>

using namespace korvel;
using namespace korvel::test;

// The lists screens as a person uses them, opened from the library screen.
class TestListsPages : public QObject {
    Q_OBJECT

    std::unique_ptr<LibraryRegistry> registry;
    // Declared after the registry, so that it is destroyed before it even when cleanup() has not
    // run.
    std::unique_ptr<ScreenWindow> screen;

    // Looked up at each call and not kept in a member, because init() builds a new registry for
    // every test.
    std::shared_ptr<MediaListRepository> lists() { return serviceLocator().get<MediaListRepository>(); }

    // The library page alone is 1, a page pushed from it 2, and a list opened from the overview 3.
    // Tests use the number to tell whether a key or click closed a dialog or left the page.
    int depth() const { return screen->navigator()->property("depth").toInt(); }

    // Calls the QML function libraryRoute of the library page, whichever page is on top. Arguments
    // and result travel as QVariant, the type QML functions have when called from C++. If the call
    // fails, pushed stays empty and the result is null, so tests that use the page verify it
    // first. The wait covers the push, but tests that click right afterwards still check that the
    // navigator is no longer busy.
    QQuickItem *route(const QString &page, const QVariantMap &properties = {})
    {
        QVariant pushed;
        QMetaObject::invokeMethod(screen->page(), "libraryRoute", Q_RETURN_ARG(QVariant, pushed), Q_ARG(QVariant, page),
                                  Q_ARG(QVariant, properties));
        screen->settle(500);
        return qvariant_cast<QQuickItem *>(pushed);
    }

    // The text input of an outlined field.
    QQuickItem *input(const QString &field)
    {
        // Null while the field does not exist, which is why tests waiting for a dialog check the
        // pointer before asking for its focus.
        QQuickItem *item = screen->item(field);
        return item ? item->property("input").value<QQuickItem *>() : nullptr;
    }

    // One key per user-perceived character, as an input method sends an
    // emoji with its modifier.
    void type(const QString &text)
    {
        // The keys go to the window, so the wanted field must have the focus already. The text
        // rides on the event with no real key code: a thumb with a skin tone is four UTF-16 units
        // but arrives as one key press, and a length limit sees it whole.
        for (const QString &character : graphemeClusters(text))
            QTest::sendKeyEvent(QTest::Click, &screen->window(), Qt::Key_unknown, character, Qt::NoModifier);
        screen->settle(50);
    }

    // Writes straight to the repository and returns once the list is stored. Lists saved this way
    // share the same two times, so the times cannot decide their order.
    void saveList(const QString &id, const QString &name, QList<MediaListEntry> entries = {})
    {
        MediaList list;
        list.id = id;
        list.name = name;
        list.createdAt = instantFromMillis(1000);
        list.updatedAt = list.createdAt;
        list.entries = std::move(entries);
        await(lists()->save(list));
    }

    // The page on top of the navigator.
    QQuickItem *top() const { return qvariant_cast<QQuickItem *>(screen->navigator()->property("currentItem")); }

    // The cards do not take the focus themselves: this one item holds it for all of them, and the
    // ring shows which card is meant. Null until the overview is open.
    QQuickItem *cardKeys() const { return screen->item(QStringLiteral("listCardKeys")); }

    // The overview with the favourites and `count` lists of the user's own
    // (ids l1.., in name order), the cards' keys in the keyboard: reached
    // with Tab, as a person does.
    QQuickItem *overviewWithKeysOnCards(int count)
    {
        // The number is padded to two digits because the lists stand in name order: "List 02"
        // comes before "List 10", whereas "List 10" would come before "List 2". So the list li is
        // the i-th card after the favourites.
        for (int i = 1; i <= count; ++i)
            saveList(QStringLiteral("l%1").arg(i), QStringLiteral("List %1").arg(i, 2, 10, QLatin1Char('0')));
        QQuickItem *overview = route(QStringLiteral("MediaListsPage"));
        // Keys sent while the page is still sliding in could be lost, so the end of the transition
        // is awaited. Failure is reported as null, since QVERIFY would only leave this helper and
        // not the test.
        if (!overview || !waitUntil([&] { return !screen->navigator()->property("busy").toBool(); }))
            return nullptr;
        const auto onCards = [this] { return cardKeys() && cardKeys()->hasActiveFocus(); };
        // The number of stops before the cards is left open, but ten presses bound the search, so
        // a focus chain that never reaches them fails instead of hanging.
        for (int tab = 0; tab < 10 && !onCards(); ++tab) {
            QTest::keyClick(&screen->window(), Qt::Key_Tab);
            screen->settle(20);
        }
        return onCards() ? overview : nullptr;
    }

    // Walks the visual tree, starting with the item itself. Cards made by a view need not be
    // QObject children of it, so findChildren() could miss them. The item must not be null, and
    // matches are appended: a list used twice has to be cleared in between.
    static void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
    {
        if (item->objectName() == name)
            found << item;
        for (QQuickItem *child : item->childItems())
            collect(child, name, found);
    }

    // The list id of the card with the keyboard focus ("" for none).
    QString focusedCard() const
    {
        // The answer comes from the rings that are drawn, not from a selected index, so a ring
        // that fails to show or to go away is noticed.
        QList<QQuickItem *> rings;
        collect(screen->item(QStringLiteral("listsGrid")), QStringLiteral("cardFocusRing"), rings);
        QString shown;
        for (QQuickItem *ring : std::as_const(rings)) {
            if (!ring->isVisible())
                continue;
            // Two visible rings give a text that is no list's id, so the comparison in the test
            // fails and says why.
            if (!shown.isEmpty())
                return QStringLiteral("two rings");
            // The ring is a direct child of its card, whose object name holds the id:
            // "listCard_l3" gives "l3".
            shown = ring->parentItem()->objectName().mid(QStringLiteral("listCard_").size());
        }
        return shown;
    }

    // Reads the repository and not the page, so it tells what was really saved. The favourites
    // list is included: after one list is created there are two names.
    QStringList storedNames()
    {
        QStringList names;
        for (const MediaList &list : await(lists()->getAll()))
            names << list.name;
        return names;
    }

private slots:
    // Runs before every test and every data row, so no row sees the lists or pages of another. The
    // registry has to stand before the window is built, and the library list must exist before
    // route() can be called on its page.
    void init()
    {
        registry = std::make_unique<LibraryRegistry>();
        registry->seed(numberedTitles(3));
        screen = std::make_unique<ScreenWindow>(600, 800);
        QVERIFY(waitUntil([&] { return screen->item(QStringLiteral("libraryList")) != nullptr; }));
    }
    void cleanup()
    {
        // The reverse of init(): the window and its pages go while the registry they were built on
        // still exists.
        screen.reset();
        registry.reset();
    }

    void theListsButtonOpensTheOverview()
    {
        // The way in by the button itself; the other tests push the page with route().
        QVERIFY(screen->click(screen->item(QStringLiteral("listsButton"))));
        QVERIFY(waitUntil([&] { return screen->item(QStringLiteral("mediaListsPage")) != nullptr; }));
        QCOMPARE(depth(), 2);
        QVERIFY(screen->item(QStringLiteral("listCard_favorites")));
    }

    // With tours on, the overview walks the favourites card, then "New list".
    void theOverviewHostsTheListsTour()
    {
        auto preferences = std::make_shared<FakePreferenceStoreFactory>();
        auto repository = await(KeyValueOnboardingRepository::create(preferences));
        // The progress is saved before the cubit is made from the same repository, so that the
        // cubit has it to read from the start.
        await(repository->save(OnboardingProgress{true, true, {}}));
        auto cubit = std::make_shared<OnboardingCubit>(repository);
        QQuickItem *overview = route(QStringLiteral("MediaListsPage"));
        QVERIFY(overview);
        auto *host = overview->findChild<QQuickItem *>(QStringLiteral("guideTourHost"));
        QVERIFY(host);
        // Handing over the cubit is what sets the tour off; until then the host has nothing to
        // show. The host gets a plain pointer, and the shared pointer in this function keeps the
        // object alive.
        host->setProperty("cubit", QVariant::fromValue<QObject *>(cubit.get()));
        auto *tour = host->property("controller").value<GuideTourController *>();
        QVERIFY(tour);
        QVERIFY(waitUntil([&] { return tour->running(); }));
        QCOMPARE(tour->stepCount(), 2);
        QCOMPARE(tour->stepInfo().value(QStringLiteral("name")).toString(), QStringLiteral("listsFavorites"));
        QQuickItem *card = screen->item(QStringLiteral("listCard_favorites"));
        // isAncestorOf() is false for the item itself, so the first step must point at something
        // inside the favourites card, while the second points at the button itself.
        QVERIFY(tour->target() && card->isAncestorOf(tour->target()));
        tour->next();
        QCOMPARE(tour->stepInfo().value(QStringLiteral("name")).toString(), QStringLiteral("listsCreate"));
        QCOMPARE(tour->target(), screen->item(QStringLiteral("createListButton")));
        // A step past the last of the two ends the tour.
        tour->next();
        QVERIFY(!tour->running());
        // The cubit dies with this function but the page lives on until cleanup(), so the host has
        // to let go of it here.
        host->setProperty("cubit", QVariant::fromValue<QObject *>(nullptr));
    }

    void aQueryThatMatchesNothingOffersToCreateThatList()
    {
        // With five lists of the user's own the overview shows its search field, which the next
        // check makes sure of before typing.
        for (int i = 1; i <= 5; ++i)
            saveList(QStringLiteral("l%1").arg(i), QStringLiteral("List %1").arg(i));
        route(QStringLiteral("MediaListsPage"));
        QVERIFY(screen->item(QStringLiteral("listsSearch"))->isVisible());
        input(QStringLiteral("listsSearch"))->forceActiveFocus();
        // The spaces around the word are typed on purpose: the button's label, the editor's name
        // field and the stored name must all say "Horror" without them.
        type(QStringLiteral("  Horror "));
        QVERIFY(waitUntil([&] { return screen->item(QStringLiteral("createNamedList"))->isVisible(); }));
        QCOMPARE(screen->item(QStringLiteral("createNamedList"))->property("text").toString(),
                 QStringLiteral("Create list “Horror”"));
        // Grown with the text typed key by key: the whole label shows.
        QQuickItem *create = screen->item(QStringLiteral("createNamedList"));
        auto *label = create->findChild<QQuickItem *>(QStringLiteral("buttonLabel"));
        QVERIFY(label);
        // The button first appears with a shorter text and has to widen as letters arrive. A width
        // kept from the first letter would cut the label, so both the label and the button's own
        // width are checked.
        QVERIFY(waitUntil([&] { return !label->property("truncated").toBool(); }));
        QVERIFY(create->width() >= create->implicitWidth());
        QVERIFY(screen->click(screen->item(QStringLiteral("createNamedList"))));
        QVERIFY(waitUntil([&] { return input(QStringLiteral("listNameField")) && input(QStringLiteral("listNameField"))->hasActiveFocus(); }));
        QCOMPARE(input(QStringLiteral("listNameField"))->property("text").toString(), QStringLiteral("Horror"));
        QVERIFY(screen->click(screen->item(QStringLiteral("listEditorSubmit"))));
        QVERIFY(waitUntil([&] { return storedNames().contains(QStringLiteral("Horror")); }));
    }

    // "New list" takes the keyboard with a ring, and Enter opens the editor
    // as Space and a click do.
    void newListTakesEnter_data()
    {
        // Qt reports the main Enter key as Key_Return and the one on the number pad as Key_Enter,
        // so a handler for one does not cover the other.
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void newListTakesEnter()
    {
        QFETCH(int, key);
        QVERIFY(route(QStringLiteral("MediaListsPage")));
        QQuickItem *create = screen->item(QStringLiteral("createListButton"));
        QVERIFY(create);
        // Reached with Tab and not with forceActiveFocus(), so the button also has to be in the
        // focus chain, within twelve stops.
        for (int tab = 0; tab < 12 && !create->hasActiveFocus(); ++tab)
            QTest::keyClick(&screen->window(), Qt::Key_Tab);
        QVERIFY(create->hasActiveFocus());
        QList<QQuickItem *> rings;
        collect(create, QStringLiteral("createFocusRing"), rings);
        // Read before the key is pressed, because the editor then takes the focus and the ring
        // with it. The result is checked further down.
        const bool ringShown = rings.size() == 1 && rings.first()->isVisible();
        QTest::keyClick(&screen->window(), Qt::Key(key));
        QVERIFY(waitUntil([&] { return input(QStringLiteral("listNameField")) && input(QStringLiteral("listNameField"))->hasActiveFocus(); }));
        QVERIFY(ringShown);

        // The editor's icon choices show the ring too.
        QQuickItem *none = screen->item(QStringLiteral("iconNone"));
        // Starts from the name field, which has the focus once the editor is open; the first icon
        // choice must follow within six stops.
        for (int tab = 0; tab < 6 && !none->hasActiveFocus(); ++tab)
            QTest::keyClick(&screen->window(), Qt::Key_Tab);
        QVERIFY(none->hasActiveFocus());
        // collect() appends, so the ring of the button has to be dropped before the size is
        // checked again.
        rings.clear();
        collect(none, QStringLiteral("iconFocusRing"), rings);
        QVERIFY(rings.size() == 1 && rings.first()->isVisible());
    }

    void theEditorRefusesBlankNamesAndStopsAtSixty()
    {
        QQuickItem *overview = route(QStringLiteral("MediaListsPage"));
        QVERIFY(overview);
        QVERIFY(screen->click(screen->item(QStringLiteral("createListButton"))));
        QVERIFY(waitUntil([&] { return input(QStringLiteral("listNameField")) && input(QStringLiteral("listNameField"))->hasActiveFocus(); }));
        // Three blanks are input but not a name: the editor must stay open and say so, not save a
        // list with an empty title.
        type(QStringLiteral("   "));
        QVERIFY(screen->click(screen->item(QStringLiteral("listEditorSubmit"))));
        QVERIFY(screen->item(QStringLiteral("fieldError")));
        QCOMPARE(screen->item(QStringLiteral("fieldError"))->property("text").toString(), QStringLiteral("Please enter a name."));
        QVERIFY(screen->find(QStringLiteral("listEditor"))->property("visible").toBool());

        // 61 emoji with a skin tone: the 61st is refused.
        input(QStringLiteral("listNameField"))->setProperty("text", QString());
        // The click on the submit button may have moved the focus, and type() sends its keys to
        // whatever holds it. The blanks were cleared as well, as they would count towards the
        // sixty.
        input(QStringLiteral("listNameField"))->forceActiveFocus();
        QString thumbs;
        for (int i = 0; i < 61; ++i)
            thumbs += QStringLiteral("\U0001F44D\U0001F3FD");
        type(thumbs);
        const QString kept = input(QStringLiteral("listNameField"))->property("text").toString();
        // Each thumb is two code points outside the basic plane, so four UTF-16 units: 244 are
        // typed and 240 kept. The limit thus counts what a person sees as characters. Counting
        // units would stop after 15 thumbs, counting code points after 30.
        QCOMPARE(kept.size(), 60 * 4);
        QCOMPARE(screen->item(QStringLiteral("fieldCounter"))->property("text").toString(), QStringLiteral("60/60"));

        // Pasting text that ends with a rocket picks the palette's rocket.
        QVERIFY(screen->click(screen->item(QStringLiteral("iconCustom"))));
        QVERIFY(waitUntil([&] { return input(QStringLiteral("customEmojiField")) && input(QStringLiteral("customEmojiField"))->hasActiveFocus(); }));
        // The text arrives one character at a time, ten keys with the rocket last. The field must
        // end up with the rocket alone, without the letters before it.
        type(QStringLiteral("to space \U0001F680"));
        QCOMPARE(input(QStringLiteral("customEmojiField"))->property("text").toString(), QStringLiteral("\U0001F680"));
        QVERIFY(screen->click(screen->item(QStringLiteral("listEditorSubmit"))));
        QVERIFY(waitUntil([&] {
            const QList<MediaList> stored = await(lists()->getAll());
            // The favourites and the new list make two, the new one last. The size is tested first
            // because last() must not be called on an empty list. The name is compared with what
            // the field kept, so the cut at sixty is what gets stored.
            return stored.size() == 2 && stored.last().emoji == QStringLiteral("\U0001F680") && stored.last().name == kept;
        }));
    }

    // A name typed into the new-list dialog is not thrown away by a tap
    // outside (it used to be): the dialog stays as it is, and the name can
    // still be saved. With nothing typed a tap outside or Escape closes it
    // at once. (Escape's question is shown by the editor dialogs' tests.)
    void aTypedNameIsKeptUntilDiscarded_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("outside");
        QTest::addColumn<bool>("discard");
        // An empty name has nothing to lose, so both ways of leaving must close the dialog at
        // once; a typed one must survive the tap outside.
        QTest::newRow("Escape, nothing typed") << QString() << false << false;
        QTest::newRow("tap outside, nothing typed") << QString() << true << false;
        QTest::newRow("tap outside") << QStringLiteral("Horror") << true << false;
    }
    void aTypedNameIsKeptUntilDiscarded()
    {
        QFETCH(QString, typed);
        QFETCH(bool, outside);
        QFETCH(bool, discard);
        // The program's keys work in the window that has the focus.
        screen->window().requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&screen->window()));
        QQuickItem *overview = route(QStringLiteral("MediaListsPage"));
        QVERIFY(overview);
        // Taken before the dialog opens, as the measure for what the test adds to the storage.
        const QStringList before = storedNames();
        QVERIFY(screen->click(screen->item(QStringLiteral("createListButton"))));
        QVERIFY(waitUntil([&] { return input(QStringLiteral("listNameField")) && input(QStringLiteral("listNameField"))->hasActiveFocus(); }));
        type(typed);
        // A dialog is a popup and not an item in the visual tree, so it is looked up with find()
        // as a plain object.
        QObject *editor = screen->find(QStringLiteral("listEditor"));
        QVERIFY(editor);
        // What quitting asks about.
        QCOMPARE(overview->property("hasInput").toBool(), !typed.isEmpty());
        const auto dismiss = [&] {
            // A point in the window's corner, away from the dialog in its middle.
            if (outside)
                QTest::mouseClick(&screen->window(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
            else
                QTest::keyClick(&screen->window(), Qt::Key_Escape);
        };
        // Looks the question up anew at each call, and counts it only while it is open: a dialog
        // object that exists but is closed is no question.
        const auto question = [&]() -> QObject * {
            QObject *asking = screen->find(QStringLiteral("discardQuestion"));
            return asking && asking->property("opened").toBool() ? asking : nullptr;
        };
        dismiss();
        if (typed.isEmpty()) {
            QVERIFY(waitUntil([&] { return !editor->property("visible").toBool(); }));
            QVERIFY(!question());
            // Still on the overview: the key or tap that closed the dialog must not also have
            // closed the page below it.
            QCOMPARE(depth(), 2);
            return;
        }
        if (outside) {
            // Something that should not appear can't be waited for, so a question gets a moment to
            // open before its absence is checked.
            screen->settle(100);
            QVERIFY(!question());
        } else {
            QVERIFY(waitUntil([&] { return question() != nullptr; }));
            QVERIFY(editor->property("visible").toBool());
            auto *footer = question()->property("footer").value<QQuickItem *>();
            QVERIFY(footer);
            QVERIFY(screen->click(footer->findChild<QQuickItem *>(discard ? QStringLiteral("confirmAccept")
                                                                          : QStringLiteral("confirmCancel"))));
            QVERIFY(waitUntil([&] { return !question(); }));
        }
        if (discard) {
            QVERIFY(waitUntil([&] { return !editor->property("visible").toBool(); }));
            screen->settle(100);
            QCOMPARE(storedNames(), before);
            QCOMPARE(depth(), 2);
            return;
        }
        screen->settle(100);
        QVERIFY(editor->property("visible").toBool());
        QCOMPARE(input(QStringLiteral("listNameField"))->property("text").toString(), typed);
        // The focus has to stay in the field too, so that the person can go on typing after a tap
        // that missed.
        QVERIFY(input(QStringLiteral("listNameField"))->hasActiveFocus());
        // The name is still there to be saved.
        QVERIFY(screen->click(screen->item(QStringLiteral("listEditorSubmit"))));
        // Compares the whole list of names, so the new one must be there once, at the end, with
        // nothing else changed.
        QVERIFY(waitUntil([&] { return storedNames() == before + QStringList{typed}; }));
    }

    // The tooltip showing over the choice the pointer rests on, if any.
    QString shownToolTip(QQuickItem *choice)
    {
        // A tooltip is a popup, found among the QObject children and not among childItems(). Its
        // class is not in Qt's public headers, so it is recognised by name. An empty result means
        // that none is open.
        for (QObject *child : choice->children()) {
            if (child->inherits("QQuickToolTip") && child->property("opened").toBool())
                return child->property("text").toString();
        }
        return QString();
    }

    // The icon choices that are symbols say what they mean when the pointer
    // rests on them; the palette's emoji show no tooltip (it would only
    // show the emoji again, over the row below).
    void onlyTheSymbolChoicesHaveTooltips()
    {
        QVERIFY(route(QStringLiteral("MediaListsPage")));
        QVERIFY(screen->click(screen->item(QStringLiteral("createListButton"))));
        QVERIFY(waitUntil([&] { return input(QStringLiteral("listNameField")) && input(QStringLiteral("listNameField"))->hasActiveFocus(); }));
        // Lets the dialog finish opening: hover() works out the pointer's position once, and a
        // choice that is still moving would slide away from it.
        screen->settle(300);
        const auto hover = [this](QQuickItem *choice) {
            // The centre is mapped to the scene because the mouse event takes window positions.
            // Waiting for "hovered" makes sure that a missing tooltip later on is not just a
            // pointer that missed.
            QTest::mouseMove(&screen->window(), choice->mapToScene(QPointF(choice->width() / 2, choice->height() / 2)).toPoint());
            return waitUntil([choice] { return choice->property("hovered").toBool(); });
        };
        QQuickItem *none = screen->item(QStringLiteral("iconNone"));
        QVERIFY(hover(none));
        QVERIFY(waitUntil([&] { return shownToolTip(none) == QStringLiteral("No icon"); }));
        QQuickItem *custom = screen->item(QStringLiteral("iconCustom"));
        QVERIFY(hover(custom));
        QVERIFY(waitUntil([&] { return shownToolTip(custom) == QStringLiteral("Custom emoji"); }));
        for (const char *name : {"iconPalette0", "iconPalette8"}) {
            QQuickItem *emoji = screen->item(QString::fromLatin1(name));
            QVERIFY(emoji);
            QVERIFY(hover(emoji));
            // Longer than the named choices' tooltips take to show.
            QVERIFY2(!waitUntil([&] { return !shownToolTip(emoji).isEmpty(); }, 1500), name);
        }
    }

    // On a list's grid, Escape first closes a title's overlay; only then
    // does it go back.
    void escapeClosesTheGridsOverlayBeforeGoingBack()
    {
        // The list holds t1, one of the titles seeded in init(), so its grid has one tile to
        // select.
        saveList(QStringLiteral("l1"), QStringLiteral("Heist"),
                 {MediaListEntry{QStringLiteral("t1"), instantFromMillis(5000)}});
        // The view is switched on the library page, before the list is opened: the choice carries
        // over, and the list's page comes up as a grid.
        QVERIFY(screen->click(screen->item(QStringLiteral("viewModeButton"))));
        screen->settle();
        route(QStringLiteral("MediaListDetailPage"), {{QStringLiteral("listId"), QStringLiteral("l1")}});
        QVERIFY(waitUntil([&] { return !screen->navigator()->property("busy").toBool(); }));
        QCOMPARE(depth(), 2);
        // If Escape wrongly left the page, the grid would be destroyed with it. The guarded
        // pointer then turns null and QVERIFY(grid) fails, where a plain pointer would dangle.
        QPointer<QQuickItem> grid;
        QVERIFY(waitUntil([&] { return (grid = screen->item(QStringLiteral("listGrid"))) && grid->isVisible(); }));
        grid->forceActiveFocus();
        // Space on the focused grid opens the overlay of its current tile, seen in selectedId.
        QTest::keyClick(&screen->window(), Qt::Key_Space);
        QVERIFY(waitUntil([&] { return grid->property("selectedId").toString() == QLatin1String("t1"); }));
        QTest::keyClick(&screen->window(), Qt::Key_Escape);
        // Time for a wrong step back to show up: the depth would fall to 1 if the key reached the
        // navigator as well.
        screen->settle(300);
        QCOMPARE(depth(), 2);
        QVERIFY(grid);
        QCOMPARE(grid->property("selectedId").toString(), QString());
        QTest::keyClick(&screen->window(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return depth() == 1; }));
    }

    // A list's emoji is drawn on its card.
    void theCardShowsTheListsEmoji()
    {
        // Built by hand because saveList() has no parameter for an emoji.
        MediaList list;
        list.id = QStringLiteral("l1");
        list.name = QStringLiteral("Space");
        list.emoji = QStringLiteral("\U0001F680");
        list.createdAt = instantFromMillis(1000);
        list.updatedAt = list.createdAt;
        await(lists()->save(list));
        route(QStringLiteral("MediaListsPage"));
        // Beside the name, and large in the collage of a list without titles.
        QList<QQuickItem *> icons;
        collect(screen->item(QStringLiteral("listCard_l1")), QStringLiteral("listIconEmoji"), icons);
        QCOMPARE(icons.size(), 2);
        // The pictures load on their own time, and a grab made before they are ready would show
        // empty squares.
        for (QQuickItem *icon : std::as_const(icons))
            QVERIFY(waitUntil([&] { return icon->property("status").toInt() == 1; })); // Image.Ready
        screen->settle(50);
        const QImage shot = screen->grab();
        const QColor card = screen->eval(QStringLiteral("Theme.surfaceContainerHighest")).value<QColor>();
        for (QQuickItem *icon : std::as_const(icons)) {
            QVERIFY(icon->isVisible());
            // Scene coordinates are used directly as positions in the grabbed picture, which holds
            // while one unit is one pixel.
            const QRect area = icon->mapRectToScene(QRectF(0, 0, icon->width(), icon->height())).toRect();
            int inked = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x)
                    inked += shot.pixelColor(x, y) != card;
            }
            // A rocket covers a good part of its square.
            QVERIFY2(inked > area.width() * area.height() / 5, qPrintable(QString::number(inked)));
        }
    }

    // The cards in rows, each card on whole pixels: 12 px between cards, the
    // first cards of a row a pixel wider where the width does not divide,
    // the last ending 16 px from the side, rows a card's height and 12 px
    // apart, every card naming the list of its place, nothing past the last
    // list; at the top, at the end and back at the top, as rows scrolled
    // past are handed to the ones coming into view.
    void theCardsLieInRowsOnWholePixels_data()
    {
        // At 600 px and three columns, 32 px go to the sides and 24 to the gaps, leaving 544:
        // cards of 182, 181 and 181. At 777 px and four columns 709 are left: 178, then three of
        // 177.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("600 px") << 600 << 3;
        QTest::newRow("777 px, a width the columns do not divide") << 777 << 4;
        QTest::newRow("1024 px") << 1024 << 5;
        QTest::newRow("1111 px") << 1111 << 5;
    }
    void theCardsLieInRowsOnWholePixels()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        // With the favourites that makes 21 cards, more than fit in the view, so rows have to be
        // reused while scrolling.
        for (int i = 1; i <= 20; ++i)
            saveList(QStringLiteral("l%1").arg(i), QStringLiteral("List %1").arg(i, 2, 10, QLatin1Char('0')));
        screen->window().resize(width, 800);
        QVERIFY(route(QStringLiteral("MediaListsPage")));
        QQuickItem *grid = screen->item(QStringLiteral("listsGrid"));
        QVERIFY(grid);
        QVERIFY(waitUntil([&] { return qFuzzyCompare(grid->width(), qreal(width)); }));
        // Checks the table's own column count against the layout's function first; the rules below
        // are all worked out from it.
        QCOMPARE(screen->eval(QStringLiteral("ListCardLayout.columns(%1)").arg(width)).toInt(), columns);

        // "" when the cards in view lie as they should, else what is wrong.
        const auto layoutFault = [&]() -> QString {
            // collect() compares whole names, so this finds only cards with an empty id, the spare
            // places of a last row. They may exist, but must not be visible.
            QList<QQuickItem *> cards;
            collect(grid, QStringLiteral("listCard_"), cards);
            QList<QQuickItem *> found;
            for (int i = 1; i <= 20; ++i)
                collect(grid, QStringLiteral("listCard_l%1").arg(i), found);
            collect(grid, QStringLiteral("listCard_favorites"), found);
            for (QQuickItem *card : std::as_const(cards)) {
                if (card->isVisible())
                    return QStringLiteral("a card past the last list shows");
            }
            // A QMap keeps its keys sorted, so first and last key give the range of places in
            // view.
            QMap<int, QRectF> shown; // place -> frame in the view
            for (QQuickItem *card : std::as_const(found)) {
                if (!card->isVisible() || !card->parentItem() || !card->parentItem()->isVisible())
                    continue;
                // The frame is relative to the view and moves with the scrolling. Cards wholly
                // above or below are skipped: a view keeps some there, and they need not lie in
                // order.
                const QRectF frame = card->mapRectToItem(grid, QRectF(0, 0, card->width(), card->height()));
                if (frame.bottom() <= 0 || frame.top() >= grid->height())
                    continue;
                const QString id = card->objectName().mid(QStringLiteral("listCard_").size());
                // The favourites take place 0 and "l7" takes place 7, so a place also gives its
                // column and the text the card has to show. A reused card still carrying its
                // former list's name is caught here.
                const int place = id == MediaList::favoritesId ? 0 : id.mid(1).toInt();
                if (place > 0 && card->property("text").toString() != QStringLiteral("List %1").arg(place, 2, 10, QLatin1Char('0')))
                    return QStringLiteral("card %1 names %2").arg(id, card->property("text").toString());
                if (shown.contains(place))
                    return QStringLiteral("card %1 twice").arg(id);
                // Whole pixels are checked in the scene, where the drawing happens; a whole
                // position within the view could still be off through a parent.
                const QRectF scene = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
                if (scene.x() != std::round(scene.x()) || scene.y() != std::round(scene.y())
                    || scene.width() != std::round(scene.width()) || scene.height() != std::round(scene.height()))
                    return QStringLiteral("card %1 off whole pixels: %2,%3 %4x%5")
                        .arg(id).arg(scene.x()).arg(scene.y()).arg(scene.width()).arg(scene.height());
                shown.insert(place, frame);
            }
            // Asks for two rows' worth of cards, six at three columns, so that a nearly empty view
            // can't pass the comparisons below for want of neighbours.
            if (shown.size() < 2 * columns)
                return QStringLiteral("%1 cards in view").arg(shown.size());
            const int first = shown.firstKey();
            const int last = shown.lastKey();
            // Places without a gap fill their range: 3 to 14 must be 12 cards.
            if (last - first + 1 != shown.size())
                return QStringLiteral("a card missing between %1 and %2").arg(first).arg(last);
            const qreal rowHeight = shown.first().height() + 12;
            for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
                const int place = it.key();
                // Cards fill the rows from the left: with three columns place 7 is in column 1,
                // right below place 4.
                const int column = place % columns;
                const QRectF &frame = it.value();
                const auto at = [&](const char *what) {
                    return QStringLiteral("card %1 (column %2): %3, at %4,%5 %6x%7")
                        .arg(place).arg(column).arg(QLatin1String(what)).arg(frame.x()).arg(frame.y())
                        .arg(frame.width()).arg(frame.height());
                };
                if (frame.height() != shown.first().height())
                    return at("another height");
                if (column == 0 && frame.x() != 16)
                    return at("not 16 px from the side");
                if (column == columns - 1 && frame.right() != width - 16)
                    return at("does not end 16 px from the side");
                if (column > 0 && shown.contains(place - 1)) {
                    const QRectF &before = shown.value(place - 1);
                    // Compared exactly, with no tolerance, which works because the frames lie on
                    // whole pixels.
                    if (frame.x() != before.right() + 12 || frame.y() != before.y())
                        return at("not 12 px after the card before it");
                    // Widths may only fall along a row, and by one pixel at most: 182, 181, 181
                    // passes, 181, 182, 181 does not. Together with the fixed ends and gaps this
                    // settles where the spare pixels go.
                    if (frame.width() > before.width() || before.width() - frame.width() > 1)
                        return at("wider than the one before, or narrower by more than a pixel");
                }
                if (shown.contains(place - columns) && frame.y() != shown.value(place - columns).y() + rowHeight)
                    return at("not a row below the card above");
            }
            return QString();
        };
        // Kept outside the lambda so that the answer of the latest try can be named when the wait
        // runs out.
        QString fault;
        QVERIFY2(waitUntil([&] { return (fault = layoutFault()).isEmpty(); }), qPrintable(fault));
        // Moves in steps of 250 px with a pause after each, so that rows pass through the view and
        // are reused on the way, as they would not be in one jump. At most 100 steps are made.
        // Setting contentY directly can overshoot the end, so the view is brought back within its
        // bounds.
        const auto scroll = [&](qreal step, const char *until) {
            for (int i = 0; i < 100 && !grid->property(until).toBool(); ++i) {
                grid->setProperty("contentY", grid->property("contentY").toReal() + step);
                screen->settle(10);
            }
            QMetaObject::invokeMethod(grid, "returnToBounds");
        };
        scroll(250, "atYEnd");
        QVERIFY2(waitUntil([&] { return (fault = layoutFault()).isEmpty(); }), qPrintable(fault));
        scroll(-250, "atYBeginning");
        QVERIFY2(waitUntil([&] { return (fault = layoutFault()).isEmpty(); }), qPrintable(fault));
    }

    // A name too long for its card shows whole in a tooltip while the
    // pointer rests on the card; a name that fits has none.
    // With the pointer resting on the card, or the keyboard on it.
    void aNameCutShortShowsWholeInATooltip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<bool>("keyboard");
        for (const bool keyboard : {false, true}) {
            const char *const by = keyboard ? "keyboard" : "pointer";
            // Each name is tried both ways, and the row's name says which, so a failure tells
            // whether the pointer or the keyboard went wrong.
            QTest::addRow("long, %s", by) << QStringLiteral("Summer evenings on the terrace") << true << keyboard;
            QTest::addRow("short, %s", by) << QStringLiteral("Heist") << false << keyboard;
        }
    }
    void aNameCutShortShowsWholeInATooltip()
    {
        QFETCH(QString, name);
        QFETCH(bool, cut);
        QFETCH(bool, keyboard);
        saveList(QStringLiteral("l1"), name);
        QVERIFY(route(QStringLiteral("MediaListsPage")));
        QQuickItem *card = nullptr;
        QVERIFY(waitUntil([&] { return (card = screen->item(QStringLiteral("listCard_l1"))) && card->isVisible(); }));
        QList<QQuickItem *> names;
        collect(card, QStringLiteral("listCardName"), names);
        QCOMPARE(names.size(), 1);
        // Makes sure of the premise first: the long name really is cut at this width and the short
        // one is not.
        QCOMPARE(names.first()->property("truncated").toBool(), cut);
        // From outside the card onto its name.
        QTest::mouseMove(&screen->window(), QPoint(2, 2));
        screen->settle(20);
        if (keyboard) {
            for (int tab = 0; tab < 10 && !cardKeys()->hasActiveFocus(); ++tab)
                QTest::keyClick(&screen->window(), Qt::Key_Tab);
            QVERIFY(cardKeys()->hasActiveFocus());
            // Tab lands on the favourites, the first card; one step to the right is l1.
            QTest::keyClick(&screen->window(), Qt::Key_Right);
            QCOMPARE(focusedCard(), QStringLiteral("l1"));
        } else {
            QTest::mouseMove(&screen->window(), names.first()->mapToScene(QPointF(10, names.first()->height() / 2)).toPoint());
            QVERIFY(waitUntil([&] { return card->property("hovered").toBool(); }));
        }
        const auto shownTip = [this] {
            // Looks through all objects under the window and under the engine, since a tooltip
            // shared between items need not be a child of the card, where shownToolTip() would
            // look.
            QList<QObject *> all = screen->window().findChildren<QObject *>();
            all += screen->engine().findChildren<QObject *>();
            for (QObject *tip : all) {
                if (tip->inherits("QQuickToolTip") && tip->property("opened").toBool())
                    return tip->property("text").toString();
            }
            return QString();
        };
        if (cut)
            QVERIFY(waitUntil([&] { return shownTip() == name; }));
        else
            QVERIFY(!waitUntil([&] { return !shownTip().isEmpty(); }, 1500));
    }

    // Tab brings the keyboard to the cards after the search field: the
    // first card shows a ring in the theme's primary colour that nothing
    // covers, and Shift+Tab goes back to the search field.
    void tabReachesTheCardsWithAVisibleRing()
    {
        QVERIFY(overviewWithKeysOnCards(5));
        QCOMPARE(focusedCard(), MediaList::favoritesId);
        QQuickItem *card = screen->item(QStringLiteral("listCard_favorites"));
        // In the gap beside the card, halfway down, the ring is drawn.
        screen->settle(50);
        const QImage shot = screen->grab();
        const QColor primary = screen->eval(QStringLiteral("Theme.primary")).value<QColor>();
        // Four points outside the card, each on the third pixel from its edge: a card 182 px wide
        // covers 0 to 181, so 184 on the right matches -3 on the left. A neighbour drawn over the
        // ring, or a view that clips it, changes the colour on one of the sides.
        for (const QPointF &beside : {QPointF(-3, card->height() / 2), QPointF(card->width() + 2, card->height() / 2),
                                      QPointF(card->width() / 2, -3), QPointF(card->width() / 2, card->height() + 2)}) {
            const QPoint at = card->mapToScene(beside).toPoint();
            // Compared as "#rrggbb" text, so that only the colour counts and not how the two
            // values are stored.
            QCOMPARE(shot.pixelColor(at).name(), primary.name());
        }
        // Nothing else has the keyboard meanwhile.
        QCOMPARE(screen->window().activeFocusItem(), cardKeys());

        QTest::keyClick(&screen->window(), Qt::Key_Right);
        QCOMPARE(focusedCard(), QStringLiteral("l1"));
        // Qt delivers Shift+Tab as a key of its own, Key_Backtab.
        QTest::keyClick(&screen->window(), Qt::Key_Backtab);
        QVERIFY(waitUntil([&] { return input(QStringLiteral("listsSearch"))->hasActiveFocus(); }));
        QCOMPARE(focusedCard(), QString());
        // Back on the cards, the ring is where it was.
        QTest::keyClick(&screen->window(), Qt::Key_Tab);
        QVERIFY(waitUntil([&] { return cardKeys()->hasActiveFocus(); }));
        // The place is remembered while the focus is elsewhere: the ring is hidden in the search
        // field, but comes back on l1 and not on the favourites.
        QCOMPARE(focusedCard(), QStringLiteral("l1"));
    }

    // Three columns at 600 px: favourites, l1, l2 / l3, l4, l5.
    void arrowsMoveTheRingAcrossRows_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("card");
        QTest::newRow("right") << QList<int>{Qt::Key_Right} << QStringLiteral("l1");
        // From the favourites the three steps pass l1 and l2 and wrap to l3, the start of the
        // second row.
        QTest::newRow("right from the row's end to the next row") << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right}
                                                                   << QStringLiteral("l3");
        // Down leads from the favourites to l3; left of it is the end of the row above, l2.
        QTest::newRow("left from a row's start to the row above")
            << QList<int>{Qt::Key_Down, Qt::Key_Left} << QStringLiteral("l2");
        QTest::newRow("down") << QList<int>{Qt::Key_Right, Qt::Key_Down} << QStringLiteral("l4");
        QTest::newRow("up") << QList<int>{Qt::Key_Down, Qt::Key_Right, Qt::Key_Up} << QStringLiteral("l1");
        QTest::newRow("nothing left of the first") << QList<int>{Qt::Key_Left, Qt::Key_Up} << MediaList::favoritesId;
        // Down and two steps right reach l5, the last card; the third Right and the Down after it
        // must leave the ring there.
        QTest::newRow("nothing after the last") << QList<int>{Qt::Key_Down, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right,
                                                              Qt::Key_Down}
                                                << QStringLiteral("l5");
    }
    void arrowsMoveTheRingAcrossRows()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QString, card);
        QVERIFY(overviewWithKeysOnCards(5));
        // The expected cards hold for three columns only, so a change of the layout is reported
        // here and not as a wrong arrow.
        QCOMPARE(screen->item(QStringLiteral("listsGrid"))->property("columns").toInt(), 3);
        for (int key : std::as_const(keys))
            QTest::keyClick(&screen->window(), Qt::Key(key));
        QCOMPARE(focusedCard(), card);
    }

    // A card out of view is scrolled into it with its ring, going down and
    // going back up.
    void theRingScrollsIntoView_data()
    {
        QTest::addColumn<int>("down");
        QTest::addColumn<int>("up");
        QTest::addColumn<QString>("card");
        // Six rows of three lead from place 0 to place 18, in the last row with 19 and 20; three
        // rows back up is place 9.
        QTest::newRow("down to the last row") << 6 << 0 << QStringLiteral("l18");
        QTest::newRow("and up again") << 6 << 3 << QStringLiteral("l9");
    }
    void theRingScrollsIntoView()
    {
        QFETCH(int, down);
        QFETCH(int, up);
        QFETCH(QString, card);
        QVERIFY(overviewWithKeysOnCards(20));
        QQuickItem *grid = screen->item(QStringLiteral("listsGrid"));
        for (int row = 0; row < down; ++row)
            QTest::keyClick(&screen->window(), Qt::Key_Down);
        for (int row = 0; row < up; ++row)
            QTest::keyClick(&screen->window(), Qt::Key_Up);
        // The card may be created only as its row scrolls in, so the ring is waited for.
        QVERIFY(waitUntil([&] { return focusedCard() == card; }));
        QQuickItem *shown = screen->item(QStringLiteral("listCard_") + card);
        // The card's frame widened by 4 px on each side, to take in the ring: a card that just
        // fits while its ring is cut at the edge of the view is not enough.
        const QRectF ring = shown->mapRectToItem(grid, QRectF(-4, -4, shown->width() + 8, shown->height() + 8));
        QVERIFY2(ring.top() >= 0 && ring.bottom() <= grid->height(),
                 qPrintable(QStringLiteral("ring at %1..%2 in a view of %3").arg(ring.top()).arg(ring.bottom()).arg(grid->height())));
    }

    // Enter (either key) and Space open the list of the card with the ring.
    void enterAndSpaceOpenTheList_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void enterAndSpaceOpenTheList()
    {
        QFETCH(int, key);
        QVERIFY(overviewWithKeysOnCards(5));
        // Moves off the first card, so that opening the favourites whatever the ring says would
        // not pass. Below them is l3.
        QTest::keyClick(&screen->window(), Qt::Key_Down);
        QTest::keyClick(&screen->window(), Qt::Key(key));
        QVERIFY(waitUntil([&] { return depth() == 3; }));
        QCOMPARE(top()->objectName(), QStringLiteral("mediaListDetailPage"));
        QCOMPARE(top()->property("listId").toString(), QStringLiteral("l3"));
    }

    void deletingAListClosesItsScreenFirst()
    {
        // The list has a title in it, to show at the end that deleting the list leaves the title
        // alone.
        saveList(QStringLiteral("l1"), QStringLiteral("Heist"),
                 {MediaListEntry{QStringLiteral("t1"), instantFromMillis(5000)}});
        route(QStringLiteral("MediaListsPage"));
        QVERIFY(screen->click(screen->item(QStringLiteral("listCard_l1"))));
        // The depth changes as soon as the push begins, so it does not tell that the page has
        // arrived.
        QVERIFY(waitUntil([&] { return depth() == 3; }));
        // The push transition takes no clicks.
        QVERIFY(waitUntil([&] { return !screen->navigator()->property("busy").toBool(); }));
        QVERIFY(screen->click(screen->item(QStringLiteral("listMenuButton"))));
        // The menu entry and the question's button are waited for until visible, since either may
        // exist before it can be clicked.
        QVERIFY(waitUntil([&] { return screen->item(QStringLiteral("deleteListItem")) && screen->item(QStringLiteral("deleteListItem"))->isVisible(); }));
        QVERIFY(screen->click(screen->item(QStringLiteral("deleteListItem"))));
        QVERIFY(waitUntil([&] { return screen->item(QStringLiteral("confirmAccept")) && screen->item(QStringLiteral("confirmAccept"))->isVisible(); }));
        // Asked in the error colour.
        const QColor accept = screen->item(QStringLiteral("confirmAccept"))->property("fill").value<QColor>();
        QCOMPARE(accept, screen->eval(QStringLiteral("Theme.error")).value<QColor>());
        QVERIFY(screen->click(screen->item(QStringLiteral("confirmAccept"))));
        QVERIFY(waitUntil([&] { return depth() == 2; }));
        // The page must close before its list goes; in the other order it would tell the person
        // for a moment that the list no longer exists. The notice may be absent or merely hidden.
        QVERIFY(!screen->item(QStringLiteral("listNotFound")) || !screen->item(QStringLiteral("listNotFound"))->isVisible());
        QVERIFY(waitUntil([&] { return !storedNames().contains(QStringLiteral("Heist")); }));
        // The titles stay in the library.
        QCOMPARE(await(registry->titles->getAll()).size(), 3);
    }

    void theFavouritesListHasNoMenu()
    {
        QQuickItem *page = route(QStringLiteral("MediaListDetailPage"), {{QStringLiteral("listId"), MediaList::favoritesId}});
        QVERIFY(page);
        // The button exists on this page too but is hidden, so the favourites can't be deleted
        // from here.
        QVERIFY(!screen->item(QStringLiteral("listMenuButton"))->isVisible());
        QCOMPARE(screen->item(QStringLiteral("emptyListMessage"))->property("text").toString(),
                 QStringLiteral("Tap the heart on a title to add it to your favorites."));
    }

    void aListThatIsGoneSaysSo()
    {
        // No list with this id was saved. The page must still open and explain itself, as it would
        // for a list removed in the meantime.
        route(QStringLiteral("MediaListDetailPage"), {{QStringLiteral("listId"), QStringLiteral("gone")}});
        QVERIFY(screen->item(QStringLiteral("listNotFound"))->isVisible());
        QCOMPARE(screen->item(QStringLiteral("listNotFound"))->property("text").toString(),
                 QStringLiteral("This list no longer exists."));
    }
};

// A GUI application is needed here, as every test opens a window.
QTEST_MAIN(TestListsPages)
#include "tst_lists_pages.moc"
