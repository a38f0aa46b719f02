#include "core/storage/cover_picture.h"

#include "core/storage/heif_image.h"

#include <QBuffer>
#include <QImageReader>
#include <QMutex>
#include <QWaitCondition>
#include <algorithm>
#include <cmath>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace korvel {

std::optional<CoverKind> coverKindOf(QByteArrayView head)
{
    head = head.first(std::min<qsizetype>(head.size(), 32));
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return CoverKind::png;
    if (head.startsWith("\xff\xd8\xff"))
        return CoverKind::jpeg;
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return CoverKind::gif;
    if (head.size() >= 12 && head.startsWith("RIFF") && head.sliced(8, 4) == "WEBP")
        return CoverKind::webp;
    if (head.size() >= 26 && head.startsWith("BM"))
        return CoverKind::bmp;
    // ISO base media file with a HEIF brand.
    if (head.size() >= 12 && head.sliced(4, 4) == "ftyp") {
        const QByteArrayView brand = head.sliced(8, 4);
        for (const char *heif : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"}) {
            if (brand == heif)
                return CoverKind::heic;
        }
    }
    return std::nullopt;
}

namespace {

quint32 bigEndian32(QByteArrayView bytes, qsizetype at)
{
    return (quint32(quint8(bytes[at])) << 24) | (quint32(quint8(bytes[at + 1])) << 16)
        | (quint32(quint8(bytes[at + 2])) << 8) | quint32(quint8(bytes[at + 3]));
}

quint32 littleEndian32(QByteArrayView bytes, qsizetype at)
{
    return quint32(quint8(bytes[at])) | (quint32(quint8(bytes[at + 1])) << 8) | (quint32(quint8(bytes[at + 2])) << 16)
        | (quint32(quint8(bytes[at + 3])) << 24);
}

quint16 littleEndian16(QByteArrayView bytes, qsizetype at)
{
    return quint16(quint8(bytes[at]) | (quint8(bytes[at + 1]) << 8));
}

// Chunks (length, type, data, CRC) up to and with the end chunk.
bool pngIsComplete(QByteArrayView bytes)
{
    qsizetype at = 8;
    while (at + 12 <= bytes.size()) {
        const qint64 length = bigEndian32(bytes, at);
        const QByteArrayView type = bytes.sliced(at + 4, 4);
        const qint64 next = qint64(at) + 12 + length;
        if (next > bytes.size())
            return false;
        if (type == "IEND")
            return true;
        at = qsizetype(next);
    }
    return false;
}

// Sub-blocks from `at` to their terminator; the position after it, or -1
// when the data ends first.
qsizetype skipSubBlocks(QByteArrayView bytes, qsizetype at)
{
    while (at < bytes.size()) {
        const int length = quint8(bytes[at]);
        at += 1 + length;
        if (length == 0)
            return at;
    }
    return -1;
}

// Blocks after the header and the global colour table, to the trailer. A
// file whose last frame is whole but whose trailer is missing is whole too:
// every frame can be shown.
bool gifIsComplete(QByteArrayView bytes)
{
    if (bytes.size() < 13)
        return false;
    const quint8 flags = quint8(bytes[10]);
    qsizetype at = 13;
    if (flags & 0x80)
        at += 3 * (qsizetype(1) << ((flags & 0x07) + 1));
    bool frame = false;
    while (at < bytes.size()) {
        const quint8 block = quint8(bytes[at]);
        if (block == 0x3B)
            return frame;
        if (block == 0x21) {
            if (at + 2 > bytes.size())
                return false;
            at = skipSubBlocks(bytes, at + 2);
        } else if (block == 0x2C) {
            if (at + 10 > bytes.size())
                return false;
            const quint8 local = quint8(bytes[at + 9]);
            at += 10;
            if (local & 0x80)
                at += 3 * (qsizetype(1) << ((local & 0x07) + 1));
            // The LZW code size, then the picture's data.
            at = at + 1 <= bytes.size() ? skipSubBlocks(bytes, at + 1) : -1;
            frame = frame || at >= 0;
        } else {
            return false;
        }
        if (at < 0)
            return false;
    }
    return frame && at == bytes.size();
}

// The RIFF header gives the length of the rest.
bool webpIsComplete(QByteArrayView bytes)
{
    if (bytes.size() < 12)
        return false;
    return qint64(bytes.size()) >= 8 + qint64(littleEndian32(bytes, 4));
}

// The pixel rows of an uncompressed bitmap, or the file length its header
// gives for a compressed one.
bool bmpIsComplete(QByteArrayView bytes)
{
    if (bytes.size() < 26)
        return false;
    const qint64 declared = littleEndian32(bytes, 2);
    const qint64 offset = littleEndian32(bytes, 10);
    const quint32 header = littleEndian32(bytes, 14);
    qint64 width = 0;
    qint64 height = 0;
    int bits = 0;
    quint32 compression = 0;
    if (header == 12) {
        width = littleEndian16(bytes, 18);
        height = littleEndian16(bytes, 20);
        bits = littleEndian16(bytes, 24);
    } else if (header >= 40 && bytes.size() >= 34) {
        width = qint32(littleEndian32(bytes, 18));
        height = qint32(littleEndian32(bytes, 22));
        bits = littleEndian16(bytes, 28);
        compression = littleEndian32(bytes, 30);
    } else {
        return false;
    }
    // Uncompressed rows (bit fields included), each padded to four bytes.
    if (compression == 0 || compression == 3 || compression == 6) {
        const qint64 rowBytes = (std::abs(width) * bits + 31) / 32 * 4;
        return qint64(bytes.size()) >= offset + rowBytes * std::abs(height);
    }
    return declared > offset && qint64(bytes.size()) >= declared;
}

} // namespace

