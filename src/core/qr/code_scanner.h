#pragma once

#include "core/platform/qr_scanner.h"
#include "core/qr/qr_decoder.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace korvel {

// Reads QR codes from the camera for the scan screen. While active it runs
// the platform's camera into `videoSink` (the screen's video output's
// QVideoSink; a plain object here, so that the program does not link the
// media library the scan screen loads) and
// hands a few frames a second to the decoder on a worker thread; frames
// that arrive while one is being read are dropped, so the UI thread only
// ever passes frames on. The first text read is reported once. When there
// is no camera, access is refused, the camera fails or sends nothing,
// `available` turns false.
class CodeScanner : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QObject *videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    // False shows the camera without reading codes (the screen captures
    // show a code in view this way).
    Q_PROPERTY(bool detecting READ isDetecting WRITE setDetecting NOTIFY detectingChanged)
    Q_PROPERTY(bool available READ isAvailable NOTIFY availableChanged)
    // A first picture has arrived.
    Q_PROPERTY(bool showing READ isShowing NOTIFY showingChanged)
public:
    struct Options {
        // At most one frame read per interval.
        std::chrono::milliseconds readInterval{200};
        // A camera that sends nothing for this long counts as unavailable.
        std::chrono::milliseconds firstFrameTimeout{8000};
    };

    explicit CodeScanner(QObject *parent = nullptr);
    ~CodeScanner() override;

    // Where cameras and the decoder come from; set once by the program
    // (tests set fakes). Without a camera source there is no camera.
    static void installCamera(std::shared_ptr<QrScanner> scanner);
    static void installDecoder(std::shared_ptr<const QrDecoder> decoder);
    static void setDefaultOptions(Options options);

    QObject *videoSink() const { return sink_; }
    void setVideoSink(QObject *sink);
    bool isActive() const { return active_; }
    void setActive(bool active);
    bool isDetecting() const { return detecting_; }
    void setDetecting(bool detecting);
    bool isAvailable() const { return available_; }
    bool isShowing() const { return showing_; }

    // Frames handed to the decoder so far, and dropped.
    int framesRead() const { return framesRead_; }
    int framesDropped() const { return framesDropped_; }

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void videoSinkChanged();
    void activeChanged();
    void detectingChanged();
    void availableChanged();
    void showingChanged();
    // The text of the first code read; once per scanner.
    void detected(const QString &text);

private:
    void update();
    void stop();
    void frameArrived(const std::shared_ptr<const CameraFrame> &frame);
    void readDone(const std::optional<QString> &text);
    void setUnavailable();

    Options options_;
    QPointer<QObject> sink_;
    std::unique_ptr<CameraFeed> feed_;
    QTimer firstFrameTimer_;
    QElapsedTimer sinceRead_;
    bool complete_ = false;
    bool active_ = true;
    bool detecting_ = true;
    bool available_ = true;
    bool showing_ = false;
    bool reading_ = false;
    bool reported_ = false;
    int framesRead_ = 0;
    int framesDropped_ = 0;
};

} // namespace korvel
