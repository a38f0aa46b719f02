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
    // A picture too large to take is refused before its content is decoded.
    const QByteArrayView encoded = plainBase64Content(dataUri);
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
