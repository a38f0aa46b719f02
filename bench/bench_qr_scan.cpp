// Reading QR codes from camera frames: the time to read one 1280 x 720 NV12
// frame (brightness plane and ZXing) on a worker thread, with and without a
// code in it, and the longest stall of the UI thread while a camera sends
// 30 frames a second to the scanner for 5 s.

#include "core/crypto/pairing_code.h"
#include "core/qr/code_scanner.h"
#include "core/qr/qr_code.h"
#include "core/qr/qr_decoder.h"
#include "camera/qt_camera.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <QVideoSink>
#include <QtConcurrent>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace korvel;

namespace {

// Paints a synthetic camera picture, with a pairing code on a pale card or with the bare
// background when the text is empty, and nv12Frame() turns it into a video frame. The two frames
// made this way first go through the decoder alone in reportReads(). The frame without a code then
// feeds a CodeScanner from a separate thread while a 1 ms timer measures gaps in the UI thread's
// event loop. Last, a QtCameraFeed is opened to see how long start() blocks.
QImage scene(const QString &text)
{
    QImage picture(1280, 720, QImage::Format_RGB32);
    QLinearGradient room(0, 0, 0, 720);
    room.setColorAt(0, QColor(0x5b, 0x55, 0x4f));
    room.setColorAt(1, QColor(0x2e, 0x2a, 0x27));
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), room);
    if (!text.isEmpty()) {
        // The card's centre is 470 + 340 / 2 = 640 and 170 + 380 / 2 = 360, the middle of the
        // picture, where the code is centred too.
        painter.fillRect(QRect(470, 170, 340, 380), QColor(0xf4, 0xf1, 0xee));
        const QImage code = renderQr(*QrMatrix::encode(text), 9, 0);
        painter.drawImage(QPoint(640 - code.width() / 2, 360 - code.height() / 2), code);
    }
    return picture;
}

// An empty expected text stands for a frame without a code: a decoder result of nullopt becomes an
// empty string and matches it.
void reportReads(const char *label, const QVideoFrame &frame, const QString &expected)
{
    ZXingQrDecoder decoder;
    std::vector<double> times;
    bool allRead = true;
    for (int i = 0; i < 60; ++i) {
        // Waiting for result() makes the 60 reads run one after another and keeps the captured
        // locals valid while the worker uses them. The timer starts inside the lambda, so waiting
        // for a pool thread is not counted.
        const double ms = QtConcurrent::run([&] {
                              QElapsedTimer timer;
                              timer.start();
                              const std::optional<QString> text = decoder.decode(luminanceImage(frame));
                              if (text.value_or(QString()) != expected)
                                  allRead = false;
                              return double(timer.nsecsElapsed()) / 1e6;
                          }).result();
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    // With 60 sorted times the median is index 30 and the 90th percentile index 54.
    std::printf("%-34s median %6.2f ms  90th %6.2f ms  max %6.2f ms%s\n", label, times[times.size() / 2],
                times[times.size() * 9 / 10], times.back(), allRead ? "" : "  (NOT READ)");
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString text = PairingCode::generate(PairingRole::offer).text();
    const QVideoFrame withCode = nv12Frame(scene(text));
    const QVideoFrame withoutCode = nv12Frame(scene(QString()));
    reportReads("1280x720 frame with a code", withCode, text);
    reportReads("1280x720 frame without a code", withoutCode, QString());

    // 30 frames a second without a code, so the scanner keeps reading. As a
    // real camera does, the frames are made on a thread of their own and
    // handed to the sink from there.
    class ThreadCamera final : public QrScanner {
        class Feed final : public VideoSinkFeed {
        public:
            explicit Feed(QVideoFrame frame)
                : frame_(std::move(frame))
            {
            }
            ~Feed() override
            {
                // The thread must have ended before its QThread is destroyed. After wait() no tick
                // can touch frame_ any more, and the timer has been deleted through the finished
                // signal.
                thread_.quit();
                thread_.wait();
            }
        protected:
            void startSending(QVideoSink *sink) override
            {
                // Made without a parent, since an object with a parent cannot be moved to another
                // thread.
                auto *timer = new QTimer;
                timer->setTimerType(Qt::PreciseTimer);
                timer->setInterval(33);
                timer->moveToThread(&thread_);
                QObject::connect(&thread_, &QThread::finished, timer, &QObject::deleteLater);
                // The timer is also the context object, so the lambda runs on the timer's thread
                // and the copying does not load the UI thread that is being measured.
                QObject::connect(timer, &QTimer::timeout, timer, [this, sink] {
                    QVideoFrame source = frame_;
                    // Each tick fills a new frame of the same format, so the sink does not get the
                    // same buffer again and again.
                    QVideoFrame frame(source.surfaceFormat());
                    if (source.map(QVideoFrame::ReadOnly) && frame.map(QVideoFrame::WriteOnly)) {
                        for (int plane = 0; plane < source.planeCount(); ++plane)
                            std::memcpy(frame.bits(plane), source.bits(plane), size_t(source.mappedBytes(plane)));
                        frame.unmap();
                        source.unmap();
                        sink->setVideoFrame(frame);
                    }
                });
                thread_.start();
                // A timer can only be started from its own thread. The call is queued there and
                // runs once the thread's event loop is up.
                QMetaObject::invokeMethod(timer, qOverload<>(&QTimer::start));
            }

        private:
            QVideoFrame frame_;
            QThread thread_;
        };

    public:
        explicit ThreadCamera(QVideoFrame frame)
            : frame_(std::move(frame))
        {
        }
        std::unique_ptr<CameraFeed> openCamera() override { return std::make_unique<Feed>(frame_); }

    private:
        QVideoFrame frame_;
    };
    CodeScanner::installCamera(std::make_shared<ThreadCamera>(withoutCode));
    QVideoSink sink;
    CodeScanner scanner;
    scanner.setVideoSink(&sink);
    // Called by hand because no QML engine creates this scanner and would do it.
    scanner.componentComplete();

    QTimer meter;
    meter.setTimerType(Qt::PreciseTimer);
    meter.setInterval(1);
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    // A late tick shows how long the thread was busy: ticks at 10 ms and 25 ms give a gap of 15
    // ms. The first gap counts from the start of the clock, as last begins at 0.
    QObject::connect(&meter, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    // The first 500 ms, when the camera starts, stay out of the stall measurement; quitting at
    // 5500 ms leaves 5 s of it.
    QTimer::singleShot(500, [&] {
        clock.start();
        meter.start();
    });
    QTimer::singleShot(5500, &app, &QCoreApplication::quit);
    app.exec();
    std::printf("%-34s longest UI stall %6.2f ms  frames read %d, dropped %d\n", "camera at 30 frames/s for 5 s",
                double(longest) / 1e6, scanner.framesRead(), scanner.framesDropped());

    // The system camera: how long opening it holds the UI thread, and how
    // long until it reports itself unavailable on a machine without one.
    {
        QtCameraFeed feed;
        QVideoSink systemSink;
        bool unavailable = false;
        // Connected before start(), so a signal sent from within start() is noticed as well.
        QObject::connect(&feed, &CameraFeed::unavailable, [&] { unavailable = true; });
        QElapsedTimer opening;
        opening.start();
        feed.start(&systemSink);
        const double blocked = double(opening.nsecsElapsed()) / 1e6;
        // With a working camera this runs the full 10 s, and the line then says "running".
        while (!unavailable && opening.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        std::printf("%-34s start() held the UI thread %6.2f ms; %s after %lld ms\n", "system camera",
                    blocked, unavailable ? "unavailable" : "running", qint64(opening.elapsed()));
    }
    return 0;
}
