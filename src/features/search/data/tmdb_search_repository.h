#pragma once

#include "features/search/data/tmdb_api.h"
#include "features/search/domain/media_search_repository.h"

#include <QStringList>
#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace korvel {

class ServeClient;
class SettingsRepository;

// Turns one client's answers, in one language, into search results.
class TmdbSearchRepository final : public MediaSearchRepository, public MediaDetailsRepository {
public:
    // `language` is a catalogue tag such as "en-US"; covers are addressed on
    // `imageBase`.
    TmdbSearchRepository(std::shared_ptr<TmdbApi> api, QString language, QUrl imageBase);

    QCoro::Task<QList<SearchResult>> search(QString query) override;
    QCoro::Task<std::optional<SearchResult>> details(ExternalSource source, QString externalId) override;
    QCoro::Task<std::optional<QString>> overview(ExternalSource source, QString externalId) override;
    QString sourceName() const override { return api_->sourceName(); }

private:
    std::shared_ptr<TmdbApi> api_;
    QString language_;
    QUrl imageBase_;
};

// Reads the settings on every call: the chosen client (direct with the
// user's credential, or relayed) and the catalogue language of the interface
// language. A changed setting applies to the next call.
class SettingsAwareSearchRepository final : public MediaSearchRepository, public MediaDetailsRepository {
public:
    using LanguageCodes = std::function<QStringList()>;

    struct Addresses {
        QUrl tmdbApi;
        QUrl tmdbImages;
    };

    SettingsAwareSearchRepository(std::shared_ptr<SettingsRepository> settings,
                                  std::shared_ptr<QNetworkAccessManager> http, std::shared_ptr<ServeClient> serve,
                                  LanguageCodes deviceLanguageCodes, Addresses addresses);

    QCoro::Task<QList<SearchResult>> search(QString query) override;
    QCoro::Task<std::optional<SearchResult>> details(ExternalSource source, QString externalId) override;
    QCoro::Task<std::optional<QString>> overview(ExternalSource source, QString externalId) override;
    QString sourceName() const override;

    // The catalogue language tag of the current settings ("en-US").
    QString languageTag() const;

private:
    std::shared_ptr<TmdbSearchRepository> current() const;
    QCoro::Task<void> credentialKnown() const;

    std::shared_ptr<SettingsRepository> settings_;
    std::shared_ptr<QNetworkAccessManager> http_;
    std::shared_ptr<ServeClient> serve_;
    LanguageCodes deviceLanguageCodes_;
    Addresses addresses_;
};

} // namespace korvel
