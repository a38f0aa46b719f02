#pragma once

#include "features/library/domain/media_item.h"

#include <QString>
#include <QUrl>
#include <optional>

namespace korvel {

// One catalogue hit.
struct SearchResult {
    ExternalSource source = ExternalSource::tmdb;
    // The catalogue path: "movie/603" or "tv/1399".
    QString externalId;
    MediaType type = MediaType::movie;
    QString title;
    std::optional<int> year;
    std::optional<QString> overview;
    std::optional<QUrl> cover;

    // "SearchResult(source: …, externalId: …, type: …, title: …, year: …, overview: …, cover: …)"
    QString toString() const;
    friend bool operator==(const SearchResult &, const SearchResult &) = default;
};

} // namespace korvel
