#include "features/backup/data/embedded_cover.h"

#include "core/storage/cover_storage.h"
#include "core/storage/heif_image.h"

#include <QBuffer>
#include <QImageReader>

namespace korvel {

namespace {

// The picture kind by its signature; empty for anything else.
QByteArray sniff(const QByteArray &bytes)
{
    const QByteArrayView head(bytes.constData(), std::min<qsizetype>(bytes.size(), 32));
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (head.startsWith("\xff\xd8\xff"))
        return "jpeg";
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return "gif";
    if (head.size() >= 12 && head.startsWith("RIFF") && head.sliced(8, 4) == "WEBP")
        return "webp";
    // ISO base media file with a HEIF brand.
    if (head.size() >= 12 && head.sliced(4, 4) == "ftyp") {
        const QByteArrayView brand = head.sliced(8, 4);
        for (const char *heif : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"}) {
            if (brand == heif)
                return "heic";
        }
    }
    return {};
}

bool fail(QString *problem, const QString &why)
{
    if (problem)
        *problem = why;
    return false;
}

// Decodes the whole picture with the decoder of its kind: a signature and a
// header say nothing of what follows them.
bool decodes(const QByteArray &bytes, const QByteArray &kind, QString *problem)
{
    if (kind == "heic") {
        QString error;
        if (decodeHeif(bytes, EmbeddedCovers::maxSide, &error).isNull())
            return fail(problem, QStringLiteral("not a readable heic picture: %1").arg(error));
        return true;
    }
    if (!QImageReader::supportedImageFormats().contains(kind))
        return fail(problem, QStringLiteral("no decoder for %1 pictures").arg(QString::fromLatin1(kind)));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, kind);
    reader.setAutoDetectImageFormat(false);
    if (!reader.canRead())
        return fail(problem, QStringLiteral("not a readable %1 picture").arg(QString::fromLatin1(kind)));
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return fail(problem, QStringLiteral("a %1 picture without a size").arg(QString::fromLatin1(kind)));
    if (size.width() > EmbeddedCovers::maxSide || size.height() > EmbeddedCovers::maxSide)
        return fail(problem, QStringLiteral("a picture of %1 x %2 pixels").arg(size.width()).arg(size.height()));
    // A JPEG decodes at an eighth of its size from all of its data, which
    // finds the same faults in a fraction of the time.
    if (kind == "jpeg" && size.width() >= 64 && size.height() >= 64)
        reader.setScaledSize(QSize((size.width() + 7) / 8, (size.height() + 7) / 8));
    if (reader.read().isNull())
        return fail(problem, QStringLiteral("%1 picture that does not decode: %2")
                                 .arg(QString::fromLatin1(kind), reader.errorString()));
    return true;
}

// The checks on the picture's bytes.
bool fits(const QByteArray &bytes, QString *problem)
{
    if (bytes.size() > EmbeddedCovers::maxBytes)
        return fail(problem, QStringLiteral("%1 bytes").arg(bytes.size()));
    const QByteArray kind = sniff(bytes);
    if (kind.isEmpty())
        return fail(problem, QStringLiteral("not a picture of an allowed kind"));
    return decodes(bytes, kind, problem);
}

// The plain base64 content of a data: URI ("data:<type>;base64,<content>"
// with nothing to unescape); empty for any other form.
QByteArrayView plainBase64Content(QByteArrayView dataUri)
{
    const qsizetype comma = dataUri.indexOf(',');
    if (comma < 0 || !dataUri.first(comma).toByteArray().toLower().endsWith(";base64"))
        return {};
    const QByteArrayView content = dataUri.sliced(comma + 1);
    qsizetype end = content.size();
    // Padding only at the end.
    while (end > 0 && content.size() - end < 2 && content[end - 1] == '=')
        --end;
    for (char c : content.first(end)) {
        const bool base64 = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
            || c == '/';
        if (!base64)
            return {};
    }
    return content;
}

} // namespace

std::optional<EmbeddedCover> EmbeddedCovers::decode(QByteArrayView dataUri, QString *problem)
{
    std::optional<DataUriContent> content = decodeDataUriText(dataUri);
    if (!content) {
        fail(problem, QStringLiteral("not a data address"));
        return std::nullopt;
    }
    if (!fits(content->bytes, problem))
        return std::nullopt;
    return EmbeddedCover{std::move(content->bytes), extensionForMimeType(content->mediaType)};
}

std::optional<EmbeddedCover> EmbeddedCovers::bytesOf(QByteArrayView dataUri)
{
    std::optional<DataUriContent> content = decodeDataUriText(dataUri);
    if (!content)
        return std::nullopt;
    return EmbeddedCover{std::move(content->bytes), extensionForMimeType(content->mediaType)};
}

bool EmbeddedCovers::check(QByteArrayView dataUri, QString *problem)
{
    // A picture too large to take is refused before its content is decoded.
    const QByteArrayView content = plainBase64Content(dataUri);
    if (content.size() / 4 * 3 - 2 > maxBytes)
        return fail(problem, QStringLiteral("about %1 bytes").arg(content.size() / 4 * 3));
    return decode(dataUri, problem).has_value();
}

} // namespace korvel