bool jpegIsComplete(QByteArrayView bytes)
{
    const auto byte = [&](qsizetype i) { return quint8(bytes.at(i)); };
    if (bytes.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8)
        return false;
    // Walk the segments to the first scan; an embedded thumbnail has its own
    // end marker, which must not count.
    qsizetype at = 2;
    while (at + 4 <= bytes.size()) {
        if (byte(at) != 0xFF)
            return false;
        const quint8 marker = byte(at + 1);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xD9)
            return false;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const qsizetype length = (qsizetype(byte(at + 2)) << 8) | byte(at + 3);
        if (length < 2)
            return false;
        at += 2 + length;
        if (marker == 0xDA)
            break;
    }
    if (at > bytes.size())
        return false;
    // Scan data stuffs every 0xFF it holds, so the end marker is the only
    // 0xFF 0xD9 after the scan started.
    return bytes.indexOf(QByteArrayView("\xFF\xD9", 2), at) >= 0;
}

bool isWholePicture(QByteArrayView bytes, CoverKind kind)
{
    switch (kind) {
    case CoverKind::jpeg:
        return jpegIsComplete(bytes);
    case CoverKind::png:
        return pngIsComplete(bytes);
    case CoverKind::gif:
        return gifIsComplete(bytes);
    case CoverKind::webp:
        return webpIsComplete(bytes);
    case CoverKind::bmp:
        return bmpIsComplete(bytes);
    case CoverKind::heic:
        return true;
    }
    return false;
}

namespace {

// The working memory of all decoders together. Shares are handed out in
// the order they were asked for, so a large picture is not kept waiting by
// a stream of small ones; a share larger than the budget takes all of it.
class DecodeBudget {
public:
    static DecodeBudget &instance()
    {
        // Used by pool threads until the very end: never destroyed.
        static DecodeBudget *budget = new DecodeBudget;
        return *budget;
    }

    qint64 take(qint64 bytes)
    {
        bytes = std::clamp<qint64>(bytes, 0, CoverLimits::decodeBudgetBytes);
        QMutexLocker lock(&mutex_);
        const quint64 ticket = nextTicket_++;
        while (ticket != serving_ || free_ < bytes)
            changed_.wait(&mutex_);
        free_ -= bytes;
        ++serving_;
        changed_.wakeAll();
        return bytes;
    }

