#include "core/widgets/cover_image_provider.h"

#include "core/async/task.h"
#include "core/storage/cover_cache_manager.h"
#include "core/storage/cover_storage.h"
#include "core/storage/cover_picture.h"

#include <QBuffer>
#include <QCache>
#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QPainter>
#include <QPointer>
#include <QQuickTextureFactory>
#include <QThread>
#include <QThreadPool>
#include <QUrlQuery>
#include <atomic>
#include <cmath>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace korvel {

QUrl coverImageSource(const QString &uri, bool crop, qreal radius, int generation)
{
    QString text = QStringLiteral("image://%1/").arg(QLatin1StringView(CoverImageProvider::providerId))
        + QString::fromLatin1(uri.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    QStringList options;
    if (crop)
        options << QStringLiteral("crop=1");
    if (radius > 0)
        options << QStringLiteral("radius=%1").arg(radius, 0, 'f', 4);
    if (generation != 0)
        options << QStringLiteral("g=%1").arg(generation);
    if (!options.isEmpty())
        text += u'?' + options.join(u'&');
    return QUrl(text);
}

std::optional<CoverImageRequest> parseCoverImageId(const QString &id)
{
    const qsizetype mark = id.indexOf(u'?');
    const QString encoded = mark < 0 ? id : id.left(mark);
    auto decoded = QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || encoded.isEmpty())
        return std::nullopt;
    CoverImageRequest request;
    request.uri = QUrl(QString::fromUtf8(decoded.decoded));
    if (!request.uri.isValid())
        return std::nullopt;
    if (mark >= 0) {
        const QUrlQuery query(id.mid(mark + 1));
        request.crop = query.queryItemValue(QStringLiteral("crop")) == u"1";
        bool ok = false;
        const qreal radius = query.queryItemValue(QStringLiteral("radius")).toDouble(&ok);
        if (ok && radius > 0 && radius <= 0.5)
            request.radius = radius;
    }
    return request;
}

namespace {
QImage cropToAspect(const QImage &image, QSize requested)
{
    if (requested.width() <= 0 || requested.height() <= 0)
        return image;
    const qreal aspect = qreal(requested.width()) / requested.height();
    const int w = image.width();
    const int h = image.height();
    if (qreal(w) / h > aspect) {
        const int cw = std::max(1, int(std::lround(h * aspect)));
        return cw == w ? image : image.copy((w - cw) / 2, 0, cw, h);
    }
    const int ch = std::max(1, int(std::lround(w / aspect)));
    return ch == h ? image : image.copy(0, (h - ch) / 2, w, ch);
}

QImage roundCorners(const QImage &image, qreal radiusFraction)
{
    QImage rounded(image.size(), QImage::Format_ARGB32_Premultiplied);
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(image));
    const qreal radius = radiusFraction * image.width();
    painter.drawRoundedRect(QRectF(rounded.rect()), radius, radius);
    painter.end();
    return rounded;
}
} // namespace

QImage decodeCoverImage(QIODevice &device, QSize requestedSize, bool crop, qreal radius, QString *error,
                        const std::atomic<bool> *cancelled)
{
    CoverDecodeRequest request;
    request.size = requestedSize;
    request.crop = crop;
    request.cancelled = cancelled;
    QImage image = decodeCoverPicture(device, request, error);
    if (image.isNull())
        return {};
    if (cancelled && cancelled->load()) {
        if (error)
            *error = QStringLiteral("cancelled");
        return {};
    }
    if (crop)
        image = cropToAspect(image, requestedSize);
    if (radius > 0)
        image = roundCorners(image, radius);
    return image;
}

namespace {
class CoverImageResponse;

// Shared between the response (owned by the image loader's thread) and the
// work that fills it on other threads; the response may be gone first.
struct Delivery {
    QMutex mutex;
    CoverImageResponse *response = nullptr;
    bool done = false;
    std::atomic<bool> cancelled{false};

    void complete(QImage image, QString error);
};

class CoverImageResponse final : public QQuickImageResponse {
public:
    CoverImageResponse()
        : delivery_(std::make_shared<Delivery>())
    {
        delivery_->response = this;
    }

    ~CoverImageResponse() override
    {
        QMutexLocker lock(&delivery_->mutex);
        delivery_->response = nullptr;
    }

    std::shared_ptr<Delivery> delivery() const { return delivery_; }

    QQuickTextureFactory *textureFactory() const override
    {
        return image_.isNull() ? nullptr : QQuickTextureFactory::textureFactoryForImage(image_);
    }

    QString errorString() const override { return error_; }

