/*
 * Answers searches, title lookups and description lookups with catalogue data in the form the
 * program uses. TmdbSearchRepository works with one fixed client, language and image address: it
 * checks the input, asks the client and converts the answer, reporting malformed records as
 * MediaSearchException. SettingsAwareSearchRepository stands in front of it and builds a new one
 * from the current settings for each call. Its calls keep one order: first credentialKnown(), then
 * current(), because the key is copied into the client when that is built.
 */
#include "features/search/data/tmdb_search_repository.h"

#include "app/app_info.h"
#include "features/search/data/tmdb_models.h"
#include "features/search/domain/media_search_exception.h"
#include "features/settings/domain/settings_repository.h"

namespace korvel {

TmdbSearchRepository::TmdbSearchRepository(std::shared_ptr<TmdbApi> api, QString language, QUrl imageBase)
    : api_(std::move(api))
    , language_(std::move(language))
    , imageBase_(std::move(imageBase))
{
}

QCoro::Task<QList<SearchResult>> TmdbSearchRepository::search(QString query)
{
    const QString trimmed = query.trimmed();
    // A blank query is answered with an empty list, without a request.
    if (trimmed.isEmpty())
        co_return QList<SearchResult>();
    // The copy keeps the client alive while the request runs. imageBase_ is still read from this
    // object afterwards, so the caller has to hold the repository until the task ends, as
    // SettingsAwareSearchRepository does with a local pointer.
    auto api = api_;
    const QJsonObject answer = co_await api->searchMulti(language_, trimmed);
    TmdbSearchResponse response;
    try {
        response = TmdbSearchResponse::fromJson(answer);
    } catch (const TmdbFormatError &) {
        throw MediaSearchException(MediaSearchError::invalidResponse, api->sourceName());
    }
    QList<SearchResult> results;
    results.reserve(response.results.size());
    for (const TmdbSearchItem &item : std::as_const(response.results)) {
        // Entries that are well formed but no film or series with a title are skipped one by one;
        // a malformed entry has already failed the whole search above.
        if (std::optional<SearchResult> result = toSearchResult(item, imageBase_))
            results.append(std::move(*result));
    }
    co_return results;
}

QCoro::Task<std::optional<SearchResult>> TmdbSearchRepository::details(ExternalSource, QString externalId)
{
    // An id of another form gives none here, before the client would throw std::invalid_argument
    // for it. The source argument plays no part: the form of the id decides.
    if (!TmdbApi::isDetailsPath(externalId))
        co_return std::nullopt;
    auto api = api_;
    std::optional<QJsonObject> record = co_await api->details(language_, externalId);
    if (!record)
        co_return std::nullopt;
    // The record of one title carries no kind: the path says it.
    record->insert(QStringLiteral("media_type"), externalId.section(QLatin1Char('/'), 0, 0));
    TmdbSearchItem item;
    try {
        item = TmdbSearchItem::fromJson(*record);
    } catch (const TmdbFormatError &) {
        throw MediaSearchException(MediaSearchError::invalidResponse, api->sourceName());
    }
    std::optional<SearchResult> result = toSearchResult(item, imageBase_);
    // toSearchResult() builds the id anew from the number in the record, so "tv/0042" would come
    // back as "tv/42". The caller gets back exactly the id it asked with.
    if (result)
        result->externalId = externalId;
    co_return result;
}

QCoro::Task<std::optional<QString>> TmdbSearchRepository::overview(ExternalSource, QString externalId)
{
    if (!TmdbApi::isDetailsPath(externalId))
        co_return std::nullopt;
    auto api = api_;
    const std::optional<QJsonObject> record = co_await api->details(language_, externalId);
    if (!record)
        co_return std::nullopt;
    // Reads this one key without going through TmdbSearchItem, so a malformed field elsewhere in
    // the record does no harm. A description that is missing or no text counts as none, not as an
    // error.
    const QJsonValue overview = record->value(QLatin1StringView("overview"));
    if (!overview.isString())
        co_return std::nullopt;
    co_return MediaItem::cleanOverview(overview.toString());
}

SettingsAwareSearchRepository::SettingsAwareSearchRepository(std::shared_ptr<SettingsRepository> settings,
                                                             std::shared_ptr<QNetworkAccessManager> http,
                                                             std::shared_ptr<ServeClient> serve,
                                                             LanguageCodes deviceLanguageCodes, Addresses addresses)
    : settings_(std::move(settings))
    , http_(std::move(http))
    , serve_(std::move(serve))
    , deviceLanguageCodes_(std::move(deviceLanguageCodes))
    , addresses_(std::move(addresses))
{
}

QString SettingsAwareSearchRepository::languageTag() const
{
    const AppSettings settings = settings_->load();
    // Without a function for the device languages, the choice is made from the language setting
    // and an empty list.
    const QStringList codes = deviceLanguageCodes_ ? deviceLanguageCodes_() : QStringList();
    return AppInfo::catalogueLanguageTag(resolve(settings.language, codes));
}

std::shared_ptr<TmdbSearchRepository> SettingsAwareSearchRepository::current() const
{
    // Nothing is kept between calls, so a changed provider, key or language takes effect with the
    // next call, while a running one finishes with the client it started with.
    const AppSettings settings = settings_->load();
    const QString tag = languageTag();
    std::shared_ptr<TmdbApi> api;
    if (settings.searchProvider == SearchProvider::tmdb)
        api = std::make_shared<DirectTmdbApi>(http_, settings.tmdbApiKey, addresses_.tmdbApi);
    else
        api = std::make_shared<ServeTmdbApi>(serve_);
    return std::make_shared<TmdbSearchRepository>(api, tag, addresses_.tmdbImages);
}

QString SettingsAwareSearchRepository::sourceName() const
{
    // Reads the settings at the moment of asking, so after a change of provider the name can
    // differ from that of a request still running.
    return settings_->load().searchProvider == SearchProvider::tmdb ? DirectTmdbApi::source : ServeTmdbApi::source;
}

QCoro::Task<void> SettingsAwareSearchRepository::credentialKnown() const
{
    // Asking TMDB directly takes the user's key: one still being read from
    // the keyring is waited for rather than taken for missing. One known
    // already (an older installation's, still to be moved into the keyring)
    // waits for nothing.
    auto settings = settings_;
    const AppSettings now = settings->load();
    // The outcome of the reading is not checked here: if the key is still empty afterwards,
    // DirectTmdbApi::get() reports missingApiKey.
    if (now.searchProvider == SearchProvider::tmdb && now.tmdbApiKey.isEmpty())
        co_await settings->readCredential();
}

QCoro::Task<QList<SearchResult>> SettingsAwareSearchRepository::search(QString query)
{
    co_await credentialKnown();
    // Built only after the wait, so that it sees a key that has just been read. The local pointer
    // keeps the repository alive until its search is done.
    auto repository = current();
    co_return co_await repository->search(std::move(query));
}

QCoro::Task<std::optional<SearchResult>> SettingsAwareSearchRepository::details(ExternalSource source,
                                                                                QString externalId)
{
    co_await credentialKnown();
    auto repository = current();
    // `source` is not consulted: the lookup goes to TMDB's catalogue with either provider.
    co_return co_await repository->details(ExternalSource::tmdb, std::move(externalId));
}

QCoro::Task<std::optional<QString>> SettingsAwareSearchRepository::overview(ExternalSource source, QString externalId)
{
    co_await credentialKnown();
    auto repository = current();
    co_return co_await repository->overview(ExternalSource::tmdb, std::move(externalId));
}

} // namespace korvel
