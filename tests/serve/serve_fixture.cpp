/*
 * Sets up a local server, fake stores and a fake clock, and wires a real client to them for each
 * test. The constructor builds the parts in dependency order and ends with buildClient, which
 * tests can call again to replace the client while the server and stores keep their state. Setup
 * that fails ends the run through qFatal, so a test body never starts on a half-built fixture.
 */
#include "serve_fixture.h"

#include "failure.h"

#include "core/json/json_date.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace korvel::test {

ServeFixture::ServeFixture()
{
    if (!server.start())
        qFatal("the local server could not listen");
    // Filled in before buildClient below, which passes the options to the client's constructor.
    options.clock = clock;
    options.limits.timeout = std::chrono::milliseconds(1500);
    options.saveRetryDelay = std::chrono::milliseconds(50);
    maintenanceOptions.fetchTimeout = std::chrono::milliseconds(500);
    auto maintenancePreferences = await(HttpMaintenanceStatus::createPreferences(*preferences));
    maintenance = std::make_shared<HttpMaintenanceStatus>(http, server.maintenanceUrl(), maintenancePreferences, clock,
                                                          maintenanceOptions);
    sessionStore = await(KeyValueServeSessionStore::create(*preferences, secure));
    accountStore = std::make_shared<SecureAccountSessionStore>(secure);
    buildClient();
}

ServeFixture::~ServeFixture()
{
    // The client goes first because it was given the maintenance status.
    if (client)
        client->dispose();
    maintenance->dispose();
}

void ServeFixture::buildClient(std::optional<AccountSession> account)
{
    // The old client is disposed before its replacement shares the same stores.
    if (client)
        client->dispose();
    client = std::make_shared<ServeClient>(std::move(account), accountStore, server.baseUrl(), http, maintenance,
                                           sessionStore, options);
}

AccountSession ServeFixture::createAccount()
{
    const AccountSession session = newChainSession();
    // Returns once the client has adopted the session, so callers can compare against
    // client->account() at once.
    succeed(client->useAccount(session));
    return session;
}

AccountSession ServeFixture::newChainSession()
{
    const SyncKey key = SyncKey::generate();
    // Registered before the first request, so account creation is covered by the check too.
    server.forbidSecret(key.bytes());
    const ServeResponse answer = succeed(client->sendPublic(
        QStringLiteral("/api/v1/auth/accounts"),
        JsonBody(QJsonObject{{"authKey", key.authKey()}, {"deviceName", "Korvel · Linux"}})));
    if (answer.status != 201)
        qFatal("account creation failed with %d", answer.status);
    return AccountSession::fromResponse(ServeJson::parseObject(answer.body), key);
}

ServeResponse ServeFixture::sendFeedback()
{
    ServeRequest request;
    request.method = QStringLiteral("POST");
    request.path = QStringLiteral("/api/v1/feedback");
    request.json = JsonBody(QJsonObject{{"message", "Hello"}, {"appVersion", "1.0.0+1"}, {"platform", "linux"}});
    // Shared with the coroutine, which writes the exception here and yields an empty optional.
    auto failure = std::make_shared<std::exception_ptr>();
    const std::optional<ServeResponse> answer = await(captureValue(client->send(request), failure));
    // A failure shows as status -1 with its text, so a comparison reports it.
    return answer ? *answer : ServeResponse{-1, failureText(*failure).toUtf8()};
}

QByteArray maintenanceDocument(Instant start, Instant end, const QString &code)
{
    return QJsonDocument(QJsonObject{{"schema", 1},
                                     {"maintenance", QJsonObject{{"code", code},
                                                                 {"start", encodeJsonDate(start)},
                                                                 {"end", encodeJsonDate(end)}}}})
        .toJson(QJsonDocument::Compact);
}

} // namespace korvel::test
