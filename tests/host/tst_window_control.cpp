#include "services/qt_window_control.h"

#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

using namespace korvel;

class WindowControlTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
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
        QTest::newRow("close wins over the others") << QStringLiteral("minimize,maximize:close") << right;
        QTest::newRow("no close, minimise left") << QStringLiteral("minimize:appmenu") << left;
        QTest::newRow("spaces") << QStringLiteral(" close , minimize : ") << left;
        QTest::newRow("no colon") << QStringLiteral("close,minimize") << left;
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
        QSignalSpy events(&control, &WindowControl::windowEvent);
        control.maximize();
        QTRY_VERIFY(control.isMaximized());
        window.showFullScreen();
        QTRY_VERIFY(control.isFullScreen());
        window.showNormal();
        QTRY_VERIFY(!control.isFullScreen());
        QList<WindowControl::Event> seen;
        for (const QList<QVariant> &event : events)
            seen << event.at(0).value<WindowControl::Event>();
        seen.removeAll(WindowControl::Event::focus);
        seen.removeAll(WindowControl::Event::blur);
        QCOMPARE(seen, (QList<WindowControl::Event>{WindowControl::Event::maximize, WindowControl::Event::unmaximize,
                                                    WindowControl::Event::enterFullScreen,
                                                    WindowControl::Event::leaveFullScreen}));
    }

    void unknownLayoutWithoutDesktop()
    {
        QQuickWindow window;
        QtWindowControl control(&window);
        bool done = false;
        WindowButtonPlacement placement = WindowButtonPlacement::left;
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
