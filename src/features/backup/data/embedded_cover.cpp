#include "features/backup/data/embedded_cover.h"

#include "core/storage/cover_storage.h"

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

// Reads the picture's header with the format's decoder, where this program
// has one.
bool headerFits(const QByteArray &bytes, const QByteArray &kind, QString *problem)
{
    if (kind == "heic") {
        // No HEIF decoder is part of the program; the signature has to do.
        return true;
    }
    if (!QImageReader::supportedImageFormats().contains(kind))
        return true;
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
    return true;
}

} // namespace

std::optional<EmbeddedCover> EmbeddedCovers::decode(QByteArrayView dataUri, QString *problem)
{
    std::optional<DataUriContent> content = decodeDataUriText(dataUri);
    if (!content) {
        fail(problem, QStringLiteral("not a data address"));
        return std::nullopt;
    }
    if (content->bytes.size() > maxBytes) {
        fail(problem, QStringLiteral("%1 bytes").arg(content->bytes.size()));
        return std::nullopt;
    }
    const QByteArray kind = sniff(content->bytes);
    if (kind.isEmpty()) {
        fail(problem, QStringLiteral("not a picture of an allowed kind"));
        return std::nullopt;
    }
    if (!headerFits(content->bytes, kind, problem))
        return std::nullopt;
    return EmbeddedCover{std::move(content->bytes), extensionForMimeType(content->mediaType)};
}

} // namespace korvel
