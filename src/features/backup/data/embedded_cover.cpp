#include "features/backup/data/embedded_cover.h"

#include "core/storage/cover_storage.h"

namespace korvel {

namespace {

bool fail(QString *problem, const QString &why)
{
    if (problem)
        *problem = why;
    return false;
}

// The base64 content of a data: URI ("data:<type>;base64,<content>" with
// nothing to unescape); empty for any other form.
QByteArrayView base64Content(QByteArrayView dataUri)
{
    const qsizetype comma = dataUri.indexOf(',');
    if (comma < 0 || !dataUri.first(comma).toByteArray().toLower().endsWith(";base64"))
        return {};
    const QByteArrayView content = dataUri.sliced(comma + 1);
    return content.contains('%') ? QByteArrayView() : content;
}

} // namespace

std::optional<EmbeddedCover> EmbeddedCovers::decode(QByteArrayView dataUri, QString *problem)
{
    // A picture too large to take is refused before its content is decoded.
    const QByteArrayView encoded = base64Content(dataUri);
    if (encoded.size() / 4 * 3 - 2 > maxBytes) {
        fail(problem, QStringLiteral("about %1 bytes").arg(encoded.size() / 4 * 3));
        return std::nullopt;
    }
    std::optional<DataUriContent> content = decodeDataUriText(dataUri);
    if (!content) {
        fail(problem, QStringLiteral("not a data address"));
        return std::nullopt;
    }
    if (!checkCoverPicture(content->bytes, problem))
        return std::nullopt;
    return EmbeddedCover{std::move(content->bytes), extensionForMimeType(content->mediaType)};
}

} // namespace korvel
