#include "signed_in_sync.h"

#include "core/async/task.h"
#include "core/di/service_locator.h"
#include "core/serve/session_stores.h"
#include "core/time/clock.h"
#include "support/test_support.h"

namespace korvel::test {

namespace {

class IdleEngine final : public SyncEngine {
public:
    QCoro::Task<void> sync() override { co_return; }
    QCoro::Task<void> reset() override { co_return; }
    QCoro::Task<std::optional<Instant>> lastSyncedAt() override { co_return std::nullopt; }
    QCoro::Task<bool> hasPendingChanges() override { co_return false; }
    bool isAvailable() const override { return true; }
};

} // namespace

SignedInSync::SignedInSync()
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
    cubit = std::make_shared<SyncCubit>(account, std::make_shared<IdleEngine>(),
                                        [](std::function<void()>) { return SubscriptionGroup(); });
    serviceLocator().registerSingleton<SyncCubit>(cubit);
    await(cubit->start());
}

SignedInSync::~SignedInSync()
{
    cubit->close();
}

} // namespace korvel::test
