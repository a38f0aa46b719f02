/*
 * Checks how the search and share services are registered, and how the chosen kinds are read from
 * and written to the preference store. The first test configures the whole registry on a fake
 * platform, compares positions and identities, then resets it. The second leaves the registry out
 * and runs the preferences repository directly on a fake store, once per row.
 */
#include <QTest> // before any standard header: moc reads this file
#include "core/di/injection.h"
#include "core/di/service_locator.h"
#include "core/serve/serve_client.h"
#include "features/search/data/key_value_search_preferences_repository.h"
#include "features/search/data/overview_backfill.h"
#include "features/search/data/tmdb_search_repository.h"
#include "features/search/presentation/search_bloc.h"
#include "features/share/data/incoming_links.h"
#include "support/catalogue_doubles.h"
#include "support/fake_incoming_links.h"
#include "support/fake_platform.h"
#include "support/test_support.h"

using namespace korvel;
using namespace korvel::test;

// The search and share registrations in the registry, and the stored kinds.
class TstSearchRegistration : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void registeredInOrder()
    {
        // Declared first, so it is destroyed after the other locals of this test.
        TempDataDir data;
        PlatformServices platform = fakePlatform();
        auto links = std::make_shared<FakeIncomingLinkSource>();
        // The test keeps its own pointer to the source so that it can send a link later. It has to
        // be in place before the dependencies are configured from the platform.
        platform.incomingLinks = links;
        await(configureDependencies(platform));
        ServiceLocator &locator = serviceLocator();

        // The search registrations are checked as an unbroken run relative to the first one, so
        // services added before them do not break the test. ServeClient and IncomingLinks only
        // have to come before and after the run.
        const int first = locator.numberOf<SearchPreferencesRepository>();
        QVERIFY(first > locator.numberOf<ServeClient>());
        QCOMPARE(locator.numberOf<SettingsAwareSearchRepository>(), first + 1);
        QCOMPARE(locator.numberOf<MediaSearchRepository>(), first + 2);
        QCOMPARE(locator.numberOf<MediaDetailsRepository>(), first + 3);
        QCOMPARE(locator.numberOf<SearchBloc>(), first + 4);
        QCOMPARE(locator.numberOf<OverviewBackfill>(), first + 5);
        QVERIFY(locator.numberOf<IncomingLinks>() > first + 5);

        // One object behind the three catalogue registrations.
        auto settingsAware = locator.get<SettingsAwareSearchRepository>();
        // Two base parts of one object can have different addresses. Casting to the interface
        // first makes both sides point to the same part before they are compared as void pointers.
        QCOMPARE(static_cast<void *>(static_cast<MediaSearchRepository *>(settingsAware.get())),
                 static_cast<void *>(locator.get<MediaSearchRepository>().get()));
        QCOMPARE(static_cast<void *>(static_cast<MediaDetailsRepository *>(settingsAware.get())),
                 static_cast<void *>(locator.get<MediaDetailsRepository>().get()));
        // A new search state holder for every screen.
        QVERIFY(locator.get<SearchBloc>() != locator.get<SearchBloc>());

        // The links stream forwards the platform's.
        QList<QUrl> received;
        // The handler writes to the list by reference, so the list is declared first and outlives
        // the subscription.
        Subscription subscription = locator.get<IncomingLinks>()->links(
            StreamHandlers<QUrl>{[&received](const QUrl &url) { received << url; }, {}, {}});
        links->send(QUrl(QStringLiteral("korvel://share/tv/1")));
        QCOMPARE(received.size(), 1);

        auto backfill = locator.get<OverviewBackfill>();
        backfill->start();
        QVERIFY(backfill->isStarted());
        // Resetting must stop and dispose the started backfill and empty the registry. The pointer
        // fetched before is what lets the test look at the backfill afterwards.
        await(locator.reset());
        QVERIFY(backfill->isDisposed());
        QVERIFY(!backfill->isStarted());
        QCOMPARE(locator.size(), 0);
    }

    void storedKinds_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QList<MediaType>>("loaded");
        // An invalid QVariant stands for a key that was never stored.
        QTest::newRow("nothing") << QVariant() << QList<MediaType>{MediaType::series, MediaType::movie};
        QTest::newRow("movie and an unknown name") << QVariant(QStringList{"movie", "documentary"})
                                                   << QList<MediaType>{MediaType::movie};
        // Unknown names are skipped, and when none is left the default of both kinds applies, so
        // the choice is never empty.
        QTest::newRow("only unknown names") << QVariant(QStringList{"documentary"})
                                            << QList<MediaType>{MediaType::series, MediaType::movie};
        QTest::newRow("stored order") << QVariant(QStringList{"movie", "series"})
                                      << QList<MediaType>{MediaType::movie, MediaType::series};
        // QVariant::toStringList() would turn this single text into a list of one, giving movie
        // alone. The expected default means the stored type itself has to count.
        QTest::newRow("not a list") << QVariant(QStringLiteral("movie"))
                                    << QList<MediaType>{MediaType::series, MediaType::movie};
    }

    void storedKinds()
    {
        QFETCH(QVariant, stored);
        QFETCH(QList<MediaType>, loaded);
        auto preferences = std::make_shared<FakePreferenceStoreFactory>();
        // The store is filled before the repository is created, and the key stays absent in the
        // "nothing" row.
        if (stored.isValid())
            preferences->values->insert(KeyValueSearchPreferencesRepository::typesKey, stored);
        auto repository = await(KeyValueSearchPreferencesRepository::create(preferences));
        QCOMPARE(kindNames(repository->loadTypes()), kindNames(loaded));

        // Saving replaces whatever the row had stored, readable or not, and the same repository
        // loads the new choice without being created again.
        await(repository->saveTypes({MediaType::movie}));
        QCOMPARE(preferences->values->value(KeyValueSearchPreferencesRepository::typesKey).toStringList(),
                 QStringList{"movie"});
        QCOMPARE(kindNames(repository->loadTypes()), QStringList{"movie"});
    }
};

QTEST_GUILESS_MAIN(TstSearchRegistration)
#include "tst_search_registration.moc"
