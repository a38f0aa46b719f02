#pragma once

#include "core/platform/qr_scanner.h"

#include <QImage>
#include <QVideoFrame>

class QVideoSink;

namespace korvel {

// The brightness of a camera frame as an 8-bit grey image: the Y plane of
// YUV frames copied as it is, other formats converted. A null image when the
// frame cannot be read. Slow enough to belong off the UI thread.
QImage luminanceImage(const QVideoFrame &frame);

// A frame of Qt Multimedia, shared, not copied.
class VideoCameraFrame final : public CameraFrame {
public:
    explicit VideoCameraFrame(QVideoFrame frame);
    QImage luminance() const override;

private:
    QVideoFrame frame_;
};

// A feed that sends its pictures to a QVideoSink; every valid picture the
// sink receives (from any thread) is reported in the feed's thread.
class VideoSinkFeed : public CameraFeed {
    Q_OBJECT
public:
    using CameraFeed::CameraFeed;
    // Anything but a QVideoSink is no place to show pictures: unavailable.
    void start(QObject *videoSink) final;

protected:
    virtual void startSending(QVideoSink *sink) = 0;
    // unavailable(), queued: whoever started the feed is still setting it up.
    void reportUnavailable();
};

} // namespace korvel
