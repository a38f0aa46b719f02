/*
 * Turns addresses, free text and catalogue paths into a kind and TMDB id, and such a pair back
 * into a path or web address. Each way in ends in create(), which alone checks kind and id: find()
 * tries word after word with parse(), forItem() goes through fromTmdbPath(), and these two cut out
 * the strings create() takes. toUri() and parse() must agree on the layout (base path, "s", kind,
 * id), or links made here would no longer open.
 */
#include "features/share/domain/share_link.h"

#include <QRegularExpression>
#include <QStringList>

namespace korvel {

namespace {

QString kindText(MediaType type)
{
    return type == MediaType::series ? QStringLiteral("tv") : QStringLiteral("movie");
}

// The path's segments, each decoded on its own (an encoded "/" stays inside
// its segment); empty segments kept. A path that starts with "/" has no
// leading empty segment.
QStringList pathSegments(const QUrl &url)
{
    QString path = url.path(QUrl::FullyEncoded);
    if (path.isEmpty())
        return {};
    // Only one slash goes: "/tv/1399" gives two segments, while "//tv/1399" and "/tv/1399/" give
    // three and fail parse()'s exact count.
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    QStringList segments;
    for (const QString &segment : path.split(QLatin1Char('/')))
        segments.append(QUrl::fromPercentEncoding(segment.toUtf8()));
    return segments;
}

// QUrl::port() also answers -1 for a missing port, so under other schemes two addresses without
// one still compare equal.
int defaultPort(const QString &scheme)
{
    if (scheme == QLatin1String("https"))
        return 443;
    if (scheme == QLatin1String("http"))
        return 80;
    return -1;
}

} // namespace

QString ShareLink::tmdbPath() const
{
    return kindText(type_) + QLatin1Char('/') + QString::number(tmdbId_);
}

QString ShareLink::toString() const
{
    return QStringLiteral("ShareLink(") + tmdbPath() + QLatin1Char(')');
}

std::optional<ShareLink> ShareLink::create(const QString &kind, const QString &id)
{
    std::optional<MediaType> type;
    if (kind == QLatin1String("tv"))
        type = MediaType::series;
    else if (kind == QLatin1String("movie"))
        type = MediaType::movie;
    if (!type)
        return std::nullopt;
    // Anchored at both ends: "$" alone would accept a trailing newline.
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[1-9][0-9]{0,9}")));
    if (!digits.match(id).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qulonglong value = id.toULongLong(&ok);
    // Ten digits reach up to 9999999999, so the pattern alone does not keep the id within 32 bits;
    // this refuses 4294967296 before the cast would turn it into 0.
    if (!ok || value > maxId)
        return std::nullopt;
    return ShareLink(*type, quint32(value));
}

std::optional<ShareLink> ShareLink::parse(const QUrl &uri, const QUrl &serveUrl)
{
    if (!uri.isValid())
        return std::nullopt;
    const QString scheme = uri.scheme().toLower();
    if (scheme == QLatin1String("korvel")) {
        if (uri.host().toLower() != QLatin1String("share"))
            return std::nullopt;
        const QStringList segments = pathSegments(uri);
        if (segments.size() != 2)
            return std::nullopt;
        return create(segments.at(0), segments.at(1));
    }

    const QString baseScheme = serveUrl.scheme().toLower();
    // The empty check matters when serveUrl has no scheme either: two empty schemes would
    // otherwise match.
    if (scheme.isEmpty() || scheme != baseScheme)
        return std::nullopt;
    if (uri.host().isEmpty() || uri.host().toLower() != serveUrl.host().toLower())
        return std::nullopt;
    // A missing port counts as the scheme's default, so an explicit 443 on https matches a server
    // address without a port.
    if (uri.port(defaultPort(scheme)) != serveUrl.port(defaultPort(baseScheme)))
        return std::nullopt;
    if (!uri.userInfo().isEmpty())
        return std::nullopt;

    QStringList base = pathSegments(serveUrl);
    // Only the server's side drops empty segments: a base path "/app/" counts as one, so the link
    // needs exactly four: app, s, tv, 1399.
    base.removeAll(QString());
    const QStringList segments = pathSegments(uri);
    // Also keeps the indexes used below in range.
    if (segments.size() != base.size() + 3)
        return std::nullopt;
    for (qsizetype i = 0; i < base.size(); ++i) {
        if (segments.at(i) != base.at(i))
            return std::nullopt;
    }
    if (segments.at(base.size()) != QLatin1String("s"))
        return std::nullopt;
    return create(segments.at(base.size() + 1), segments.at(base.size() + 2));
}

std::optional<ShareLink> ShareLink::find(const QString &text, const QUrl &serveUrl)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression wrapping(QStringLiteral("^[(<«„“\"]+|[)>»“”\".,;:!?]+$"));
    for (QString piece : text.split(blanks, Qt::SkipEmptyParts)) {
        piece.replace(wrapping, QString());
        if (!piece.contains(QLatin1Char(':')))
            continue;
        const QUrl uri(piece, QUrl::StrictMode);
        if (!uri.isValid())
            continue;
        if (std::optional<ShareLink> link = parse(uri, serveUrl))
            return link;
    }
    return std::nullopt;
}

std::optional<ShareLink> ShareLink::fromTmdbPath(const QString &path)
{
    // Empty parts are kept, so "tv/1399/" has three and is refused.
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() != 2)
        return std::nullopt;
    return create(parts.at(0), parts.at(1));
}

std::optional<ShareLink> ShareLink::forItem(const MediaItem &item)
{
    if (!item.externalIds.contains(ExternalSource::tmdb))
        return std::nullopt;
    return fromTmdbPath(item.externalIds.value(ExternalSource::tmdb));
}

QUrl ShareLink::toUri(const QUrl &serveUrl) const
{
    QUrl uri;
    uri.setScheme(serveUrl.scheme());
    uri.setHost(serveUrl.host());
    if (serveUrl.port() != -1)
        uri.setPort(serveUrl.port());
    QString basePath = serveUrl.path(QUrl::FullyEncoded);
    // A base path "/app/" would otherwise give "/app//s/tv/1399", whose empty segment is one more
    // than parse() accepts.
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    // The base path was read in encoded form; TolerantMode keeps its percent escapes, where the
    // default mode would encode the "%" again.
    uri.setPath(basePath + QStringLiteral("/s/") + kindText(type_) + QLatin1Char('/') + QString::number(tmdbId_),
                QUrl::TolerantMode);
    return uri;
}

} // namespace korvel
