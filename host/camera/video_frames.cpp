/*
 * Passes the valid frames a QVideoSink receives on as camera frames, and turns a frame into a grey
 * image on request. The connection to the sink is made before startSending runs, so a picture sent
 * at once is not missed. Frames are emitted unconverted; the cost of reading the pixels falls on
 * whoever calls luminance(), in that caller's thread.
 */
#include "camera/video_frames.h"

#include <QVideoFrameFormat>
#include <QVideoSink>
#include <cstring>

namespace korvel {

namespace {

// Copies every `step`-th byte from `offset` on of each row.
QImage copyLuminance(const uchar *data, int rowStride, int width, int height, int offset, int step)
{
    QImage grey(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        // Row by row, as the frame's stride and the QImage's can differ: a grey row 150 pixels
        // wide takes 152 bytes in the QImage.
        const uchar *source = data + qsizetype(y) * rowStride + offset;
        uchar *target = grey.scanLine(y);
        if (step == 1) {
            std::memcpy(target, source, size_t(width));
        } else {
            for (int x = 0; x < width; ++x)
                target[x] = source[qsizetype(x) * step];
        }
    }
    return grey;
}

} // namespace

QImage luminanceImage(const QVideoFrame &frame)
{
    // map() needs a frame that is not const; this copy shares the picture's data.
    QVideoFrame mapped = frame;
    if (!mapped.isValid() || !mapped.map(QVideoFrame::ReadOnly))
        return {};
    const int width = mapped.width();
    const int height = mapped.height();
    const uchar *data = mapped.bits(0);
    const int stride = mapped.bytesPerLine(0);
    QImage grey;
    switch (mapped.pixelFormat()) {
    // In these formats plane 0 is the full-size brightness, one byte a pixel, so the order of the
    // colour planes does not matter.
    case QVideoFrameFormat::Format_NV12:
    case QVideoFrameFormat::Format_NV21:
    case QVideoFrameFormat::Format_YUV420P:
    case QVideoFrameFormat::Format_YUV422P:
    case QVideoFrameFormat::Format_YV12:
    case QVideoFrameFormat::Format_IMC1:
    case QVideoFrameFormat::Format_IMC2:
    case QVideoFrameFormat::Format_IMC3:
    case QVideoFrameFormat::Format_IMC4:
    case QVideoFrameFormat::Format_Y8:
        grey = copyLuminance(data, stride, width, height, 0, 1);
        break;
    case QVideoFrameFormat::Format_P010:
    case QVideoFrameFormat::Format_P016:
    case QVideoFrameFormat::Format_Y16:
        // 16 bits little-endian: the high byte.
        grey = copyLuminance(data, stride, width, height, 1, 2);
        break;
    // Bytes run Y U Y V, so brightness is at 0, 2, 4; in UYVY below it is at 1, 3, 5.
    case QVideoFrameFormat::Format_YUYV:
        grey = copyLuminance(data, stride, width, height, 0, 2);
        break;
    case QVideoFrameFormat::Format_UYVY:
        grey = copyLuminance(data, stride, width, height, 1, 2);
        break;
    case QVideoFrameFormat::Format_AYUV:
    case QVideoFrameFormat::Format_AYUV_Premultiplied:
        grey = copyLuminance(data, stride, width, height, 1, 4);
        break;
    default: {
        const QImage::Format format = QVideoFrameFormat::imageFormatFromPixelFormat(mapped.pixelFormat());
        // This QImage only borrows the mapped memory, so the conversion has to make its own pixels
        // before unmap(). A format without a QImage counterpart leaves the result null.
        if (format != QImage::Format_Invalid && data)
            grey = QImage(data, width, height, stride, format).convertToFormat(QImage::Format_Grayscale8);
        break;
    }
    }
    mapped.unmap();
    return grey;
}

VideoCameraFrame::VideoCameraFrame(QVideoFrame frame)
    : frame_(std::move(frame))
{
}

QImage VideoCameraFrame::luminance() const
{
    // Nothing is kept: each call maps and converts the frame again.
    return luminanceImage(frame_);
}

void VideoSinkFeed::start(QObject *videoSink)
{
    auto *sink = qobject_cast<QVideoSink *>(videoSink);
    if (!sink) {
        reportUnavailable();
        return;
    }
    // With the feed as context, a signal from another thread is queued to the feed's own.
    connect(sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        if (frame.isValid())
            Q_EMIT frameArrived(std::make_shared<VideoCameraFrame>(frame));
    });
    startSending(sink);
}

void VideoSinkFeed::reportUnavailable()
{
    QMetaObject::invokeMethod(this, &CameraFeed::unavailable, Qt::QueuedConnection);
}

} // namespace korvel
