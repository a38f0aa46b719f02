/*
 * Test doubles for the search and sharing tests: a catalogue that answers when told to, and search
 * preferences kept in memory. Each catalogue request is recorded with an outcome object and then
 * waits on it; the test finds the record in calls and resolves or rejects it. Two small helpers
 * build search results and readable kind names.
 */
#pragma once

#include "core/async/shared_outcome.h"
#include "features/search/domain/media_search_exception.h"
#include "features/search/domain/media_search_repository.h"
#include "features/search/domain/search_preferences_repository.h"

#include <QList>
#include <QMap>
#include <functional>
#include <memory>

namespace korvel::test {

// A catalogue whose answers the test gives, one call at a time, in any
// order.
class ControlledCatalogue final : public MediaSearchRepository, public MediaDetailsRepository {
public:
    // One of the three outcomes is set, the one for the method that was called; the other two are
    // null and must not be used.
    struct Call {
        QString what; // the query, or the external id
        std::shared_ptr<SharedOutcome<QList<SearchResult>>> search;
        std::shared_ptr<SharedOutcome<std::optional<SearchResult>>> details;
        std::shared_ptr<SharedOutcome<std::optional<QString>>> overview;
    };

    QCoro::Task<QList<SearchResult>> search(QString query) override
    {
        auto outcome = std::make_shared<SharedOutcome<QList<SearchResult>>>();
        // Recorded before the wait, so the test finds the call while it is still open. The record
        // and the waiting coroutine share the outcome.
        calls.append({query, outcome, {}, {}});
        co_return co_await *outcome;
    }
    QCoro::Task<std::optional<SearchResult>> details(ExternalSource, QString externalId) override
    {
        auto outcome = std::make_shared<SharedOutcome<std::optional<SearchResult>>>();
        calls.append({externalId, {}, outcome, {}});
        co_return co_await *outcome;
    }
    QCoro::Task<std::optional<QString>> overview(ExternalSource, QString externalId) override
    {
        auto outcome = std::make_shared<SharedOutcome<std::optional<QString>>>();
        calls.append({externalId, {}, {}, outcome});
        co_return co_await *outcome;
    }
    QString sourceName() const override { return source; }

    // Searches, details and overviews appear together, in the order they were asked.
    QStringList asked() const
    {
        QStringList list;
        for (const Call &call : calls)
            list << call.what;
        return list;
    }

    QList<Call> calls;
    QString source = QStringLiteral("Korvel");
};

// The search kinds in memory; `failSaves` makes every save throw.
class MemorySearchPreferences final : public SearchPreferencesRepository {
public:
    QList<MediaType> loadTypes() const override
    {
        // Nothing stored means both kinds, so saving an empty list also reads back as series and
        // movie.
        return stored.isEmpty() ? QList<MediaType>{MediaType::series, MediaType::movie} : stored;
    }
    QCoro::Task<void> saveTypes(QList<MediaType> types) override
    {
        // Failed attempts are counted too, and they leave the stored kinds as they were.
        ++saves;
        if (failSaves)
            throw std::runtime_error("preferences not writable");
        stored = types;
        co_return;
    }

    QList<MediaType> stored;
    bool failSaves = false;
    int saves = 0;
};

// Kind names, for comparisons that show what differs.
inline QStringList kindNames(const QList<MediaType> &types)
{
    QStringList names;
    for (MediaType type : types)
        names << mediaTypeName(type);
    return names;
}

// Fields not named here keep the defaults of SearchResult.
inline SearchResult hit(const QString &externalId, const QString &title, MediaType type = MediaType::movie)
{
    SearchResult result;
    result.externalId = externalId;
    result.title = title;
    result.type = type;
    return result;
}

} // namespace korvel::test
