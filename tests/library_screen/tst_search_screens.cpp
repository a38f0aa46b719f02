// The search and shared-title screens in a real window, pushed from the
// library screen over a real database, searching the TMDB stub.
#include "core/widgets/snack_bars.h"
#include "features/onboarding/data/key_value_onboarding_repository.h"
#include "features/onboarding/presentation/guide_tour.h"
#include "features/onboarding/presentation/onboarding_cubit.h"
#include "features/library/presentation/library_bloc.h"
#include "features/search/presentation/search_screen.h"
#include "features/share/presentation/shared_media_screen.h"
#include "l10n/texts.h"
#include "screen_fixture.h"
#include "search_registry.h"
#include "support/fake_incoming_links.h"

#include <QAbstractItemModel>
#include <QtTest>

using namespace korvel;
using namespace korvel::test;

namespace {
// A null item counts as not shown, so a failed lookup fails a positive check instead of crashing
// it. By the same rule a negated check also passes when the item doesn't exist at all.
bool isShown(QQuickItem *item)
{
    if (!item || !item->isVisible() || item->opacity() <= 0)
        return false;
    // opacity() gives only the item's own value, so an opaque button inside a fully transparent
    // panel would pass without this walk up to the root.
    for (QQuickItem *parent = item->parentItem(); parent; parent = parent->parentItem()) {
        if (!parent->isVisible() || parent->opacity() <= 0)
            return false;
    }
    return true;
}

// The item named `name` among the visual children of `item`.
QQuickItem *below(QQuickItem *item, const QString &name)
{
    if (!item)
        return nullptr;
    // Goes depth first through the visual children, not the QObject children, and returns the
    // first match. The item itself isn't compared, only what lies beneath it.
    for (QQuickItem *child : item->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = below(child, name))
            return found;
    }
    return nullptr;
}

// The seed of every test. Its TMDB id "movie/603" is also that of a stub hit, and this match is
// what gets the hit marked as in the library and leads the shared-title screen to "mine-603".
MediaItem glassHarbour()
{
    MediaItem item = makeTitle(QStringLiteral("mine-603"), QStringLiteral("Glass Harbour"), 1'700'000'000'000);
    item.externalIds.insert(ExternalSource::tmdb, QStringLiteral("movie/603"));
    return item;
}
} // namespace

// Each test starts with init(), which builds the registries and seeds one title, then calls open()
// for the window and moves on through the helpers. Most helpers read the page on top at the moment
// of the call, so the same call gives another object after a push or a pop.
class SearchScreensTest : public QObject {
    Q_OBJECT

    std::unique_ptr<LibraryRegistry> registry;
    std::unique_ptr<SearchRegistry> search;
    // Made by open(), not by init(), so a test can still prepare data before the first page loads.
    // The helpers below need it and must not run before open().
    std::unique_ptr<ScreenWindow> view;

