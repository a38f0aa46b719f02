/*
 * Sends pictures to a QVideoSink, either from a camera device through a QMediaCaptureSession or
 * from one still image repeated on a timer. The scanners only make feeds; a feed begins its work
 * when VideoSinkFeed::start has connected to the sink and calls startSending. The still image is
 * turned into an NV12 frame once, in the constructor, and each tick copies that frame into a fresh
 * one.
 */
#include "camera/qt_camera.h"

#include <QCameraDevice>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QVideoFrameFormat>
#include <cstring>

namespace korvel {

namespace {
Q_LOGGING_CATEGORY(lcCamera, "korvel.camera")
}

QtCameraFeed::QtCameraFeed() = default;

QtCameraFeed::~QtCameraFeed()
{
    // Null until startSending has found a device, so a feed that was never started has nothing to
    // stop.
    if (camera_)
        camera_->stop();
}

void QtCameraFeed::fail()
{
    // One failure can come here twice, from errorOccurred and from the check after start(); only
    // the first is reported. The flag is set before stop(), so an error raised while stopping ends
    // here as well.
    if (failed_)
        return;
    failed_ = true;
    if (camera_)
        camera_->stop();
    reportUnavailable();
}

void QtCameraFeed::startSending(QVideoSink *sink)
{
    const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
    if (devices.isEmpty()) {
        qCDebug(lcCamera) << "no camera";
        fail();
        return;
    }
    QCameraDevice chosen = QMediaDevices::defaultVideoInput();
    // The first front-facing camera wins over the system's default; without one the default stays,
    // and a null default gives way to the first device listed.
    for (const QCameraDevice &device : devices) {
        if (device.position() == QCameraDevice::FrontFace) {
            chosen = device;
            break;
        }
    }
    if (chosen.isNull())
        chosen = devices.first();
    camera_ = std::make_unique<QCamera>(chosen);
    // Connected before start(), so that an error raised during the start is heard.
    connect(camera_.get(), &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString &text) {
        if (error == QCamera::NoError)
            return;
        // The text names the device and the failure, never anything of the user.
        qCDebug(lcCamera).noquote() << "camera failed:" << text;
        fail();
    });
    session_.setCamera(camera_.get());
    session_.setVideoSink(sink);
    camera_->start();
    if (camera_->error() != QCamera::NoError)
        fail();
}

std::unique_ptr<CameraFeed> QtCameraScanner::openCamera()
{
    return std::make_unique<QtCameraFeed>();
}

QVideoFrame nv12Frame(const QImage &picture)
{
    // Even sizes: chroma is sampled in 2x2 blocks.
    const int width = picture.width() & ~1;
    const int height = picture.height() & ~1;
    QVideoFrame frame(QVideoFrameFormat(QSize(width, height), QVideoFrameFormat::Format_NV12));
    // A picture one pixel wide or high rounds down to zero here and gives an invalid frame; 5x3
    // becomes 4x2.
    if (width == 0 || height == 0 || !frame.map(QVideoFrame::WriteOnly))
        return {};
    // RGB32 makes each row an array of QRgb, which the casts below rely on.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    uchar *luma = frame.bits(0);
    const int lumaStride = frame.bytesPerLine(0);
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        uchar *target = luma + qsizetype(y) * lumaStride;
        // Integer BT.601 weights in video range: white gives (220 * 255 + 128) / 256 + 16 = 235,
        // black gives 16.
        for (int x = 0; x < width; ++x)
            target[x] = uchar((66 * qRed(line[x]) + 129 * qGreen(line[x]) + 25 * qBlue(line[x]) + 128) / 256 + 16);
    }
    uchar *chroma = frame.bits(1);
    const int chromaStride = frame.bytesPerLine(1);
    for (int y = 0; y < height / 2; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y * 2));
        uchar *target = chroma + qsizetype(y) * chromaStride;
        for (int x = 0; x < width / 2; ++x) {
            // The top left pixel stands for its whole 2x2 block; nothing is averaged. U and V
            // alternate in this plane, and any grey gives 128 for both, as each row of weights
            // sums to zero.
            const QRgb pixel = line[x * 2];
            target[x * 2] = uchar((-38 * qRed(pixel) - 74 * qGreen(pixel) + 112 * qBlue(pixel) + 128) / 256 + 128);
            target[x * 2 + 1] = uchar((112 * qRed(pixel) - 94 * qGreen(pixel) - 18 * qBlue(pixel) + 128) / 256 + 128);
        }
    }
    frame.unmap();
    return frame;
}

StillCameraFeed::StillCameraFeed(QImage picture, int frameRate, std::chrono::milliseconds startDelay)
    : picture_(std::move(picture))
    , startDelay_(startDelay)
{
    if (!picture_.isNull())
        frame_ = nv12Frame(picture_);
    // qMax keeps a rate of zero or less from dividing by zero; it counts as one picture a second.
    // A rate of 10 gives 100 ms.
    timer_.setInterval(1000 / qMax(1, frameRate));
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (!sink_)
            return;
        // A new frame each time, as a camera sends (a sink ignores the
        // same frame twice).
        QVideoFrame source = frame_;
        QVideoFrame frame(source.surfaceFormat());
        if (!source.map(QVideoFrame::ReadOnly))
            return;
        if (frame.map(QVideoFrame::WriteOnly)) {
            // Whole planes are copied, row padding included, which relies on both frames having
            // the same layout.
            for (int plane = 0; plane < source.planeCount(); ++plane)
                std::memcpy(frame.bits(plane), source.bits(plane), size_t(source.mappedBytes(plane)));
            frame.unmap();
        }
        source.unmap();
        // In microseconds: at 100 ms a picture, the third one starts at 2 * 100 * 1000 = 200000.
        frame.setStartTime(qint64(framesSent_) * timer_.interval() * 1000);
        sink_->setVideoFrame(frame);
        ++framesSent_;
    });
}

void StillCameraFeed::startSending(QVideoSink *sink)
{
    if (picture_.isNull()) {
        reportUnavailable();
        return;
    }
    sink_ = sink;
    // With the feed as context, the delayed start is dropped if the feed is destroyed first.
    QTimer::singleShot(startDelay_, this, [this] { timer_.start(); });
}

StillCameraScanner::StillCameraScanner(QImage picture, int frameRate, std::chrono::milliseconds startDelay)
    : picture_(std::move(picture))
    , frameRate_(frameRate)
    , startDelay_(startDelay)
{
}

std::unique_ptr<CameraFeed> StillCameraScanner::openCamera()
{
    return std::make_unique<StillCameraFeed>(picture_, frameRate_, startDelay_);
}

} // namespace korvel
