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

// The checks on the picture's bytes (all of them, or the first part of a
// picture of `size` bytes).
bool fits(const QByteArray &bytes, qsizetype size, QString *problem)
{
    if (size > EmbeddedCovers::maxBytes)
        return fail(problem, QStringLiteral("%1 bytes").arg(size));
    const QByteArray kind = sniff(bytes);
    if (kind.isEmpty())
        return fail(problem, QStringLiteral("not a picture of an allowed kind"));
    return headerFits(bytes, kind, problem);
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
    if (!fits(content->bytes, content->bytes.size(), problem))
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
    constexpr qsizetype headChars = 64 * 1024; // a multiple of 4
    const QByteArrayView content = plainBase64Content(dataUri);
    if (content.size() <= headChars || content.size() % 4 != 0)
        return decode(dataUri, problem).has_value();
    const qsizetype padding = content.endsWith("==") ? 2 : content.endsWith('=') ? 1 : 0;
    const qsizetype size = content.size() / 4 * 3 - padding;
    auto head = QByteArray::fromBase64Encoding(content.first(headChars).toByteArray(),
                                               QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!head)
        return fail(problem, QStringLiteral("not base64"));
    QString ignored;
    if (fits(head.decoded, size, &ignored))
        return true;
    // A header further in than the first part: the whole picture decides.
    return decode(dataUri, problem).has_value();
}


} // namespace korvel
