/*
 * Checks the desktop window control on real QQuickWindow objects and, with tables of plain values,
 * the functions behind it that read a button layout, fit a saved frame to the screens and load a
 * stored placement. Tests that show a window put a control on it, call prepareToShow() and then
 * show(), and act on it afterwards. The window system may answer late, so states are mostly polled
 * with QTRY macros rather than read once. Each test makes its own window and control; a placement
 * passes from one control to the next only through an ini file.
 */
#include "services/qt_window_control.h"

#include <QQuickWindow>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QtTest>

using namespace korvel;

class WindowControlTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The colon parts the left side from the right, and the side holding close decides. Without
    // close another window button decides, and without a colon the whole text counts as left.
    void buttonLayoutOfTheDesktop_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("placement");
        const int left = int(WindowButtonPlacement::left);
        const int right = int(WindowButtonPlacement::right);
        const int unknown = int(WindowButtonPlacement::unknown);
        QTest::newRow("GNOME default") << QStringLiteral("appmenu:close") << right;
        QTest::newRow("all right") << QStringLiteral("appmenu:minimize,maximize,close") << right;
        QTest::newRow("left like macOS") << QStringLiteral("close,minimize,maximize:") << left;
        // Two buttons stand on the left here and only close on the right, yet the answer is right:
        // it is no majority vote.
        QTest::newRow("close wins over the others") << QStringLiteral("minimize,maximize:close") << right;
        QTest::newRow("no close, minimise left") << QStringLiteral("minimize:appmenu") << left;
        QTest::newRow("spaces") << QStringLiteral(" close , minimize : ") << left;
        QTest::newRow("no colon") << QStringLiteral("close,minimize") << left;
        // The application menu is not a window button, so this layout says as little as an empty
        // one.
        QTest::newRow("no window buttons") << QStringLiteral("appmenu:") << unknown;
        QTest::newRow("empty") << QString() << unknown;
    }
    void buttonLayoutOfTheDesktop()
    {
        QFETCH(QString, layout);
        QFETCH(int, placement);
        QCOMPARE(int(buttonPlacementOf(layout)), placement);
    }

    void aWindowChangedBeforeItShowsOpensNormal_data()
    {
        QTest::addColumn<int>("states");
        QTest::newRow("maximised") << int(Qt::WindowMaximized);
        QTest::newRow("minimised") << int(Qt::WindowMinimized);
        QTest::newRow("full screen") << int(Qt::WindowFullScreen);
    }
    void aWindowChangedBeforeItShowsOpensNormal()
    {
        QFETCH(int, states);
        QQuickWindow window;
        // Below the minimum in both directions, so the size check at the end holds only if the
        // window was enlarged.
        window.resize(300, 300);
        window.setWindowStates(Qt::WindowStates(states));
        QtWindowControl control(&window);
        control.prepareToShow(true, QSize(400, 500));
        control.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowStates(), Qt::WindowStates(Qt::WindowNoState));
        QCOMPARE(window.minimumSize(), QSize(400, 500));
        QVERIFY(window.width() >= 400 && window.height() >= 500);
        QVERIFY(window.flags().testFlag(Qt::FramelessWindowHint));
    }

    void titleBarStyleSwitchesWhileShown()
    {
        QQuickWindow window;
        QtWindowControl control(&window);
        control.prepareToShow(false, QSize(400, 500));
        control.show();
        QVERIFY(!window.flags().testFlag(Qt::FramelessWindowHint));
        control.setTitleBarHidden(true);
        QVERIFY(window.flags().testFlag(Qt::FramelessWindowHint));
        // Changing the frame flag must not take a shown window off the screen.
        QVERIFY(window.isVisible());
        control.setTitleBarHidden(false);
        QVERIFY(!window.flags().testFlag(Qt::FramelessWindowHint));
    }

    void stateChangesBecomeEvents()
    {
        QQuickWindow window;
        QtWindowControl control(&window);
        control.prepareToShow(true, QSize(400, 500));
        control.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Made after the window is exposed, so events from the first showing stay out of the list.
        QSignalSpy events(&control, &WindowControl::windowEvent);
        control.maximize();
        // Each state is awaited before the next is requested; otherwise changes could merge and
        // the exact order below would not hold.
        QTRY_VERIFY(control.isMaximized());
        window.showFullScreen();
        QTRY_VERIFY(control.isFullScreen());
        window.showNormal();
        QTRY_VERIFY(!control.isFullScreen());
        QList<WindowControl::Event> seen;
        for (const QList<QVariant> &event : events)
            seen << event.at(0).value<WindowControl::Event>();
        // Focus depends on the window system and can come or go between the other events, so it is
        // left out of the comparison.
        seen.removeAll(WindowControl::Event::focus);
        seen.removeAll(WindowControl::Event::blur);
        QCOMPARE(seen, (QList<WindowControl::Event>{WindowControl::Event::maximize, WindowControl::Event::unmaximize,
                                                    WindowControl::Event::enterFullScreen,
                                                    WindowControl::Event::leaveFullScreen}));
    }

    void whereTheWindowOpens_data()
    {
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("placed");
        // The two screens lie side by side, the second starting where the first ends. The fallback
        // frame below follows from this one: (1920 - 800) / 2 = 560 and (1080 - 600) / 2 = 240.
        const QRect full(0, 0, 1920, 1080);
        const QRect right(1920, 0, 1280, 1024);
        // Centred on the primary screen.
        const QRect home(560, 240, 800, 600);
        QTest::newRow("where it was left") << QRect(100, 120, 800, 600) << QList<QRect>{full} << QRect(100, 120, 800, 600);
        QTest::newRow("no smaller than the minimum") << QRect(100, 120, 300, 200) << QList<QRect>{full}
                                                     << QRect(100, 120, 400, 500);
        QTest::newRow("no larger than its screen") << QRect(0, 0, 3000, 2000) << QList<QRect>{full} << full;
        // 220 of the 800 pixels in width are still on the screen, enough to leave the frame
        // unmoved.
        QTest::newRow("half off the right edge") << QRect(1700, 100, 800, 600) << QList<QRect>{full}
                                                 << QRect(1700, 100, 800, 600);
        QTest::newRow("off every screen") << QRect(5000, 4000, 800, 600) << QList<QRect>{full} << home;
        // Only 10 pixels in width remain visible (-790 + 800), too few to get hold of, so the
        // window is centred.
        QTest::newRow("left of every screen") << QRect(-790, 100, 800, 600) << QList<QRect>{full} << home;
        // The lower 300 pixels would be visible, but the top edge is out of reach.
        QTest::newRow("title bar above the screen") << QRect(100, -300, 800, 600) << QList<QRect>{full} << home;
        QTest::newRow("on the second screen") << QRect(2000, 100, 800, 600) << QList<QRect>{full, right}
                                              << QRect(2000, 100, 800, 600);
        // The same saved frame as on the second screen above; only the list of screens differs.
        QTest::newRow("the second screen is gone") << QRect(2000, 100, 800, 600) << QList<QRect>{full} << home;
        // The frame spans 2400 to 4000 and the second screen ends at 3200. It is cut to 1280x1024
        // and moved to that screen's corner, the only place where this size fits.
        QTest::newRow("mostly on the smaller second screen")
            << QRect(2400, 50, 1600, 1100) << QList<QRect>{full, right} << QRect(1920, 0, 1280, 1024);
    }
    void whereTheWindowOpens()
    {
        QFETCH(QRect, saved);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, placed);
        QCOMPARE(placeOnScreens(saved, QSize(400, 500), screens), placed);
    }

    // The window opens where the last run left it: its frame, and maximised
    // when it was.
    void theWindowReopensWhereItWasLeft_data()
    {
        QTest::addColumn<bool>("maximized");
        QTest::newRow("normal") << false;
        QTest::newRow("maximised") << true;
    }
    void theWindowReopensWhereItWasLeft()
    {
        QFETCH(bool, maximized);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("window.ini"));
        // Larger than the minimum, so no limit alters it and it can be compared exactly.
        const QRect left(60, 40, 700, 560);
        {
            // The first window and control are gone before the second pair is made, so the second
            // can know the frame only from the file.
            QQuickWindow window;
            QtWindowControl control(&window, {}, file);
            control.prepareToShow(false, QSize(400, 500));
            control.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.setGeometry(left);
            QTRY_COMPARE(window.geometry(), left);
            // The frame counts once it has held a moment.
            QTest::qWait(600);
            if (maximized) {
                control.maximize();
                QTRY_VERIFY(control.isMaximized());
                // Proves that the maximised frame differs, so finding the old frame in the file
                // means that the normal one was kept.
                QVERIFY(window.geometry() != left);
            }
            QVERIFY(control.savePlacement());
        }
        // Reading the file directly tells a fault in saving from one in restoring.
        const std::optional<WindowPlacement> kept = loadWindowPlacement(file);
        QVERIFY(kept);
        QCOMPARE(kept->geometry, left);
        QCOMPARE(kept->maximized, maximized);

        QQuickWindow window;
        QtWindowControl control(&window, {}, file);
        control.prepareToShow(false, QSize(400, 500));
        control.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(control.isMaximized(), maximized);
        QCOMPARE(window.minimumSize(), QSize(400, 500));
        // A maximised window does not have its normal frame, so it has to be restored before the
        // comparison.
        if (maximized) {
            control.unmaximize();
            QTRY_VERIFY(!control.isMaximized());
        }
        QTRY_COMPARE(window.geometry(), left);
    }

    // Qt reports a maximised state as soon as it is asked for; a window
    // system that does not carry it out (X without a window manager, as
    // under Xvfb) leaves the frame alone, and the state goes back.
    void maximisingFollowsTheWindowSystem()
    {
        QQuickWindow window;
        QtWindowControl control(&window);
        control.prepareToShow(false, QSize(400, 500));
        window.setGeometry(QRect(50, 50, 600, 500));
        control.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy events(&control, &WindowControl::windowEvent);
        control.maximize();
        QVERIFY(control.isMaximized());
        // A fixed wait, since either outcome is allowed: polling for one could end before the
        // state had gone back.
        QTest::qWait(2000);
        const bool carriedOut = window.geometry() != QRect(50, 50, 600, 500);
        // Offscreen maximises by itself; a bare X server does not.
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            QVERIFY(carriedOut);
        QCOMPARE(control.isMaximized(), carriedOut);
        QList<WindowControl::Event> seen;
        for (const QList<QVariant> &event : events)
            seen << event.at(0).value<WindowControl::Event>();
        seen.removeAll(WindowControl::Event::focus);
        seen.removeAll(WindowControl::Event::blur);
        // The maximise event comes in both cases, as the state is reported at once; the second
        // follows only when the frame stayed as it was.
        QList<WindowControl::Event> expected{WindowControl::Event::maximize};
        if (!carriedOut)
            expected << WindowControl::Event::unmaximize;
        QCOMPARE(seen, expected);
    }

    void aMissingOrBrokenPlacementIsNone()
    {
        QTemporaryDir folder;
        QVERIFY(!loadWindowPlacement(folder.filePath(QStringLiteral("none.ini"))));
        QFile broken(folder.filePath(QStringLiteral("broken.ini")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // The text is well-formed ini, but the value is no rectangle.
        broken.write("[window]\ngeometry=banana\n");
        // Closing writes out the buffered text; before that the loader could find an empty file.
        broken.close();
        QVERIFY(!loadWindowPlacement(broken.fileName()));
    }

    void unknownLayoutWithoutDesktop()
    {
        QQuickWindow window;
        QtWindowControl control(&window);
        bool done = false;
        // Starts with a value other than the expected one, so the result must come from the
        // answer.
        WindowButtonPlacement placement = WindowButtonPlacement::left;
        // The coroutine reaches its captures through this lambda object, so the lambda is kept in
        // a variable that outlives the wait.
        auto ask = [&]() -> QCoro::Task<void> {
            placement = co_await control.buttonPlacement();
            done = true;
        };
        auto task = ask();
        QTRY_VERIFY(done);
        QCOMPARE(placement, WindowButtonPlacement::unknown);
    }
};

QTEST_MAIN(WindowControlTest)
#include "tst_window_control.moc"
