/*
 * Tests the window and its self-drawn title bar over a FakeWindowControl, which notes calls as
 * text and can send window events. Some tests use NativeDesktopWindow alone; the others build a
 * FrameFixture with the QML WindowFrame in a test window. Commands go from a mouse event through
 * the frame and the registered DesktopWindow into the list of calls, and state comes back as
 * events that the frame turns into properties. The service registry and the theme are shared by
 * the whole process, so the fixture puts both back when it is destroyed.
 */
#include "app/theme.h"
#include "app_fixtures.h"
#include "core/di/service_locator.h"
#include "features/settings/presentation/settings_cubit.h"
#include "features/window/data/native_desktop_window.h"
#include "support/fake_window_control.h"
#include "support/test_support.h"

#include <QQmlContext>
#include <QSignalSpy>
#include <QtTest>

using namespace korvel;
using namespace korvel::test;

namespace {

// The frame with a text field as its content, over a fake window control.
class FrameFixture {
public:
    // The placement is what the desktop reports, the side is what the user has stored. The steps
    // keep an order: settings and window service have to be registered before the QML is loaded,
    // because the frame uses them as soon as it exists.
    explicit FrameFixture(WindowButtonPlacement placement = WindowButtonPlacement::unknown,
                          WindowButtonSide side = WindowButtonSide::automatic)
        : window(800, 600)
        , control(std::make_shared<FakeWindowControl>(&window.window()))
    {
        control->placement = placement;
        settings = registerSettings();
        if (side != WindowButtonSide::automatic) {
            // No screen changes the side; it is only ever read as stored.
            auto repository = serviceLocator().get<SettingsRepository>();
            // The stored settings are loaded, changed in one field and saved whole, so the others
            // keep their values.
            AppSettings stored = repository->load();
            stored.windowButtonSide = side;
            await(repository->save(stored));
            // The cubit from registerSettings() was made before the save, so a new one takes its
            // place, on the repository that now holds the side.
            settings = std::make_shared<SettingsCubit>(repository);
        }
        // The window service is made when it is first asked for. The factory captures its own
        // share of the control and not the fixture, so it holds no pointer back to this object.
        serviceLocator().registerLazySingleton<DesktopWindow>(
            [control = control] { return std::make_shared<NativeDesktopWindow>(control); },
            [](DesktopWindow &desktop) -> QCoro::Task<void> {
                // The cast is valid because the factory above makes no other type. The callback
                // runs when the registry is reset and cuts the window off from its control.
                static_cast<NativeDesktopWindow &>(desktop).dispose();
                co_return;
            });
        // The name has to be known before load(), since the frame's settings property refers to
        // it. The context doesn't own the cubit; the fixture's member keeps it alive.
        window.engine().rootContext()->setContextProperty(QStringLiteral("settingsCubit"), settings.get());
        frame = window.load(R"(
            import QtQuick
            import QtQuick.Controls
            import Korvel
            WindowFrame {
                anchors.fill: parent
                settings: settingsCubit
                TextField { objectName: "field"; width: 200 }
            }
        )");
        // Several tests check positions and calls right after construction without waiting, so the
        // frame has to come to rest here.
        window.settle();
    }
    // Runs before the members are destroyed, so the registry lets go of its services while window
    // and control still exist. The theme returns to light even if a test failed halfway in dark.
    ~FrameFixture()
    {
        Theme::instance()->setDark(false);
        resetRegistry();
    }

    // These accessors search again on each call, so a test would notice an item that was replaced
    // by a new one.
    QQuickItem *titleBar() const { return window.findItem(QStringLiteral("windowTitleBar")); }
    QQuickItem *content() const { return window.findItem(QStringLiteral("windowContent")); }
    QQuickItem *field() const { return window.findItem(QStringLiteral("field")); }
    QObject *frameState() const { return frame->property("frameState").value<QObject *>(); }
    // A bar that doesn't exist counts as not shown, so tests needn't care whether the frame
    // removes or hides it.
    bool barShown() const
    {
        QQuickItem *bar = titleBar();
        return bar && bar->isVisible();
    }
    // Counts entries that match as a whole: "maximize" doesn't count "unmaximize", and a call
    // noted with arguments has to be given with them, as in "titleBar(hidden)". The filter() used
    // in other tests matches parts of the text.
    int count(const QString &call) const { return int(control->calls.count(call)); }
    // Settles after the event, so the frame has taken it in before the test looks.
    void send(WindowControl::Event event)
    {
        control->send(event);
        window.settle();
    }

