#pragma once

#include "camera/video_frames.h"

#include <QCamera>
#include <QImage>
#include <QMediaCaptureSession>
#include <QPointer>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>
#include <memory>

namespace korvel {

// The system camera through Qt Multimedia (GStreamer's v4l2 source on Linux).
class QtCameraFeed final : public VideoSinkFeed {
    Q_OBJECT
public:
    QtCameraFeed();
    ~QtCameraFeed() override;

protected:
    void startSending(QVideoSink *sink) override;

private:
    void fail();

    QMediaCaptureSession session_;
    std::unique_ptr<QCamera> camera_;
    bool failed_ = false;
};

class QtCameraScanner final : public QrScanner {
public:
    std::unique_ptr<CameraFeed> openCamera() override;
};

// A camera that shows one still picture, for screen captures and tests:
// `frameRate` pictures a second, as NV12 frames like a real camera's. A null
// picture is a device without a camera.
class StillCameraFeed final : public VideoSinkFeed {
    Q_OBJECT
public:
    // The first picture comes after `startDelay`, as with a camera warming up.
    StillCameraFeed(QImage picture, int frameRate, std::chrono::milliseconds startDelay = {});
    // Frames sent so far.
    int framesSent() const { return framesSent_; }

protected:
    void startSending(QVideoSink *sink) override;

private:
    QImage picture_;
    QVideoFrame frame_;
    QTimer timer_;
    std::chrono::milliseconds startDelay_;
    QPointer<QVideoSink> sink_;
    int framesSent_ = 0;
};

class StillCameraScanner final : public QrScanner {
public:
    StillCameraScanner(QImage picture, int frameRate = 10, std::chrono::milliseconds startDelay = {});
    std::unique_ptr<CameraFeed> openCamera() override;

private:
    QImage picture_;
    int frameRate_;
    std::chrono::milliseconds startDelay_;
};

// An NV12 frame of a picture, as cameras deliver them.
QVideoFrame nv12Frame(const QImage &picture);

} // namespace korvel
