/*
 * Keeps one camera feed open while the component is complete, active, has a sink and has not lost
 * its camera; update() brings the feed in line with these conditions after a change. Frames and
 * results are handled in the scanner's own thread, and only the decoding runs on the shared reader
 * pool. Camera, decoder and default options are shared by all scanners. The options are copied at
 * construction, the camera is looked up at each start of a feed and the decoder at each read.
 */
#include "core/qr/code_scanner.h"

#include <QLoggingCategory>
#include <QThreadPool>
#include <QtConcurrent>

namespace korvel {

namespace {
Q_LOGGING_CATEGORY(lcScanner, "korvel.scanner")

std::shared_ptr<QrScanner> &installedCamera()
{
    static std::shared_ptr<QrScanner> camera;
    return camera;
}

std::shared_ptr<const QrDecoder> &installedDecoder()
{
    static std::shared_ptr<const QrDecoder> decoder = std::make_shared<ZXingQrDecoder>();
    return decoder;
}

CodeScanner::Options &defaultOptions()
{
    static CodeScanner::Options options;
    return options;
}

// One thread reads frames: the scanners never compete with each other or
// with cover decoding for it.
QThreadPool &readerPool()
{
    // Created on first use and never deleted, so the end of the program does not wait in its
    // destructor for a read in progress. The idle thread ends after five seconds and comes back
    // with the next frame.
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(1);
        created->setExpiryTimeout(5000);
        return created;
    }();
    return *pool;
}
} // namespace

CodeScanner::CodeScanner(QObject *parent)
    : QObject(parent)
    , options_(defaultOptions())
{
    firstFrameTimer_.setSingleShot(true);
    connect(&firstFrameTimer_, &QTimer::timeout, this, [this] {
        qCDebug(lcScanner) << "the camera sent no picture";
        setUnavailable();
    });
}

CodeScanner::~CodeScanner()
{
    stop();
}

void CodeScanner::installCamera(std::shared_ptr<QrScanner> scanner)
{
    installedCamera() = std::move(scanner);
}

void CodeScanner::installDecoder(std::shared_ptr<const QrDecoder> decoder)
{
    // Null brings the ZXing decoder back, so a read always finds a decoder.
    installedDecoder() = decoder ? std::move(decoder) : std::make_shared<ZXingQrDecoder>();
}

void CodeScanner::setDefaultOptions(Options options)
{
    defaultOptions() = options;
}

void CodeScanner::setVideoSink(QObject *sink)
{
    if (sink == sink_)
        return;
    // The running feed sends to the old sink, so it has to end before the sink changes; update()
    // then opens another for the new one.
    stop();
    sink_ = sink;
    emit videoSinkChanged();
    update();
}

void CodeScanner::setActive(bool active)
{
    if (active == active_)
        return;
    active_ = active;
    emit activeChanged();
    update();
}

void CodeScanner::setDetecting(bool detecting)
{
    if (detecting == detecting_)
        return;
    // The feed is left alone: the camera picture goes on, and frameArrived() just stops passing
    // frames to the decoder.
    detecting_ = detecting;
    emit detectingChanged();
}

void CodeScanner::componentComplete()
{
    complete_ = true;
    update();
}

void CodeScanner::update()
{
    // Until QML has set the initial properties the setters only store their values, so the camera
    // is not opened on half of them.
    if (!complete_)
        return;
    // Nothing sets available_ back to true, so a scanner that lost its camera stays off for good.
    if (!active_ || !sink_ || !available_) {
        stop();
        return;
    }
    if (feed_)
        return;
    const std::shared_ptr<QrScanner> camera = installedCamera();
    if (!camera) {
        setUnavailable();
        return;
    }
    feed_ = camera->openCamera();
    if (!feed_) {
        setUnavailable();
        return;
    }
    // Connected before start(), so a picture sent during that call is not missed.
    connect(feed_.get(), &CameraFeed::unavailable, this, &CodeScanner::setUnavailable);
    connect(feed_.get(), &CameraFeed::frameArrived, this, &CodeScanner::frameArrived);
    firstFrameTimer_.start(options_.firstFrameTimeout);
    feed_->start(sink_);
}

void CodeScanner::stop()
{
    firstFrameTimer_.stop();
    feed_.reset();
}

void CodeScanner::setUnavailable()
{
    stop();
    if (!available_)
        return;
    available_ = false;
    emit availableChanged();
}

void CodeScanner::frameArrived(const std::shared_ptr<const CameraFrame> &frame)
{
    if (!frame)
        return;
    if (!showing_) {
        firstFrameTimer_.stop();
        showing_ = true;
        emit showingChanged();
    }
    if (!detecting_ || reported_)
        return;
    // The interval counts from the start of a read. With 200 ms and a read of 50 ms begun at 0, a
    // frame at 100 is dropped and one at 240 is read; were the read to take 300 ms, reading_ would
    // hold back the one at 240 as well. The first frame finds the clock not yet started and is
    // read at once.
    if (reading_ || (sinceRead_.isValid() && sinceRead_.elapsed() < options_.readInterval.count())) {
        ++framesDropped_;
        return;
    }
    reading_ = true;
    ++framesRead_;
    sinceRead_.start();
    QPointer<CodeScanner> self(this);
    std::shared_ptr<const QrDecoder> decoder = installedDecoder();
    // The frame is shared, not copied; mapping and reading happen on the worker.
    QFuture<std::optional<QString>> reading = QtConcurrent::run(&readerPool(), [decoder, frame]() -> std::optional<QString> {
        // An exception stored in the future would skip the continuation below, leaving reading_
        // set and every later frame dropped.
        try {
            return decoder->decode(frame->luminance());
        } catch (...) {
            // A frame that cannot be read is one without a code.
            return std::nullopt;
        }
    });
    // With the scanner as context this runs in its thread, so the flags need no lock.
    reading.then(this, [self](const std::optional<QString> &text) {
        if (self)
            self->readDone(text);
    });
}

void CodeScanner::readDone(const std::optional<QString> &text)
{
    reading_ = false;
    // Checked again because detecting may have been switched off while the worker was reading.
    if (!text || text->isEmpty() || reported_ || !detecting_)
        return;
    reported_ = true;
    emit detected(*text);
}

} // namespace korvel
