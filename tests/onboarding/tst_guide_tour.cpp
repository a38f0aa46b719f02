/*
 * Loads a small QML screen with a guide tour host into a real window, drives it with keys and
 * controller calls, and checks which tour starts, how it treats keyboard, focus and scrolling, and
 * what progress remains. TourFixture stores the given progress, builds the cubit on it and only
 * then creates the QML that uses the cubit. find() reaches the QML objects by objectName, so the
 * names in the QML text and in the tests have to agree. Tests call settle() or a QTRY macro before
 * they look, because the host reacts through scheduled updates.
 */
#include "onboarding_fixture.h"

#include "app/system_appearance.h"
#include "app/theme.h"
#include "features/onboarding/data/key_value_onboarding_repository.h"
#include "features/onboarding/presentation/guide_tour.h"
#include "features/onboarding/presentation/onboarding_cubit.h"
#include "support/fake_platform.h"
#include "support/qml_types.h"
#include "support/test_support.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QtTest>

using namespace korvel;
using namespace korvel::test;

namespace {

// A navigator whose first screen hosts `hostTours` and shows a 40 x 40
// control for each of `shownSteps` (the other steps' controls exist hidden).
class TourFixture {
public:
    // `scrolled`: the controls stand below the fold of a scrolled view.
    TourFixture(const OnboardingProgress &progress, const QStringList &hostTours, bool offer,
                const QStringList &shownSteps, bool withCurtain = false, bool scrolled = false)
    {
        // The types have to be registered before the component below compiles a page that uses
        // them.
        registerQmlTypes();
        auto preferences = std::make_shared<FakePreferenceStoreFactory>();
        auto repository = await(KeyValueOnboardingRepository::create(preferences));
        // Saved before the cubit is built, so that the cubit and the tour host begin with this
        // progress.
        await(repository->save(progress));
        cubit = std::make_shared<OnboardingCubit>(repository);

        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // QML gets a plain pointer here. The fixture's shared_ptr keeps the cubit alive for as
        // long as the page exists.
        engine.rootContext()->setContextProperty(QStringLiteral("onboardingCubit"), cubit.get());
        QString targets;
        for (GuideStep step : allGuideSteps()) {
            const QString name = guideStepName(step);
            // Every step gets a control, shown or not, so that setShown() can reveal one later.
            // The step "search" becomes "target-search". A Flow leaves no gap for hidden items.
            targets += QStringLiteral("Rectangle { objectName: \"target-%1\"; width: 40; height: 40; "
                                      "visible: %2; GuideTarget.step: \"%1\" }\n")
                           .arg(name, shownSteps.contains(name) ? QStringLiteral("true") : QStringLiteral("false"));
        }
        // Gives for instance "library","librarySearch", with a comma at the end, which a
        // JavaScript array literal allows.
        QString tourList;
        for (const QString &tour : hostTours)
            tourList += QLatin1Char('"') + tour + QStringLiteral("\",");
        // The page counts its own Escape and Ctrl+L, so a test can tell whether a key got past the
        // tour. The gaps are filled in this order: tours, offer, targets, content height and top
        // of the flow. When scrolled, the controls begin at 1700 in content 2400 high, far below a
        // window 600 high.
        QString page = QStringLiteral(R"(
            Page {
                id: hostPage
                objectName: "hostPage"
                property int escapes: 0
                property int shortcuts: 0
                Shortcut {
                    sequence: "Escape"
                    enabled: hostPage.StackView.status === StackView.Active
                    onActivated: hostPage.escapes++
                }
                Shortcut {
                    sequence: "Ctrl+L"
                    onActivated: hostPage.shortcuts++
                }
                GuideTourHost {
                    objectName: "host"
                    tours: [%1]
                    offer: %2
                    cubit: onboardingCubit
                }
                Flickable {
                    objectName: "scroller"
                    anchors.fill: parent
                    contentHeight: %4
                    Flow {
                        y: %5
                        width: parent.width
                        padding: 20
                        spacing: 20
                        %3
                        // Last, so that its size moves no target.
                        Button {
                            objectName: "below"
                            property int clicks: 0
                            text: "Below"
                            onClicked: clicks++
                        }
                    }
                }
            }
        )")
                           .arg(tourList, offer ? QStringLiteral("true") : QStringLiteral("false"), targets,
                                scrolled ? QStringLiteral("2400") : QStringLiteral("height"),
                                scrolled ? QStringLiteral("1700") : QStringLiteral("0"));
        // The StackView supplies the status that the page's Escape shortcut asks for, and lets
        // aScreenAboveDefersTheTour push another screen on top.
        const QString stack = QStringLiteral("StackView { id: navigator; objectName: \"navigator\"; anchors.fill: parent; "
                                             "initialItem: %1 }")
                                  .arg(page);
        const QString source = QStringLiteral(R"(
            import QtQuick
            import QtQuick.Controls
            import Korvel
            Item {
                anchors.fill: parent
                %1
            }
        )")
                                   .arg(withCurtain ? QStringLiteral("CurtainIntro { objectName: \"curtain\"; anchors.fill: parent; %1 }").arg(stack)
                                                    : stack);
        window.resize(800, 600);
        window.show();
        window.requestActivate();
        // Key events and focus need an active window. If it does not become active, QVERIFY
        // records the failure and leaves the constructor with root still null.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QQmlComponent component(&engine);
        component.setData(source.toUtf8(), QUrl(QStringLiteral("qrc:/tests/Tour.qml")));
        // Creation is split in two so that the item already sits in the window when
        // completeCreate() runs the Component.onCompleted handlers.
        QObject *created = component.beginCreate(engine.rootContext());
        if (!created) {
            qWarning().noquote() << component.errorString();
            return;
        }
        root = qobject_cast<QQuickItem *>(created);
        // The first parent is the QObject owner; the second places the item in the scene, which
        // "anchors.fill: parent" refers to.
        root->setParent(window.contentItem());
        root->setParentItem(window.contentItem());
        component.completeCreate();
    }
    // Deletes the page before the members go. They are destroyed in reverse order, the cubit
    // first, so without this the page would outlive the cubit it is bound to. A null root, left by
    // a failed creation, is fine to delete.
    ~TourFixture()
    {
        delete root;
    }

