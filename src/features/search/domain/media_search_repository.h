#pragma once

#include "features/search/domain/search_result.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

namespace korvel {

// Catalogue calls fail with MediaSearchException; programming faults
// (std::logic_error) pass unchanged.

class MediaSearchRepository {
public:
    virtual ~MediaSearchRepository() = default;
    // The hits of the catalogue's first page, in its order; empty for a
    // blank query (without a request).
    virtual QCoro::Task<QList<SearchResult>> search(QString query) = 0;
    // The name of the catalogue client the next call uses ("TMDB" or
    // "Korvel"), for failures that are no MediaSearchException.
    virtual QString sourceName() const = 0;
};

class MediaDetailsRepository {
public:
    virtual ~MediaDetailsRepository() = default;
    // One title by its catalogue path ("tv/1399"); none when the catalogue
    // does not know it or the path is no catalogue path.
    virtual QCoro::Task<std::optional<SearchResult>> details(ExternalSource source, QString externalId) = 0;
    // The title's cleaned description, or none.
    virtual QCoro::Task<std::optional<QString>> overview(ExternalSource source, QString externalId) = 0;
    virtual QString sourceName() const = 0;
};

} // namespace korvel
