/*
 * Turns a picked picture into bytes ready to be stored. prepareCover runs prepareCoverFile on the
 * thread pool, which checks and reads the file and hands the bytes to prepareCoverBytes; that one
 * tests size and format, decodes within the limits and encodes again as PNG or JPEG. Refusals on
 * the way are thrown as CoverImageError.
 */
#include "core/storage/picked_cover.h"

#include "core/storage/cover_picture.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QtConcurrent>

namespace korvel {

namespace {

[[noreturn]] void refuse(const QString &message)
{
    throw CoverImageError(message.toStdString());
}

// An alpha channel alone does not count: a picture whose pixels all have alpha 255 is opaque and
// can become a JPEG, while one pixel at 254 is enough for true.
bool hasTransparency(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return false;
    // QRgb reads 32-bit pixels with plain alpha, so whatever layout the decoder gave, such as a
    // palette, is converted before the lines are read.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) < 255)
                return true;
        }
    }
    return false;
}

QByteArray encode(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A negative quality leaves the writer's default: PNG is written with -1, JPEG with 85.
    if (quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(image))
        refuse(writer.errorString());
    return bytes;
}

QString megabytes(qint64 bytes)
{
    // Whole megabytes, rounded down: 5767168 bytes (5.5 MB) give 5.
    return QString::number(bytes / (1024 * 1024));
}

} // namespace

QString PreparedCover::mediaType() const
{
    return extension == QLatin1String(".png") ? QStringLiteral("image/png") : QStringLiteral("image/jpeg");
}

PreparedCover prepareCoverBytes(const QByteArray &bytes)
{
    if (bytes.size() > PreparedCover::maxFileBytes)
        refuse(QStringLiteral("the file is larger than %1 MB").arg(megabytes(PreparedCover::maxFileBytes)));
    // The same check as every picture from outside; the picture is decoded
    // once, at the size it is kept at. A bitmap is taken too: it is encoded
    // again anyway.
    if (!coverKindOf(bytes))
        refuse(QStringLiteral("the file is not an image"));
    QString problem;
    if (!wholeCoverKind(bytes, &problem, CoverKinds{.bmp = true}))
        refuse(problem);
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    CoverDecodeRequest request;
    request.size = QSize(PreparedCover::maxWidth, 0);
    request.maxSide = PreparedCover::maxSide;
    // What is kept is no larger than the width and side limits allow.
    request.maxShownPixels = qint64(PreparedCover::maxWidth) * PreparedCover::maxSide;
    QString error;
    const QImage image = decodeCoverPicture(buffer, request, &error);
    if (image.isNull())
        refuse(error.isEmpty() ? QStringLiteral("the file is not an image") : error);
    PreparedCover cover;
    cover.size = image.size();
    if (hasTransparency(image)) {
        cover.bytes = encode(image, "png", -1);
        cover.extension = QStringLiteral(".png");
    } else {
        // JPEG keeps no alpha; the pixels are all opaque in this branch, so dropping the channel
        // loses nothing.
        cover.bytes = encode(image.convertToFormat(QImage::Format_RGB32), "jpeg", PreparedCover::jpegQuality);
        cover.extension = QStringLiteral(".jpg");
    }
    return cover;
}

PreparedCover prepareCoverFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        refuse(QStringLiteral("the file cannot be read"));
    if (info.size() > PreparedCover::maxFileBytes)
        refuse(QStringLiteral("the file is larger than %1 MB").arg(megabytes(PreparedCover::maxFileBytes)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        refuse(file.errorString());
    // Read no more than the limit allows, whatever the size said a moment ago.
    const QByteArray bytes = file.read(PreparedCover::maxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        refuse(file.errorString());
    // A file that grew past the limit arrives here one byte over it, and prepareCoverBytes refuses
    // it by size instead of decoding a cut-off picture.
    return prepareCoverBytes(bytes);
}

QCoro::Task<PreparedCover> prepareCover(QString path)
{
    struct Outcome {
        // Empty when the file was refused; `error` then holds the reason.
        std::optional<PreparedCover> cover;
        QString error;
    };
    // Futures carry only QException across threads: the refusal comes back
    // as a value and is thrown here.
    Outcome outcome = co_await QtConcurrent::run([path]() -> Outcome {
        try {
            return {prepareCoverFile(path), {}};
        } catch (const CoverImageError &error) {
            return {std::nullopt, error.message()};
        } catch (const std::bad_alloc &) {
            // Running out of memory reaches the caller as a refusal like the others.
            return {std::nullopt, QStringLiteral("out of memory")};
        }
    });
    if (!outcome.cover)
        throw CoverImageError(outcome.error.toStdString());
    co_return std::move(*outcome.cover);
}

} // namespace korvel
