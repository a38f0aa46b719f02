/*
 * Derives the list on show from the search state and writes states and events as text. The results
 * are kept unfiltered next to the selected kinds, and the filter is applied each time the visible
 * hits are asked for.
 */
#include "features/search/presentation/search_state.h"

#include <QStringList>

namespace korvel {

QString searchStatusName(SearchStatus status)
{
    switch (status) {
    case SearchStatus::idle:
        return QStringLiteral("idle");
    case SearchStatus::loading:
        return QStringLiteral("loading");
    case SearchStatus::success:
        return QStringLiteral("success");
    case SearchStatus::failure:
        return QStringLiteral("failure");
    }
    return QString();
}

// Keeps the catalogue's order. Since the hidden hits stay in the results, switching a kind back on
// shows them again without a new search.
QList<SearchResult> SearchState::visibleResults() const
{
    QList<SearchResult> visible;
    visible.reserve(results.size());
    for (const SearchResult &result : results) {
        if (types.contains(result.type))
            visible.append(result);
    }
    return visible;
}

// Lists all hits, including those the filter hides, and the kinds in the order they are stored; a
// missing error or link reads "null".
QString SearchState::toString() const
{
    QStringList hits;
    for (const SearchResult &result : results)
        hits << result.toString();
    QStringList kinds;
    for (MediaType type : types)
        kinds << ::korvel::toString(type);
    return QStringLiteral("SearchState(query: ") + query + QStringLiteral(", status: SearchStatus.")
           + searchStatusName(status) + QStringLiteral(", results: [") + hits.join(QStringLiteral(", "))
           + QStringLiteral("], types: {") + kinds.join(QStringLiteral(", ")) + QStringLiteral("}, error: ")
           + (error ? error->toString() : QStringLiteral("null")) + QStringLiteral(", sharedLink: ")
           + (sharedLink ? sharedLink->toString() : QStringLiteral("null")) + QLatin1Char(')');
}

QString toString(const SearchEvent &event)
{
    if (const auto *changed = std::get_if<SearchQueryChanged>(&event))
        return QStringLiteral("SearchEvent.queryChanged(query: ") + changed->query + QLatin1Char(')');
    if (std::holds_alternative<SearchRetried>(event))
        return QStringLiteral("SearchEvent.retried()");
    // Whatever is left is taken as a toggle. For a further kind of event std::get would throw
    // std::bad_variant_access, so such an event needs its own branch above.
    return QStringLiteral("SearchEvent.typeToggled(type: ") + toString(std::get<SearchTypeToggled>(event).type)
           + QLatin1Char(')');
}

} // namespace korvel