    void cancel() override { delivery_->cancelled = true; }

private:
    friend struct Delivery;
    std::shared_ptr<Delivery> delivery_;
    QImage image_;
    QString error_;
};

void Delivery::complete(QImage image, QString error)
{
    QMutexLocker lock(&mutex);
    if (!response || done)
        return;
    done = true;
    if (image.isNull() && error.isEmpty())
        error = QStringLiteral("the cover could not be loaded");
    response->image_ = std::move(image);
    response->error_ = std::move(error);
    // Emitted on the response's own thread, after the loader has connected
    // to it, even when the work finished before requestImageResponse returned.
    QMetaObject::invokeMethod(
        response, [target = response] { emit target->finished(); }, Qt::QueuedConnection);
}

void decodeBytes(const std::shared_ptr<Delivery> &delivery, QByteArray bytes, QSize size, const CoverImageRequest &request)
{
    if (delivery->cancelled) {
        delivery->complete({}, QStringLiteral("cancelled"));
        return;
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QString error;
    QImage image = decodeCoverImage(buffer, size, request.crop, request.radius, &error, &delivery->cancelled);
    delivery->complete(std::move(image), error);
}

// Cover decoding threads run this much nicer than the UI thread.
constexpr int coverDecoderNice = 10;

// Lowers the calling pool thread's priority to the cover decoders' (once).
void lowerThreadPriority()
{
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
#ifdef Q_OS_LINUX
    // Qt's lower priorities change nothing for ordinary threads on Linux
    // (only the idle class, which a busy machine would never run); a
    // thread's own nice value does.
    ::setpriority(PRIO_PROCESS, ::gettid(), coverDecoderNice);
#else
    QThread::currentThread()->setPriority(QThread::LowPriority);
#endif
}

// Covers are decoded on a pool of their own, one thread fewer than the
// machine has cores, each at a lower priority than the UI thread: a grid
// scrolled quickly asks for a row of covers every few frames, and their
// decoding must not take the processor the next frame needs. The pool is
// never waited for: a file that does not open (a hung network mount) would
// otherwise keep the program from ending, as the application waits for the
// global pool's threads when it exits. Never deleted for the same reason.
QThreadPool &coverPool()
{
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool;
        created->setObjectName(QStringLiteral("korvel-covers"));
        created->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        return created;
    }();
    return *pool;
}

// Runs `work` on the cover pool, at the pool's priority.
template <class Work>
void onCoverPool(Work work)
{
    coverPool().start([work = std::move(work)]() mutable {
        lowerThreadPriority();
        work();
    });
}

// Cover files decoded for tiles, by file and requested form, so that a
// cover scrolled past again (or shared by several titles) is not decoded
// anew: a grid brings in a row of new covers every few frames, and their
// decoding competes with the UI thread for the processor. An entry holds
// only while the file keeps its size and modification time.
class DecodedCovers {
public:
    struct Key {
        QString path;
        QSize size;
        bool crop = false;
        qreal radius = 0;
        friend bool operator==(const Key &, const Key &) = default;
        friend size_t qHash(const Key &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.path, key.size.width(), key.size.height(), key.crop, key.radius);
        }
    };

    static DecodedCovers &instance()
    {
        static DecodedCovers *covers = new DecodedCovers; // used by pool threads until the end
        return *covers;
    }

    QImage find(const Key &key, qint64 fileSize, qint64 modified)
    {
        QMutexLocker lock(&mutex_);
        const Entry *entry = cache_.object(key);
        if (!entry || entry->fileSize != fileSize || entry->modified != modified)
            return {};
        return entry->image;
    }

    void insert(const Key &key, qint64 fileSize, qint64 modified, const QImage &image, int generation)
    {
        QMutexLocker lock(&mutex_);
        if (generation != generation_)
            return;
        const qsizetype kib = std::max<qsizetype>(1, image.sizeInBytes() / 1024);
        cache_.insert(key, new Entry{image, fileSize, modified}, kib);
    }

    int generation()
    {
        QMutexLocker lock(&mutex_);
        return generation_;
    }

    void clear()
    {
        QMutexLocker lock(&mutex_);
        cache_.clear();
        ++generation_;
    }

private:
    struct Entry {
        QImage image;
        qint64 fileSize = 0;
        qint64 modified = 0;
    };
    // About 600 tiles' covers at 160 x 240.
    static constexpr qsizetype limitKiB = 96 * 1024;

    QMutex mutex_;
    QCache<Key, Entry> cache_{limitKiB};
    int generation_ = 0;
};

QCoro::Task<void> fetchWebCover(CoverCacheManager *cache, std::shared_ptr<Delivery> delivery, QSize size, CoverImageRequest request)
{
    QByteArray bytes;
    try {
        bytes = co_await cache->fetch(request.uri);
    } catch (const std::exception &error) {
        delivery->complete({}, QString::fromUtf8(error.what()));
        co_return;
    }
    onCoverPool([delivery, bytes = std::move(bytes), size, request]() mutable {
        decodeBytes(delivery, std::move(bytes), size, request);
    });
}
} // namespace

