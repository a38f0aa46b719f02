#include "core/storage/cover_picture.h"

#include "core/storage/heif_image.h"

#include <QBuffer>
#include <QImageReader>
#include <QMutex>
#include <QWaitCondition>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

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

// Whether Qt's reader decodes the picture at a smaller size directly: JPEG
// does, and so does a PNG of 8-bit colour (or grey with alpha) that is not
// interlaced, row by row as it is read. Every other picture is read whole.
bool decodesScaled(std::optional<CoverKind> kind, QByteArrayView head)
{
    if (kind == CoverKind::jpeg)
        return true;
    if (kind != CoverKind::png || head.size() <= 28)
        return false;
    // Bit depth, colour type and interlace method of the header chunk.
    const int depth = quint8(head[24]);
    const int colour = quint8(head[25]);
    const int interlace = quint8(head[28]);
    return depth == 8 && interlace == 0 && (colour == 2 || colour == 4 || colour == 6);
}

// The bytes a pixel of a picture read whole takes in the image Qt makes:
// grey and palette PNGs and bitmaps of up to 8 bits one (two for 16-bit
// grey), 16-bit colour PNGs eight, everything else four (eight for data
// whose kind is not known).
int wholeBytesPerPixel(std::optional<CoverKind> kind, QByteArrayView head)
{
    if (kind == CoverKind::png && head.size() > 25) {
        const int depth = quint8(head[24]);
        const int colour = quint8(head[25]);
        if (depth == 16)
            return colour == 0 ? 2 : 8;
        return colour == 0 || colour == 3 ? 1 : 4;
    }
    if (kind == CoverKind::bmp && head.size() > 29) {
        const int bits = littleEndian32(head, 14) == 12 ? littleEndian16(head, 24) : littleEndian16(head, 28);
        return bits <= 8 ? 1 : 4;
    }
    return kind ? 4 : 8;
}

// The largest image Qt's readers are allowed to make: a picture within the
// limits read whole, at eight bytes a pixel.
constexpr qint64 largestWholeImage = CoverLimits::maxPixels * 8;

// Qt's readers refuse images over a limit of their own (128 MB), which a
// picture within ours can pass. The limit is the whole process's: it is set
// once, as far as our limits need and no further.
void allowPicturesWithinTheLimits()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QImageReader::setAllocationLimit(int(std::max<qint64>(largestWholeImage / (1024 * 1024),
                                                               QImageReader::allocationLimit())));
    });
}

// What a decoder may hold while it decodes a picture of `natural` size:
// libheif keeps the coded frame and its RGB copy; JPEG is decoded scaled
// (a progressive one keeps its coefficients); a PNG that Qt scales as it
// reads keeps a few rows; the others are read whole (turned in a copy when
// their orientation says so) and reduced a band of rows at a time.
qint64 decodeCost(std::optional<CoverKind> kind, QSize natural, QByteArrayView head, bool transformed)
{
    const qint64 pixels = qint64(natural.width()) * natural.height();
    if (kind == CoverKind::heic)
        return pixels * 9;
    if (kind == CoverKind::jpeg)
        return pixels * 3;
    if (decodesScaled(kind, head))
        return qint64(natural.width()) * 64;
    return pixels * wholeBytesPerPixel(kind, head) * (transformed ? 2 : 1);
}

// `source` reduced to `target` (no larger on either side): each pixel the
// average of the pixels it covers. Qt's smooth scaling first converts a
// picture of any other format to 32 bits whole, four times the memory of a
// grey or palette picture; this converts a band of rows at a time.
QImage reduced(const QImage &source, QSize target)
{
    const int width = source.width();
    const int height = source.height();
    const int columns = target.width();
    const int rows = target.height();
    const bool alpha = source.hasAlphaChannel();
    QImage out(target, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (out.isNull())
        return {};
    std::vector<int> left(size_t(columns) + 1);
    for (int i = 0; i <= columns; ++i)
        left[size_t(i)] = int(qint64(i) * width / columns);
    std::vector<quint64> sums(size_t(columns) * 4);
    constexpr int bandRows = 32;
    QImage band;
    int bandTop = 0;
    for (int row = 0; row < rows; ++row) {
        const int top = int(qint64(row) * height / rows);
        const int bottom = std::max(top + 1, int(qint64(row + 1) * height / rows));
        std::fill(sums.begin(), sums.end(), 0);
        for (int y = top; y < bottom; ++y) {
            if (band.isNull() || y < bandTop || y >= bandTop + band.height()) {
                bandTop = y;
                band = source.copy(0, y, width, std::min(bandRows, height - y))
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
                if (band.isNull())
                    return {};
            }
            const auto *line = reinterpret_cast<const QRgb *>(band.constScanLine(y - bandTop));
            for (int column = 0; column < columns; ++column) {
                quint64 *sum = &sums[size_t(column) * 4];
                const int end = std::max(left[size_t(column)] + 1, left[size_t(column) + 1]);
                for (int x = left[size_t(column)]; x < end; ++x) {
                    const QRgb pixel = line[x];
                    sum[0] += qRed(pixel);
                    sum[1] += qGreen(pixel);
                    sum[2] += qBlue(pixel);
                    sum[3] += qAlpha(pixel);
                }
            }
        }
        auto *outLine = reinterpret_cast<QRgb *>(out.scanLine(row));
        for (int column = 0; column < columns; ++column) {
            const quint64 count = quint64(bottom - top)
                * quint64(std::max(left[size_t(column)] + 1, left[size_t(column) + 1]) - left[size_t(column)]);
            const quint64 *sum = &sums[size_t(column) * 4];
            outLine[column] = qRgba(int(sum[0] / count), int(sum[1] / count), int(sum[2] / count),
                                    alpha ? int(sum[3] / count) : 255);
        }
    }
    return out;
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
    const BudgetShare share(decodeCost(CoverKind::heic, *natural, {}, false));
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

    allowPicturesWithinTheLimits();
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
    const QImageIOHandler::Transformations transformation = reader.transformation();
    const bool turned = transformation & QImageIOHandler::TransformationRotate90;
    const QSize shown = turned ? natural.transposed() : natural;
    const QSize target = decodeTarget(shown, request);
    const bool scaledByReader = decodesScaled(kind, head);
    QImage image;
    {
        const BudgetShare share(
            decodeCost(kind, natural, head, transformation != QImageIOHandler::TransformationNone));
        if (isCancelled(request))
            return failed(error, QStringLiteral("cancelled"));
        // A reader that cannot scale as it reads would make a whole-size
        // 32-bit copy to scale: it reads the picture as it is instead.
        if (target != shown && scaledByReader)
            reader.setScaledSize(turned ? target.transposed() : target);
        image = reader.read();
        if (!image.isNull() && !scaledByReader && image.size() != target)
            image = reduced(image, target);
    }
    if (image.isNull())
        return failed(error, reader.errorString().isEmpty() ? QStringLiteral("out of memory") : reader.errorString());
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
