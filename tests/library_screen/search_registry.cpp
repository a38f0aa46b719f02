/*
 * Fills the shared service locator for search tests in one pass: the catalogue stub starts first,
 * the repositories built on it follow, and the search state holder and link listener are
 * registered as recipes that run later.
 */
#include "search_registry.h"

#include "core/di/service_locator.h"
#include "features/search/data/key_value_search_preferences_repository.h"
#include "features/search/data/tmdb_search_repository.h"
#include "features/search/presentation/search_bloc.h"
#include "features/share/data/incoming_links.h"
#include "support/fake_incoming_links.h"
#include "support/fake_platform.h"
#include "support/test_support.h"

namespace korvel::test {

SearchRegistry::SearchRegistry()
    : links(std::make_shared<FakeIncomingLinkSource>())
{
    // Comes before anything else because the stub's address is handed to the catalogue objects
    // below; qFatal ends the whole run if it fails.
    if (!tmdb.start())
        qFatal("the catalogue stub could not listen");
    ServiceLocator &locator = serviceLocator();
    auto preferences = std::make_shared<FakePreferenceStoreFactory>();
    locator.registerSingleton<SearchPreferencesRepository>(await(KeyValueSearchPreferencesRepository::create(preferences)));
    // One object serves both interfaces registered below, so searches and details go through the
    // same instance.
    auto catalogue = std::make_shared<TmdbSearchRepository>(
        std::make_shared<DirectTmdbApi>(http, TmdbStub::apiKey, tmdb.baseUrl()), QStringLiteral("en-US"), tmdb.baseUrl());
    locator.registerSingleton<MediaSearchRepository>(std::static_pointer_cast<MediaSearchRepository>(catalogue));
    locator.registerSingleton<MediaDetailsRepository>(std::static_pointer_cast<MediaDetailsRepository>(catalogue));
    // Captures nothing and looks the repositories up when called, so each call builds a new
    // SearchBloc from what is registered then.
    locator.registerFactory<SearchBloc>([] {
        ServiceLocator &registry = serviceLocator();
        return std::make_shared<SearchBloc>(registry.get<SearchPreferencesRepository>(),
                                            registry.get<MediaSearchRepository>(),
                                            QUrl(QStringLiteral("https://serve.example")));
    });
    // A local copy lets the lambda share ownership of the source instead of capturing this, so it
    // stays valid after the registry is destroyed.
    auto source = links;
    locator.registerLazySingleton<IncomingLinks>([source] { return std::make_shared<PlatformIncomingLinks>(source); });
}

SearchRegistry::~SearchRegistry() = default;

} // namespace korvel::test