    void give(qint64 bytes)
    {
        QMutexLocker lock(&mutex_);
        free_ += bytes;
        changed_.wakeAll();
    }

private:
    QMutex mutex_;
    QWaitCondition changed_;
    qint64 free_ = CoverLimits::decodeBudgetBytes;
    quint64 nextTicket_ = 0;
    quint64 serving_ = 0;
};

class BudgetShare {
public:
    explicit BudgetShare(qint64 bytes)
        : bytes_(DecodeBudget::instance().take(bytes))
    {
    }
    ~BudgetShare()
    {
#ifdef __GLIBC__
        // Each decoding thread frees into a heap of its own, which keeps what
        // a large picture took: a grid of such pictures, decoded one after
        // the other on several threads, held all of it at once.
        if (bytes_ >= largeShare)
            malloc_trim(0);
#endif
        DecodeBudget::instance().give(bytes_);
    }
    BudgetShare(const BudgetShare &) = delete;
    BudgetShare &operator=(const BudgetShare &) = delete;

private:
    static constexpr qint64 largeShare = qint64(32) * 1024 * 1024;
    qint64 bytes_;
};

// What a decoder may hold while it decodes a picture of `natural` size:
// libheif keeps the coded frame and its RGB copy; JPEG is decoded scaled
// (a progressive one keeps its coefficients); a PNG that is not interlaced
// is scaled row by row as it is read; the others are decoded whole and then
// scaled.
qint64 decodeCost(std::optional<CoverKind> kind, QSize natural, QByteArrayView head)
{
    const qint64 pixels = qint64(natural.width()) * natural.height();
    if (kind == CoverKind::heic)
        return pixels * 9;
    if (kind == CoverKind::jpeg)
        return pixels * 3;
    // The interlace method is the last byte of the header chunk.
    if (kind == CoverKind::png && head.size() > 28 && head[28] == 0)
        return qint64(natural.width()) * 64;
    return pixels * 5;
}

QString tooLarge(QSize natural, int maxSide)
{
    if (maxSide > 0 && (natural.width() > maxSide || natural.height() > maxSide))
        return QStringLiteral("the image is larger than %1 pixels on a side").arg(maxSide);
    if (qint64(natural.width()) * natural.height() > CoverLimits::maxPixels)
        return QStringLiteral("the image has more than %1 million pixels").arg(CoverLimits::maxPixels / 1'000'000);
    return {};
}

// The size a picture shown at `shown` is decoded at for the request: within
// the box (covering it when cropping), never enlarged, never beyond the
// request's pixel cap.
QSize decodeTarget(QSize shown, const CoverDecodeRequest &request)
{
    const int w = request.size.width();
    const int h = request.size.height();
    QSize target = shown;
    if (w > 0 || h > 0) {
        const qreal sx = w > 0 ? qreal(w) / shown.width() : 0;
        const qreal sy = h > 0 ? qreal(h) / shown.height() : 0;
        qreal scale;
        if (w > 0 && h > 0)
            scale = request.crop ? std::max(sx, sy) : std::min(sx, sy);
        else
            scale = w > 0 ? sx : sy;
        scale = std::min(scale, qreal(1));
        target = QSize(std::max(1, int(std::lround(shown.width() * scale))),
                       std::max(1, int(std::lround(shown.height() * scale))));
    }
    const qint64 pixels = qint64(target.width()) * target.height();
    if (request.maxShownPixels > 0 && pixels > request.maxShownPixels) {
        const qreal scale = std::sqrt(qreal(request.maxShownPixels) / qreal(pixels));
        target = QSize(std::max(1, int(target.width() * scale)), std::max(1, int(target.height() * scale)));
    }
    return target;
}

QByteArray formatName(CoverKind kind)
{
    switch (kind) {
    case CoverKind::png:
        return "png";
    case CoverKind::jpeg:
        return "jpeg";
    case CoverKind::gif:
        return "gif";
    case CoverKind::webp:
        return "webp";
    case CoverKind::bmp:
        return "bmp";
    case CoverKind::heic:
        break;
    }
    return {};
}

QImage failed(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return {};
}

bool isCancelled(const CoverDecodeRequest &request)
{
    return request.cancelled && request.cancelled->load();
}

QImage decodeHeifPicture(QIODevice &device, const CoverDecodeRequest &request, QString *error)
{
    const QByteArray bytes = device.readAll();
    QString why;
    const std::optional<QSize> natural = heifImageSize(bytes, &why);
    if (!natural || natural->isEmpty())
        return failed(error, why.isEmpty() ? QStringLiteral("a HEIF picture without a size") : why);
    if (const QString large = tooLarge(*natural, request.maxSide); !large.isEmpty())
        return failed(error, large);
    const QSize target = decodeTarget(*natural, request);
    const BudgetShare share(decodeCost(CoverKind::heic, *natural, {}));
    if (isCancelled(request))
        return failed(error, QStringLiteral("cancelled"));
    QImage image = decodeHeif(bytes, request.maxSide, error, target);
    if (image.isNull())
        return {};
    if (image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

QImage decodeCoverPicture(QIODevice &device, const CoverDecodeRequest &request, QString *error)
{
    const QByteArray head = device.peek(32);
    const std::optional<CoverKind> kind = coverKindOf(head);
    // Qt's plug-ins do not read HEIF; libheif does.
    if (kind == CoverKind::heic || (!kind && looksLikeHeif(head)))
        return decodeHeifPicture(device, request, error);

    // A known signature is read by its own decoder only, whatever else the
    // data might pass for.
    QImageReader reader(&device, kind ? formatName(*kind) : QByteArray());
    reader.setAutoDetectImageFormat(!kind);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return failed(error, reader.errorString());
    const QSize natural = reader.size();
    if (!natural.isValid() || natural.isEmpty())
        return failed(error, QStringLiteral("a picture without a size"));
    if (const QString large = tooLarge(natural, request.maxSide); !large.isEmpty())
        return failed(error, large);
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize shown = turned ? natural.transposed() : natural;
    const QSize target = decodeTarget(shown, request);
    QImage image;
    {
        const BudgetShare share(decodeCost(kind, natural, head));
        if (isCancelled(request))
            return failed(error, QStringLiteral("cancelled"));
        if (target != shown)
            reader.setScaledSize(turned ? target.transposed() : target);
        image = reader.read();
    }
    if (image.isNull())
        return failed(error, reader.errorString());
    if (image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

std::optional<CoverKind> wholeCoverKind(QByteArrayView bytes, QString *problem, CoverKinds allowed)
{
    const auto refuse = [problem](const QString &why) -> std::optional<CoverKind> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    if (bytes.size() > CoverLimits::maxBytes)
        return refuse(QStringLiteral("%1 bytes").arg(bytes.size()));
    const std::optional<CoverKind> kind = coverKindOf(bytes);
    if (!kind || !allowed.allows(*kind))
        return refuse(QStringLiteral("not a picture of an allowed kind"));
    if (!isWholePicture(bytes, *kind))
        return refuse(QStringLiteral("the image data is incomplete"));
    return kind;
}

std::optional<CoverKind> checkCoverPicture(const QByteArray &bytes, QString *problem, CoverKinds allowed)
{
    const std::optional<CoverKind> kind = wholeCoverKind(bytes, problem, allowed);
    if (!kind)
        return std::nullopt;
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // Small: a JPEG then decodes at an eighth of its size, from all of its
    // data, which finds the same faults in a fraction of the time.
    CoverDecodeRequest request;
    request.size = QSize(64, 64);
    QString error;
    if (decodeCoverPicture(buffer, request, &error).isNull()) {
        if (problem)
            *problem = QStringLiteral("a picture that does not decode: %1").arg(error);
        return std::nullopt;
    }
    return kind;
}

} // namespace korvel
