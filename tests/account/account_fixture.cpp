/*
 * Builds the devices and the local server that the account tests run against. A device is wired
 * from the bottom up: fake stores first, then the maintenance status, the two session stores, the
 * client that uses them all, and last the account service. Devices share the server and the clock
 * but no stores, so the server is the only way from one to the other.
 */
#include "account_fixture.h"

namespace korvel::test {

AccountDevice::AccountDevice(KorvelTestServer &server, std::shared_ptr<FakeClock> clock)
{
    // Short limits, here and for the client below, keep tests of unanswered requests quick.
    HttpMaintenanceStatus::Options maintenanceOptions;
    maintenanceOptions.fetchTimeout = std::chrono::milliseconds(500);
    auto maintenancePreferences = await(HttpMaintenanceStatus::createPreferences(*preferences));
    maintenance = std::make_shared<HttpMaintenanceStatus>(http, server.maintenanceUrl(), maintenancePreferences, clock,
                                                          maintenanceOptions);
    sessionStore = await(KeyValueServeSessionStore::create(*preferences, secure));
    accountStore = std::make_shared<SecureAccountSessionStore>(secure);
    ServeClientOptions options;
    options.clock = clock;
    options.limits.timeout = std::chrono::milliseconds(1500);
    client = std::make_shared<ServeClient>(std::nullopt, accountStore, server.baseUrl(), http, maintenance, sessionStore,
                                           options);
    account = std::make_shared<AccountService>(client, QStringLiteral("Korvel \u00B7 Linux"), clock);
}

AccountDevice::~AccountDevice()
{
    // The client uses the maintenance status, so it is shut down first.
    client->dispose();
    maintenance->dispose();
}

AccountFixture::AccountFixture()
{
    // The server has to listen before a device is made, because the device takes its addresses in
    // the constructor.
    if (!server.start())
        qFatal("the local server could not listen");
    first = std::make_unique<AccountDevice>(server, clock);
    second = std::make_unique<AccountDevice>(server, clock);
}

QStringList chainOfAnotherDevice(KorvelTestServer &server, std::shared_ptr<FakeClock> clock)
{
    // The device ends with this function, but its chain stays on the server, so the returned words
    // can still be used to join it.
    AccountDevice other(server, std::move(clock));
    succeed(other.account->createChain());
    return other.account->recoveryPhrase().value_or(QStringList());
}

int requestsTo(const KorvelTestServer &server, const QString &prefix)
{
    int count = 0;
    for (const RecordedRequest &request : server.requests())
        count += request.path.startsWith(prefix) ? 1 : 0;
    return count;
}

} // namespace korvel::test
