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
    std::unique_ptr<ScreenWindow> screen;

    std::shared_ptr<MediaListRepository> lists() { return serviceLocator().get<MediaListRepository>(); }

    int depth() const { return screen->navigator()->property("depth").toInt(); }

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
        QQuickItem *item = screen->item(field);
        return item ? item->property("input").value<QQuickItem *>() : nullptr;
    }

    // One key per user-perceived character, as an input method sends an
    // emoji with its modifier.
    void type(const QString &text)
    {
        for (const QString &character : graphemeClusters(text))
            QTest::sendKeyEvent(QTest::Click, &screen->window(), Qt::Key_unknown, character, Qt::NoModifier);
        screen->settle(50);
    }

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

    QStringList storedNames()
    {
        QStringList names;
        for (const MediaList &list : await(lists()->getAll()))
            names << list.name;
        return names;
    }

private slots:
    void init()
    {
        registry = std::make_unique<LibraryRegistry>();
        registry->seed(numberedTitles(3));
        screen = std::make_unique<ScreenWindow>(600, 800);
        QVERIFY(waitUntil([&] { return screen->item(QStringLiteral("libraryList")) != nullptr; }));
    }
    void cleanup()
    {
        screen.reset();
        registry.reset();
    }

    void theListsButtonOpensTheOverview()
    {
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
        await(repository->save(OnboardingProgress{true, true, {}}));
        auto cubit = std::make_shared<OnboardingCubit>(repository);
        QQuickItem *overview = route(QStringLiteral("MediaListsPage"));
        QVERIFY(overview);
        auto *host = overview->findChild<QQuickItem *>(QStringLiteral("guideTourHost"));
        QVERIFY(host);
        host->setProperty("cubit", QVariant::fromValue<QObject *>(cubit.get()));
        auto *tour = host->property("controller").value<GuideTourController *>();
        QVERIFY(tour);
        QVERIFY(waitUntil([&] { return tour->running(); }));
        QCOMPARE(tour->stepCount(), 2);
        QCOMPARE(tour->stepInfo().value(QStringLiteral("name")).toString(), QStringLiteral("listsFavorites"));
        QQuickItem *card = screen->item(QStringLiteral("listCard_favorites"));
        QVERIFY(tour->target() && card->isAncestorOf(tour->target()));
        tour->next();
        QCOMPARE(tour->stepInfo().value(QStringLiteral("name")).toString(), QStringLiteral("listsCreate"));
        QCOMPARE(tour->target(), screen->item(QStringLiteral("createListButton")));
        tour->next();
        QVERIFY(!tour->running());
        host->setProperty("cubit", QVariant::fromValue<QObject *>(nullptr));
    }

    void aQueryThatMatchesNothingOffersToCreateThatList()
    {
        for (int i = 1; i <= 5; ++i)
            saveList(QStringLiteral("l%1").arg(i), QStringLiteral("List %1").arg(i));
        route(QStringLiteral("MediaListsPage"));
        QVERIFY(screen->item(QStringLiteral("listsSearch"))->isVisible());
        input(QStringLiteral("listsSearch"))->forceActiveFocus();
        type(QStringLiteral("  Horror "));
        QVERIFY(waitUntil([&] { return screen->item(QStringLiteral("createNamedList"))->isVisible(); }));
        QCOMPARE(screen->item(QStringLiteral("createNamedList"))->property("text").toString(),
                 QStringLiteral("Create list “Horror”"));
        // Grown with the text typed key by key: the whole label shows.
        QQuickItem *create = screen->item(QStringLiteral("createNamedList"));
        auto *label = create->findChild<QQuickItem *>(QStringLiteral("buttonLabel"));
        QVERIFY(label);
        QVERIFY(waitUntil([&] { return !label->property("truncated").toBool(); }));
        QVERIFY(create->width() >= create->implicitWidth());
        QVERIFY(screen->click(screen->item(QStringLiteral("createNamedList"))));
        QVERIFY(waitUntil([&] { return input(QStringLiteral("listNameField")) && input(QStringLiteral("listNameField"))->hasActiveFocus(); }));
        QCOMPARE(input(QStringLiteral("listNameField"))->property("text").toString(), QStringLiteral("Horror"));
        QVERIFY(screen->click(screen->item(QStringLiteral("listEditorSubmit"))));
        QVERIFY(waitUntil([&] { return storedNames().contains(QStringLiteral("Horror")); }));
    }

    void theEditorRefusesBlankNamesAndStopsAtSixty()
    {
        QQuickItem *overview = route(QStringLiteral("MediaListsPage"));
        QVERIFY(overview);
        QVERIFY(screen->click(screen->item(QStringLiteral("createListButton"))));
        QVERIFY(waitUntil([&] { return input(QStringLiteral("listNameField")) && input(QStringLiteral("listNameField"))->hasActiveFocus(); }));
        type(QStringLiteral("   "));
        QVERIFY(screen->click(screen->item(QStringLiteral("listEditorSubmit"))));
        QVERIFY(screen->item(QStringLiteral("fieldError")));
        QCOMPARE(screen->item(QStringLiteral("fieldError"))->property("text").toString(), QStringLiteral("Please enter a name."));
        QVERIFY(screen->find(QStringLiteral("listEditor"))->property("visible").toBool());

        // 61 emoji with a skin tone: the 61st is refused.
        input(QStringLiteral("listNameField"))->setProperty("text", QString());
        input(QStringLiteral("listNameField"))->forceActiveFocus();
        QString thumbs;
        for (int i = 0; i < 61; ++i)
            thumbs += QStringLiteral("\U0001F44D\U0001F3FD");
        type(thumbs);
        const QString kept = input(QStringLiteral("listNameField"))->property("text").toString();
        QCOMPARE(kept.size(), 60 * 4);
        QCOMPARE(screen->item(QStringLiteral("fieldCounter"))->property("text").toString(), QStringLiteral("60/60"));

        // Pasting text that ends with a rocket picks the palette's rocket.
        QVERIFY(screen->click(screen->item(QStringLiteral("iconCustom"))));
        QVERIFY(waitUntil([&] { return input(QStringLiteral("customEmojiField")) && input(QStringLiteral("customEmojiField"))->hasActiveFocus(); }));
        type(QStringLiteral("to space \U0001F680"));
        QCOMPARE(input(QStringLiteral("customEmojiField"))->property("text").toString(), QStringLiteral("\U0001F680"));
        QVERIFY(screen->click(screen->item(QStringLiteral("listEditorSubmit"))));
        QVERIFY(waitUntil([&] {
            const QList<MediaList> stored = await(lists()->getAll());
            return stored.size() == 2 && stored.last().emoji == QStringLiteral("\U0001F680") && stored.last().name == kept;
        }));
    }

    // The tooltip showing over the choice the pointer rests on, if any.
    QString shownToolTip(QQuickItem *choice)
    {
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
        screen->settle(300);
        const auto hover = [this](QQuickItem *choice) {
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
        saveList(QStringLiteral("l1"), QStringLiteral("Heist"),
                 {MediaListEntry{QStringLiteral("t1"), instantFromMillis(5000)}});
        QVERIFY(screen->click(screen->item(QStringLiteral("viewModeButton"))));
        screen->settle();
        route(QStringLiteral("MediaListDetailPage"), {{QStringLiteral("listId"), QStringLiteral("l1")}});
        QVERIFY(waitUntil([&] { return !screen->navigator()->property("busy").toBool(); }));
        QCOMPARE(depth(), 2);
        QPointer<QQuickItem> grid;
        QVERIFY(waitUntil([&] { return (grid = screen->item(QStringLiteral("listGrid"))) && grid->isVisible(); }));
        grid->forceActiveFocus();
        QTest::keyClick(&screen->window(), Qt::Key_Space);
        QVERIFY(waitUntil([&] { return grid->property("selectedId").toString() == QLatin1String("t1"); }));
        QTest::keyClick(&screen->window(), Qt::Key_Escape);
        screen->settle(300);
        QCOMPARE(depth(), 2);
        QVERIFY(grid);
        QCOMPARE(grid->property("selectedId").toString(), QString());
        QTest::keyClick(&screen->window(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return depth() == 1; }));
    }

    void deletingAListClosesItsScreenFirst()
    {
        saveList(QStringLiteral("l1"), QStringLiteral("Heist"),
                 {MediaListEntry{QStringLiteral("t1"), instantFromMillis(5000)}});
        route(QStringLiteral("MediaListsPage"));
        QVERIFY(screen->click(screen->item(QStringLiteral("listCard_l1"))));
        QVERIFY(waitUntil([&] { return depth() == 3; }));
        // The push transition takes no clicks.
        QVERIFY(waitUntil([&] { return !screen->navigator()->property("busy").toBool(); }));
        QVERIFY(screen->click(screen->item(QStringLiteral("listMenuButton"))));
        QVERIFY(waitUntil([&] { return screen->item(QStringLiteral("deleteListItem")) && screen->item(QStringLiteral("deleteListItem"))->isVisible(); }));
        QVERIFY(screen->click(screen->item(QStringLiteral("deleteListItem"))));
        QVERIFY(waitUntil([&] { return screen->item(QStringLiteral("confirmAccept")) && screen->item(QStringLiteral("confirmAccept"))->isVisible(); }));
        // Asked in the error colour.
        const QColor accept = screen->item(QStringLiteral("confirmAccept"))->property("fill").value<QColor>();
        QCOMPARE(accept, screen->eval(QStringLiteral("Theme.error")).value<QColor>());
        QVERIFY(screen->click(screen->item(QStringLiteral("confirmAccept"))));
        QVERIFY(waitUntil([&] { return depth() == 2; }));
        QVERIFY(!screen->item(QStringLiteral("listNotFound")) || !screen->item(QStringLiteral("listNotFound"))->isVisible());
        QVERIFY(waitUntil([&] { return !storedNames().contains(QStringLiteral("Heist")); }));
        // The titles stay in the library.
        QCOMPARE(await(registry->titles->getAll()).size(), 3);
    }

    void theFavouritesListHasNoMenu()
    {
        QQuickItem *page = route(QStringLiteral("MediaListDetailPage"), {{QStringLiteral("listId"), MediaList::favoritesId}});
        QVERIFY(page);
        QVERIFY(!screen->item(QStringLiteral("listMenuButton"))->isVisible());
        QCOMPARE(screen->item(QStringLiteral("emptyListMessage"))->property("text").toString(),
                 QStringLiteral("Tap the heart on a title to add it to your favorites."));
    }

    void aListThatIsGoneSaysSo()
    {
        route(QStringLiteral("MediaListDetailPage"), {{QStringLiteral("listId"), QStringLiteral("gone")}});
        QVERIFY(screen->item(QStringLiteral("listNotFound"))->isVisible());
        QCOMPARE(screen->item(QStringLiteral("listNotFound"))->property("text").toString(),
                 QStringLiteral("This list no longer exists."));
    }
};

QTEST_MAIN(TestListsPages)
#include "tst_lists_pages.moc"