    // Must stay ahead of control: members are initialised in the order of declaration, and the
    // control is built with a pointer to this window.
    QuickWindow window;
    std::shared_ptr<FakeWindowControl> control;
    std::shared_ptr<SettingsCubit> settings;
    QQuickItem *frame = nullptr;
};

} // namespace

class WindowFrameTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showPreparesTheWindowAsItWasNeverChanged_data()
    {
        QTest::addColumn<bool>("custom");
        QTest::addColumn<QString>("prepared");
        QTest::newRow("own title bar") << true << QStringLiteral("prepareToShow(hidden, 400x500)");
        QTest::newRow("system title bar") << false << QStringLiteral("prepareToShow(normal, 400x500)");
    }
    void showPreparesTheWindowAsItWasNeverChanged()
    {
        QFETCH(bool, custom);
        QFETCH(QString, prepared);
        auto control = std::make_shared<FakeWindowControl>();
        // The window starts out maximised and in full screen, so the test can see that show()
        // clears both.
        control->maximized = true;
        control->fullScreen = true;
        NativeDesktopWindow window(control);
        await(window.show(custom));
        // The whole list is compared, which fixes the order as well: the title bar and size are
        // prepared first, so the window doesn't appear in its old shape, and the focus comes last.
        QCOMPARE(control->calls, (QStringList{prepared, QStringLiteral("show"), QStringLiteral("focus")}));
        QVERIFY(!control->maximized);
        QVERIFY(!control->fullScreen);
    }

    void statusStartsWithTheWindowsStateThenFollowsEvents()
    {
        auto control = std::make_shared<FakeWindowControl>();
        control->maximized = true;
        NativeDesktopWindow window(control);
        QList<WindowStatus> seen;
        Subscription subscription = window.watchStatus({[&seen](const WindowStatus &status) { seen << status; }});
        // The first status needs the event loop and is waited for. The later ones are delivered
        // inside send() and can be compared directly.
        QTRY_COMPARE(seen.size(), 1);
        // The fields are focused, full screen and maximised, in that order; the last one is true
        // because the control was maximised before.
        QCOMPARE(seen.at(0), (WindowStatus{true, false, true}));

        control->send(WindowControl::Event::blur);
        control->send(WindowControl::Event::enterFullScreen);
        control->send(WindowControl::Event::unmaximize);
        control->send(WindowControl::Event::focus);
        control->send(WindowControl::Event::leaveFullScreen);
        // One status for each event, with one field changed and the others carried over. Leaving
        // full screen, for example, keeps the focus regained just before.
        QCOMPARE(seen.mid(1), (QList<WindowStatus>{{false, false, true},
                                                   {false, true, true},
                                                   {false, true, false},
                                                   {true, true, false},
                                                   {true, false, false}}));

        // Gone from the registry: no more events reach anyone.
        window.dispose();
        control->send(WindowControl::Event::blur);
        // The first status and the five events make six; the blur sent after dispose() adds none.
        QCOMPARE(seen.size(), 6);
    }

    void toggleMaximizeAsksTheWindowFirst()
    {
        auto control = std::make_shared<FakeWindowControl>();
        NativeDesktopWindow window(control);
        // Nobody watches the status here, so the toggle can't rely on events it has seen and has
        // to ask the control for its state.
        await(window.toggleMaximize());
        QVERIFY(control->maximized);
        await(window.toggleMaximize());
        QVERIFY(!control->maximized);
        QCOMPARE(control->calls, (QStringList{QStringLiteral("maximize"), QStringLiteral("unmaximize")}));
    }

    void withoutWindowControlNothingIsSupported()
    {
        NativeDesktopWindow window(nullptr);
        QVERIFY(!window.isSupported());
        // Without a control this has to finish quietly, so callers can show the window without
        // asking isSupported() first.
        await(window.show(true));
        QCOMPARE(await(window.systemButtonSide()), std::optional<WindowButtonSide>());
    }

    void fullScreenHidesTheBarAndKeepsTheContent()
    {
        FrameFixture f;
        QVERIFY(f.barShown());
        // The bar takes up 28 pixels at the top and the content starts below it; in full screen
        // the content moves up to 0.
        QCOMPARE(f.content()->y(), 28.0);
        QCOMPARE(f.count(QStringLiteral("titleBar(hidden)")), 1);

        // The pointer is kept to compare it later: if the frame built its content anew for full
        // screen, the text and the focus of the field would be lost.
        QQuickItem *field = f.field();
        field->setProperty("text", QStringLiteral("typed before"));
        f.send(WindowControl::Event::enterFullScreen);
        QVERIFY(!f.barShown());
        QCOMPARE(f.content()->y(), 0.0);
        f.send(WindowControl::Event::leaveFullScreen);
        QVERIFY(f.barShown());
        QCOMPARE(f.content()->y(), 28.0);
        // The very same field, with what was typed.
        QCOMPARE(f.field(), field);
        QCOMPARE(field->property("text").toString(), QStringLiteral("typed before"));
    }

    void titleFollowsTheFocus()
    {
        FrameFixture f;
        // Looks up the title on each call, so the colour is read as it is after the event just
        // sent.
        auto titleColor = [&f] {
            return f.window.findItem(QStringLiteral("windowTitle"))->property("color").value<QColor>();
        };
        QCOMPARE(titleColor(), Theme::instance()->onSurface());
        f.send(WindowControl::Event::blur);
        QCOMPARE(titleColor(), Theme::instance()->onSurfaceVariant());
        f.send(WindowControl::Event::focus);
        QCOMPARE(titleColor(), Theme::instance()->onSurface());
    }

    void doubleClickMaximisesAndRestores()
    {
        FrameFixture f;
        QQuickItem *bar = f.titleBar();
        // A third along the bar is clear of the window buttons, which would take the click for
        // themselves.
        const QPoint middle = bar->mapToScene(QPointF(bar->width() / 3, bar->height() / 2)).toPoint();
        QTest::mouseDClick(&f.window.window(), Qt::LeftButton, Qt::NoModifier, middle);
        // The frame's state follows the window's events, so waiting for it covers the whole way:
        // double click, call, event and property.
        QTRY_VERIFY(f.frameState()->property("maximized").toBool());
        QCOMPARE(f.count(QStringLiteral("maximize")), 1);
        f.window.settle();
        QTest::mouseDClick(&f.window.window(), Qt::LeftButton, Qt::NoModifier, middle);
        QTRY_VERIFY(!f.frameState()->property("maximized").toBool());
        QCOMPARE(f.count(QStringLiteral("unmaximize")), 1);
    }

    void dragOnTheBarMovesTheWindow()
    {
        FrameFixture f;
        QQuickItem *bar = f.titleBar();
        QQuickWindow *window = &f.window.window();
        QPoint at = bar->mapToScene(QPointF(bar->width() / 4, bar->height() / 2)).toPoint();
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
        // Six small steps, 30 pixels across and 12 down in total, like a real hand: the first ones
        // are too short to count as a drag, the later ones go beyond that distance.
        for (int i = 0; i < 6; ++i) {
            at += QPoint(5, 2);
            QTest::mouseMove(window, at);
        }
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at);
        // The motion goes on after the drag has begun, yet the window system is asked for a single
        // move.
        QCOMPARE(f.count(QStringLiteral("startDragging")), 1);
    }

    // Once the window system has the move, the window loses the focus and
    // Qt Quick drops the drag; the press's last motion, delivered again as
    // the button comes up, must not start a second move (under a window
    // manager that one follows the pointer with no button held). A new
    // press moves again, and a double click right after still maximises.
    void oneMovePerPress()
    {
        FrameFixture f;
        QQuickItem *bar = f.titleBar();
        QQuickWindow *window = &f.window.window();
        QPoint at = bar->mapToScene(QPointF(bar->width() / 4, bar->height() / 2)).toPoint();
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
        for (int i = 0; i < 6; ++i) {
            at += QPoint(5, 2);
            QTest::mouseMove(window, at);
        }
        // The move has to begin while the button is still down, not at the release.
        QCOMPARE(f.count(QStringLiteral("startDragging")), 1);
        QEvent deactivate(QEvent::WindowDeactivate);
        // Sent straight to the window and handled before the call returns, so the drag is already
        // dropped when the next motion arrives.
        QCoreApplication::sendEvent(window, &deactivate);
        // This jump alone is long enough to count as a new drag, which makes the check after the
        // release meaningful.
        at += QPoint(40, 20);
        QTest::mouseMove(window, at);
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(f.count(QStringLiteral("startDragging")), 1);

        // Back to the starting point, because the position has wandered 70 pixels right and 32
        // down by now and may be off the bar.
        at = bar->mapToScene(QPointF(bar->width() / 4, bar->height() / 2)).toPoint();
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
        for (int i = 0; i < 6; ++i) {
            at += QPoint(5, 2);
            QTest::mouseMove(window, at);
        }
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(f.count(QStringLiteral("startDragging")), 2);

        QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, at);
        QTRY_VERIFY(f.frameState()->property("maximized").toBool());
        // The presses of the double click have not begun another move, so the count stays at two.
        QCOMPARE(f.count(QStringLiteral("startDragging")), 2);
    }

    void windowButtonsAct_data()
    {
        QTest::addColumn<QString>("button");
        // The text under which the control notes the call. The window starts out not maximised, so
        // the third button asks for "maximize" and not for the way back.
        QTest::addColumn<QString>("call");
        QTest::newRow("close") << QStringLiteral("closeButton") << QStringLiteral("close");
        QTest::newRow("minimise") << QStringLiteral("minimizeButton") << QStringLiteral("minimize");
        QTest::newRow("maximise") << QStringLiteral("maximizeButton") << QStringLiteral("maximize");
    }
    void windowButtonsAct()
    {
        QFETCH(QString, button);
        QFETCH(QString, call);
        FrameFixture f;
        // A click on the bar leaves the keyboard focus where it was.
        QCOMPARE(f.window.findItem(button)->property("focusPolicy").toInt(), int(Qt::NoFocus));
        // The click goes through the window like a user's, so a button that is covered or can't be
        // reached fails here too.
        QVERIFY(f.window.click(f.window.findItem(button)));
        QCOMPARE(f.count(call), 1);
    }

    void buttonsStandOnTheChosenSide_data()
    {
        QTest::addColumn<int>("placement");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("left");
        const int unknown = int(WindowButtonPlacement::unknown);
        const int onLeft = int(WindowButtonPlacement::left);
        // The rows give the order of precedence: a stored left or right wins over the desktop,
        // "automatic" takes the desktop's side, and an unknown desktop means right.
        QTest::newRow("desktop unknown") << unknown << QStringLiteral("automatic") << false;
        QTest::newRow("desktop left") << onLeft << QStringLiteral("automatic") << true;
        QTest::newRow("setting right over desktop left") << onLeft << QStringLiteral("right") << false;
        QTest::newRow("setting left") << unknown << QStringLiteral("left") << true;
    }
    void buttonsStandOnTheChosenSide()
    {
        QFETCH(int, placement);
        QFETCH(QString, setting);
        QFETCH(bool, left);
        // enumFromName() gives an optional that is used here unchecked, so the names in the table
        // must be real names of the enum.
        FrameFixture f(WindowButtonPlacement(placement), *enumFromName<WindowButtonSide>(setting));
        QQuickItem *close = f.window.findItem(QStringLiteral("closeButton"));
        QQuickItem *bar = f.titleBar();
        // Left means that the button begins before the middle of the bar. The desktop's side is
        // asked for asynchronously, so the buttons may change sides after loading and the check is
        // repeated.
        QTRY_COMPARE(close->mapToItem(bar, QPointF(0, 0)).x() < bar->width() / 2, left);
    }

    void switchingToTheSystemBarTakesEffectAtOnce()
    {
        FrameFixture f;
        await(f.settings->setTitleBar(WindowTitleBar::system));
        f.window.settle();
        QVERIFY(!f.barShown());
        QCOMPARE(f.content()->y(), 0.0);
        QVERIFY(!f.control->titleBarHidden);
        // With the system's title bar the system's own frame does the resizing; a second border
        // inside the content would catch clicks meant for it.
        QVERIFY(!f.window.findItem(QStringLiteral("resizeBorder"))->isVisible());
        await(f.settings->setTitleBar(WindowTitleBar::korvel));
        f.window.settle();
        QVERIFY(f.barShown());
        QVERIFY(f.control->titleBarHidden);
        // The first entry comes from building the fixture, the other two from the changes above.
        // Comparing the whole list also shows that no change was passed on twice.
        QCOMPARE(f.control->calls.filter(QStringLiteral("titleBar(")),
                 (QStringList{QStringLiteral("titleBar(hidden)"), QStringLiteral("titleBar(normal)"),
                              QStringLiteral("titleBar(hidden)")}));
    }

    void oneBrightnessPerThemeChange()
    {
        FrameFixture f;
        // Building the frame reports the brightness once, which is the first entry of the list
        // checked below.
        QCOMPARE(f.control->calls.filter(QStringLiteral("brightness")), QStringList{QStringLiteral("brightness(light)")});
        Theme::instance()->setDark(true);
        // Sets the value it already has and so must not lead to another call.
        Theme::instance()->setDark(true);
        Theme::instance()->setDark(false);
        QCOMPARE(f.control->calls.filter(QStringLiteral("brightness")),
                 (QStringList{QStringLiteral("brightness(light)"), QStringLiteral("brightness(dark)"),
                              QStringLiteral("brightness(light)")}));
    }

    void edgesResizeTheFramelessWindow()
    {
        FrameFixture f;
        QQuickWindow *window = &f.window.window();
        f.window.clickAt(QPointF(2, 300));
        // Two pixels inside the lower right corner, where both edges meet: the call has to carry
        // the two flags joined, not one of them.
        f.window.clickAt(QPointF(window->width() - 2, window->height() - 2));
        QCOMPARE(f.control->calls.filter(QStringLiteral("startResizing")),
                 (QStringList{QStringLiteral("startResizing(%1)").arg(int(Qt::LeftEdge)),
                              QStringLiteral("startResizing(%1)").arg(int(Qt::RightEdge | Qt::BottomEdge))}));
        // Each edge and corner shows the cursor of its direction.
        QHash<int, int> cursors;
        for (QQuickItem *edge : f.window.findItem(QStringLiteral("resizeBorder"))->childItems())
            cursors.insert(edge->property("edges").toInt(), edge->property("cursorShape").toInt());
        // Comparing whole maps shows that none of the eight directions is missing and that there
        // is no extra one. Opposite corners share a cursor, as they are pulled along the same
        // diagonal.
        const QHash<int, int> expected{
            {int(Qt::LeftEdge), Qt::SizeHorCursor},
            {int(Qt::RightEdge), Qt::SizeHorCursor},
            {int(Qt::TopEdge), Qt::SizeVerCursor},
            {int(Qt::BottomEdge), Qt::SizeVerCursor},
            {int(Qt::TopEdge | Qt::LeftEdge), Qt::SizeFDiagCursor},
            {int(Qt::BottomEdge | Qt::RightEdge), Qt::SizeFDiagCursor},
            {int(Qt::TopEdge | Qt::RightEdge), Qt::SizeBDiagCursor},
            {int(Qt::BottomEdge | Qt::LeftEdge), Qt::SizeBDiagCursor},
        };
        QCOMPARE(cursors, expected);
        // A maximised window has no border to pull.
        f.send(WindowControl::Event::maximize);
        f.window.clickAt(QPointF(2, 300));
        // Still the two calls from the clicks before: the same point on the left edge no longer
        // starts a resize.
        QCOMPARE(f.control->calls.filter(QStringLiteral("startResizing")).size(), 2);
    }

    void barStaysAboveDialogs()
    {
        FrameFixture f;
        // Loaded as a second view into the same window, so the dialog opens over the frame that is
        // already there.
        QQuickItem *holder = f.window.load(R"(
            import QtQuick
            import QtQuick.Controls
            Item {
                Dialog { objectName: "dialog"; modal: true; anchors.centerIn: Overlay.overlay; width: 200; height: 100 }
            }
        )");
        QVERIFY(holder);
        QObject *dialog = f.window.find(QStringLiteral("dialog"));
        QVERIFY(dialog);
        QMetaObject::invokeMethod(dialog, "open");
        f.window.settle();
        // A modal dialog keeps clicks from what lies below it, so this one gets through only if
        // the title bar is above the dialog's overlay; otherwise the window couldn't be closed
        // while a dialog is open.
        QVERIFY(f.window.click(f.window.findItem(QStringLiteral("closeButton"))));
        QCOMPARE(f.count(QStringLiteral("close")), 1);
    }

    void registryResetReleasesTheWindow()
    {
        auto control = std::make_shared<FakeWindowControl>();
        serviceLocator().registerLazySingleton<DesktopWindow>(
            [control] { return std::make_shared<NativeDesktopWindow>(control); },
            [](DesktopWindow &desktop) -> QCoro::Task<void> {
                static_cast<NativeDesktopWindow &>(desktop).dispose();
                co_return;
            });
        // The test holds its own share of the window, so the window outlives the reset. That the
        // blur below goes unheard must therefore come from dispose(), called by the registry, and
        // not from the object being gone.
        auto window = serviceLocator().get<DesktopWindow>();
        int statuses = 0;
        Subscription subscription = window->watchStatus({[&statuses](const WindowStatus &) { ++statuses; }});
        QTRY_COMPARE(statuses, 1);
        resetRegistry();
        control->send(WindowControl::Event::blur);
        QCOMPARE(statuses, 1);
    }
};

QTEST_MAIN(WindowFrameTest)
#include "tst_window_frame.moc"
