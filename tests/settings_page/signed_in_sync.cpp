/*
 * Sets up real client, account and sync objects over fake stores and a local server, each built
 * before what needs it. The chain is created first, then the controller is registered, and its
 * start comes last. The destructor closes the controller; everything else goes with the members.
 */
#include "signed_in_sync.h"

#include "core/async/task.h"
#include "core/di/service_locator.h"
#include "core/serve/session_stores.h"
#include "core/time/clock.h"
#include "support/idle_sync_engine.h"
#include "support/test_support.h"

namespace korvel::test {

SignedInSync::SignedInSync(bool readLater)
{
    if (!server.start())
        qFatal("the local server could not listen");
    auto maintenancePreferences = await(HttpMaintenanceStatus::createPreferences(*preferences));
    auto maintenance = std::make_shared<HttpMaintenanceStatus>(http, server.maintenanceUrl(), maintenancePreferences,
                                                               SystemClock::shared());
    auto sessions = await(KeyValueServeSessionStore::create(*preferences, secure));
    client = std::make_shared<ServeClient>(std::nullopt, std::make_shared<SecureAccountSessionStore>(secure),
                                           server.baseUrl(), http, maintenance, sessions);
    account = std::make_shared<AccountService>(client, QStringLiteral("Korvel · Linux"));
    await(account->createChain());
    if (readLater) {
        // The first client was needed to create the chain. Its replacement gets no session handed
        // over and has to find it in `secure`.
        client->dispose();
        client = std::make_shared<ServeClient>(ServeClient::StoredAccount(),
                                               std::make_shared<SecureAccountSessionStore>(secure), server.baseUrl(),
                                               http, maintenance, sessions);
        account = std::make_shared<AccountService>(client, QStringLiteral("Korvel · Linux"));
        // Held only now, because creating the chain above had to finish first.
        secure->holdReads();
    }
    cubit = std::make_shared<SyncCubit>(account, std::make_shared<IdleEngine>(),
                                        [](std::function<void()>) { return SubscriptionGroup(); });
    serviceLocator().registerSingleton<SyncCubit>(cubit);
    // Waiting here would block on the held reads, which the test can release only after this
    // constructor returns.
    if (readLater)
        spawn(cubit->start(), "starting sync");
    else
        await(cubit->start());
}

SignedInSync::~SignedInSync()
{
    cubit->close();
}

} // namespace korvel::test
