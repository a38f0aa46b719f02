#pragma once

#include "features/search/domain/media_search_exception.h"
#include "features/search/domain/search_result.h"
#include "features/share/domain/share_link.h"

#include <QList>
#include <optional>
#include <variant>

namespace korvel {

enum class SearchStatus { idle, loading, success, failure };

QString searchStatusName(SearchStatus status);

struct SearchState {
    // As typed (untrimmed).
    QString query;
    SearchStatus status = SearchStatus::idle;
    // The hits of the last search, in catalogue order.
    QList<SearchResult> results;
    // The kinds to show; never empty, without repeats.
    QList<MediaType> types{MediaType::series, MediaType::movie};
    std::optional<MediaSearchException> error;
    // The share link found in the query.
    std::optional<ShareLink> sharedLink;

    // The results whose kind is in `types`, in order.
    QList<SearchResult> visibleResults() const;

    // "SearchState(query: …, status: …, results: …, types: …, error: …, sharedLink: …)"
    QString toString() const;
    friend bool operator==(const SearchState &, const SearchState &) = default;
};

struct SearchQueryChanged {
    QString query;
    friend bool operator==(const SearchQueryChanged &, const SearchQueryChanged &) = default;
};

struct SearchRetried {
    friend bool operator==(const SearchRetried &, const SearchRetried &) = default;
};

struct SearchTypeToggled {
    MediaType type = MediaType::movie;
    friend bool operator==(const SearchTypeToggled &, const SearchTypeToggled &) = default;
};

using SearchEvent = std::variant<SearchQueryChanged, SearchRetried, SearchTypeToggled>;

// "SearchEvent.queryChanged(query: …)", "SearchEvent.retried()", "SearchEvent.typeToggled(type: …)"
QString toString(const SearchEvent &event);

} // namespace korvel
