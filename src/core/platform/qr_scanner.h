#pragma once

#include <QImage>
#include <QObject>
#include <memory>

namespace korvel {

// One picture from the camera.
class CameraFrame {
public:
    virtual ~CameraFrame() = default;
    // Its brightness as an 8-bit grey image; null when it cannot be read.
    // Slow enough to belong off the UI thread; any thread.
    virtual QImage luminance() const = 0;
};

// One use of the camera: its pictures go to a video sink, where the screen
// shows them, and each new one is reported for the code reader.
class CameraFeed : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Starts sending pictures to `videoSink` (the screen's QVideoSink, which
    // must outlive the feed) until the feed is destroyed. When there is no
    // camera, access is refused or the camera fails, unavailable() follows,
    // also after start() returned.
    virtual void start(QObject *videoSink) = 0;

Q_SIGNALS:
    void unavailable();
    // A new picture reached the sink (in the feed's thread).
    void frameArrived(std::shared_ptr<const korvel::CameraFrame> frame);
};

// The camera the pairing screen scans codes with: the front-facing one
// where there is one, else the default camera.
class QrScanner {
public:
    virtual ~QrScanner() = default;
    virtual std::unique_ptr<CameraFeed> openCamera() = 0;
};

} // namespace korvel
