/*
 * Follows QR codes along the whole path: text becomes a matrix, the matrix an image or a painted
 * view, and an image or camera frame becomes text again. The scanner tests install a camera, give
 * a CodeScanner a video sink and then call componentComplete(), with settings that must apply from
 * the start made before that call. The installed camera and the default options are static state
 * shared by the tests, so cleanup() resets both. Several scanner tests depend on real time and use
 * waits with generous limits.
 */
#include "core/crypto/pairing_code.h"
#include "core/qr/camera_module.h"
#include "core/qr/code_scanner.h"
#include "core/qr/qr_code.h"
#include "core/qr/qr_code_view.h"
#include "core/qr/qr_decoder.h"
#include "camera/qt_camera.h"
#include "support/test_support.h"

#include <QPainter>
#include <QSignalSpy>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

using namespace korvel;
using namespace korvel::test;

namespace {

// A camera picture: a grey room with the code on a light card, off centre.
QImage scene(const QString &text, QSize size = QSize(1280, 720))
{
    // At 1280 x 720 the card covers x 550 to 850 and y 200 to 500, and the code starts at (580,
    // 230). The code is drawn without a quiet zone of its own, so those 30 px of card, a little
    // over four modules of 7 px, serve as one. From there 270 px remain, so a code wider than 38
    // modules would run off the card.
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(0x50, 0x4c, 0x48));
    QPainter painter(&picture);
    painter.fillRect(QRect(size.width() / 2 - 90, size.height() / 2 - 160, 300, 300), QColor(0xf0, 0xee, 0xea));
    // The result of encode() is dereferenced unchecked, so the text must be one that fits a QR
    // code. Light modules stay transparent and let the card show through.
    const QImage code = renderQr(*QrMatrix::encode(text), 7, 0);
    painter.drawImage(QPoint(size.width() / 2 - 60, size.height() / 2 - 130), code);
    return picture;
}

// A camera that opens but never sends a picture.
class SilentCamera final : public QrScanner {
    class Feed final : public CameraFeed {
    public:
        // The receiver is ignored, so no frame ever reaches it and the scanner has to give up by
        // its first-frame timeout.
        void start(QObject *) override {}
    };

public:
    std::unique_ptr<CameraFeed> openCamera() override { return std::make_unique<Feed>(); }
};

} // namespace

