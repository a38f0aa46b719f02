/*
 * Exercises a network client against a local test server, covering anonymous registration, account
 * renewal, retries, limits and the reporting of outages. Each test, and each data row, gets a new
 * fixture holding the server, the client, its stores and a clock. A test usually brings the
 * session into a known state, queues a fault or shifts the remaining lifetime, sends a request,
 * and then compares both the outcome and the requests the server recorded. Failures are turned
 * into short texts, so that data rows can state an expected exception or status in one column.
 * Order matters in many tests: a first plain request registers the session, so that a later fault
 * hits only the request under test.
 */
#include "failure.h"
#include "serve_fixture.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

using namespace korvel;
using namespace korvel::test;
using namespace std::chrono_literals;

// Makes the enum known to QVariant, which is how Qt Test moves values between data rows and tests.
Q_DECLARE_METATYPE(ServerFault::Kind)

namespace {
const QString feedbackPath = QStringLiteral("/api/v1/feedback");
const QString anonymousPath = QStringLiteral("/api/v1/auth/anonymous");
const QString refreshPath = QStringLiteral("/api/v1/auth/refresh");
const QString tokenPath = QStringLiteral("/api/v1/auth/token");

// Builds an answer with a chosen status and body for a POST to one path. The default of one use
// lets a following request reach the normal handler; a test that needs the retry refused as well
// passes 2.
ServerFault statusFault(const QString &path, int status, QByteArray body, int times = 1)
{
    ServerFault fault;
    fault.method = "POST";
    fault.path = path;
    fault.status = status;
    fault.body = std::move(body);
    fault.times = times;
    return fault;
}

// Builds a fault in which the transfer itself misbehaves. Status and body are only starting
// values: the redirect tests overwrite the status with 307 and set the location afterwards.
ServerFault kindFault(const QString &path, ServerFault::Kind kind)
{
    ServerFault fault;
    fault.method = "POST";
    fault.path = path;
    fault.kind = kind;
    fault.status = 200;
    // The JSON stops inside a string on purpose. A client that tried to parse such a partial
    // answer would report "format", while the rows for broken transfers expect "transport".
    fault.body = "{\"token\":\"t";
    // 4 MiB is four times the 1 MiB body limit that the tests with oversize rows set, so the
    // stream is certain to cross it.
    fault.streamBytes = 4 * 1024 * 1024;
    // QNetworkAccessManager sends a request again on a fresh connection when
    // one drops before any answer; drop all of them.
    if (kind == ServerFault::Kind::Close)
        fault.times = -1;
    return fault;
}

// What a failure was, as one comparable text: "format", "transport",
// "auth 401", "maintenance 503", "account required", or the text itself.
QString classify(const std::exception_ptr &failure)
{
    // A null pointer means the call succeeded. Giving it a text of its own makes a missing failure
    // show up as a readable mismatch.
    if (!failure)
        return QStringLiteral("none");
    // Filled by the lambdas below while the exception is being matched, and read only after a
    // match has succeeded.
    QString text;
    if (failureIs<ServeFormatException>(failure))
        return QStringLiteral("format");
    if (failureIs<HttpTransportException>(failure))
        return QStringLiteral("transport");
    if (failureIs<ServeAuthException>(failure, [&](const ServeAuthException &e) { text = QString::number(e.status()); }))
        return QStringLiteral("auth ") + text;
    // An outage noticed through an answer has a status, giving for example "maintenance 503". One
    // noticed through a dropped connection has none and becomes "maintenance failure".
    if (failureIs<ServeMaintenanceException>(failure, [&](const ServeMaintenanceException &e) {
            text = e.causeStatus() ? QString::number(*e.causeStatus()) : QStringLiteral("failure");
        }))
        return QStringLiteral("maintenance ") + text;
    if (failureIs<ServeAccountRequiredException>(failure))
        return QStringLiteral("account required");
    // An unexpected exception keeps its own text, so a failed comparison shows what really
    // happened.
    return failureText(failure);
}
// Reduces a task to one text whether it answers or throws: an answer of 503 becomes "status 503",
// anything else goes through classify. The exception slot is read only when no answer came back.
QString outcomeOf(QCoro::Task<ServeResponse> &&task)
{
    auto failure = std::make_shared<std::exception_ptr>();
    const std::optional<ServeResponse> answer = await(captureValue(std::move(task), failure));
    return answer ? QStringLiteral("status ") + QString::number(answer->status) : classify(*failure);
}

// A plain request that does not ask for an account, so it can go out with an anonymous session as
// well.
ServeRequest feedbackRequest()
{
    ServeRequest request;
    request.method = QStringLiteral("POST");
    request.path = feedbackPath;
    request.json = JsonBody(QJsonObject{{"message", "Hello"}, {"appVersion", "1.0.0+1"}, {"platform", "linux"}});
    return request;
}
} // namespace

