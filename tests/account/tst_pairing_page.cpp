// The pairing screen as a person uses it: a device outside any chain opens
// it, scans the offer another device shows with its (still) camera, and
// joins; a device without a camera is told so.

#include "account_fixture.h"

#include "core/di/injection.h"
#include "core/di/service_locator.h"
#include "core/qr/code_scanner.h"
#include "core/qr/qr_code.h"
#include "core/widgets/snack_bars.h"
#include "l10n/texts.h"
#include "camera/qt_camera.h"
#include "support/page_host.h"
#include "support/qml_types.h"

#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

using namespace korvel;
using namespace korvel::test;

namespace {

// Draws one camera frame with the QR code of `text` in its middle, so that a scanner fed this
// still image finds a readable code. The encoding result is used directly, so `text` has to be
// something that `QrMatrix::encode` can encode.
QImage cameraPicture(const QString &text)
{
    QImage picture(1280, 720, QImage::Format_RGB32);
    picture.fill(QColor(0x55, 0x50, 0x4b));
    QPainter painter(&picture);
    const QImage code = renderQr(*QrMatrix::encode(text), 8, 2, Qt::black, Qt::white);
    // 640 and 360 are the middle of the 1280 by 720 frame; half the code's size is taken off to
    // get its top left corner, so a code 300 wide would start at x = 490.
    painter.drawImage(QPoint(640 - code.width() / 2, 360 - code.height() / 2), code);
    return picture;
}

} // namespace

class TstPairingPage : public QObject {
    Q_OBJECT

    KorvelTestServer server;
    std::unique_ptr<TempDataDir> data;
    std::unique_ptr<QQuickView> view;
    // Set by `init` for the current test and not owned here; it must not be used once `cleanup`
    // has reset the view.
    QObject *navigator = nullptr;

    // Null while the navigator has no current page, so callers test it before reading its name.
    QObject *currentPage() const { return navigator->property("currentItem").value<QObject *>(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server.start());
        // The program's server address is read once, so before anything asks.
        useTestServer(server);
        Texts::instance()->setLanguage(QStringLiteral("en"));
        registerQmlTypes();
    }

    // Gives each test its own data directory, services and window. The services are configured
    // before the window, since the pages shown in it use them.
    void init()
    {
        data = std::make_unique<TempDataDir>();
        await(configureDependencies(fakePlatform()));
        view = std::make_unique<QQuickView>();
        QString error;
        navigator = showNavigator(*view, QStringLiteral("previousScreen"), error);
        QVERIFY2(navigator, qPrintable(error));
    }

    void cleanup()
    {
        // The window goes first, while the services its pages use still exist. The installed
        // camera is held outside this object, so it is taken out here or the next test would scan
        // with it.
        view.reset();
        CodeScanner::installCamera(nullptr);
        await(serviceLocator().reset());
        data.reset();
    }

    void scanningAnOfferJoinsTheChain()
    {
        // The other device, in a chain, shows its offer.
        auto clock = std::make_shared<FakeClock>(SystemClock().now());
        AccountDevice chain(server, clock);
        succeed(chain.account->createChain());
        const ShownCodeRef offer = succeed(chain.account->showOffer());
        // The still picture carries the very text the other device shows, and the camera is in
        // place before the scan screen opens.
        CodeScanner::installCamera(std::make_shared<StillCameraScanner>(cameraPicture(offer->code.text()), 15));

        QObject *pairing = openPage(navigator, QStringLiteral("PairingPage"));
        QVERIFY(pairing);
        // The spy listens before the scanner opens, so the signal can't be missed. `finished` is
        // looked up by its signature at run time.
        QSignalSpy finished(pairing, SIGNAL(finished(bool)));
        // This device shows a request meanwhile.
        QVERIFY(waitUntil([&] {
            QQuickItem *code = findVisible(pairing, QStringLiteral("pairingCode"));
            return code && !code->property("text").toString().isEmpty();
        }));
        QVERIFY(findVisible(pairing, QStringLiteral("pairingCode"))->property("text").toString().contains(":R:"));

        QMetaObject::invokeMethod(pairing, "openScanner");
        QVERIFY(waitUntil([&] { return currentPage() && currentPage()->objectName() == QLatin1String("scanPage"); }));

        // The camera reads the offer; the scan screen closes and the pairing
        // screen joins and closes with its confirmation.
        QVERIFY(finished.wait(8000));
        QCOMPARE(finished.first().first().toBool(), true);
        QVERIFY(serviceLocator().get<ServeClient>()->account());
        // Equal sync keys show that this device joined the other one's chain; having an account
        // alone would also be true after starting a new chain.
        QCOMPARE(serviceLocator().get<ServeClient>()->account()->syncKey, chain.client->account()->syncKey);
        auto *snackBars =
            view->engine()->singletonInstance<SnackBars *>(qmlTypeId("Korvel", 1, 0, "SnackBars"));
        QVERIFY(snackBars);
        QCOMPARE(snackBars->message(), QStringLiteral("Connected \u2013 your library is being synced."));
        // Depth 1 means that both the scan and the pairing screen are gone and the previous screen
        // is left.
        QVERIFY(waitUntil([&] { return navigator->property("depth").toInt() == 1; }));
    }

    void withoutACameraTheScanScreenSaysSo()
    {
        // A null image plays the device without a camera: the scanner exists but has no picture to
        // give.
        CodeScanner::installCamera(std::make_shared<StillCameraScanner>(QImage()));
        QObject *scan = openPage(navigator, QStringLiteral("ScanPage"));
        QVERIFY(scan);
        QVERIFY(waitUntil([&] { return findVisible(scan, QStringLiteral("cameraUnavailable")) != nullptr; }, 3000));
        QCOMPARE(findVisible(scan, QStringLiteral("cameraUnavailable"))->property("text").toString(),
                 QStringLiteral("The camera isn't available."));
        QVERIFY(!findVisible(scan, QStringLiteral("cameraPicture")));
    }
};

QTEST_MAIN(TstPairingPage)
#include "tst_pairing_page.moc"