CoverImageProvider::CoverImageProvider(QString coversDirectory, CoverCacheManager *cache)
    : coversDirectory_(std::move(coversDirectory))
    , cache_(cache)
{
}

QQuickImageResponse *CoverImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    auto *response = new CoverImageResponse;
    std::shared_ptr<Delivery> delivery = response->delivery();
    const std::optional<CoverImageRequest> request = parseCoverImageId(id);
    if (!request) {
        delivery->complete({}, QStringLiteral("not a cover address"));
        return response;
    }
    const QString scheme = request->uri.scheme();
    const QSize size = requestedSize;

    if (scheme == u"file") {
        const std::optional<QString> path = coverFileIn(coversDirectory_, request->uri);
        if (!path) {
            delivery->complete({}, QStringLiteral("the cover file is outside the covers folder"));
            return response;
        }
        onCoverPool([delivery, path = *path, size, request = *request] {
            // A row scrolled past no longer wants its cover: every step
            // first asks.
            if (delivery->cancelled) {
                delivery->complete({}, QStringLiteral("cancelled"));
                return;
            }
            QFile file;
            QString error;
            if (!openCoverFile(file, path, &error)) {
                delivery->complete({}, error);
                return;
            }
            const DecodedCovers::Key key{path, size, request.crop, request.radius};
            const qint64 fileSize = file.size();
            const qint64 modified = file.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch();
            DecodedCovers &decoded = DecodedCovers::instance();
            if (QImage known = decoded.find(key, fileSize, modified); !known.isNull()) {
                delivery->complete(std::move(known), {});
                return;
            }
            if (fileSize > CoverLimits::maxBytes) {
                delivery->complete({}, QStringLiteral("the cover file is too large"));
                return;
            }
            const int generation = decoded.generation();
            QByteArray bytes = file.read(CoverLimits::maxBytes + 1);
            if (file.error() != QFileDevice::NoError || bytes.size() > CoverLimits::maxBytes) {
                delivery->complete({}, file.error() != QFileDevice::NoError ? file.errorString()
                                                                          : QStringLiteral("the cover file is too large"));
                return;
            }
            file.close();
            if (delivery->cancelled) {
                delivery->complete({}, QStringLiteral("cancelled"));
                return;
            }
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            QString decodeError;
            QImage image = decodeCoverImage(buffer, size, request.crop, request.radius, &decodeError,
                                            &delivery->cancelled);
            if (!image.isNull())
                decoded.insert(key, fileSize, modified, image, generation);
            delivery->complete(std::move(image), decodeError);
        });
    } else if (scheme == u"data") {
        onCoverPool([delivery, size, request = *request] {
            if (delivery->cancelled) {
                delivery->complete({}, QStringLiteral("cancelled"));
                return;
            }
            std::optional<DataUriContent> content = decodeDataUri(request.uri);
            if (!content) {
                delivery->complete({}, QStringLiteral("broken inline cover"));
                return;
            }
            decodeBytes(delivery, std::move(content->bytes), size, request);
        });
    } else if (CoverCacheManager::isWebCover(request->uri) && cache_) {
        // The cache and its HTTP client live on the UI thread.
        QMetaObject::invokeMethod(
            cache_,
            [cache = QPointer<CoverCacheManager>(cache_), delivery, size, request = *request] {
                if (!cache) {
                    delivery->complete({}, QStringLiteral("no cover cache"));
                    return;
                }
                spawn(fetchWebCover(cache.data(), delivery, size, request), "web cover");
            },
            Qt::QueuedConnection);
    } else {
        delivery->complete({}, QStringLiteral("unsupported cover address"));
    }
    return response;
}

namespace {
std::atomic<int> coverGeneration{0};

QList<Covers *> &liveCovers()
{
    static QList<Covers *> list;
    return list;
}
} // namespace

Covers::Covers(QObject *parent)
    : QObject(parent)
{
    liveCovers().append(this);
}

Covers::~Covers()
{
    liveCovers().removeAll(this);
}

QUrl Covers::imageProvider(const QString &uri, bool crop, qreal radius, int generation) const
{
    if (uri.isEmpty())
        return {};
    return coverImageSource(uri, crop, radius, generation);
}

int Covers::generation() const
{
    return coverGeneration.load();
}

void Covers::forgetLoadedImages()
{
    ++coverGeneration;
    DecodedCovers::instance().clear();
    for (Covers *covers : liveCovers())
        emit covers->generationChanged();
}

} // namespace korvel