// Methods ending in _data supply the rows for the test of the same name. Qt Test runs init and
// cleanup around each row, so rows cannot influence one another through the fixture.
class TstServeClient : public QObject {
    Q_OBJECT

private:
    // Replaced before each test, which starts request counts, queued faults and stored sessions
    // afresh.
    std::unique_ptr<ServeFixture> f;

private Q_SLOTS:
    void init() { f = std::make_unique<ServeFixture>(); }
    // Applies one rule to every test here: the server must not have recorded a violation. The list
    // has to be read before the fixture that owns the server is destroyed.
    void cleanup()
    {
        QVERIFY2(f->server.violations().isEmpty(), qPrintable(f->server.violations().join(QStringLiteral("; "))));
        f.reset();
    }

    void addressJoinsBaseAndPath_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected");
        QTest::newRow("origin") << "https://serve.example" << "https://serve.example/api/v1/feedback";
        QTest::newRow("slash") << "https://serve.example/" << "https://serve.example/api/v1/feedback";
        QTest::newRow("double slash") << "https://serve.example//" << "https://serve.example/api/v1/feedback";
        // Trailing slashes go, but the base's own path stays: "/korvel//" joined with
        // "/api/v1/feedback" gives "/korvel/api/v1/feedback".
        QTest::newRow("base path") << "https://serve.example/korvel//" << "https://serve.example/korvel/api/v1/feedback";
    }
    void addressJoinsBaseAndPath()
    {
        QFETCH(QString, base);
        QFETCH(QString, expected);
        // Built directly instead of through the fixture, because the base address differs per row.
        // Only the address is computed; no request is sent.
        auto client = std::make_shared<ServeClient>(std::nullopt, f->accountStore, QUrl(base), f->http, f->maintenance,
                                                    f->sessionStore);
        QCOMPARE(client->address(feedbackPath, {}).toString(QUrl::FullyEncoded), expected);
    }

    void queryAndEncodedPathReachTheServerIntact()
    {
        // "+" must not turn into a blank, and an encoded "/" stays in its segment.
        const QString query = QStringLiteral("a+b c&d=é/?");
        const ServeResponse answer = succeed(f->client->get(QStringLiteral("/api/v1/tmdb/search"),
                                                          {{QStringLiteral("query"), query},
                                                           {QStringLiteral("language"), QStringLiteral("de-DE")}}));
        QCOMPARE(answer.status, 200);
        const RecordedRequest seen = f->server.requests().constLast();
        // The blank, "&", "=" and "é" are there to break careless encoding. An unescaped "&", for
        // instance, would end the value after "a+b c".
        QCOMPARE(seen.query.queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded), query);
        // Decoding "%2F" would turn the single segment "a/b" into two and so address another
        // resource.
        QCOMPARE(f->client->address(QStringLiteral("/api/v1/auth/sessions/a%2Fb"), {}).path(QUrl::FullyEncoded),
                 QStringLiteral("/api/v1/auth/sessions/a%2Fb"));
    }

    void anonymousSessionIsRegisteredOnceAndStoredSafely()
    {
        QCOMPARE(f->sendFeedback().status, 201);
        QCOMPARE(f->sendFeedback().status, 201);
        // Two requests went out but only one registration, so the second one reused the stored
        // token.
        QCOMPARE(f->server.count("POST", anonymousPath), 1);
        const QString token = f->secure->entries.value(QStringLiteral("serve.token"));
        // Without this check the comparison with the bearer below could pass with both sides
        // empty.
        QVERIFY(!token.isEmpty());
        QCOMPARE(f->server.requests().constLast().bearer(), token);
        QCOMPARE(f->server.requests().constLast().header("Accept"), QByteArray("application/json"));
        QCOMPARE(f->server.requests().constLast().header("Content-Type"), QByteArray("application/json"));
        // The token lives only in the secure store, never among the preferences.
        QVERIFY(!f->preferences->values->contains(QStringLiteral("serve.token")));
        // Looks through the values as well as the key, which also catches a token stored under
        // another name or inside a longer text.
        for (const QVariant &value : std::as_const(*f->preferences->values))
            QVERIFY(!value.toString().contains(token));
        QVERIFY(f->preferences->values->contains(QStringLiteral("serve.userId")));
        // The type is checked too: the expiry has to be kept as a 64-bit integer, not as text.
        QVERIFY(f->preferences->values->value(QStringLiteral("serve.expiresAt")).typeId() == QMetaType::LongLong);
    }

    // The limit is inclusive. With 604800 seconds left the session is refreshed, with 604801 it is
    // not. An expired session is refreshed as well, instead of being replaced by a new
    // registration.
    void anonymousSessionIsRefreshedWithinSevenDays_data()
    {
        QTest::addColumn<qint64>("remainingSeconds");
        QTest::addColumn<int>("refreshes");
        QTest::newRow("7 days") << qint64(7 * 24 * 3600) << 1;
        QTest::newRow("7 days and 1 s") << qint64(7 * 24 * 3600 + 1) << 0;
        QTest::newRow("expired") << qint64(-10) << 1;
    }
    void anonymousSessionIsRefreshedWithinSevenDays()
    {
        QFETCH(qint64, remainingSeconds);
        QFETCH(int, refreshes);
        QCOMPARE(f->sendFeedback().status, 201);
        const auto stored = succeed(f->sessionStore->load());
        QVERIFY(stored);
        // Leaves exactly the row's time until the stored expiry, so the boundary can be tested
        // without waiting.
        f->setRemaining(stored->expiresAt, std::chrono::seconds(remainingSeconds));
        QCOMPARE(f->sendFeedback().status, 201);
        QCOMPARE(f->server.count("POST", refreshPath), refreshes);
        QCOMPARE(f->server.count("POST", anonymousPath), 1);
        const auto now = succeed(f->sessionStore->load());
        // The token changes exactly when a refresh took place. The user id must stay the same
        // either way, since a refresh continues the same identity.
        QCOMPARE(now->token != stored->token, refreshes == 1);
        QCOMPARE(now->userId, stored->userId);
    }

    // A refresh the server refuses means the identity is gone. The client then registers a second
    // time and still delivers the request, now under another user id.
    void refusedRefreshRegistersAgain()
    {
        QCOMPARE(f->sendFeedback().status, 201);
        const auto stored = succeed(f->sessionStore->load());
        // 24 hours lie inside the seven-day window, so the next request attempts a refresh before
        // it is sent.
        f->setRemaining(stored->expiresAt, 24h);
        f->server.revokeAnonymousTokens();
        QCOMPARE(f->sendFeedback().status, 201);
        QCOMPARE(f->server.count("POST", refreshPath), 1);
        QCOMPARE(f->server.count("POST", anonymousPath), 2);
        QVERIFY(succeed(f->sessionStore->load())->userId != stored->userId);
    }

    void failedRefreshKeepsAStillValidSession()
    {
        QCOMPARE(f->sendFeedback().status, 201);
        const auto stored = succeed(f->sessionStore->load());
        f->setRemaining(stored->expiresAt, 24h);
        // This fault has no limit on its uses, so network retries of the refresh fail too. It is
        // cleared before the remaining checks.
        f->server.addFault(kindFault(refreshPath, ServerFault::Kind::Close));
        QCOMPARE(f->sendFeedback().status, 201);
        f->server.clearFaults();
        // The old token had 24 hours left, so the request went out with it. A dropped connection
        // says nothing about the token's validity and must not cost the user the identity.
        QCOMPARE(f->server.requests().constLast().bearer(), stored->token);
        QCOMPARE(f->server.count("POST", anonymousPath), 1);
        QCOMPARE(succeed(f->sessionStore->load())->token, stored->token);
    }

    // Here the expiry is far off, so the client learns of the revoked token only from the 401 to
    // its request. It registers anew and repeats that request once.
    void anonymousRefusalIsRetriedOnceWithANewIdentity()
    {
        QCOMPARE(f->sendFeedback().status, 201);
        f->server.revokeAnonymousTokens();
        QCOMPARE(f->sendFeedback().status, 201);
        QCOMPARE(f->server.count("POST", anonymousPath), 2);

        // Refused twice: the second 401 comes back, no third attempt.
        f->server.clearRequests();
        // Two uses cover the first attempt and its repeat. Afterwards the server has seen two
        // feedback posts with one registration between them, and the caller receives the second
        // 401 as an ordinary answer.
        f->server.addFault(statusFault(feedbackPath, 401, "{\"error\":{\"code\":\"unauthorized\"}}", 2));
        QCOMPARE(f->sendFeedback().status, 401);
        QCOMPARE(f->server.count("POST", feedbackPath), 2);
        QCOMPARE(f->server.count("POST", anonymousPath), 1);
    }

    // Covers a token still kept among the preferences. The client must use it without registering,
    // write it to the secure store and remove the old entry.
    void legacyPreferenceTokenMovesIntoTheSecureStore()
    {
        QCOMPARE(f->sendFeedback().status, 201);
        // Taking the token out of one store and putting it into the other recreates that older
        // layout with a token the server really knows.
        const QString token = f->secure->entries.take(QStringLiteral("serve.token"));
        f->preferences->values->insert(QStringLiteral("serve.token"), token);
        f->server.clearRequests();
        QCOMPARE(f->sendFeedback().status, 201);
        QCOMPARE(f->server.requests().constLast().bearer(), token);
        QCOMPARE(f->server.count("POST", anonymousPath), 0);
        QCOMPARE(f->secure->entries.value(QStringLiteral("serve.token")), token);
        QVERIFY(!f->preferences->values->contains(QStringLiteral("serve.token")));
    }

    void requireAccountWhileSignedOutSendsNothing()
    {
        ServeRequest request;
        request.path = QStringLiteral("/api/v1/auth/sessions");
        request.requireAccount = true;
        // The failure has to arise before any traffic: not even an anonymous registration may
        // stand in for the missing account.
        const auto failure = failureOf(f->client->send(request));
        QCOMPARE(classify(failure), QStringLiteral("account required"));
        QVERIFY(f->server.requests().isEmpty());
    }

    void publicRequestsCarryNoToken()
    {
        // Signing in first gives the test its meaning, since there is now a token that could be
        // attached by mistake.
        f->createAccount();
        const ServeResponse answer = succeed(f->client->sendPublic(QStringLiteral("/api/v1/auth/pairings/requests"),
                                                                 JsonBody(QJsonObject{{"id", "AAAAAAAAAAAAAAAAAAAAAA"},
                                                                                      {"deviceName", "x"}})));
        QCOMPARE(answer.status, 201);
        QVERIFY(f->server.requests().constLast().header("Authorization").isEmpty());
    }

    void accountTokenReplacesTheAnonymousOne()
    {
        const AccountSession session = f->createAccount();
        QCOMPARE(f->sendFeedback().status, 201);
        QCOMPARE(f->server.requests().constLast().bearer(), session.accessToken);
        // With an account present no anonymous identity is needed, so none may be registered.
        QCOMPARE(f->server.count("POST", anonymousPath), 0);
    }

    // The limit is inclusive here too: 60 seconds left triggers a renewal, 61 does not.
    void accountSessionIsRenewedWithinAMinute_data()
    {
        QTest::addColumn<int>("remainingSeconds");
        QTest::addColumn<int>("renewals");
        QTest::newRow("60 s") << 60 << 1;
        QTest::newRow("61 s") << 61 << 0;
    }
    void accountSessionIsRenewedWithinAMinute()
    {
        QFETCH(int, remainingSeconds);
        QFETCH(int, renewals);
        const AccountSession session = f->createAccount();
        int events = 0;
        // Declared after the counter, so the subscription is destroyed before the variable its
        // lambda refers to.
        Subscription listening = f->client->accountChanges().listen([&](const auto &) { ++events; });
        f->setRemaining(session.expiresAt, std::chrono::seconds(remainingSeconds));
        QCOMPARE(f->sendFeedback().status, 201);
        QCOMPARE(f->server.count("POST", tokenPath), renewals);
        // A new access token must appear exactly when a renewal was counted, and the request that
        // follows must already carry the current one.
        QCOMPARE(f->client->account()->accessToken != session.accessToken, renewals == 1);
        QCOMPARE(f->server.requests().constLast().bearer(), f->client->account()->accessToken);
        // The renewed session is stored, key included; renewals announce nothing.
        const auto stored = succeed(f->accountStore->load());
        // Memory and store have to agree after a renewal; otherwise a restart would load outdated
        // tokens.
        QCOMPARE(*stored, *f->client->account());
        QCOMPARE(events, 0);
    }

    void concurrentRefusalsShareOneRenewal()
    {
        const AccountSession session = f->createAccount();
        // The client's clock is not touched, so it still takes its token for valid and learns of
        // the expiry only from the server's refusals.
        f->server.expireAccessTokens();
        // A QCoro task starts running when it is created. All three requests are therefore under
        // way before the first is awaited, and their refusals can overlap.
        auto first = f->client->send(ServeRequest{QStringLiteral("GET"), QStringLiteral("/api/v1/auth/sessions")});
        auto second = f->client->send(ServeRequest{QStringLiteral("GET"), QStringLiteral("/api/v1/auth/sessions")});
        auto third = f->client->send(ServeRequest{QStringLiteral("GET"), QStringLiteral("/api/v1/sync/changes"),
                                                  {{QStringLiteral("since"), QStringLiteral("0")}}});
        QCOMPARE(succeed(std::move(first)).status, 200);
        QCOMPARE(succeed(std::move(second)).status, 200);
        QCOMPARE(succeed(std::move(third)).status, 200);
        // Three refused requests led to a single renewal. The others waited for its result and
        // were repeated with the new token.
        QCOMPARE(f->server.count("POST", tokenPath), 1);
        QVERIFY(f->client->account()->refreshToken != session.refreshToken);
        // Renewing continues the existing session on the server instead of opening a second one.
        QCOMPARE(f->server.sessionCount(session.userId), 1);
    }

    // The path is a refused request, then a refused renewal, then sign-out. Account, stored entry
    // and listeners must all reflect it, and the caller gets the 401 as an exception.
    void refusedRenewalSignsOut()
    {
        const AccountSession session = f->createAccount();
        std::vector<std::optional<AccountSession>> events;
        Subscription listening = f->client->accountChanges().listen([&](const auto &value) { events.push_back(value); });
        f->server.expireAccessTokens();
        f->server.revokeRefreshTokens();
        const auto failure = failureOf(f->client->send(ServeRequest{QStringLiteral("GET"), QStringLiteral("/api/v1/auth/sessions")}));
        QCOMPARE(classify(failure), QStringLiteral("auth 401"));
        QVERIFY(!f->client->account());
        QCOMPARE(events.size(), size_t(1));
        // The single event carries no session, which is how listeners are told of a sign-out.
        QVERIFY(!events.front());
        QVERIFY(!f->secure->entries.contains(QStringLiteral("korvel.account")));
        // A refused renewal is final and is not tried again.
        QCOMPARE(f->server.count("POST", tokenPath), 1);
    }

    // A renewal that fails without a refusal keeps a session that still works.
    void failedRenewalKeepsTheSession_data()
    {
        QTest::addColumn<ServerFault>("fault");
        // A refusal (any status) propagates even while the token is valid.
        QTest::addColumn<QString>("whenValid");
        QTest::addColumn<QString>("whenExpired");
        // Status 200 makes the content the only thing wrong in these rows.
        auto body = [](QByteArray text) { return statusFault(tokenPath, 200, std::move(text)); };
        QTest::newRow("not JSON") << body("<html>") << "status 201" << "format";
        QTest::newRow("array") << body("[]") << "status 201" << "format";
        // From here on each row spoils one field of an otherwise complete object; this one lacks
        // refreshToken.
        QTest::newRow("missing field") << body("{\"userId\":\"u\",\"sessionId\":\"s\",\"accessToken\":\"a\",\"expiresAt\":1}") << "status 201" << "format";
        QTest::newRow("token is a number")
            << body("{\"userId\":\"u\",\"sessionId\":\"s\",\"accessToken\":5,\"expiresAt\":1,\"refreshToken\":\"r\"}") << "status 201" << "format";
        QTest::newRow("expiry is text")
            << body("{\"userId\":\"u\",\"sessionId\":\"s\",\"accessToken\":\"a\",\"expiresAt\":\"1\",\"refreshToken\":\"r\"}") << "status 201" << "format";
        QTest::newRow("expiry is a fraction")
            << body("{\"userId\":\"u\",\"sessionId\":\"s\",\"accessToken\":\"a\",\"expiresAt\":1.5,\"refreshToken\":\"r\"}") << "status 201" << "format";
        // 1e300 is a valid JSON number but far beyond 64 bits, so it has to be rejected before
        // being converted to an integer.
        QTest::newRow("expiry out of range")
            << body("{\"userId\":\"u\",\"sessionId\":\"s\",\"accessToken\":\"a\",\"expiresAt\":1e300,\"refreshToken\":\"r\"}") << "status 201" << "format";
        QTest::newRow("truncated") << kindFault(tokenPath, ServerFault::Kind::Truncated) << "status 201" << "transport";
        QTest::newRow("connection dropped") << kindFault(tokenPath, ServerFault::Kind::Close) << "status 201" << "transport";
        QTest::newRow("declared too large") << kindFault(tokenPath, ServerFault::Kind::OversizeDeclared) << "status 201" << "transport";
        QTest::newRow("streamed too large") << kindFault(tokenPath, ServerFault::Kind::OversizeStreamed) << "status 201" << "transport";
        // Ends only through the client's timeout, which the test lowers to 700 ms.
        QTest::newRow("no answer") << kindFault(tokenPath, ServerFault::Kind::Hang) << "status 201" << "transport";
        // The server did answer here, so the status is reported in both phases, unlike a broken
        // transfer, which a valid token can outlast.
        QTest::newRow("5xx without body") << statusFault(tokenPath, 500, QByteArray()) << "auth 500" << "auth 500";
        // The lambda is called on the spot to adjust the fault for this row. The 307 is reported
        // like any other refused renewal instead of being followed.
        QTest::newRow("redirect") << [] {
            ServerFault fault = kindFault(tokenPath, ServerFault::Kind::Redirect);
            fault.status = 307;
            fault.location = QUrl(QStringLiteral("http://127.0.0.1:9/api/v1/auth/token"));
            return fault;
        }() << "auth 307" << "auth 307";
    }
    // Runs each fault twice, first with a token that still works and then with an expired one. In
    // both phases the session must come through unchanged.
    void failedRenewalKeepsTheSession()
    {
        QFETCH(ServerFault, fault);
        QFETCH(QString, whenValid);
        QFETCH(QString, whenExpired);
        f->options.limits.maxBodyBytes = 1024 * 1024;
        f->options.limits.timeout = 700ms;
        // The client is rebuilt with the new limits before the account is created, so the session
        // belongs to the client being tested.
        f->buildClient();
        const AccountSession session = f->createAccount();
        // Kept as raw text, so the last check notices any rewrite of the stored entry, not just a
        // changed meaning.
        const QByteArray storedBefore = f->secure->entries.value(QStringLiteral("korvel.account")).toUtf8();

        // Still valid: the request goes out with the current token.
        f->server.addFault(fault);
        // 30 seconds is under the one-minute limit, so a renewal is attempted although the token
        // is still good.
        f->setRemaining(session.expiresAt, 30s);
        const auto valid = failureOf(f->client->send(ServeRequest{QStringLiteral("GET"), QStringLiteral("/api/v1/auth/sessions")}));
        // The answer's own status is not looked at. Any success is mapped to the fixed text
        // "status 201" that the rows use for it.
        QCOMPARE(valid ? classify(valid) : QStringLiteral("status 201"), whenValid);
        if (!valid)
            QCOMPARE(f->server.requests().constLast().bearer(), session.accessToken);
        QCOMPARE(*f->client->account(), session);

        // Expired: the failure reaches the caller, the session stays.
        f->server.addFault(fault);
        // Past its expiry the old token is no fallback any more, so the renewal's failure must
        // surface.
        f->setRemaining(session.expiresAt, -5s);
        const auto failure = failureOf(f->client->send(ServeRequest{QStringLiteral("GET"), QStringLiteral("/api/v1/auth/sessions")}));
        QCOMPARE(classify(failure), whenExpired);
        QCOMPARE(*f->client->account(), session);
        QCOMPARE(f->secure->entries.value(QStringLiteral("korvel.account")).toUtf8(), storedBefore);
    }

    void malformedAnonymousAnswers_data()
    {
        QTest::addColumn<ServerFault>("fault");
        QTest::addColumn<QString>("expected");
        auto body = [](QByteArray text) { return statusFault(anonymousPath, 200, std::move(text)); };
        QTest::newRow("not JSON") << body("token=abc") << "format";
        QTest::newRow("empty") << body("") << "format";
        QTest::newRow("array") << body("[\"token\"]") << "format";
        QTest::newRow("missing token") << body("{\"userId\":\"u\",\"expiresAt\":1900000000}") << "format";
        QTest::newRow("token is null") << body("{\"token\":null,\"userId\":\"u\",\"expiresAt\":1900000000}") << "format";
        QTest::newRow("user id is a number") << body("{\"token\":\"t\",\"userId\":7,\"expiresAt\":1900000000}") << "format";
        QTest::newRow("expiry is text") << body("{\"token\":\"t\",\"userId\":\"u\",\"expiresAt\":\"1900000000\"}") << "format";
        QTest::newRow("expiry negative") << body("{\"token\":\"t\",\"userId\":\"u\",\"expiresAt\":-1}") << "format";
        // The largest signed 64-bit value is still an integer, yet it is refused as an expiry.
        // Fitting the type is not enough.
        QTest::newRow("expiry huge") << body("{\"token\":\"t\",\"userId\":\"u\",\"expiresAt\":9223372036854775807}") << "format";
        QTest::newRow("truncated") << kindFault(anonymousPath, ServerFault::Kind::Truncated) << "transport";
        QTest::newRow("declared too large") << kindFault(anonymousPath, ServerFault::Kind::OversizeDeclared) << "transport";
        QTest::newRow("streamed too large") << kindFault(anonymousPath, ServerFault::Kind::OversizeStreamed) << "transport";
        QTest::newRow("no answer") << kindFault(anonymousPath, ServerFault::Kind::Hang) << "transport";
        QTest::newRow("connection dropped") << kindFault(anonymousPath, ServerFault::Kind::Close) << "transport";
        // An HTML page carries no error object, so the status alone determines the result.
        QTest::newRow("5xx without body") << statusFault(anonymousPath, 502, "<html>bad gateway</html>") << "auth 502";
        QTest::newRow("refused") << statusFault(anonymousPath, 429, "{\"error\":{\"code\":\"rate_limited\"}}") << "auth 429";
    }
    // No session exists yet, so the search request must register first and runs into the fault
    // there. The failure has to reach the caller without leaving a session behind.
    void malformedAnonymousAnswers()
    {
        QFETCH(ServerFault, fault);
        QFETCH(QString, expected);
        f->options.limits.maxBodyBytes = 1024 * 1024;
        f->options.limits.timeout = 700ms;
        f->buildClient();
        f->server.addFault(fault);
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(classify(failureOf(f->client->send(ServeRequest{QStringLiteral("GET"), QStringLiteral("/api/v1/tmdb/search")}))),
                 expected);
        // Bounds the rows that wait for a timeout: with a limit of 700 ms, five seconds leaves
        // ample room for a slow machine.
        QVERIFY(elapsed.elapsed() < 5000);
        QVERIFY(!succeed(f->sessionStore->load()));
        // Nothing half-read was kept: the next request works.
        f->server.clearFaults();
        QCOMPARE(f->sendFeedback().status, 201);
    }

    void redirectsAreNeverFollowed()
    {
        // A second running server stands in for the other origin. Had the client followed the
        // redirect, the request would appear in its log.
        KorvelTestServer elsewhere;
        QVERIFY(elsewhere.start());
        // Gives the client a bearer token, which following the redirect could have carried along.
        f->createAccount();
        ServerFault fault = kindFault(feedbackPath, ServerFault::Kind::Redirect);
        fault.status = 307;
        fault.location = elsewhere.baseUrl().resolved(QUrl(feedbackPath));
        f->server.addFault(fault);
        const ServeResponse answer = f->sendFeedback();
        QCOMPARE(answer.status, 307);
        // The bearer token never travelled to the other origin.
        QVERIFY(elsewhere.requests().isEmpty());
    }

    void everyRequestHasATimeout()
    {
        f->options.limits.timeout = 400ms;
        f->buildClient();
        // Registers the session before the fault is queued, leaving the hanging request as the
        // only slow step.
        QCOMPARE(f->sendFeedback().status, 201);
        ServerFault fault = kindFault(feedbackPath, ServerFault::Kind::Hang);
        f->server.addFault(fault);
        QElapsedTimer elapsed;
        elapsed.start();
        const auto failure = failureOf(f->client->send(ServeRequest{QStringLiteral("POST"), feedbackPath, {},
                                                                    JsonBody(QJsonObject{{"message", "x"}})}));
        // A failing QCOMPARE returns from the lambda alone, but Qt Test still records the failure
        // for the test.
        QVERIFY(failureIs<HttpTransportException>(failure, [](const HttpTransportException &e) {
            QCOMPARE(e.kind(), HttpTransportException::Kind::Timeout);
        }));
        QVERIFY2(elapsed.elapsed() < 3000, qPrintable(QString::number(elapsed.elapsed())));
    }

    void slowButMovingAnswersAreNotCutOff()
    {
        // The limit is on silence, not on length: an answer that takes three
        // times the limit but never pauses that long arrives whole.
        f->options.limits.timeout = 400ms;
        f->buildClient();
        QCOMPARE(f->sendFeedback().status, 201);
        ServerFault fault = statusFault(feedbackPath, 201, "{\"id\":\"slow-answer\"}");
        fault.kind = ServerFault::Kind::Trickle;
        // Each pause stays far below the 400 ms limit, so the timer has to start again whenever
        // data arrives.
        fault.delayMs = 60; // 19 bytes: well over a second in all
        f->server.addFault(fault);
        QElapsedTimer elapsed;
        elapsed.start();
        const ServeResponse answer = succeed(f->client->send(feedbackRequest()));
        // More than 800 ms is at least twice the limit, which shows that the answer outlived any
        // limit on its total duration.
        QVERIFY2(elapsed.elapsed() > 800, qPrintable(QString::number(elapsed.elapsed())));
        QCOMPARE(answer.status, 201);
        QCOMPARE(answer.body, QByteArray("{\"id\":\"slow-answer\"}"));

        // A pause longer than the limit still fails.
        fault.delayMs = 700;
        f->server.addFault(fault);
        const auto failure = failureOf(f->client->send(feedbackRequest()));
        QVERIFY(failureIs<HttpTransportException>(failure, [](const HttpTransportException &e) {
            QCOMPARE(e.kind(), HttpTransportException::Kind::Timeout);
        }));
    }

    // Every status comes back to the caller with its body, whatever Qt
    // makes of it internally.
    void everyStatusReachesTheCaller_data()
    {
        QTest::addColumn<int>("status");
        // 401 is left out because it triggers a new registration and a repeat, and 5xx statuses
        // because they go through the outage rule; both have their own tests.
        for (int status : {202, 204, 400, 403, 404, 405, 407, 409, 410, 413, 418, 422, 429})
            QTest::addRow("%d", status) << status;
    }
    void everyStatusReachesTheCaller()
    {
        QFETCH(int, status);
        QCOMPARE(f->sendFeedback().status, 201);
        // HTTP allows no content with a 204, so that row expects an empty body.
        const QByteArray body = status == 204 ? QByteArray() : QByteArray("{\"error\":{\"code\":\"refused\"}}");
        f->server.addFault(statusFault(feedbackPath, status, body));
        const ServeResponse answer = succeed(f->client->send(feedbackRequest()));
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.body, body);
        // One post came from the registering request and one from this test, so no status made the
        // client send again.
        QCOMPARE(f->server.count("POST", feedbackPath), 2);
    }

    // The outage rule: which answers and failures become maintenance.
    void outages_data()
    {
        QTest::addColumn<ServerFault>("fault");
        QTest::addColumn<bool>("windowActive");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("documentFetches");
        const QByteArray rateLimited = "{\"error\":{\"code\":\"rate_limited\"}}";
        // A text under error.code shows that the service itself answered. That is no outage, so
        // the maintenance document is not even fetched despite the active window.
        QTest::newRow("503 with error body") << statusFault(feedbackPath, 503, rateLimited) << true << "status 503" << 0;
        QTest::newRow("503 empty, window") << statusFault(feedbackPath, 503, QByteArray()) << true << "maintenance 503" << 1;
        // The document is consulted, but without a window the original answer is passed on
        // unchanged.
        QTest::newRow("503 empty, no window") << statusFault(feedbackPath, 503, QByteArray()) << false << "status 503" << 1;
        // These two rows have an "error" entry of the wrong shape, which counts as no proper error
        // body.
        QTest::newRow("500 error body not an object")
            << statusFault(feedbackPath, 500, "{\"error\":\"boom\"}") << true << "maintenance 500" << 1;
        QTest::newRow("500 code not a text")
            << statusFault(feedbackPath, 500, "{\"error\":{\"code\":5}}") << true << "maintenance 500" << 1;
        QTest::newRow("dropped, window") << kindFault(feedbackPath, ServerFault::Kind::Close) << true << "maintenance failure" << 1;
        // Without a window the original transport failure survives the lookup.
        QTest::newRow("dropped, no window") << kindFault(feedbackPath, ServerFault::Kind::Close) << false << "transport" << 1;
        QTest::newRow("404") << statusFault(feedbackPath, 404, "{\"error\":{\"code\":\"not_found\"}}") << true << "status 404" << 0;
    }
    void outages()
    {
        QFETCH(ServerFault, fault);
        QFETCH(bool, windowActive);
        QFETCH(QString, expected);
        QFETCH(int, documentFetches);
        const Instant now = f->clock->now();
        // The window runs from a minute ago to three hours ahead and so contains the fixture's
        // present time. The other document is valid but announces nothing.
        f->server.setMaintenanceDocument(windowActive ? maintenanceDocument(now - 1min, now + 3h)
                                                      : QByteArray("{\"schema\":1,\"maintenance\":null}"));
        // Registers before the fault is queued. Its success also causes no lookup, which the rows
        // expecting zero fetches depend on.
        QCOMPARE(f->sendFeedback().status, 201);
        f->server.addFault(fault);
        QCOMPARE(outcomeOf(f->client->send(feedbackRequest())), expected);
        QCOMPARE(f->server.count("GET", KorvelTestServer::maintenancePath), documentFetches);
        // A window may be remembered only if the outcome really was maintenance.
        QCOMPARE(f->maintenance->current().has_value(), expected.startsWith(QLatin1String("maintenance")));
    }

    void answerAfterMaintenanceForgetsTheWindow()
    {
        const Instant now = f->clock->now();
        f->server.setMaintenanceDocument(maintenanceDocument(now - 1min, now + 3h));
        f->server.setOutage(true);
        QCOMPARE(classify(failureOf(f->client->get(QStringLiteral("/api/v1/tmdb/search")))), QStringLiteral("maintenance 503"));
        QVERIFY(f->maintenance->current());
        f->server.setOutage(false);
        QCOMPARE(f->sendFeedback().status, 201);
        // The announced window has almost three hours left, yet one normal answer outweighs it.
        // The cached copy must go too, or it could bring the window back.
        QVERIFY(!f->maintenance->current());
        QVERIFY(!f->maintenance->cache());
    }

    void secretsStayOutOfTextForms()
    {
        const AccountSession session = f->createAccount();
        const QStringList secrets{session.accessToken, session.refreshToken, session.syncKey.encoded()};
        const QString texts = session.toString() + ServeAuthException(401).what()
                              + ServeMaintenanceException(Maintenance{}, 503).what();
        for (const QString &secret : secrets)
            QVERIFY(!texts.contains(secret));
        // Fixes the exact form: two ids and nothing else, so a field added later cannot slip in
        // unnoticed.
        QCOMPARE(session.toString(), QStringLiteral("AccountSession(") + session.userId + ", " + session.sessionId + ")");
    }
};

// Provides a main function with an event loop but no GUI, which is enough for networking and
// timers.
QTEST_GUILESS_MAIN(TstServeClient)
#include "tst_serve_client.moc"
