#pragma once

#include <QObject>
#include <memory>

class QVideoSink;

namespace korvel {

// One use of the camera: its pictures go to a video sink, where the screen
// shows them and the code reader looks at them.
class CameraFeed : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Starts sending pictures to `sink` (which must outlive the feed) until
    // the feed is destroyed. When there is no camera, access is refused or
    // the camera fails, unavailable() follows, also after start() returned.
    virtual void start(QVideoSink *sink) = 0;

Q_SIGNALS:
    void unavailable();
};

// The camera the pairing screen scans codes with: the front-facing one
// where there is one, else the default camera.
class QrScanner {
public:
    virtual ~QrScanner() = default;
    virtual std::unique_ptr<CameraFeed> openCamera() = 0;
};

} // namespace korvel
