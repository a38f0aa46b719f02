// The whole program starting on a device that belongs to a chain, against
// the local server: how often sync runs at start.

// Qt first: moc needs its configuration before the standard headers.
#include <QtTest>

#include "sync_fixture.h"

#include "core/di/service_locator.h"
#include "features/sync/presentation/sync_cubit.h"
#include "main/app_main.h"
#include "support/fake_window_control.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <qpa/qwindowsysteminterface.h>

using namespace korvel;
using namespace korvel::test;

class TstSyncStart : public QObject {
    Q_OBJECT

    KorvelTestServer server;

    int pulls() const { return server.count("GET", SyncApi::changesPath); }

private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        useTestServer(server);
    }

    void cleanup() { appShutdown(); }

    // One run (two pulls) when the program starts, also once its window
    // has first become the active one; coming back to the program later
    // runs again.
    void startRunsOnce()
    {
        TempDataDir data;
        PlatformServices platform = fakePlatform();
        // Joined in an earlier session: the sign-in is in the keyring.
        {
            Installation earlier(server);
            earlier.createChain();
            std::static_pointer_cast<FakeSecureStore>(platform.secureStore)->entries = earlier.secure->entries;
        }
        QQuickWindow window;
        platform.windowControl = std::make_shared<FakeWindowControl>(&window);
        server.clearRequests();

        await(appMain(platform, window));
        const std::shared_ptr<SyncCubit> sync = serviceLocator().get<SyncCubit>();
        // Signed in once the stored sign-in is read, after the first frame.
        QVERIFY(waitUntil([&] { return sync->signedIn(); }, 10000));
        auto idleAndSynced = [&] { return sync->state().lastSyncedAt && !sync->syncing(); };
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(waitUntil(idleAndSynced, 10000));
        // A run asked for on the way is under way by now.
        QCoreApplication::processEvents();
        QVERIFY(!sync->syncing());
        QCOMPARE(pulls(), 2);

        // The person leaves the program and comes back to it (told as the
        // window system tells it: the offscreen platform has no other
        // program to switch to).
        QWindowSystemInterface::handleApplicationStateChanged<QWindowSystemInterface::SynchronousDelivery>(
            Qt::ApplicationInactive);
        QCOMPARE(pulls(), 2);
        QWindowSystemInterface::handleApplicationStateChanged<QWindowSystemInterface::SynchronousDelivery>(
            Qt::ApplicationActive);
        QVERIFY(sync->syncing());
        QVERIFY(waitUntil([&] { return pulls() == 4 && idleAndSynced(); }, 10000));
        QVERIFY(server.violations().isEmpty());
    }
};

QTEST_MAIN(TstSyncStart)
#include "tst_sync_start.moc"