    void open()
    {
        view = std::make_unique<ScreenWindow>(800, 700);
        QVERIFY(view->page());
        // The page can exist before its "screen" property is filled, and the helpers below read
        // that property, so open() waits for both.
        QVERIFY(waitUntil([this] { return view->page()->property("screen").value<QObject *>() != nullptr; }));
        view->settle();
    }
    QQuickItem *top() const { return view->page(); }
    // Gives an empty string when there is no page, so it can be polled while one page replaces
    // another.
    QString topName() const { return top() ? top()->objectName() : QString(); }
    LibraryBloc *library() const
    {
        // Read from whichever page is on top; the tests use it over the library page and the
        // search page alike. The cast gives null where the property holds something else.
        return qobject_cast<LibraryBloc *>(view->page()->property("libraryBloc").value<QObject *>());
    }
    // Search and shared-title pages both offer their screen object under the property "screen", so
    // this is usable only with the search page on top, and sharedScreen() only with the
    // shared-title page.
    SearchScreen *searchScreen() const { return top()->property("screen").value<SearchScreen *>(); }
    SharedMediaScreen *sharedScreen() const { return top()->property("screen").value<SharedMediaScreen *>(); }
    QQuickItem *onTop(const QString &name) const
    {
        // Only what the screen on top shows.
        QList<QQuickItem *> queue{top()};
        // Taking from the front and appending children at the back searches level by level, so the
        // shallowest match wins. Starting at top() keeps items of the same name on covered pages
        // out. Hidden items are found too, which is why callers add isShown().
        while (!queue.isEmpty()) {
            QQuickItem *item = queue.takeFirst();
            if (item->objectName() == name)
                return item;
            queue.append(item->childItems());
        }
        return nullptr;
    }
    void typeInto(QQuickItem *field, const QString &text)
    {
        // The named field wraps the real text input, which it hands out as "input". Key events go
        // to the window's active focus item, so the focus has to be on that inner item.
        auto *input = field->property("input").value<QQuickItem *>();
        QVERIFY(input);
        input->forceActiveFocus();
        for (const QChar c : text) {
            // The character travels as the event's text with an unknown key code, so the ":" and
            // "/" of a link need no key mapping.
            QTest::sendKeyEvent(QTest::Press, &view->window(), Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, &view->window(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    void openSearch()
    {
        QVERIFY(view->click(view->item(QStringLiteral("addButton"))));
        // Needs the library page on top, as the add button belongs to it. Settling after the page
        // change keeps later clicks from landing on a moving page.
        QVERIFY(waitUntil([this] { return topName() == QLatin1String("searchPage"); }));
        view->settle();
    }
    // Replaces the field's text by typing, and waits for the answer.
    void searchFor(const QString &text)
    {
        QQuickItem *field = onTop(QStringLiteral("searchField"));
        // Without clearing, a second search in the same test would add to the first: "glass"
        // followed by "towers" would ask for "glasstowers".
        QMetaObject::invokeMethod(field, "clear");
        typeInto(field, text);
        // Both conditions are needed: loading() may still be false from before the text arrived,
        // and a matching query() alone says nothing about the answer. A failed search ends the
        // wait too, since only loading() has to drop.
        QVERIFY(waitUntil([this, text] { return searchScreen()->query() == text && !searchScreen()->loading(); }));
        view->settle(300);
    }
    SnackBars *snackBars() const
    {
        // Asks the window's own engine for the singleton, so this is the instance the QML in that
        // window uses.
        return view->engine().singletonInstance<SnackBars *>(qmlTypeId("Korvel", 1, 0, "SnackBars"));
    }
    QStringList rowTitles() const
    {
        // Reads the model, not the delegates, so rows scrolled out of view count as well. Roles
        // are looked up by name, and a title in the library gets a star: "Glass Harbour" becomes
        // "Glass Harbour*".
        QStringList titles;
        QAbstractItemModel *model = searchScreen()->results();
        for (int row = 0; row < model->rowCount(); ++row)
            titles << model->index(row, 0).data(model->roleNames().key("title")).toString()
                          + (model->index(row, 0).data(model->roleNames().key("inLibrary")).toBool() ? "*" : "");
        return titles;
    }
    void pushShared(const QString &path)
    {
        // The path is pasted between single quotes in a script, so it must not contain one. The
        // wait covers only the page change, not the loading, which lets a test still see the
        // Loading phase.
        view->eval(QStringLiteral("libraryRoute('SharedMediaPage', {link: '%1'})").arg(path));
        QVERIFY(waitUntil([this] { return topName() == QLatin1String("sharedMediaPage"); }));
    }

private Q_SLOTS:
    void init()
    {
        // The tests compare literal English messages, so the language is fixed before any screen
        // is built.
        Texts::instance()->setLanguage(QStringLiteral("en"));
        registry = std::make_unique<LibraryRegistry>();
        search = std::make_unique<SearchRegistry>();
        registry->seed({glassHarbour()});
    }

    void cleanup()
    {
        // The window goes first, before the registries beneath its pages. Left to the next init(),
        // the old registries would be replaced while this window was still open.
        view.reset();
        search.reset();
        registry.reset();
    }

    // The library's + (and Ctrl+N) open the search; Escape closes it.
    void openedFromTheLibrary()
    {
        open();
        QVERIFY(isShown(view->item(QStringLiteral("addButton"))));
        openSearch();
        // Nothing has clicked the field, so this shows that the page gives it the focus by itself.
        QVERIFY(onTop(QStringLiteral("searchField"))->property("input").value<QQuickItem *>()->hasActiveFocus());
        QCOMPARE(searchScreen()->panel(), SearchScreen::Panel::Idle);
        QVERIFY(isShown(onTop(QStringLiteral("idleHint"))));
        // The hand-entry screen is reachable before anything is typed.
        QVERIFY(isShown(onTop(QStringLiteral("createLocalAction"))));
        QVERIFY(isShown(onTop(QStringLiteral("idleCreateLocal"))));
        // With the kinds menu open, Escape closes the menu only.
        QVERIFY(view->click(onTop(QStringLiteral("searchFilterButton"))));
        // A menu is a popup object, not a visual item, so onTop() would not find it.
        QObject *menu = view->find(QStringLiteral("searchTypeMenu"));
        QVERIFY(menu);
        QVERIFY(waitUntil([menu] { return menu->property("opened").toBool(); }));
        QTest::keyClick(&view->window(), Qt::Key_Escape);
        // "opened" turns true once the menu has finished opening, and "visible" turns false once
        // it has finished closing. Waiting for the latter keeps the second Escape from going to
        // the closing menu instead of the page.
        QVERIFY(waitUntil([menu] { return !menu->property("visible").toBool(); }));
        view->settle(300);
        QCOMPARE(topName(), QStringLiteral("searchPage"));
        QTest::keyClick(&view->window(), Qt::Key_Escape);
        QVERIFY(waitUntil([this] { return topName() == QLatin1String("libraryPage"); }));
        view->settle(500);
        QTest::keyClick(&view->window(), Qt::Key_N, Qt::ControlModifier);
        QVERIFY(waitUntil([this] { return topName() == QLatin1String("searchPage"); }));
    }

    // "Not listed?" and the title bar's action open the hand entry with what
    // was typed as the suggested title.
    void handEntryTakesTheQuery_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("title bar") << QStringLiteral("createLocalAction");
        QTest::newRow("not listed row") << QStringLiteral("notListedRow");
    }
    void handEntryTakesTheQuery()
    {
        QFETCH(QString, entry);
        open();
        openSearch();
        searchFor(QStringLiteral("harbour"));
        if (entry == QLatin1String("notListedRow")) {
            // The row stands after the hits and is created by the list, so it may not exist yet.
            // It is then scrolled into the window, because a click needs it there and isShown()
            // doesn't notice an item outside the viewport.
            QVERIFY(waitUntil([this] { return onTop(QStringLiteral("notListedRow")) != nullptr; }));
            QMetaObject::invokeMethod(onTop(QStringLiteral("searchResults")), "positionViewAtEnd");
            view->settle(300);
        }
        QQuickItem *button = onTop(entry);
        QVERIFY(isShown(button));
        QVERIFY(view->click(button));
        QVERIFY(waitUntil([this] { return topName() == QLatin1String("createLocalMediaPage"); }));
        QCOMPARE(top()->property("suggestedTitle").toString(), QStringLiteral("harbour"));
    }

    // With tours on, the search screen walks the field, the kinds filter and
    // the hand entry.
    void searchScreenHostsTheSearchTour()
    {
        auto preferences = std::make_shared<FakePreferenceStoreFactory>();
        auto repository = await(KeyValueOnboardingRepository::create(preferences));
        // The progress is stored before the cubit is built on the repository, so the cubit finds
        // it there.
        await(repository->save(OnboardingProgress{true, true, {}}));
        auto cubit = std::make_shared<OnboardingCubit>(repository);
        open();
        openSearch();
        auto *host = top()->findChild<QQuickItem *>(QStringLiteral("guideTourHost"));
        QVERIFY(host);
        // The host gets a bare pointer while the shared pointer stays in this function. Setting it
        // is also what starts the tour: nothing else is called before running() is awaited.
        host->setProperty("cubit", QVariant::fromValue<QObject *>(cubit.get()));
        auto *tour = host->property("controller").value<GuideTourController *>();
        QVERIFY(tour);
        QVERIFY(waitUntil([&] { return tour->running(); }));
        // The two lists pair up by index: step "searchFilter" must point at the item
        // "searchFilterButton". Three steps mean three next() calls, the last of which ends the
        // tour.
        const QStringList steps{"searchField", "searchFilter", "searchCreateLocal"};
        const QStringList targets{"searchField", "searchFilterButton", "createLocalAction"};
        QCOMPARE(tour->stepCount(), steps.size());
        for (qsizetype i = 0; i < steps.size(); ++i) {
            QCOMPARE(tour->stepInfo().value(QStringLiteral("name")).toString(), steps[i]);
            QCOMPARE(tour->target(), onTop(targets[i]));
            tour->next();
        }
        QVERIFY(!tour->running());
        // Once the tour has gone, what is typed goes into the field again.
        auto *overlay = view->find(QStringLiteral("guideOverlay"));
        QVERIFY(overlay);
        // The overlay may stay visible for a while after the tour stops, and typing has to wait
        // until it is gone.
        QVERIFY(waitUntil([&] { return !overlay->property("visible").toBool(); }));
        for (const QChar c : QStringLiteral("glass")) {
            // Unlike typeInto(), this doesn't set the focus, so the text arrives only if the field
            // has it back. The key code comes from the upper-case letter: "g" becomes "G", 71,
            // which is Qt::Key_G.
            QTest::sendKeyEvent(QTest::Press, &view->window(), Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, &view->window(), Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
        }
        QVERIFY(waitUntil([this] { return searchScreen()->query() == QLatin1String("glass"); }));
        // The cubit dies at the end of this function but the window lives until cleanup(), so the
        // host must let go of the pointer first.
        host->setProperty("cubit", QVariant::fromValue<QObject *>(nullptr));
    }

    void searchesMarksAndAdds()
    {
        open();
        openSearch();
        searchFor(QStringLiteral("harbour"));
        QCOMPARE(searchScreen()->panel(), SearchScreen::Panel::Results);
        // People are left out; the title already in the library is marked.
        QCOMPARE(rowTitles(), (QStringList{"Glass Harbour*", "The Harbour Keeper", "Harbour Lights", "Paper Harbour",
                                           "Under the Harbour", "Harbour Street"}));
        // Seven letters were typed one by one, yet only one request may reach the stub.
        QCOMPARE(search->tmdb.count("/3/search/multi"), 1);
        // "Not listed?" follows the hits (built just after them).
        QVERIFY(waitUntil([this] { return onTop(QStringLiteral("notListedRow")) != nullptr; }));

        QQuickItem *first = onTop(QStringLiteral("result-movie/603"));
        QVERIFY(first);
        // Every row uses the same names for its mark and button, so the lookup is limited to this
        // row's subtree.
        QVERIFY(isShown(below(first, QStringLiteral("inLibraryMark"))));
        QVERIFY(!isShown(below(first, QStringLiteral("resultAddButton"))));

        QQuickItem *keeper = onTop(QStringLiteral("result-movie/11"));
        QQuickItem *add = below(keeper, QStringLiteral("resultAddButton"));
        QVERIFY(view->click(add));
        // One seeded title plus the new one makes two. The new one is expected at the front of the
        // list, ahead of the seeded one.
        QVERIFY(waitUntil([this] { return library()->state().items().size() == 2; }));
        const MediaItem added = library()->state().items().first();
        QCOMPARE(added.title, QStringLiteral("The Harbour Keeper"));
        QCOMPARE(added.externalIds.value(ExternalSource::tmdb), QStringLiteral("movie/11"));
        QCOMPARE(added.year, 2003);
        QVERIFY(!added.cover); // the catalogue had no poster
        QCOMPARE(snackBars()->message(), QString::fromUtf8("Added “The Harbour Keeper”."));
        // Nothing is typed in between, so the star on row 1 must come from the change in the
        // library.
        QVERIFY(waitUntil([this] { return rowTitles().at(1) == QLatin1String("The Harbour Keeper*"); }));
        QCOMPARE(topName(), QStringLiteral("searchPage"));
        // Tapping a marked hit adds nothing.
        QVERIFY(view->click(keeper));
        // There is no event to wait for when nothing should happen, so the test allows some time
        // before it counts again.
        view->settle(200);
        QCOMPARE(library()->state().items().size(), 2);
    }

    void keyboardAddsTheCurrentHit()
    {
        open();
        openSearch();
        searchFor(QStringLiteral("paper"));
        QCOMPARE(rowTitles(), QStringList{"Paper Harbour"});
        // The keys go to the window with the focus still where typing left it, so a hit can be
        // chosen and added without leaving the keyboard.
        QTest::keyClick(&view->window(), Qt::Key_Down);
        QTest::keyClick(&view->window(), Qt::Key_Return);
        QVERIFY(waitUntil([this] { return library()->state().items().size() == 2; }));
        QCOMPARE(library()->state().items().first().title, QStringLiteral("Paper Harbour"));
        QVERIFY(library()->state().items().first().cover);
    }

    void kindsFilterAndEmptyResults()
    {
        open();
        openSearch();
        searchFor(QStringLiteral("glass"));
        QCOMPARE(rowTitles(), (QStringList{"Glass Harbour*", "Glass Towers"}));
        // "Glass Towers" is a series and drops out. The rows are compared with no wait, so the
        // filter must act at once on the hits already there.
        searchScreen()->toggleSeries();
        QCOMPARE(rowTitles(), QStringList{"Glass Harbour*"});
        QVERIFY(searchScreen()->narrowed());
        searchScreen()->toggleMovies(); // the last kind stays
        QCOMPARE(rowTitles(), QStringList{"Glass Harbour*"});

        // The filter outlives the new search. "towers" has a hit that the filter hides, while
        // "zzz" has none at all, and each case needs its own message.
        searchFor(QStringLiteral("towers"));
        QCOMPARE(searchScreen()->panel(), SearchScreen::Panel::NoResults);
        QCOMPARE(searchScreen()->noResultsMessage(), QStringLiteral("The filter hides all results."));
        searchFor(QStringLiteral("zzz"));
        QCOMPARE(searchScreen()->noResultsMessage(), QString::fromUtf8("Nothing found for “zzz”."));
        QVERIFY(isShown(onTop(QStringLiteral("noResultsHint"))));
    }

    // A failure offers "Try again" and the settings; the one that can mend
    // it comes first as the filled button: the settings when the catalogue
    // refused the credential, "Try again" otherwise.
    void failureAndRetry_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("first");
        QTest::newRow("server error") << 502 << QStringLiteral("TMDB responded with status 502.")
                                      << QStringLiteral("searchRetryButton");
        QTest::newRow("credential refused") << 401 << QStringLiteral("The API key for TMDB is invalid. Check it in the settings.")
                                            << QStringLiteral("searchSettingsButton");
    }
    void failureAndRetry()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QString, first);
        open();
        openSearch();
        // Has to be in place before the typing starts the request. It is never cleared, yet the
        // retry below succeeds, so it must be used up by the first request.
        search->tmdb.addFault(TmdbFault::answer(QStringLiteral("/3/search/multi"), status));
        searchFor(QStringLiteral("glass"));
        QCOMPARE(searchScreen()->panel(), SearchScreen::Panel::Failure);
        QCOMPARE(searchScreen()->errorText(), message);
        QVERIFY(isShown(onTop(QStringLiteral("failureHint"))));
        QQuickItem *settings = onTop(QStringLiteral("searchSettingsButton"));
        QQuickItem *retry = onTop(QStringLiteral("searchRetryButton"));
        QVERIFY(isShown(settings) && isShown(retry));
        QCOMPARE(settings->property("text").toString(), QStringLiteral("Settings"));
        QCOMPARE(retry->property("text").toString(), QStringLiteral("Try again"));
        QQuickItem *prominent = first == QLatin1String("searchSettingsButton") ? settings : retry;
        // Whichever button the data row names first is the prominent one; the other must be the
        // quiet one.
        QQuickItem *quiet = prominent == settings ? retry : settings;
        // Filled, and above the other, which is a text button.
        QVERIFY(prominent->property("fill").value<QColor>().alpha() == 255);
        QCOMPARE(quiet->property("fill").value<QColor>().alpha(), 0);
        // The buttons may have different parents, so their positions are compared in scene
        // coordinates. The smaller y is the higher one.
        QVERIFY(prominent->mapToScene(QPointF(0, 0)).y() < quiet->mapToScene(QPointF(0, 0)).y());
        // Retry is pressed in both rows, including the refused credential, where it is the quiet
        // button.
        QVERIFY(view->click(retry));
        QVERIFY(waitUntil([this] { return searchScreen()->panel() == SearchScreen::Panel::Results && !searchScreen()->loading(); }));
        QCOMPARE(rowTitles().size(), 2);
    }

    void pastedLinkOpensTheSharedTitle()
    {
        open();
        openSearch();
        typeInto(onTop(QStringLiteral("searchField")), QStringLiteral("korvel://share/tv/1399"));
        // Waits for the link panel instead of using searchFor(), as no search results are due
        // here.
        QVERIFY(waitUntil([this] { return searchScreen()->panel() == SearchScreen::Panel::SharedLink; }));
        view->settle();
        // The link was typed letter by letter, so this also shows that none of its beginnings was
        // sent off as a search.
        QCOMPARE(search->tmdb.count("/3/search"), 0);
        QVERIFY(view->click(onTop(QStringLiteral("showSharedTitle"))));
        QVERIFY(waitUntil([this] { return topName() == QLatin1String("sharedMediaPage"); }));
        QVERIFY(waitUntil([this] { return sharedScreen()->phase() == SharedMediaScreen::Phase::Loaded; }));
        QCOMPARE(sharedScreen()->title(), QStringLiteral("Northern Crowns"));
    }

    void sharedTitleAdds()
    {
        open();
        pushShared(QStringLiteral("tv/1399"));
        // Holds only because pushShared() returns as soon as the page is up; a wait placed before
        // this line could miss the phase.
        QCOMPARE(sharedScreen()->phase(), SharedMediaScreen::Phase::Loading);
        QVERIFY(waitUntil([this] { return sharedScreen()->phase() == SharedMediaScreen::Phase::Loaded; }));
        view->settle();
        QCOMPARE(sharedScreen()->year(), 2011);
        QVERIFY(isShown(onTop(QStringLiteral("sharedAddButton"))));
        QVERIFY(!isShown(onTop(QStringLiteral("sharedInLibrary"))));
        QVERIFY(view->click(onTop(QStringLiteral("sharedAddButton"))));
        // Adding closes the shared-title page by itself, with no Escape sent.
        QVERIFY(waitUntil([this] { return topName() == QLatin1String("libraryPage"); }));
        QVERIFY(waitUntil([this] { return library()->state().items().size() == 2; }));
        QVERIFY(library()->state().items().first().type == MediaType::series);
        QCOMPARE(snackBars()->message(), QString::fromUtf8("Added “Northern Crowns”."));

        // Opened again: already there, and the details are one press away.
        pushShared(QStringLiteral("tv/1399"));
        QVERIFY(waitUntil([this] { return sharedScreen()->phase() == SharedMediaScreen::Phase::Loaded; }));
        view->settle();
        QVERIFY(isShown(onTop(QStringLiteral("sharedInLibrary"))));
        QVERIFY(!isShown(onTop(QStringLiteral("sharedAddButton"))));
        // The id was given when the title was added, so it is looked up by the external id. The
        // count of two above has shown that the title is there.
        const QString id = library()->state().itemByExternalId(QStringLiteral("tv/1399"))->id;
        QVERIFY(view->click(onTop(QStringLiteral("sharedOpenDetails"))));
        // The details page is recognised by a filled "mediaId"; a page without that property
        // yields an empty string.
        QVERIFY(waitUntil([this] { return top() && top()->property("mediaId").toString() != QString(); }));
        QCOMPARE(top()->property("mediaId").toString(), id);
        // It replaced the shared-title screen.
        QCOMPARE(view->navigator()->property("depth").toInt(), 2);
    }

    void sharedTitleFailures()
    {
        open();
        pushShared(QStringLiteral("movie/999999"));
        QVERIFY(waitUntil([this] { return sharedScreen()->phase() == SharedMediaScreen::Phase::NotFound; }));
        // Lets the page finish arriving before Escape is sent to it.
        view->settle(500);
        QTest::keyClick(&view->window(), Qt::Key_Escape);
        QVERIFY(waitUntil([this] { return topName() == QLatin1String("libraryPage"); }));

        TmdbFault dropped = TmdbFault::of(TmdbFault::Kind::Close, QStringLiteral("/3/movie/603"));
        // Keeps the fault in force for repeated requests, so the test lifts it with clearFaults()
        // before pressing retry.
        dropped.times = -1;
        search->tmdb.addFault(dropped);
        pushShared(QStringLiteral("movie/603"));
        QVERIFY(waitUntil([this] { return sharedScreen()->phase() == SharedMediaScreen::Phase::Failure; }));
        view->settle();
        QCOMPARE(sharedScreen()->errorText(), QStringLiteral("TMDB can't be reached. Check your internet connection."));
        search->tmdb.clearFaults();
        QVERIFY(view->click(onTop(QStringLiteral("sharedRetry"))));
        QVERIFY(waitUntil([this] { return sharedScreen()->phase() == SharedMediaScreen::Phase::Loaded; }));
        // Already in the library (seeded).
        QCOMPARE(sharedScreen()->libraryItemId(), QStringLiteral("mine-603"));
    }

    // A link handed to the running program opens above whatever shows;
    // closing it returns there.
    void incomingLinkOpensAboveTheCurrentScreen()
    {
        open();
        view->eval(QStringLiteral("openDetails('mine-603')"));
        QVERIFY(waitUntil([this] { return top()->property("mediaId").toString() == QLatin1String("mine-603"); }));
        search->links->send(QUrl(QStringLiteral("korvel://share/movie/550")));
        // Not a share link, so it must open nothing. Library, details and one shared title give
        // the depth of three checked below; one more page would make it four.
        search->links->send(QUrl(QStringLiteral("korvel://nothing")));
        QVERIFY(waitUntil([this] { return topName() == QLatin1String("sharedMediaPage"); }));
        QCOMPARE(view->navigator()->property("depth").toInt(), 3);
        QVERIFY(waitUntil([this] { return sharedScreen()->title() == QLatin1String("Paper Harbour"); }));
        view->settle(500);
        QTest::keyClick(&view->window(), Qt::Key_Escape);
        // The details page must come back, not the library, so closing removes just the one page.
        QVERIFY(waitUntil([this] { return top()->property("mediaId").toString() == QLatin1String("mine-603"); }));
    }
};

// Supplies main(), which runs the private slots as tests. The moc output is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(SearchScreensTest)
#include "tst_search_screens.moc"
