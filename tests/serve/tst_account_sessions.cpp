#include "failure.h"
#include "serve_fixture.h"

#include "core/async/task.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace korvel;
using namespace korvel::test;
using namespace std::chrono_literals;

namespace {
const QString entry = QStringLiteral("korvel.account");

AccountSession sampleSession()
{
    return AccountSession{QStringLiteral("user-1"),
                          QStringLiteral("session-1"),
                          QStringLiteral("access-secret"),
                          Instant(std::chrono::seconds(1'900'000'000)),
                          QStringLiteral("refresh-secret"),
                          SyncKey(QByteArray(16, '\x07'))};
}
} // namespace

class TstAccountSessions : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ServeFixture> f;

private Q_SLOTS:
    void init() { f = std::make_unique<ServeFixture>(); }
    void cleanup()
    {
        QVERIFY2(f->server.violations().isEmpty(), qPrintable(f->server.violations().join(QStringLiteral("; "))));
        f.reset();
    }

    void storedFormKeepsKeyOrderAndRoundTrips()
    {
        const AccountSession session = sampleSession();
        const QByteArray json = session.toJson();
        QCOMPARE(json, QByteArray("{\"userId\":\"user-1\",\"sessionId\":\"session-1\",\"accessToken\":\"access-secret\","
                                  "\"expiresAt\":1900000000,\"refreshToken\":\"refresh-secret\",\"syncKey\":\"")
                           + session.syncKey.encoded().toUtf8() + "\"}");
        QCOMPARE(AccountSession::fromJson(ServeJson::parseObject(json)), session);
        succeed(f->accountStore->save(session));
        QCOMPARE(*succeed(f->accountStore->load()), session);
    }

    // Reading the stored session: only a value that was read and does not
    // decode is deleted; a failing store deletes nothing.
    void loadingTheStoredSession_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("storeFails");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("entryKept");
        QTest::addColumn<QString>("logLine");
        const QString good = QString::fromUtf8(sampleSession().toJson());
        QTest::newRow("absent") << QString() << false << false << false << QString();
        QTest::newRow("valid") << good << false << true << true << QString();
        QTest::newRow("not JSON") << "{broken" << false << false << false << "Konto-Sitzung nicht lesbar: ";
        QTest::newRow("field missing") << QString(good).replace("\"sessionId\"", "\"other\"") << false << false << false
                                       << "Konto-Sitzung nicht lesbar: ";
        QTest::newRow("key malformed") << QString(good).replace(sampleSession().syncKey.encoded(), "short") << false
                                       << false << false << "Konto-Sitzung nicht lesbar: ";
        QTest::newRow("keyring locked") << good << true << false << true << "Konto-Sitzung nicht lesbar: ";
    }
    void loadingTheStoredSession()
    {
        QFETCH(QString, stored);
        QFETCH(bool, storeFails);
        QFETCH(bool, signedIn);
        QFETCH(bool, entryKept);
        QFETCH(QString, logLine);
        if (!stored.isNull())
            f->secure->entries.insert(entry, stored);
        f->secure->failing = storeFails;
        LogCapture log;
        const std::optional<AccountSession> loaded = succeed(f->accountStore->load());
        QCOMPARE(loaded.has_value(), signedIn);
        QCOMPARE(f->accountStore->lastLoadFailed(), storeFails);
        f->secure->failing = false;
        QCOMPARE(f->secure->entries.contains(entry), entryKept);
        if (!logLine.isEmpty())
            QVERIFY(log.contains(logLine));
        // No secret of the session reaches a log line.
        for (const QString &line : log.lines()) {
            QVERIFY2(!line.contains(QLatin1String("secret")), qPrintable(line));
            QVERIFY2(!line.contains(sampleSession().syncKey.encoded()), qPrintable(line));
        }
        // A locked keyring at start-up leaves the chain in place for the next run.
        if (storeFails)
            QCOMPARE(*succeed(f->accountStore->load()), sampleSession());
    }

    void failingDeletionIsLoggedAndSignedOut()
    {
        f->secure->entries.insert(entry, QStringLiteral("{broken"));
        f->secure->failWrites = true;
        LogCapture log;
        QVERIFY(!succeed(f->accountStore->load()));
        QVERIFY(log.contains(QStringLiteral("Konto-Sitzung nicht löschbar: ")));
    }

    void anonymousSessionSurvivesAFailingSecureStore()
    {
        f->secure->failing = true;
        for (int i = 0; i < 3; ++i)
            QCOMPARE(f->sendFeedback().status, 201);
        // Kept for this run in memory, never written in the clear.
        QCOMPARE(f->server.count("POST", QStringLiteral("/api/v1/auth/anonymous")), 1);
        QVERIFY(!f->preferences->values->contains(QStringLiteral("serve.token")));
        QVERIFY(f->secure->entries.isEmpty());
    }

