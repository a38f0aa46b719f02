#pragma once

#include "core/serve/serve_client.h"
#include "features/maintenance/data/http_maintenance_status.h"
#include "features/search/data/tmdb_api.h"
#include "features/search/domain/media_search_exception.h"
#include "features/search/domain/media_search_repository.h"
#include "features/settings/domain/settings_repository.h"
#include "support/fake_platform.h"
#include "support/korvel_test_server.h"
#include "support/test_support.h"
#include "support/tmdb_stub.h"

#include <QNetworkAccessManager>
#include <memory>

namespace korvel {
inline char *toString(const MediaSearchException &error)
{
    return qstrdup(error.toString().toUtf8().constData());
}
inline char *toString(const SearchResult &result)
{
    return qstrdup(result.toString().toUtf8().constData());
}
} // namespace korvel

namespace korvel::test {

// The failure a task ends with, or null when it succeeds.
template <class T>
std::exception_ptr failureOf(QCoro::Task<T> &&task)
{
    try {
        await(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The MediaSearchException a task ends with; none when it succeeds or fails
// otherwise (then `other` holds the failure's text).
template <class T>
std::optional<MediaSearchException> searchFailureOf(QCoro::Task<T> &&task, QString *other = nullptr)
{
    const std::exception_ptr failure = failureOf(std::move(task));
    if (!failure)
        return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const MediaSearchException &error) {
        return error;
    } catch (const std::exception &error) {
        if (other)
            *other = QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

// The text form of the MediaSearchException a task ends with; "no failure",
// or the text of any other failure.
template <class T>
QString searchFailureText(QCoro::Task<T> &&task)
{
    QString other;
    const std::optional<MediaSearchException> failure = searchFailureOf(std::move(task), &other);
    if (failure)
        return failure->toString();
    return other.isEmpty() ? QStringLiteral("no failure") : other;
}

// Settings held in memory; a save applies at once.
class FakeSettingsRepository final : public SettingsRepository {
public:
    AppSettings load() const override { return settings; }
    QCoro::Task<void> save(AppSettings next) override
    {
        settings = next;
        co_return;
    }
    bool isCredentialPersistent() const override { return true; }
    bool isCredentialUnknown() const override { return false; }

    AppSettings settings;
};

// The catalogue clients wired to a TMDB stub and to a local Korvel server
// whose catalogue relay answers from its own small catalogue.
class CatalogueFixture {
public:
    CatalogueFixture();
    ~CatalogueFixture();

    // A direct client with this credential; answers that go quiet for
    // `idleMs`, or are not complete within `totalMs` (when given), fail.
    std::shared_ptr<DirectTmdbApi> direct(const QString &credential = TmdbStub::apiKey, int idleMs = 2000,
                                          std::optional<int> totalMs = std::nullopt);
    // The relayed client; with `totalMs`, answers not complete by then fail.
    std::shared_ptr<ServeTmdbApi> relay(std::optional<int> totalMs = std::nullopt);

    TmdbStub tmdb;
    KorvelTestServer serve;
    std::shared_ptr<QNetworkAccessManager> http = std::make_shared<QNetworkAccessManager>();
    std::shared_ptr<FakeSecureStore> secure = std::make_shared<FakeSecureStore>();
    std::shared_ptr<FakePreferenceStoreFactory> preferences = std::make_shared<FakePreferenceStoreFactory>();
    std::shared_ptr<HttpMaintenanceStatus> maintenance;
    std::shared_ptr<ServeClient> client;
};

} // namespace korvel::test
