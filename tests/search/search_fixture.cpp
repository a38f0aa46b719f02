/*
 * Stands up what the catalogue tests talk to: two local listeners, then the client for the local
 * server with its maintenance check and session stores. The factories below hand out a direct
 * client aimed at the stub, or a relayed client that shares the fixture's one server client.
 */
#include "search_fixture.h"

#include "core/serve/session_stores.h"

namespace korvel::test {

CatalogueFixture::CatalogueFixture()
{
    // Both must listen before their addresses are read further down; without them no test can run,
    // so the program ends here.
    if (!tmdb.start() || !serve.start())
        qFatal("the catalogue stub or the local server could not listen");
    HttpMaintenanceStatus::Options maintenanceOptions;
    maintenanceOptions.fetchTimeout = std::chrono::milliseconds(500);
    auto maintenancePreferences = await(HttpMaintenanceStatus::createPreferences(*preferences));
    maintenance = std::make_shared<HttpMaintenanceStatus>(http, serve.maintenanceUrl(), maintenancePreferences,
                                                          SystemClock::shared(), maintenanceOptions);
    auto sessionStore = await(KeyValueServeSessionStore::create(*preferences, secure));
    auto accountStore = std::make_shared<SecureAccountSessionStore>(secure);
    ServeClientOptions options;
    options.limits.timeout = std::chrono::milliseconds(1500);
    client = std::make_shared<ServeClient>(std::nullopt, accountStore, serve.baseUrl(), http, maintenance, sessionStore,
                                           options);
}

// The client was given the maintenance check, so it is disposed first, while the network manager
// and servers still exist.
CatalogueFixture::~CatalogueFixture()
{
    client->dispose();
    maintenance->dispose();
}

std::shared_ptr<DirectTmdbApi> CatalogueFixture::direct(const QString &credential, int idleMs, std::optional<int> totalMs)
{
    HttpLimits limits = catalogueLimits();
    limits.timeout = std::chrono::milliseconds(idleMs);
    if (totalMs)
        limits.totalTimeout = std::chrono::milliseconds(*totalMs);
    return std::make_shared<DirectTmdbApi>(http, credential, tmdb.baseUrl(), limits);
}

std::shared_ptr<ServeTmdbApi> CatalogueFixture::relay(std::optional<int> totalMs)
{
    HttpLimits limits = catalogueLimits();
    if (totalMs)
        limits.totalTimeout = std::chrono::milliseconds(*totalMs);
    return std::make_shared<ServeTmdbApi>(client, limits);
}

} // namespace korvel::test