    // The keyring keeps nothing when the session is due for renewal: the
    // refresh token is not spent on a session that could not be kept, the
    // request fails with the keyring's state, and the session renews once
    // the keyring keeps a secret again.
    void noRenewalWhileTheKeyringKeepsNothing()
    {
        const AccountSession session = f->createAccount();
        f->secure->failWrites = true;
        f->server.expireAccessTokens();
        const auto failure = failureOf(f->client->send(ServeRequest{QStringLiteral("GET"), QStringLiteral("/api/v1/auth/sessions")}));
        QVERIFY2(failureIs<ServeKeyringException>(failure), qPrintable(failureText(failure)));
        QCOMPARE(f->server.count("POST", ServeClient::tokenPath), 0);
        QCOMPARE(*f->client->account(), session);

        f->secure->failWrites = false;
        QCOMPARE(succeed(f->client->send(ServeRequest{QStringLiteral("GET"), QStringLiteral("/api/v1/auth/sessions")})).status,
                 200);
        QCOMPARE(f->server.count("POST", ServeClient::tokenPath), 1);
        QVERIFY(f->client->account()->refreshToken != session.refreshToken);
        QCOMPARE(*succeed(f->accountStore->load()), *f->client->account());
    }

    // The server spends the old refresh token on renewal: the renewed session
    // is used at once and its save is retried until it is stored. (The
    // keyring kept a secret when asked before the renewal, and locks before
    // the renewed session is saved.)
    void renewedSessionIsKeptWhenItsSaveFails()
    {
        const AccountSession session = f->createAccount();
        f->secure->failingKeys = {entry};
        f->setRemaining(session.expiresAt, 30s);
        LogCapture log;
        QCOMPARE(f->sendFeedback().status, 201);
        const AccountSession renewed = *f->client->account();
        QVERIFY(renewed.refreshToken != session.refreshToken);
        QCOMPARE(f->server.requests().constLast().bearer(), renewed.accessToken);
        QVERIFY(f->client->hasUnsavedAccount());
        QVERIFY(log.contains(QStringLiteral("Konto-Sitzung nicht speicherbar: ")));
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(renewed.refreshToken) && !line.contains(renewed.accessToken), qPrintable(line));

        // Later requests keep working with the renewed session meanwhile.
        f->setRemaining(renewed.expiresAt, 30min);
        QCOMPARE(f->sendFeedback().status, 201);
        QCOMPARE(f->server.requests().constLast().bearer(), renewed.accessToken);

        f->secure->failingKeys.clear();
        QVERIFY(waitUntil([&] { return !f->client->hasUnsavedAccount(); }));
        QCOMPARE(*succeed(f->accountStore->load()), renewed);

