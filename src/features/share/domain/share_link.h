#pragma once

#include "features/library/domain/media_item.h"

#include <QString>
#include <QUrl>
#include <optional>

namespace korvel {

// A link to one catalogue title (a TMDB film or series), in one of two forms:
// korvel://share/tv/1399, or the server's web address with the path segments
// "s", the kind and the id added (https://serve.example/s/tv/1399). Links
// carry only the kind and the id.
class ShareLink {
public:
    static constexpr quint32 maxId = 4294967295U;

    MediaType type() const { return type_; }
    quint32 tmdbId() const { return tmdbId_; }
    // "tv/1399" or "movie/603": the catalogue path and external id.
    QString tmdbPath() const;
    // "ShareLink(tv/1399)"
    QString toString() const;

    // The link an address names, or none. Never throws.
    static std::optional<ShareLink> parse(const QUrl &uri, const QUrl &serveUrl);
    // The first link in a free text (words split at white space, surrounding
    // brackets, quotation marks and punctuation removed), or none.
    static std::optional<ShareLink> find(const QString &text, const QUrl &serveUrl);
    // "tv/1399" as a link; none for anything else.
    static std::optional<ShareLink> fromTmdbPath(const QString &path);
    // The link of a library title, from its tmdb id; none without one.
    static std::optional<ShareLink> forItem(const MediaItem &item);

    // The web form on `serveUrl`.
    QUrl toUri(const QUrl &serveUrl) const;

    friend bool operator==(const ShareLink &, const ShareLink &) = default;

private:
    ShareLink(MediaType type, quint32 id)
        : type_(type)
        , tmdbId_(id)
    {
    }
    // The one way a link is made: kind "tv" or "movie" (exact), id of one to
    // ten digits without a leading zero, at most maxId.
    static std::optional<ShareLink> create(const QString &kind, const QString &id);

    MediaType type_;
    quint32 tmdbId_;
};

} // namespace korvel