class TstQrCode : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after each test function and each data row. Without it the "none
    // installed" row could find the camera of an earlier test, and the 300 ms timeout set in
    // cameraUnavailable() would carry over to later scanners.
    void cleanup()
    {
        CodeScanner::installCamera(nullptr);
        CodeScanner::setDefaultOptions({});
    }

    // Drawn by libqrencode, read back by ZXing.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("modulePixels");
        QTest::newRow("offer") << PairingCode::generate(PairingRole::offer).text() << 4;
        QTest::newRow("request, one pixel per module") << PairingCode::generate(PairingRole::request).text() << 1;
        QTest::newRow("lower case and symbols") << QStringLiteral("https://korvel.example/s/movie/603?x=ä") << 3;
        QTest::newRow("long") << QString(600, QLatin1Char('k')) << 2;
    }
    void roundTrip()
    {
        QFETCH(QString, text);
        QFETCH(int, modulePixels);
        const std::optional<QrMatrix> matrix = QrMatrix::encode(text);
        QVERIFY(matrix);
        // Colours are passed because the default light modules are transparent; the margin of 4
        // modules is the quiet zone a reader expects around the code.
        const QImage image = renderQr(*matrix, modulePixels, 4, Qt::black, Qt::white);
        QCOMPARE(ZXingQrDecoder().decode(image), std::optional(text));
    }

    // Level L and the smallest version: the 42 characters of a pairing code
    // fit version 2 (25 modules); level M would need version 3.
    void pairingCodesUseLevelL()
    {
        const std::optional<QrMatrix> matrix = QrMatrix::encode(PairingCode::generate(PairingRole::offer).text());
        QVERIFY(matrix);
        // A QR code has 17 + 4 x version modules a side: version 2 gives 25, version 3 would give
        // 29.
        QCOMPARE(matrix->size(), 25);
    }

    // Every module is a square of whole pixels of one colour; dark runs
    // leave no gap between their modules.
    void modulesAreWholePixels()
    {
        const QrMatrix matrix = *QrMatrix::encode(PairingCode::generate(PairingRole::request).text());
        const int module = 7;
        const QImage image = renderQr(matrix, module, 1);
        // One quiet module on each side adds 2: a code of 25 modules gives (25 + 2) x 7 = 189 px.
        QCOMPARE(image.width(), (matrix.size() + 2) * module);
        for (int y = 0; y < matrix.size(); ++y) {
            for (int x = 0; x < matrix.size(); ++x) {
                const QRgb expected = matrix.isDark(x, y) ? qRgba(0, 0, 0, 255) : qRgba(0, 0, 0, 0);
                for (int py = 0; py < module; ++py) {
                    for (int px = 0; px < module; ++px) {
                        // The + 1 steps over the quiet zone: module 0 covers pixels 7 to 13 in
                        // each direction.
                        const QRgb pixel = image.pixel((x + 1) * module + px, (y + 1) * module + py);
                        if (pixel != expected)
                            QFAIL(qPrintable(QStringLiteral("module %1,%2 pixel %3,%4").arg(x).arg(y).arg(px).arg(py)));
                    }
                }
            }
        }
        // The quiet zone is transparent.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }

    void viewLayout_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("padding");
        QTest::addColumn<int>("modules");
        QTest::addColumn<int>("modulePixels");
        QTest::addColumn<int>("offset");
        // Padding comes off both sides, then whole pixels are shared out: 240 - 32 = 208, and 208
        // / 25 gives 8. The code is then 200 px wide and centred, so the offset is (240 - 200) / 2
        // = 20.
        QTest::newRow("240 at 1x") << 240 << 16 << 25 << 8 << 20;
        QTest::newRow("240 at 1.5x") << 360 << 24 << 25 << 12 << 30;
        // 480 - 64 = 416 gives 14 px for each of 29 modules; 406 px are used and half of the
        // remaining 74 is the offset, 37.
        QTest::newRow("240 at 2x") << 480 << 32 << 29 << 14 << 37;
        // Only 40 - 32 = 8 px are left for 25 modules, less than one pixel each, so the layout is
        // all zero.
        QTest::newRow("too small") << 40 << 16 << 25 << 0 << 0;
        QTest::newRow("no code") << 240 << 16 << 0 << 0 << 0;
    }
    void viewLayout()
    {
        QFETCH(int, side);
        QFETCH(int, padding);
        QFETCH(int, modules);
        QFETCH(int, modulePixels);
        QFETCH(int, offset);
        const QrCodeView::Layout layout = QrCodeView::layout(side, padding, modules);
        QCOMPARE(layout.modulePixels, modulePixels);
        QCOMPARE(layout.offset, offset);
        // A layout that draws nothing has offset 0, which is below the padding, so the check
        // applies only where there is a code.
        if (modulePixels > 0)
            QVERIFY(layout.offset >= padding);
    }

    // What the view paints is a code a camera can read.
    void viewPaintsAReadableCode()
    {
        QrCodeView view;
        view.setSize(QSizeF(240, 240));
        const QString text = PairingCode::generate(PairingRole::offer).text();
        view.setText(text);
        QCOMPARE(view.modules(), 25);
        QImage canvas(240, 240, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        view.paint(&painter);
        // Ended by hand so that painting is finished before the canvas is read below.
        painter.end();
        QCOMPARE(ZXingQrDecoder().decode(canvas), std::optional(text));
        // 16 px of quiet padding stay white.
        QCOMPARE(canvas.pixel(16, 16), qRgb(255, 255, 255));
        // The code begins at 20, the offset of the "240 at 1x" row; pixels 16 to 19 are what
        // rounding down to 8 px modules left over.
        QCOMPARE(canvas.pixel(20, 20), qRgb(0, 0, 0)); // the finder pattern's corner
    }

    // Camera frames are read by their brightness.
    void cameraFramesAreRead()
    {
        const QString text = PairingCode::generate(PairingRole::offer).text();
        const QImage picture = scene(text);
        const QVideoFrame nv12 = nv12Frame(picture);
        QCOMPARE(nv12.pixelFormat(), QVideoFrameFormat::Format_NV12);
        const QImage grey = luminanceImage(nv12);
        // An NV12 frame holds colour data after the brightness plane; the grey image must have the
        // height of the picture alone.
        QCOMPARE(grey.size(), QSize(1280, 720));
        QCOMPARE(grey.format(), QImage::Format_Grayscale8);
        QCOMPARE(ZXingQrDecoder().decode(grey), std::optional(text));

        // Packed YUYV: brightness in every other byte.
        QVideoFrame yuyv(QVideoFrameFormat(QSize(4, 2), QVideoFrameFormat::Format_YUYV));
        QVERIFY(yuyv.map(QVideoFrame::WriteOnly));
        // Pixel x has its brightness in byte 2x: pixel (1, 0) is byte 2 of the first row, 20, and
        // pixel (3, 1) is byte 6 of the second, 80. Reading a colour byte by mistake would give
        // 128.
        const uchar bytes[2][8] = {{10, 128, 20, 128, 30, 128, 40, 128}, {50, 128, 60, 128, 70, 128, 80, 128}};
        // Copied row by row, because a frame's rows may be padded beyond the 8 bytes of picture
        // data.
        for (int y = 0; y < 2; ++y)
            std::memcpy(yuyv.bits(0) + y * yuyv.bytesPerLine(0), bytes[y], 8);
        // The write mapping has to end before the frame can be mapped again for reading.
        yuyv.unmap();
        const QImage packed = luminanceImage(yuyv);
        QCOMPARE(packed.pixelColor(1, 0).red(), 20);
        QCOMPARE(packed.pixelColor(3, 1).red(), 80);

        // A picture without a code reads as none.
        QImage empty(640, 480, QImage::Format_RGB32);
        empty.fill(Qt::gray);
        QCOMPARE(ZXingQrDecoder().decode(luminanceImage(nv12Frame(empty))), std::nullopt);
        QCOMPARE(luminanceImage(QVideoFrame()), QImage());
    }

    // The scanner reports the first code once, however many frames show it,
    // and reads only a few frames a second.
    void scannerReportsTheFirstCodeOnce()
    {
        const QString text = PairingCode::generate(PairingRole::request).text();
        CodeScanner::installCamera(std::make_shared<StillCameraScanner>(scene(text), 30));
        // Declared before the scanner, so the sink is destroyed after it.
        QVideoSink sink;
        CodeScanner scanner;
        QSignalSpy detected(&scanner, &CodeScanner::detected);
        scanner.setVideoSink(&sink);
        // No QML engine creates this scanner, so the call that would normally follow its property
        // setup is made by hand.
        scanner.componentComplete();
        QVERIFY(detected.wait(3000));
        // The same picture stays in front of the camera for another 600 ms; a second report would
        // raise the count to 2.
        QTest::qWait(600);
        QCOMPARE(detected.count(), 1);
        QCOMPARE(detected.first().first().toString(), text);
        QVERIFY(scanner.isAvailable());
        QVERIFY(scanner.isShowing());
    }

    // The program's cameras come from the camera module, found beside the
    // App library and loaded when a camera is first opened.
    void camerasOfTheModuleRead()
    {
        QVERIFY(cameraModule());
        const QString text = PairingCode::generate(PairingRole::offer).text();
        // The text is captured by value: the camera stays installed until cleanup(), when this
        // function's locals are gone.
        CodeScanner::installCamera(std::make_shared<ModuleCamera>([text](CameraModule &module) {
            return module.stillCamera(scene(text), 30, std::chrono::milliseconds(0));
        }));
        QVideoSink sink;
        CodeScanner scanner;
        QSignalSpy detected(&scanner, &CodeScanner::detected);
        scanner.setVideoSink(&sink);
        scanner.componentComplete();
        QVERIFY(detected.wait(3000));
        QCOMPARE(detected.first().first().toString(), text);

        // Anything but a video sink shows no picture: no camera then.
        CodeScanner::installCamera(std::make_shared<ModuleCamera>([text](CameraModule &module) {
            return module.stillCamera(scene(text), 30, std::chrono::milliseconds(0));
        }));
        QObject notASink;
        CodeScanner blind;
        blind.setVideoSink(&notASink);
        blind.componentComplete();
        // Polled, since the scanner need not have settled its availability when
        // componentComplete() returns.
        QTRY_VERIFY(!blind.isAvailable());
    }

    void scannerReadsAFewFramesASecond()
    {
        QImage blank(1280, 720, QImage::Format_RGB32);
        // A picture without a code, so no detection can influence how many frames are read.
        blank.fill(Qt::darkGray);
        CodeScanner::installCamera(std::make_shared<StillCameraScanner>(blank, 30));
        QVideoSink sink;
        CodeScanner scanner;
        scanner.setVideoSink(&sink);
        scanner.componentComplete();
        QTest::qWait(1000);
        // The bounds leave room for timing on a busy machine; on failure the message shows the
        // actual count.
        QVERIFY2(scanner.framesRead() >= 2 && scanner.framesRead() <= 6, qPrintable(QString::number(scanner.framesRead())));
        // Together with at least 2 frames read, this means 18 or more arrived, so the low reading
        // count comes from skipping frames and not from a slow camera.
        QVERIFY(scanner.framesDropped() > 15);
    }

    void scannerWithoutReading()
    {
        CodeScanner::installCamera(
            std::make_shared<StillCameraScanner>(scene(PairingCode::generate(PairingRole::offer).text()), 30));
        QVideoSink sink;
        CodeScanner scanner;
        QSignalSpy detected(&scanner, &CodeScanner::detected);
        // Turned off before the camera starts, so not even the first frame is read.
        scanner.setDetecting(false);
        scanner.setVideoSink(&sink);
        scanner.componentComplete();
        // Waits until pictures are showing; without that, the zero counts below would also hold
        // for a camera that had not started.
        QVERIFY(waitUntil([&] { return scanner.isShowing(); }));
        QTest::qWait(300);
        QCOMPARE(detected.count(), 0);
        QCOMPARE(scanner.framesRead(), 0);
    }

    // No camera, a camera that fails to start, one that never sends: the
    // scanner says so instead of waiting.
    void cameraUnavailable_data()
    {
        QTest::addColumn<QString>("camera");
        QTest::newRow("none installed") << "none";
        QTest::newRow("device without camera") << "absent";
        QTest::newRow("sends nothing") << "silent";
    }
    void cameraUnavailable()
    {
        QFETCH(QString, camera);
        CodeScanner::Options options;
        // Far shorter than the 2000 ms waited below, so the silent camera times out within the
        // test.
        options.firstFrameTimeout = std::chrono::milliseconds(300);
        CodeScanner::setDefaultOptions(options);
        // "none" matches neither branch and leaves no camera installed. A null image stands for a
        // device that has no camera.
        if (camera == QLatin1String("absent"))
            CodeScanner::installCamera(std::make_shared<StillCameraScanner>(QImage()));
        else if (camera == QLatin1String("silent"))
            CodeScanner::installCamera(std::make_shared<SilentCamera>());
        QVideoSink sink;
        CodeScanner scanner;
        scanner.setVideoSink(&sink);
        scanner.componentComplete();
        QVERIFY(waitUntil([&] { return !scanner.isAvailable(); }, 2000));
        QVERIFY(!scanner.isShowing());
    }
};

QTEST_MAIN(TstQrCode)
#include "tst_qr_code.moc"