    // Searches breadth first and returns the first object with that name, or null. It follows
    // QObject children as well as visual children: an item's visual parent need not be its owner,
    // and objects that are not items are found only as QObject children. An object reachable both
    // ways is looked at twice, which does no harm.
    QObject *find(const QString &name) const
    {
        QList<QObject *> queue{window.contentItem()};
        while (!queue.isEmpty()) {
            QObject *object = queue.takeFirst();
            if (object->objectName() == name)
                return object;
            queue += object->children();
            if (auto *item = qobject_cast<QQuickItem *>(object)) {
                for (QQuickItem *child : item->childItems())
                    queue << child;
            }
        }
        return nullptr;
    }
    // Null when there is no host, for instance because the page could not be created, so callers
    // have to check it or know that the page is up.
    GuideTourController *controller() const
    {
        QObject *host = find(QStringLiteral("host"));
        return host ? host->property("controller").value<GuideTourController *>() : nullptr;
    }
    QObject *offerDialog() const { return find(QStringLiteral("guide.offer")); }
    bool offerShown() const
    {
        // A dialog that does not exist counts as not shown, just like a hidden one.
        QObject *dialog = offerDialog();
        return dialog && dialog->property("visible").toBool();
    }
    // The names of the running tour's steps.
    QString currentStep() const
    {
        // An empty name means that no tour is running, and the tests use it to check exactly that.
        GuideTourController *tour = controller();
        return tour && tour->running() ? tour->stepInfo().value(QStringLiteral("name")).toString() : QString();
    }
    // Lets the host run every update it scheduled.
    void settle()
    {
        // One update can schedule the next, so this goes through four frames. The spy is set up
        // before update() asks for a frame, so the signal cannot be missed. A wait ends after 200
        // ms even without a frame, which limits the waiting to about 0.8 s in all.
        for (int i = 0; i < 4; ++i) {
            QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
            window.update();
            swapped.wait(200);
            QCoreApplication::processEvents();
        }
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Settles afterwards, so that callers can check the effect of the key right away.
        QTest::keyClick(&window, key, modifiers);
        settle();
    }
    void setShown(const QString &step, bool shown)
    {
        // The step has to be one of allGuideSteps(), since the constructor made a target for those
        // only.
        find(QStringLiteral("target-") + step)->setProperty("visible", shown);
        settle();
    }
    // Collects the step names by walking the tour, as the controller describes one step at a time.
    // It leaves the tour on its first step, and gives an empty list when none runs.
    QList<QString> stepsOfRun()
    {
        QList<QString> steps;
        GuideTourController *tour = controller();
        if (!tour || !tour->running())
            return steps;
        while (tour->stepIndex() > 0)
            tour->previous();
        for (int i = 0; i < tour->stepCount(); ++i) {
            steps << tour->stepInfo().value(QStringLiteral("name")).toString();
            // next() on the last step would end the tour, so a run of five steps calls it only
            // four times.
            if (i + 1 < tour->stepCount())
                tour->next();
        }
        while (tour->stepIndex() > 0)
            tour->previous();
        return steps;
    }