        // The stored session renews with the rotated token: still signed in.
        f->buildClient(succeed(f->accountStore->load()));
        f->setRemaining(renewed.expiresAt, 10s);
        QCOMPARE(f->sendFeedback().status, 201);
        QVERIFY(f->client->account());
        QCOMPARE(f->client->account()->userId, session.userId);
    }

    void renewalFinishingAfterSignOutKeepsTheDeviceSignedOut()
    {
        const AccountSession session = f->createAccount();
        std::vector<std::optional<AccountSession>> events;
        Subscription listening = f->client->accountChanges().listen([&](const auto &value) { events.push_back(value); });
        f->setRemaining(session.expiresAt, 30s);
        // The renewal's answer is held back until the user has signed out.
        f->server.setDelay(300);
        auto request = f->client->send(ServeRequest{QStringLiteral("GET"), QStringLiteral("/api/v1/auth/sessions")});
        QVERIFY(waitUntil([&] { return f->server.count("POST", QStringLiteral("/api/v1/auth/token")) == 1; }));
        succeed(f->client->forgetAccount());
        QVERIFY(!f->client->account());
        const auto failure = failureOf(std::move(request));
        QVERIFY2(failureIs<ServeAccountRequiredException>(failure), qPrintable(failureText(failure)));
        QTest::qWait(50);
        QVERIFY(!f->client->account());
        QVERIFY(!f->secure->entries.contains(entry));
        QCOMPARE(events.size(), size_t(1));
        QVERIFY(!events.front());
    }

    void renewalFinishingAfterJoiningAnotherChainKeepsTheNewChain()
    {
        const AccountSession first = f->createAccount();
        f->setRemaining(first.expiresAt, 30s);
        f->server.setDelay(300);
        auto request = f->client->send(ServeRequest{QStringLiteral("GET"), QStringLiteral("/api/v1/auth/sessions")});
        QVERIFY(waitUntil([&] { return f->server.count("POST", QStringLiteral("/api/v1/auth/token")) == 1; }));
        f->server.setDelay(0);
        const AccountSession other = f->newChainSession();
        succeed(f->client->useAccount(other));
        // The request goes on with the chain the device is in now.
        QVERIFY(!failureOf(std::move(request)));
        QCOMPARE(f->server.userOfAccessToken(f->server.requests().constLast().bearer()), other.userId);
        QCOMPARE(*f->client->account(), other);
        QCOMPARE(*succeed(f->accountStore->load()), other);
    }

    void signOutThatCannotDeleteKeepsTrying()
    {
        f->createAccount();
        f->secure->failWrites = true;
        succeed(f->client->forgetAccount());
        QVERIFY(!f->client->account());
        QVERIFY(f->secure->entries.contains(entry));
        f->secure->failWrites = false;
        QVERIFY(waitUntil([&] { return !f->secure->entries.contains(entry); }));
    }

    void joiningStoresBeforeAnnouncing()
    {
        std::vector<bool> storedWhenAnnounced;
        Subscription listening = f->client->accountChanges().listen(
            [&](const auto &) { storedWhenAnnounced.push_back(f->secure->entries.contains(entry)); });
        f->createAccount();
        QCOMPARE(storedWhenAnnounced, std::vector<bool>{true});
        // A failed save leaves the device as it was.
        f->secure->failWrites = true;
        const AccountSession before = *f->client->account();
        QVERIFY(failureOf(f->client->useAccount(sampleSession())));
        QCOMPARE(*f->client->account(), before);
    }

    // The program's client reads the stored sign-in from the keyring when
    // first needed, not when it is made: a request made before it is known
    // waits and then goes as the account, never as an anonymous session;
    // the stored sign-in is no sign-in, so nobody is told of it.
    void requestsWaitForTheStoredAccount()
    {
        const AccountSession session = f->createAccount();
        f->client->dispose();
        f->client = std::make_shared<ServeClient>(ServeClient::StoredAccount(), f->accountStore, f->server.baseUrl(),
                                                  f->http, f->maintenance, f->sessionStore, f->options);
        f->server.clearRequests();
        const int readsBefore = f->secure->reads;
        f->secure->holdReads();
        QCOMPARE(f->secure->reads, readsBefore);
        QVERIFY(!f->client->isAccountKnown());
        QVERIFY(!f->client->account());
        std::vector<std::optional<AccountSession>> events;
        Subscription listening = f->client->accountChanges().listen([&](const auto &value) { events.push_back(value); });

        std::optional<ServeResponse> answer;
        auto asking = [&]() -> QCoro::Task<void> {
            answer = co_await f->client->send(ServeRequest{QStringLiteral("GET"), QStringLiteral("/api/v1/auth/sessions")});
        };
        spawn(asking());
        QVERIFY(waitUntil([&] { return f->secure->waitingReads() > 0; }));
        QTest::qWait(50);
        QVERIFY(f->server.requests().isEmpty());
        f->secure->releaseReads();
        QVERIFY(waitUntil([&] { return answer.has_value(); }));
        QCOMPARE(answer->status, 200);
        QVERIFY(f->client->isAccountKnown());
        QCOMPARE(*f->client->account(), session);
        QCOMPARE(f->server.requests().size(), 1);
        QCOMPARE(f->server.requests().constLast().bearer(), session.accessToken);
        QVERIFY(events.empty());
    }

    // A sign-out while the stored sign-in is still being read has the last
    // word.
    void signOutWhileTheStoredAccountIsReadKeepsTheDeviceSignedOut()
    {
        f->createAccount();
        f->client->dispose();
        f->client = std::make_shared<ServeClient>(ServeClient::StoredAccount(), f->accountStore, f->server.baseUrl(),
                                                  f->http, f->maintenance, f->sessionStore, f->options);
        f->secure->holdReads();
        bool read = false;
        auto reading = [&]() -> QCoro::Task<void> {
            co_await f->client->accountRead();
            read = true;
        };
        spawn(reading());
        QVERIFY(waitUntil([&] { return f->secure->waitingReads() > 0; }));
        succeed(f->client->forgetAccount());
        f->secure->releaseReads();
        QVERIFY(waitUntil([&] { return read; }));
        QVERIFY(!f->client->account());
        QVERIFY(!f->secure->entries.contains(entry));
    }
};

QTEST_GUILESS_MAIN(TstAccountSessions)
#include "tst_account_sessions.moc"