    // Declared first and so destroyed last, after the window and the cubit.
    QQmlEngine engine;
    QQuickWindow window;
    std::shared_ptr<OnboardingCubit> cubit;
    // Stays null if the page could not be created.
    QQuickItem *root = nullptr;
};

const QStringList libraryHost{QStringLiteral("library"), QStringLiteral("librarySearch")};
// The step "search" belongs to both tours of libraryHost, which is why the library tour can count
// for the search tour too.
const QStringList libraryControls{"library", "search", "lists", "viewMode", "settings", "add"};

} // namespace

class GuideTourTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void whatStarts_data()
    {
        QTest::addColumn<OnboardingProgress>("progress");
        QTest::addColumn<QStringList>("hostTours");
        QTest::addColumn<bool>("offer");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("offerShown");
        QTest::addColumn<QStringList>("steps");
        // Read while the tour is still open: a tour counts as seen once it has started, not when
        // it is finished.
        QTest::addColumn<QStringList>("seenAfter");

        // The values stand for: offer answered, tours enabled, tours seen. A fresh progress has no
        // answer yet, so no tour may start.
        const OnboardingProgress fresh;
        const OnboardingProgress on{true, true, {}};
        const OnboardingProgress off{true, false, {}};
        const QStringList allLibrary{"library", "search", "lists", "viewMode", "settings", "add"};
        const QStringList withoutSearch{"library", "lists", "viewMode", "settings", "add"};

        QTest::newRow("fresh: the library screen offers") << fresh << libraryHost << true << libraryControls << true
                                                          << QStringList{} << QStringList{};
        QTest::newRow("fresh: other screens neither offer nor tour")
            << fresh << QStringList{"lists"} << false << QStringList{"listsFavorites", "listsCreate"} << false
            << QStringList{} << QStringList{};
        QTest::newRow("declined: nothing") << off << libraryHost << true << libraryControls << false << QStringList{}
                                           << QStringList{};
        QTest::newRow("library tour with its search step also counts the search tour")
            << on << libraryHost << true << libraryControls << false << allLibrary
            << QStringList{"library", "librarySearch"};
        // With its only control hidden the search tour is not marked, so it can still run once the
        // search bar appears.
        QTest::newRow("without the search bar the search tour stays unseen")
            << on << libraryHost << true << withoutSearch << false << withoutSearch << QStringList{"library"};
        QTest::newRow("library seen: the search tour alone")
            << OnboardingProgress{true, true, tours({"library"})} << libraryHost << true << libraryControls << false
            << QStringList{"search"} << QStringList{"library", "librarySearch"};
        QTest::newRow("both seen: nothing") << OnboardingProgress{true, true, tours({"library", "librarySearch"})}
                                            << libraryHost << true << libraryControls << false << QStringList{}
                                            << QStringList{"library", "librarySearch"};
        // "detail" comes first but has no visible control, so "lists" runs instead. Only "lists"
        // is marked, which leaves "detail" for a later visit, and the hidden "listsFavorites" is
        // missing from the steps.
        QTest::newRow("a tour without any shown control is passed over")
            << on << QStringList{"detail", "lists"} << false << QStringList{"listsCreate"} << false
            << QStringList{"listsCreate"} << QStringList{"lists"};
        QTest::newRow("steps keep the tour's order, not the screen's")
            << on << QStringList{"detail"} << false << QStringList{"detailShare", "detailProgress", "detailNote"}
            << false << QStringList{"detailProgress", "detailNote", "detailShare"} << QStringList{"detail"};
        QTest::newRow("no controls at all: nothing, nothing seen") << on << QStringList{"search"} << false
                                                                   << QStringList{} << false << QStringList{}
                                                                   << QStringList{};
    }
    void whatStarts()
    {
        QFETCH(OnboardingProgress, progress);
        QFETCH(QStringList, hostTours);
        QFETCH(bool, offer);
        QFETCH(QStringList, shown);
        QFETCH(bool, offerShown);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, seenAfter);
        TourFixture f(progress, hostTours, offer, shown);
        // Separates a page that failed to load from a tour that did not start; the latter is what
        // the rows are about.
        QVERIFY(f.controller());
        f.settle();
        QCOMPARE(f.offerShown(), offerShown);
        QCOMPARE(f.stepsOfRun(), steps);
        std::set<GuideTour> seen = tours(seenAfter);
        // stepsOfRun() never goes past the last step, so finishing a tour plays no part in this
        // set.
        QCOMPARE(f.cubit->state().seenTours, seen);
    }

    void acceptingStartsTheTourDecliningNever()
    {
        {
            // Each half has its own block, so the first window is gone before the second one needs
            // to become active.
            TourFixture f(OnboardingProgress{}, libraryHost, true, libraryControls);
            f.settle();
            QVERIFY(f.offerShown());
            // Calls the dialog's QML member by name. invokeMethod() returns false for an unknown
            // name, so a renamed member fails here.
            QVERIFY(QMetaObject::invokeMethod(f.offerDialog(), "confirm"));
            // Both tours are marked by this one start, because the library tour includes the
            // search step.
            QTRY_COMPARE(f.cubit->state(), (OnboardingProgress{true, true, tours({"library", "librarySearch"})}));
            QTRY_COMPARE(f.currentStep(), QStringLiteral("library"));
        }
        {
            // Escape closes the offer without an answer: declined.
            TourFixture f(OnboardingProgress{}, libraryHost, true, libraryControls);
            f.settle();
            QVERIFY(f.offerShown());
            f.key(Qt::Key_Escape);
            QTRY_VERIFY(!f.offerShown());
            QTRY_COMPARE(f.cubit->state(), (OnboardingProgress{true, false, {}}));
            // Gives a wrongly started tour the time to show itself before the step is checked.
            f.settle();
            QCOMPARE(f.currentStep(), QString());
        }
    }

    void nextBackAndDoneWalkTheStepsThenTheNextTourFollows()
    {
        // The search control is left out, so this library tour has five steps, with indexes 0 to
        // 4.
        TourFixture f(OnboardingProgress{true, true, {}}, libraryHost, true,
                      {"library", "lists", "viewMode", "settings", "add"});
        f.settle();
        GuideTourController *tour = f.controller();
        QCOMPARE(f.currentStep(), QStringLiteral("library"));
        // isVisible() takes the parents into account, so a button in a closed overlay counts as
        // hidden, and so does one that does not exist.
        auto visible = [&f](const char *name) {
            auto *item = qobject_cast<QQuickItem *>(f.find(QString::fromLatin1(name)));
            return item && item->isVisible();
        };
        // First step: skip and next, no back, no done.
        QVERIFY(visible("guideSkip") && visible("guideNext") && !visible("guideBack") && !visible("guideDone"));
        tour->next();
        f.settle();
        QCOMPARE(f.currentStep(), QStringLiteral("lists"));
        QVERIFY(visible("guideBack"));
        tour->previous();
        QCOMPARE(f.currentStep(), QStringLiteral("library"));
        // Four moves from "library" at index 0 lead to "add" at index 4, the last step.
        for (int i = 0; i < 4; ++i)
            tour->next();
        f.settle();
        QCOMPARE(f.currentStep(), QStringLiteral("add"));
        QVERIFY(visible("guideDone") && visible("guideBack") && !visible("guideSkip") && !visible("guideNext"));
        // On the last step next() means done and ends the tour.
        tour->next();
        f.settle();
        QVERIFY(!tour->running());
        // The search bar appears later: its tour runs by itself, done only.
        f.setShown(QStringLiteral("search"), true);
        QCOMPARE(f.currentStep(), QStringLiteral("search"));
        // A single step is both first and last, so neither Skip nor Next nor Back has a place and
        // Done stands alone.
        QCOMPARE(tour->stepCount(), 1);
        QVERIFY(visible("guideDone") && !visible("guideSkip") && !visible("guideBack") && !visible("guideNext"));
        tour->next();
        QCOMPARE(f.cubit->state(), (OnboardingProgress{true, true, tours({"library", "librarySearch"})}));
    }

    void escapeEndsTheTourLikeSkipAndGoesNoFurther()
    {
        TourFixture f(OnboardingProgress{true, true, {}}, libraryHost, true, libraryControls);
        f.settle();
        QCOMPARE(f.currentStep(), QStringLiteral("library"));
        auto *page = f.find(QStringLiteral("hostPage"));
        f.key(Qt::Key_Escape);
        QCOMPARE(f.currentStep(), QString());
        // Escape switches off all tours, not just this one, so no other tour follows.
        QCOMPARE(f.cubit->state().toursEnabled, false);
        // The screen's own Escape (back) did not run.
        QCOMPARE(page->property("escapes").toInt(), 0);
        // Without a tour, Escape is the screen's again.
        f.key(Qt::Key_Escape);
        // Exactly 1: the second Escape arrived, and the first was swallowed rather than delayed.
        QCOMPARE(page->property("escapes").toInt(), 1);
    }

    // Nothing under the dimming takes a key while the tour runs: not the
    // focused control, not Tab, not a shortcut. The keys walk the tour.
    void theTourHasTheKeyboard()
    {
        TourFixture f(OnboardingProgress{true, true, {}}, libraryHost, true, libraryControls);
        f.settle();
        QCOMPARE(f.currentStep(), QStringLiteral("library"));
        auto *page = f.find(QStringLiteral("hostPage"));
        auto *below = qobject_cast<QQuickItem *>(f.find(QStringLiteral("below")));
        // Even with a control below holding the focus.
        below->forceActiveFocus();
        f.key(Qt::Key_Tab);
        // Tab must not move the focus to another control under the dimming.
        QCOMPARE(f.window.activeFocusItem(), below);
        f.key(Qt::Key_Space);
        f.key(Qt::Key_Return);
        // Two keys were pressed, but the tour moved by only one step, from "library" to "search".
        // Neither key pressed the button that holds the focus.
        QCOMPARE(below->property("clicks").toInt(), 0);
        QCOMPARE(f.currentStep(), QStringLiteral("search"));
        f.key(Qt::Key_Right);
        QCOMPARE(f.currentStep(), QStringLiteral("lists"));
        f.key(Qt::Key_Enter);
        QCOMPARE(f.currentStep(), QStringLiteral("viewMode"));
        // Two steps back from "viewMode", over "lists" to "search".
        f.key(Qt::Key_Left);
        f.key(Qt::Key_Left);
        QCOMPARE(f.currentStep(), QStringLiteral("search"));
        f.key(Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(page->property("shortcuts").toInt(), 0);
        QCOMPARE(below->property("clicks").toInt(), 0);
        f.key(Qt::Key_Escape);
        QCOMPARE(f.currentStep(), QString());
        // The Escape that ended the tour has to stop there as well and not go on to the page.
        QCOMPARE(page->property("escapes").toInt(), 0);
        // The tour over, the screen has its keys back.
        below->forceActiveFocus();
        // Also proves that the button and the shortcut work at all, so the zeros above really come
        // from the tour holding the keys back.
        f.key(Qt::Key_Space);
        QCOMPARE(below->property("clicks").toInt(), 1);
        f.key(Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(page->property("shortcuts").toInt(), 1);
    }

    // Tab walks the bubble's buttons (and nothing under the dimming);
    // Enter and Space press the one it is on, as on any button.
    void tabReachesTheBubblesButtons()
    {
        TourFixture f(OnboardingProgress{true, true, {}}, libraryHost, true, libraryControls);
        f.settle();
        QCOMPARE(f.currentStep(), QStringLiteral("library"));
        auto *overlay = f.find(QStringLiteral("guideOverlay"));
        // The bubble's buttons can be reached by Tab only once the overlay is open, so this waits
        // before the first key.
        QTRY_VERIFY(overlay->property("opened").toBool());
        // Empty when nothing has the focus or when the focused item has no name.
        const auto focusedName = [&f] {
            QQuickItem *item = f.window.activeFocusItem();
            return item ? item->objectName() : QString();
        };
        // First step: Skip and Next (Back is hidden), round and round.
        QStringList walked;
        // Four presses make two full rounds over two buttons, which shows that Tab wraps around at
        // the end.
        for (int press = 0; press < 4; ++press) {
            f.key(Qt::Key_Tab);
            walked << focusedName();
        }
        QCOMPARE(walked, (QStringList{"guideSkip", "guideNext", "guideSkip", "guideNext"}));
        // Goes back from Next to Skip; the Tab after it returns to Next, where Space is tried.
        f.key(Qt::Key_Backtab);
        QCOMPARE(focusedName(), QStringLiteral("guideSkip"));
        f.key(Qt::Key_Tab);
        // Space on Next: the next step.
        f.key(Qt::Key_Space);
        QCOMPARE(f.currentStep(), QStringLiteral("search"));
        // Now Back shows too: Enter on it goes back.
        f.key(Qt::Key_Tab);
        QTRY_VERIFY(!focusedName().isEmpty());
        // Where the focus starts on this step is left open, so Tab is pressed until Back has it.
        // This relies on Back being in the tab order.
        while (focusedName() != QLatin1String("guideBack"))
            f.key(Qt::Key_Tab);
        f.key(Qt::Key_Return);
        QCOMPARE(f.currentStep(), QStringLiteral("library"));
        // Enter on Skip ends the tour like Skip.
        while (focusedName() != QLatin1String("guideSkip"))
            f.key(Qt::Key_Tab);
        f.key(Qt::Key_Return);
        QCOMPARE(f.currentStep(), QString());
        QCOMPARE(f.cubit->state().toursEnabled, false);
        auto *below = qobject_cast<QQuickItem *>(f.find(QStringLiteral("below")));
        // None of the Space and Return presses above went through to the button under the dimming.
        QCOMPARE(below->property("clicks").toInt(), 0);
    }

    // When the tour ends the screen is as the tour found it: the views it
    // scrolled are back where they were, and the control that had the
    // keyboard has it again.
    void theScreenIsLeftAsTheTourFoundIt_data()
    {
        // Both ways out of a tour, finishing and skipping, have to restore the screen in the same
        // way.
        QTest::addColumn<bool>("skipped");
        QTest::newRow("done") << false;
        QTest::newRow("skipped") << true;
    }
    void theScreenIsLeftAsTheTourFoundIt()
    {
        QFETCH(bool, skipped);
        // Tours are off at first, so that focus and scroll position can be set before a tour takes
        // over.
        TourFixture f(OnboardingProgress{true, false, tours({"library"})}, libraryHost, true, {"search"}, false, true);
        f.settle();
        QCOMPARE(f.currentStep(), QString());
        auto *scroller = f.find(QStringLiteral("scroller"));
        auto *below = qobject_cast<QQuickItem *>(f.find(QStringLiteral("below")));
        below->forceActiveFocus();
        QCOMPARE(scroller->property("contentY").toReal(), 0.0);
        // Tours on again: the search step below the fold is scrolled to.
        await(f.cubit->restart());
        f.settle();
        // restart() also forgets the seen tours, as skipTurnsEveryTourOff shows. With only the
        // search control visible the run has this single step, so one next() ends it.
        QCOMPARE(f.currentStep(), QStringLiteral("search"));
        auto *overlay = f.find(QStringLiteral("guideOverlay"));
        QTRY_VERIFY(overlay->property("opened").toBool());
        // The control spans 1720 to 1760 in the content: 1700 plus a padding of 20, and 40 high. A
        // view 600 high shows all of it only with contentY between 1160 and 1720.
        QVERIFY(scroller->property("contentY").toReal() > 1000);
        QVERIFY(!below->hasActiveFocus());
        if (skipped)
            f.key(Qt::Key_Escape);
        else
            f.controller()->next();
        QCOMPARE(f.currentStep(), QString());
        // The overlay has to be gone before the rest is checked, as the focus returns only with
        // its closing.
        QTRY_VERIFY(!overlay->property("visible").toBool());
        QCOMPARE(scroller->property("contentY").toReal(), 0.0);
        QTRY_VERIFY(below->hasActiveFocus());
        // A real key press shows that the keyboard works for the button again, beyond the focus
        // flag.
        f.key(Qt::Key_Space);
        QCOMPARE(below->property("clicks").toInt(), 1);
    }

    // A control below the fold is scrolled into view before its bubble shows.
    void aStepsControlIsScrolledIntoView()
    {
        // With "library" already seen only the search tour is left, so the first step is the
        // control below the fold.
        TourFixture f(OnboardingProgress{true, true, tours({"library"})}, libraryHost, true, {"search"}, false, true);
        f.settle();
        QCOMPARE(f.currentStep(), QStringLiteral("search"));
        auto *scroller = f.find(QStringLiteral("scroller"));
        QVERIFY(scroller->property("contentY").toReal() > 1000);
        auto *target = qobject_cast<QQuickItem *>(f.find(QStringLiteral("target-search")));
        // The control's box in window coordinates, after scrolling. It has to lie wholly between 0
        // and the window's height.
        const QRectF shown = target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
        QVERIFY2(shown.top() >= 0 && shown.bottom() <= f.window.height(), qPrintable(QString::number(shown.top())));
        auto *overlay = f.find(QStringLiteral("guideOverlay"));
        QTRY_VERIFY(overlay->property("opened").toBool());
        const qreal holeY = overlay->property("holeY").toReal();
        // The cut-out has to reach past the control both above and below, so that a margin stays
        // visible around it.
        QVERIFY(holeY < shown.top() && holeY + overlay->property("holeHeight").toReal() > shown.bottom());
        auto *bubble = qobject_cast<QQuickItem *>(f.find(QStringLiteral("guideBubble")));
        const QRectF bubbleBox = bubble->mapRectToScene(QRectF(0, 0, bubble->width(), bubble->height()));
        QVERIFY(bubbleBox.top() >= 0 && bubbleBox.bottom() <= f.window.height());
        // The bubble has to fit into the window without covering the control it explains.
        QVERIFY(!bubbleBox.intersects(shown));
    }

    void skipTurnsEveryTourOff()
    {
        TourFixture f(OnboardingProgress{true, true, {}}, libraryHost, true, libraryControls);
        f.settle();
        f.controller()->dismiss();
        f.settle();
        // The tours stay marked as seen when they are switched off. Both are in the set because
        // the library tour had started with its search step.
        QCOMPARE(f.cubit->state(), (OnboardingProgress{true, false, tours({"library", "librarySearch"})}));
        // Restarting from the settings brings the tour back without the offer.
        await(f.cubit->restart());
        f.settle();
        // The offer stays away because it has been answered, and the tour begins again at
        // "library" because restart() cleared the seen tours.
        QVERIFY(!f.offerShown());
        QCOMPARE(f.currentStep(), QStringLiteral("library"));
    }

    void aScreenAboveDefersTheTour()
    {
        // Tours are off until another screen lies on top, so that restart() is what would start
        // the tour, at a moment when it has to wait.
        TourFixture f(OnboardingProgress{true, false, {}}, libraryHost, true, libraryControls);
        f.settle();
        auto *navigator = f.find(QStringLiteral("navigator"));
        // Evaluated with the navigator as scope object, so that push() is found as the StackView's
        // own method.
        QQmlExpression push(qmlContext(navigator), navigator,
                            QStringLiteral("push(Qt.createQmlObject('import QtQuick.Controls; Page {}', navigator))"));
        push.evaluate();
        f.settle();
        await(f.cubit->restart());
        f.settle();
        // Tours are on again, but the host's page is not the active one, so nothing may show yet.
        QCOMPARE(f.currentStep(), QString());
        QQmlExpression pop(qmlContext(navigator), navigator, QStringLiteral("pop()"));
        pop.evaluate();
        // The pop may be animated and the page becomes active only after it, hence the longer
        // limit.
        QTRY_COMPARE_WITH_TIMEOUT(f.currentStep(), QStringLiteral("library"), 3000);
    }

    void theCurtainGoesFirst()
    {
        TourFixture f(OnboardingProgress{}, libraryHost, true, libraryControls, true);
        f.settle();
        // After settling the curtain is still closed, and an offer at this point would appear
        // behind it or over it.
        QVERIFY(!f.find(QStringLiteral("curtain"))->property("open").toBool());
        QVERIFY(!f.offerShown());
        // The curtain opens by itself, without any input from the test, and the offer may follow
        // only then.
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("curtain"))->property("open").toBool(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(f.offerShown(), 2000);
    }

    // The wipe's report over the library screen: the offer waits until it
    // is gone, and the Escape that closes the report declines nothing.
    void aDialogOverTheScreenDefersTheOffer()
    {
        // The curtain holds the offer back while the report is being set up, so the report is on
        // the screen before the offer could be.
        TourFixture f(OnboardingProgress{}, libraryHost, true, libraryControls, true);
        QQmlComponent component(&f.engine);
        component.setData("import Korvel\nWipeReport {}\n", QUrl(QStringLiteral("qrc:/tests/Report.qml")));
        // Declared after the fixture, so the report is deleted before the window and the engine it
        // needs.
        std::unique_ptr<QObject> report(component.create());
        QVERIFY2(report, qPrintable(component.errorString()));
        // Sets the visual parent only; the unique_ptr stays the owner.
        qobject_cast<QQuickItem *>(report.get())->setParentItem(f.root);
        // An untyped parameter of a QML function is a QVariant to invokeMethod(), so the list has
        // to be wrapped in one.
        QVERIFY(QMetaObject::invokeMethod(report.get(), "show", Q_ARG(QVariant, QVariant(QStringList{QStringLiteral("covers")}))));
        QObject *dialog = f.find(QStringLiteral("wipeReportDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("visible").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("curtain"))->property("open").toBool(), 5000);
        f.settle();
        // That something does not appear cannot be awaited with QTRY, so the offer gets some extra
        // time in which it could wrongly show.
        QTest::qWait(300);
        f.settle();
        QVERIFY(!f.offerShown());

        f.key(Qt::Key_Escape);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(f.offerShown(), 3000);
        // The Escape closed the report alone. Had it reached the offer, this would count as an
        // answer, as in acceptingStartsTheTourDecliningNever.
        QVERIFY(!f.cubit->state().offerAnswered);
    }

    // The spotlight has an edge that stands out from the dimmed window in
    // both schemes: on the dark one the dimming alone hardly shows.
    void theSpotlightsEdgeStandsOut_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void theSpotlightsEdgeStandsOut()
    {
        QFETCH(bool, dark);
        Theme::instance()->setDark(dark);
        // The theme is one shared instance, so it is set back even when a check leaves the
        // function early. Declared before the fixture, the guard runs after the window is gone.
        const auto light = qScopeGuard([] { Theme::instance()->setDark(false); });
        TourFixture f(OnboardingProgress{true, true, tours({"librarySearch"})}, libraryHost, true, {QStringLiteral("library")});
        const QColor surface = Theme::instance()->surface();
        // Gives the window the known surface colour, from which the dimmed colour is worked out
        // below.
        f.window.setColor(surface);
        f.settle();
        QCOMPARE(f.currentStep(), QStringLiteral("library"));
        auto *overlay = f.find(QStringLiteral("guideOverlay"));
        QTRY_VERIFY(overlay->property("opened").toBool());
        QTest::qWait(400);
        f.settle();
        const qreal holeX = overlay->property("holeX").toReal();
        const qreal holeBottom = overlay->property("holeY").toReal() + overlay->property("holeHeight").toReal();
        const QImage shot = f.window.grabWindow();
        // Samples one pixel just below the middle of the cut-out's lower side, where the edge is
        // drawn.
        const QColor edge = shot.pixelColor(QPoint(int(holeX + overlay->property("holeWidth").toReal() / 2), int(holeBottom) + 1));
        // What the dimming makes of the page's surface there.
        const QColor scrim = Theme::instance()->scrim();
        // Mixes 40 % surface with 60 % scrim for each channel: a surface value of 1.0 under a
        // scrim value of 0.0 gives 0.4.
        const QColor dimmed = QColor::fromRgbF(surface.redF() * 0.4 + scrim.redF() * 0.6, surface.greenF() * 0.4 + scrim.greenF() * 0.6,
                                               surface.blueF() * 0.4 + scrim.blueF() * 0.6);
        // On failure the message names both colours, as the ratio alone would not show which of
        // them is off.
        QVERIFY2(contrast(edge, dimmed) >= 3, qPrintable(edge.name() + QLatin1Char('/') + dimmed.name()));
    }

    void theCutOutFollowsTheStepsShape_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("shape");
        QTest::addColumn<double>("radius");
        QTest::newRow("rounded rectangle") << QStringLiteral("library") << QStringLiteral("roundedRectangle") << 12.0;
        // A circle brings no radius of its own, hence 0; the overlay takes half the width of the
        // cut-out instead, which is checked at the end of the test.
        QTest::newRow("circle") << QStringLiteral("lists") << QStringLiteral("circle") << 0.0;
        QTest::newRow("add button") << QStringLiteral("add") << QStringLiteral("roundedRectangle") << 20.0;
    }
    void theCutOutFollowsTheStepsShape()
    {
        QFETCH(QString, step);
        QFETCH(QString, shape);
        QFETCH(double, radius);
        // Only this step's control is visible, so the library tour starts directly on it whatever
        // its place in the order.
        TourFixture f(OnboardingProgress{true, true, tours({"librarySearch"})}, libraryHost, true, {step});
        f.settle();
        QCOMPARE(f.currentStep(), step);
        QCOMPARE(f.controller()->stepInfo().value(QStringLiteral("shape")).toString(), shape);
        QCOMPARE(f.controller()->stepInfo().value(QStringLiteral("radius")).toDouble(), radius);
        auto *overlay = f.find(QStringLiteral("guideOverlay"));
        auto *target = qobject_cast<QQuickItem *>(f.find(QStringLiteral("target-") + step));
        QTRY_VERIFY(overlay->property("opened").toBool());
        // The targets are 40 x 40, so (20, 20) is the centre.
        const QPointF centre = target->mapToScene(QPointF(20, 20));
        const qreal holeX = overlay->property("holeX").toReal();
        const qreal holeW = overlay->property("holeWidth").toReal();
        // The cut-out has to extend past both sides of the control: with a centre at 100 it starts
        // left of 80 and ends right of 120.
        QVERIFY(holeX < centre.x() - 20 && holeX + holeW > centre.x() + 20);
        if (shape == QLatin1String("circle"))
            QCOMPARE(overlay->property("holeRadius").toReal(), holeW / 2);
    }
};

// Creates an application with a GUI, since these tests show windows, send keys and grab pictures.
// They need a platform on which a window can become active.
QTEST_MAIN(GuideTourTest)
#include "tst_guide_tour.moc"
