/*
 * Tests the account service of one or two devices against a local server over real requests. A
 * device gets into a chain by creating it, by typing its recovery words, or by pairing, where one
 * device shows a code and the other scans it. The tests follow these paths and then break them:
 * through faults put in front of the server, a moved server clock, or a key store that refuses.
 * After a failure they look at both sides, that the device is signed out with the right error and
 * that the server keeps no session or chain nobody holds.
 */
#include "account_fixture.h"

#include "core/crypto/recovery_phrase.h"
#include "core/json/json_date.h"
#include "core/serve/serve_session.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace korvel;
using namespace korvel::test;
using namespace std::chrono_literals;

// Lets the enum travel through the data tables, whose cells are stored as QVariant.
Q_DECLARE_METATYPE(AccountError)

namespace {

const QString accountsPath = QStringLiteral("/api/v1/auth/accounts");
const QString recoverPath = QStringLiteral("/api/v1/auth/recover");

// Sets what is needed to answer a matching request with a fixed status and body. The kind of fault
// and how often it applies keep their defaults, so a test that wants a dropped connection or a
// lasting fault changes these itself.
ServerFault answerFault(const QByteArray &method, const QString &path, int status, QByteArray body)
{
    ServerFault fault;
    fault.method = method;
    fault.path = path;
    fault.status = status;
    fault.body = std::move(body);
    return fault;
}

// errorBody("invalid_key") gives {"error":{"code":"invalid_key"}}. The code is inserted as it is,
// without escaping, so it must not contain quotes or backslashes.
QByteArray errorBody(const char *code)
{
    return QByteArray(R"({"error":{"code":")") + code + R"("}})";
}

// Whether any request the server received holds `secret` in one of the
// encodings a careless client would use.
bool anyRequestCarries(const KorvelTestServer &server, const QByteArray &secret)
{
    // Padding is left off because the forms are searched for as parts of a longer text: a 16-byte
    // key has 22 base64 characters, and these are found whether or not "==" follows. The plain and
    // the URL alphabet differ in two characters, so both are needed.
    const QList<QByteArray> forms{secret.toBase64(QByteArray::OmitTrailingEquals),
                                  secret.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals),
                                  secret.toHex()};
    // Bodies and paths are searched, headers are not.
    for (const RecordedRequest &request : server.requests()) {
        for (const QByteArray &form : forms) {
            if (request.body.contains(form) || request.path.toUtf8().contains(form))
                return true;
        }
    }
    return false;
}

// Gives the body of the first request to exactly this path, whatever its method. Without such a
// request it is empty, which then reads as an empty JSON object.
QByteArray bodyOf(const KorvelTestServer &server, const QString &path)
{
    for (const RecordedRequest &request : server.requests()) {
        if (request.path == path)
            return request.body;
    }
    return {};
}

} // namespace

class TstAccountService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The error of a refused answer: the code is looked at before the status.
    void refusedAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<AccountError>("error");
        // The rows fix an order of precedence: invalid_key wins over any status, then a 404 or
        // pairing_used means an expired pairing, then rate_limited counts, and the rest is
        // unexpected. So invalid_key on a 404 is an unknown key, while rate_limited on a 404 is
        // still an expired pairing.
        QTest::newRow("invalid_key on 404") << 404 << errorBody("invalid_key") << AccountError::unknownKey;
        QTest::newRow("invalid_key on 400") << 400 << errorBody("invalid_key") << AccountError::unknownKey;
        QTest::newRow("404 without body") << 404 << QByteArray() << AccountError::pairingExpired;
        QTest::newRow("404 with rate_limited") << 404 << errorBody("rate_limited") << AccountError::pairingExpired;
        QTest::newRow("409 pairing_used") << 409 << errorBody("pairing_used") << AccountError::pairingExpired;
        // The code decides here, not the status: a 503 that says rate_limited is a limit and not
        // an outage.
        QTest::newRow("503 rate_limited") << 503 << errorBody("rate_limited") << AccountError::rateLimited;
        QTest::newRow("429 rate_limited") << 429 << errorBody("rate_limited") << AccountError::rateLimited;
        QTest::newRow("409 other code") << 409 << errorBody("account_exists") << AccountError::unexpected;
        QTest::newRow("400 not JSON") << 400 << QByteArray("oops") << AccountError::unexpected;
        // The body is valid JSON, but its code is the number 7. It has to be treated like a
        // missing code and must not be turned into text.
        QTest::newRow("400 code not text") << 400 << QByteArray(R"({"error":{"code":7}})") << AccountError::unexpected;
        // A redirect is not followed to some other place but reported as a failure.
        QTest::newRow("302 redirect") << 302 << QByteArray() << AccountError::unexpected;
    }
    void refusedAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(AccountError, error);
        // The mapping is checked first as a plain function, without a network; the second half
        // then sends the same answer through client and service, which could change the error on
        // its way.
        QCOMPARE(errorName(accountErrorForAnswer(status, body)), errorName(error));

        // The same answer from the server, for a request that goes out.
        AccountFixture fixture;
        fixture.server.addFault(answerFault("POST", accountsPath, status, body));
        QCOMPARE(accountErrorOfTask(fixture.first->account->createChain()), errorName(error));
        QVERIFY(!fixture.first->signedIn());
    }

    // Failures of sending, as each operation of the service meets them.
    void sendingFailures_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<AccountError>("error");
        QTest::newRow("connection dropped") << "close" << AccountError::network;
        QTest::newRow("answer not JSON") << "not json" << AccountError::unexpected;
        QTest::newRow("answer a list") << "list" << AccountError::unexpected;
        QTest::newRow("session member missing") << "no token" << AccountError::unexpected;
        // This row and the next both answer 503. They differ only in whether the server publishes
        // a maintenance window around the present time, which is what turns a plain outage into
        // the maintenance error.
        QTest::newRow("outage in a window") << "maintenance" << AccountError::maintenance;
        QTest::newRow("outage without window") << "outage" << AccountError::unexpected;
    }
    void sendingFailures()
    {
        QFETCH(QString, situation);
        QFETCH(AccountError, error);
        AccountFixture fixture;
        // Starts from the answer of a successful creation, status 201, so that the branches for a
        // bad body change nothing else. The last branch replaces the status instead.
        ServerFault fault = answerFault("POST", accountsPath, 201, {});
        if (situation == QLatin1String("close")) {
            fault.kind = ServerFault::Kind::Close;
            // A count of -1 keeps the fault for good, so sending again does not get through
            // either.
            fault.times = -1;
        } else if (situation == QLatin1String("not json")) {
            fault.body = "<html>";
        } else if (situation == QLatin1String("list")) {
            fault.body = "[]";
        } else if (situation == QLatin1String("no token")) {
            // The members of a session are all there except accessToken. The answer must be
            // refused as a whole and not leave a device half signed in.
            fault.body = R"({"userId":"u","sessionId":"s","expiresAt":2000000000,"refreshToken":"r"})";
        } else {
            fault.status = 503;
            if (situation == QLatin1String("maintenance")) {
                // The window runs from one hour before to one hour after the fixture's clock, the
                // same clock the devices use, so the present lies inside it whatever the real time
                // is.
                const Instant now = fixture.clock->now();
                fixture.server.setMaintenanceDocument(
                    QJsonDocument(QJsonObject{{"schema", 1},
                                              {"maintenance", QJsonObject{{"code", "deploy"},
                                                                          {"start", encodeJsonDate(now - 1h)},
                                                                          {"end", encodeJsonDate(now + 1h)}}}})
                        .toJson(QJsonDocument::Compact));
            }
        }
        fixture.server.addFault(fault);
        QCOMPARE(accountErrorOfTask(fixture.first->account->createChain()), errorName(error));
        QVERIFY(!fixture.first->signedIn());
        // Being signed out in memory is not enough: an entry left in the key store would sign the
        // device in at its next start.
        QVERIFY(!fixture.first->secure->entries.contains(QStringLiteral("korvel.account")));
    }

    void createChainSignsInWithoutShowingTheKey()
    {
        AccountFixture fixture;
        AccountDevice &device = *fixture.first;
        // Collects what the service reports, to check that signing in is announced once, after
        // listening began, and with the account the client really holds.
        QList<std::optional<AccountSession>> changes;
        Subscription subscription = device.account->changes().listen(
            {[&](const std::optional<AccountSession> &account) { changes.append(account); }, {}, {}});

        succeed(device.account->createChain());

        QVERIFY(device.signedIn());
        QCOMPARE(fixture.server.accountCount(), 1);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first(), device.client->account());
        // Stored, so the next start is signed in as well.
        QCOMPARE(await(device.accountStore->load()), device.client->account());
        // The server is sent an authentication key derived from the sync key, never the sync key
        // itself. The check on authKey shows the first half of this, the search through all
        // requests the second.
        const QJsonObject sent = QJsonDocument::fromJson(bodyOf(fixture.server, accountsPath)).object();
        QCOMPARE(sent.value("deviceName").toString(), QStringLiteral("Korvel \u00B7 Linux"));
        QCOMPARE(sent.value("authKey").toString(), device.client->account()->syncKey.authKey());
        QVERIFY(!anyRequestCarries(fixture.server, device.client->account()->syncKey.bytes()));

        // The phrase is the key.
        const std::optional<QStringList> words = device.account->recoveryPhrase();
        QVERIFY(words);
        QCOMPARE(words->size(), 12);
        // Twelve words carry the whole key: decoding them gives back the same 16 bytes, so whoever
        // has the words can join without anything else.
        QCOMPARE(RecoveryPhrase::decode(*words), std::optional(device.client->account()->syncKey));
    }

    // A key that could not be stored (the keyring kept its check, then
    // refused) is never left behind in a chain on the server: the new chain
    // goes again, and the user sees an error.
    void createChainThatCannotBeStoredLeavesNoChain()
    {
        AccountFixture fixture;
        AccountDevice &device = *fixture.first;
        // Only the account entry fails, so the keyring check before sending still passes. The
        // failure then comes at the latest point, when the server has already created the chain.
        device.secure->failingKeys = {SecureAccountSessionStore::entryKey};

        QCOMPARE(accountErrorOfTask(device.account->createChain()), errorName(AccountError::unexpected));

        QVERIFY(!device.signedIn());
        // The service has to undo the creation itself. Exactly one DELETE goes out, and the count
        // below shows that it reached the new chain.
        QCOMPARE(fixture.server.count("DELETE", QStringLiteral("/api/v1/auth/account")), 1);
        QCOMPARE(fixture.server.accountCount(), 0);
        QVERIFY(!device.account->recoveryPhrase());
    }

    void recoverJoinsTheChainOfItsWords()
    {
        AccountFixture fixture;
        succeed(fixture.first->account->createChain());
        const QStringList words = *fixture.first->account->recoveryPhrase();

        // Typed loosely: capitals and blanks around the words.
        QStringList typed;
        // A word such as "abandon" becomes " ABANDON". The service has to trim and lower the words
        // before it looks them up, or this phrase would be refused as invalid.
        for (const QString &word : words)
            typed << QStringLiteral(" ") + word.toUpper();
        succeed(fixture.second->account->recover(typed));

        QVERIFY(fixture.second->signedIn());
        // The same user and the same key: the second device joins the existing chain and does not
        // start one of its own.
        QCOMPARE(fixture.second->client->account()->userId, fixture.first->client->account()->userId);
        QCOMPARE(fixture.second->client->account()->syncKey, fixture.first->client->account()->syncKey);
        // One session from creating the chain and one from recovering it.
        QCOMPARE(fixture.server.sessionCount(fixture.first->client->account()->userId), 2);
    }

    void recoverWithAPhraseOfNoChain()
    {
        AccountFixture fixture;
        // The phrase is well formed, as it encodes a newly made key, so the check on the device
        // lets it pass. Only the server can tell that no chain belongs to it, hence unknownKey and
        // not invalidPhrase.
        const QStringList words = RecoveryPhrase::encode(SyncKey::generate());
        QCOMPARE(accountErrorOfTask(fixture.first->account->recover(words)), errorName(AccountError::unknownKey));
        QVERIFY(!fixture.first->signedIn());
    }

    // Words that are no phrase never reach the server.
    void recoverRefusesWordsThatAreNoPhrase_data()
    {
        QTest::addColumn<QStringList>("words");
        // A fixed key instead of a random one keeps the words of these rows the same in each run.
        // Its 128 bits and 4 bits of checksum make 132, which is twelve words of 11 bits.
        const QStringList valid = RecoveryPhrase::encode(SyncKey(QByteArray(16, '\x5a')));
        QTest::newRow("11 words") << valid.mid(0, 11);
        QTest::newRow("13 words") << (valid + QStringList{valid.first()});
        QStringList unknown = valid;
        // Changes the fifth word to one that is not in the word list, while the number of words
        // stays right.
        unknown[4] = QStringLiteral("korvel");
        QTest::newRow("unknown word") << unknown;
        QStringList checksum = valid;
        // Another list word in the last place keeps the form but breaks the checksum.
        checksum[11] = checksum[11] == QLatin1String("abandon") ? QStringLiteral("ability") : QStringLiteral("abandon");
        QTest::newRow("bad checksum") << checksum;
        QTest::newRow("none") << QStringList();
    }
    void recoverRefusesWordsThatAreNoPhrase()
    {
        QFETCH(QStringList, words);
        AccountFixture fixture;
        QCOMPARE(accountErrorOfTask(fixture.first->account->recover(words)), errorName(AccountError::invalidPhrase));
        // The whole request list is empty, so the phrase was refused on the device and no part of
        // it was sent.
        QVERIFY(fixture.server.requests().isEmpty());
    }

    // Joining a chain whose session cannot be stored ends that session on
    // the server again; the chain itself stays.
    void recoverThatCannotBeStored()
    {
        AccountFixture fixture;
        succeed(fixture.first->account->createChain());
        const QString userId = fixture.first->client->account()->userId;
        // As in the test of creating a chain, the keyring check passes and only storing the
        // account fails, after the server has opened a session for this device.
        fixture.second->secure->failingKeys = {SecureAccountSessionStore::entryKey};

        QCOMPARE(accountErrorOfTask(fixture.second->account->recover(*fixture.first->account->recoveryPhrase())),
                 errorName(AccountError::unexpected));

        QVERIFY(!fixture.second->signedIn());
        // The one session left is that of the first device. Unlike a failed creation, the chain
        // must not be deleted here, since it belongs to others as well.
        QCOMPARE(fixture.server.sessionCount(userId), 1);
        QCOMPARE(fixture.server.accountCount(), 1);
    }

    // Offer: the chain device shows, the new device scans and joins at once.
    void pairingByOffer()
    {
        AccountFixture fixture;
        AccountDevice &chain = *fixture.first;
        AccountDevice &added = *fixture.second;
        succeed(chain.account->createChain());
        // From here on the server notes a violation whenever this secret shows up in what it
        // receives. The list of violations is read near the end, so the whole pairing is covered.
        fixture.server.forbidSecret(chain.client->account()->syncKey.bytes());

        const ShownCodeRef shown = succeed(chain.account->showOffer());
        QVERIFY(shown->code.role() == PairingRole::offer);
        // An offer is shown by a device that is already in the chain and has nothing to collect,
        // so it gets no claim token. A request has one, see pairingByRequest.
        QVERIFY(!shown->claimToken);
        QVERIFY(shown->expiresAt > fixture.clock->now() + 299s);
        // The secret in the code is what seals the key between the two devices. It passes from
        // screen to camera only, and the server must not see it any more than the key.
        fixture.server.forbidSecret(shown->code.secret());
        // Before anyone has scanned the code, asking is not an error: there is no device name yet
        // and the offer is not finished.
        QCOMPARE(succeed(chain.account->offerProgress(shown)), (OfferProgress{std::nullopt, false}));

        // Goes through the text form, as a real scan does, so writing and parsing the code are
        // tested too. The star needs a value, which parse gives only for a valid code.
        const PairingCode scanned = *PairingCode::parse(shown->code.text());
        succeed(added.account->accept(scanned));

        QVERIFY(added.signedIn());
        QCOMPARE(added.client->account()->syncKey, chain.client->account()->syncKey);
        // The showing device learns from the server who joined, by the name the new device sent,
        // and that the offer is done.
        QCOMPARE(succeed(chain.account->offerProgress(shown)),
                 (OfferProgress{QStringLiteral("Korvel \u00B7 Linux"), true}));
        QVERIFY2(fixture.server.violations().isEmpty(), qPrintable(fixture.server.violations().join('\n')));

        // The code is spent.
        AccountDevice third(fixture.server, fixture.clock);
        // A third device tries the same code while its time has not run out yet, so the refusal is
        // due to its having been used.
        QCOMPARE(accountErrorOfTask(third.account->accept(scanned)), errorName(AccountError::pairingExpired));
        QVERIFY(!third.signedIn());
    }

    // Request: the new device shows, the chain device scans and approves, the
    // new device's next claim joins.
    void pairingByRequest()
    {
        AccountFixture fixture;
        AccountDevice &chain = *fixture.first;
        AccountDevice &added = *fixture.second;
        succeed(chain.account->createChain());
        fixture.server.forbidSecret(chain.client->account()->syncKey.bytes());

        const ShownCodeRef shown = succeed(added.account->showRequest());
        QVERIFY(shown->code.role() == PairingRole::request);
        // The new device is not signed in, so the token is what it shows the server to collect the
        // answer to its request later.
        QVERIFY(shown->claimToken);
        fixture.server.forbidSecret(shown->code.secret());
        // Claiming before the approval gives false and not an error. The new device can therefore
        // go on asking with the same code until the answer is there.
        QCOMPARE(succeed(added.account->claim(shown)), false);
        QVERIFY(!added.signedIn());

        const PairingCode scanned = *PairingCode::parse(shown->code.text());
        // Inspecting tells the approving person which device asks and changes nothing; only
        // approve, a separate step, hands over the sealed key.
        QCOMPARE(succeed(chain.account->inspectRequest(scanned)), std::optional(QStringLiteral("Korvel \u00B7 Linux")));
        succeed(chain.account->approve(scanned));

        // The same call that gave false above now gives true and signs the device in, so a caller
        // must look at the result and not only at the absence of an error.
        QCOMPARE(succeed(added.account->claim(shown)), true);
        QVERIFY(added.signedIn());
        QCOMPARE(added.client->account()->syncKey, chain.client->account()->syncKey);
        QCOMPARE(added.client->account()->userId, chain.client->account()->userId);
        QVERIFY2(fixture.server.violations().isEmpty(), qPrintable(fixture.server.violations().join('\n')));

        // Approving the spent request again is refused.
        QCOMPARE(accountErrorOfTask(chain.account->approve(scanned)), errorName(AccountError::pairingExpired));
    }

    void expiredCodes()
    {
        AccountFixture fixture;
        succeed(fixture.first->account->createChain());
        // Set before the two codes are made, because a code gets its time of expiry when it is
        // created.
        fixture.server.setPairingLifetime(60);
        const ShownCodeRef offer = succeed(fixture.first->account->showOffer());
        const ShownCodeRef request = succeed(fixture.second->account->showRequest());
        QVERIFY(offer->expiresAt <= fixture.clock->now() + 60s);
        // Moves the server's clock one second past the lifetime of 60. The devices' own clock
        // stays where it was, so the refusals below come from the server's answers and not from a
        // check on the device.
        fixture.server.advanceClock(61);

        QCOMPARE(accountErrorOfTask(fixture.second->account->accept(offer->code)), errorName(AccountError::pairingExpired));
        QCOMPARE(accountErrorOfTask(fixture.second->account->claim(request)), errorName(AccountError::pairingExpired));
        QCOMPARE(accountErrorOfTask(fixture.first->account->inspectRequest(request->code)),
                 errorName(AccountError::pairingExpired));
        // The device that shows the offer has to learn of its end too, so asking for progress now
        // fails instead of saying "not yet".
        QCOMPARE(accountErrorOfTask(fixture.first->account->offerProgress(offer)),
                 errorName(AccountError::pairingExpired));
        QVERIFY(!fixture.second->signedIn());
    }

    // A code of the other role is refused before anything is sent.
    void wrongRoles()
    {
        AccountFixture fixture;
        succeed(fixture.first->account->createChain());
        // Creating the chain has sent requests; without clearing them the check for an empty list
        // at the end would fail.
        fixture.server.clearRequests();
        const PairingCode offer = PairingCode::generate(PairingRole::offer);
        const PairingCode request = PairingCode::generate(PairingRole::request);

        // The first device has an account, so approving and inspecting could go ahead as far as
        // sign-in is concerned. Only the role of the code stands in the way.
        QCOMPARE(accountErrorOfTask(fixture.first->account->approve(offer)), errorName(AccountError::invalidCode));
        QCOMPARE(accountErrorOfTask(fixture.first->account->inspectRequest(offer)), errorName(AccountError::invalidCode));
        QCOMPARE(accountErrorOfTask(fixture.second->account->accept(request)), errorName(AccountError::invalidCode));
        QVERIFY(fixture.server.requests().isEmpty());
    }

    void operationsThatNeedAnAccount()
    {
        AccountFixture fixture;
        AccountService &account = *fixture.first->account;
        // Calling these without an account is a mistake of the caller and not something a person
        // can mend, hence the general error. They must fail before sending anything, as the empty
        // request list shows.
        QCOMPARE(accountErrorOfTask(account.showOffer()), errorName(AccountError::unexpected));
        QCOMPARE(accountErrorOfTask(account.approve(PairingCode::generate(PairingRole::request))),
                 errorName(AccountError::unexpected));
        QCOMPARE(accountErrorOfTask(account.devices()), errorName(AccountError::unexpected));
        QCOMPARE(accountErrorOfTask(account.deleteChain()), errorName(AccountError::unexpected));
        QVERIFY(fixture.server.requests().isEmpty());
        // The phrase is read from the account on the device, so without one there is simply no
        // value and no exception.
        QVERIFY(!account.recoveryPhrase());
    }

    // A claim whose sealed key does not open leaves the device signed out.
    void claimWithASealThatDoesNotOpen()
    {
        AccountFixture fixture;
        const ShownCodeRef shown = succeed(fixture.second->account->showRequest());
        // A second code with a secret of its own. Its seal has the right form but cannot be opened
        // with the secret of the code that was shown.
        const PairingCode other = PairingCode::generate(PairingRole::request);
        // Apart from the seal this is a complete answer to a claim. The error can therefore only
        // come from opening the key, which has to happen before the session is kept.
        const QJsonObject answer{{"userId", "u"},
                                 {"sessionId", "s"},
                                 {"accessToken", "a"},
                                 {"expiresAt", 4000000000LL},
                                 {"refreshToken", "r"},
                                 {"sealedKey", other.seal(SyncKey::generate())}};
        // The fault answers in place of the server for this one pairing, whose id is part of the
        // path. No device has to approve the request for that.
        fixture.server.addFault(answerFault("POST", QStringLiteral("/api/v1/auth/pairings/") + shown->code.id() + "/claim",
                                            200, QJsonDocument(answer).toJson(QJsonDocument::Compact)));
        QCOMPARE(accountErrorOfTask(fixture.second->account->claim(shown)), errorName(AccountError::invalidCode));
        QVERIFY(!fixture.second->signedIn());
    }

    // A pairing that cannot be stored leaves the new device signed out and
    // ends its session on the server again.
    void pairingThatCannotBeStored()
    {
        AccountFixture fixture;
        succeed(fixture.first->account->createChain());
        const QString userId = fixture.first->client->account()->userId;
        const ShownCodeRef offer = succeed(fixture.first->account->showOffer());
        // Set after the offer was made and on the joining device only, so the server takes the
        // pairing as done and the failure happens while storing it.
        fixture.second->secure->failingKeys = {SecureAccountSessionStore::entryKey};

        QCOMPARE(accountErrorOfTask(fixture.second->account->accept(offer->code)), errorName(AccountError::unexpected));
        QVERIFY(!fixture.second->signedIn());
        // Only the session of the first device is left, so the joining device has ended its own.
        QCOMPARE(fixture.server.sessionCount(userId), 1);
    }

    // A desktop without a keyring would lose the sign-in at the next start,
    // and a locked keyring (or one that refuses) could not even keep it:
    // nothing that would sign the device in leaves it, while a device in a
    // chain still adds others (their sign-in is theirs to keep).
    void nothingSignsInWithoutAKeyring_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("locked");
        // Five operations, each with a missing and with a locked keyring, give ten rows.
        for (const bool locked : {false, true}) {
            const char *keyring = locked ? "locked keyring" : "no keyring";
            QTest::addRow("%s: create a chain", keyring) << "create" << locked;
            QTest::addRow("%s: recover", keyring) << "recover" << locked;
            QTest::addRow("%s: show a request", keyring) << "request" << locked;
            QTest::addRow("%s: claim a request", keyring) << "claim" << locked;
            QTest::addRow("%s: accept an offer", keyring) << "accept" << locked;
        }
    }
    void nothingSignsInWithoutAKeyring()
    {
        QFETCH(QString, operation);
        QFETCH(bool, locked);
        AccountFixture fixture;
        AccountDevice &chain = *fixture.first;
        AccountDevice &device = *fixture.second;
        // Words, offer and request are prepared while both keyrings work, because showing a
        // request is itself refused without one. Each row then uses only the part it needs.
        succeed(chain.account->createChain());
        const QStringList words = *chain.account->recoveryPhrase();
        const ShownCodeRef offer = succeed(chain.account->showOffer());
        // A request shown while the keyring was there, claimed after it went.
        const ShownCodeRef request = succeed(device.account->showRequest());
        succeed(chain.account->approve(request->code));
        // Taken before the attempt, so the comparison further down shows that "create" has added
        // no chain, whatever the preparation has made.
        const int accounts = fixture.server.accountCount();
        if (locked) {
            // Reads find nothing (a locked keyring may say so), writes fail.
            device.secure->failWrites = true;
            // The claim's poll trusts the check made when the request was
            // shown; a failed check since stops it.
            if (operation == QLatin1String("claim"))
                QCOMPARE(succeed(device.account->checkKeyring(true)), KeyringState::locked);
        } else {
            // That a store does not last is known without trying it, so canKeepSignIn turns false
            // at once. A locked keyring is noticed only when a check tries to use it, which is why
            // the other branch does not ask here.
            device.secure->persistent = false;
            QVERIFY(!device.account->canKeepSignIn());
        }
        // Drops the requests of the preparation, so that those counted afterwards belong to the
        // attempt alone.
        fixture.server.clearRequests();

        // A function because the step runs twice, first refused and later let through. The second
        // run uses the same offer and request, so the refused one must not have used them up.
        const auto attempt = [&]() -> QString {
            if (operation == QLatin1String("create"))
                return accountErrorOfTask(device.account->createChain());
            if (operation == QLatin1String("recover"))
                return accountErrorOfTask(device.account->recover(words));
            if (operation == QLatin1String("request"))
                return accountErrorOfTask(device.account->showRequest());
            if (operation == QLatin1String("claim"))
                return accountErrorOfTask(device.account->claim(request));
            return accountErrorOfTask(device.account->accept(offer->code));
        };
        // The two states have errors of their own, as a person can unlock a keyring but has to set
        // up a missing one.
        QCOMPARE(attempt(), errorName(locked ? AccountError::keyringLocked : AccountError::keyringMissing));
        QVERIFY(fixture.server.requests().isEmpty());
        QVERIFY(!device.signedIn());
        QVERIFY(!device.account->canKeepSignIn());
        QCOMPARE(fixture.server.accountCount(), accounts);
        QCOMPARE(fixture.server.sessionCount(chain.client->account()->userId), 1);

        // With the keyring back the same step goes through.
        device.secure->persistent = true;
        // Nothing is made anew: the same service has to look at the keyring again instead of
        // remembering the earlier refusal.
        device.secure->failWrites = false;
        QCOMPARE(attempt(), errorName(std::nullopt));
        QVERIFY(!fixture.server.requests().isEmpty());
        QVERIFY(device.account->canKeepSignIn());
    }

    void aChainDeviceWithoutAKeyringStillAddsOthers()
    {
        AccountFixture fixture;
        AccountDevice &chain = *fixture.first;
        succeed(chain.account->createChain());
        // Taken away only after the chain exists, since creating one needs the keyring. The
        // account stays in memory, and that is enough to show offers and approve requests.
        chain.secure->persistent = false;
        const ShownCodeRef offer = succeed(chain.account->showOffer());
        succeed(fixture.second->account->accept(offer->code));
        AccountDevice third(fixture.server, fixture.clock);
        const ShownCodeRef request = succeed(third.account->showRequest());
        QCOMPARE(succeed(chain.account->inspectRequest(request->code)), std::optional(QStringLiteral("Korvel \u00B7 Linux")));
        succeed(chain.account->approve(request->code));
        QVERIFY(succeed(third.account->claim(request)));
        // The chain device itself, the one that accepted the offer and the one whose request was
        // approved.
        QCOMPARE(fixture.server.sessionCount(chain.client->account()->userId), 3);
    }

    void devicesAndTheirRemoval()
    {
        AccountFixture fixture;
        succeed(fixture.first->account->createChain());
        succeed(fixture.second->account->recover(*fixture.first->account->recoveryPhrase()));

        const QList<SyncDevice> devices = succeed(fixture.first->account->devices());
        QCOMPARE(devices.size(), 2);
        // The device that asks comes first in the list and is marked as current; the test relies
        // on this order when it removes devices[1].
        QCOMPARE(devices[0].current, true);
        QCOMPARE(devices[1].current, false);
        QCOMPARE(devices[0].deviceName, std::optional(QStringLiteral("Korvel \u00B7 Linux")));
        QVERIFY(devices[0].lastUsedAt >= devices[0].createdAt);

        // Removes the other device by its session id. The device that asks stays signed in and can
        // fetch the shorter list right after.
        succeed(fixture.first->account->removeDevice(devices[1].id));
        QCOMPARE(succeed(fixture.first->account->devices()).size(), 1);
        // Removing what the server has already forgotten.
        QCOMPARE(accountErrorOfTask(fixture.first->account->removeDevice(devices[1].id)),
                 errorName(AccountError::pairingExpired));
    }

    void deviceEntries_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("current");
        QTest::newRow("complete") << QByteArray(R"({"id":"a","deviceName":"Phone","createdAt":1,"lastUsedAt":2,"current":true})")
                                  << true << "Phone" << true;
        // Name and current may be absent or null, and both forms mean the same: no name, and not
        // the current device. The id and the two times are required.
        QTest::newRow("without name and current")
            << QByteArray(R"({"id":"a","createdAt":1,"lastUsedAt":2})") << true << QString() << false;
        QTest::newRow("null name and current")
            << QByteArray(R"({"id":"a","deviceName":null,"createdAt":1,"lastUsedAt":2,"current":null})") << true
            << QString() << false;
        QTest::newRow("no id") << QByteArray(R"({"createdAt":1,"lastUsedAt":2})") << false << QString() << false;
        QTest::newRow("time as text") << QByteArray(R"({"id":"a","createdAt":"1","lastUsedAt":2})") << false << QString()
                                      << false;
        // A time has to be a whole number of seconds: 1.5 is refused and not rounded, just as the
        // text "1" is not converted in the row above.
        QTest::newRow("fractional time") << QByteArray(R"({"id":"a","createdAt":1.5,"lastUsedAt":2})") << false
                                         << QString() << false;
    }
    void deviceEntries()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        QFETCH(QString, name);
        QFETCH(bool, current);
        const QJsonObject object = QJsonDocument::fromJson(json).object();
        if (!valid) {
            // A bad entry throws instead of giving a device with made-up values.
            QVERIFY_THROWS_EXCEPTION(ServeFormatException, SyncDevice::fromJson(object));
            return;
        }
        const SyncDevice device = SyncDevice::fromJson(object);
        // A null QString stands for "no name" in the table. An empty but present name would be a
        // different value, so isNull is asked and not isEmpty.
        QCOMPARE(device.deviceName, name.isNull() ? std::nullopt : std::optional(name));
        QCOMPARE(device.current, current);
        // The JSON holds seconds and the comparison is in milliseconds, so 1 becomes 1000.
        QCOMPARE(toMillis(device.createdAt), 1000);
        QCOMPARE(toMillis(device.lastUsedAt), 2000);
    }

    void removalPathKeepsTheIdOneSegment()
    {
        AccountFixture fixture;
        // The slash and the space in the id have to be escaped once, to %2F and %20. Left as it
        // is, the slash would split the id into two path segments; escaped twice, it would arrive
        // as %252F.
        const QUrl url = fixture.first->client->address(AccountService::devicePath(QStringLiteral("a/b c")), {});
        QVERIFY2(url.toEncoded().endsWith("/api/v1/auth/sessions/a%2Fb%20c"), url.toEncoded().constData());
    }

    void signOutAlwaysLeaves()
    {
        AccountFixture fixture;
        succeed(fixture.first->account->createChain());
        // The logout request loses its connection every time, so the server never confirms the end
        // of the session.
        fixture.server.addFault([] {
            ServerFault fault;
            fault.kind = ServerFault::Kind::Close;
            fault.path = QStringLiteral("/api/v1/auth/logout");
            fault.times = -1;
            return fault;
        }());

        // Signing out still succeeds and clears the stored account: leaving must not depend on a
        // connection. deleteChain below is the opposite and needs the server.
        succeed(fixture.first->account->signOut());
        QVERIFY(!fixture.first->signedIn());
        QVERIFY(!fixture.first->secure->entries.contains(QStringLiteral("korvel.account")));
        // Signing out ends this device's part only; the chain stays on the server and can be
        // joined again with its words.
        QCOMPARE(fixture.server.accountCount(), 1);

        // Signed out already: nothing to send, and still no failure.
        fixture.server.clearRequests();
        succeed(fixture.first->account->signOut());
        QVERIFY(fixture.server.requests().isEmpty());
    }

    void deleteChain()
    {
        AccountFixture fixture;
        succeed(fixture.first->account->createChain());
        ServerFault fault;
        fault.kind = ServerFault::Kind::Close;
        fault.method = "DELETE";
        fault.path = QStringLiteral("/api/v1/auth/account");
        fault.times = -1;
        fixture.server.addFault(fault);

        // Without a connection the device stays in the chain.
        QCOMPARE(accountErrorOfTask(fixture.first->account->deleteChain()), errorName(AccountError::network));
        QVERIFY(fixture.first->signedIn());

        // The fault was set to last, so it has to be taken away before the same call can get
        // through.
        fixture.server.clearFaults();
        succeed(fixture.first->account->deleteChain());
        QVERIFY(!fixture.first->signedIn());
        QCOMPARE(fixture.server.accountCount(), 0);
    }

    void textForms()
    {
        QCOMPARE(toString(AccountError::pairingExpired), QStringLiteral("AccountError.pairingExpired"));
        // The cause carries a text of its own. Neither toString nor what may pass it on, as these
        // texts can end up where others read them.
        const AccountException error(AccountError::network, std::make_exception_ptr(std::runtime_error("secret")));
        QCOMPARE(error.toString(), QStringLiteral("AccountException(network)"));
        QVERIFY(!QString::fromUtf8(error.what()).contains(QStringLiteral("secret")));
        // The token and the code both let their holder take part in a pairing, so the text form
        // gives the type's name and no member.
        const ShownCode shown{PairingCode::generate(PairingRole::request), Instant{}, QStringLiteral("token")};
        QCOMPARE(shown.toString(), QStringLiteral("ShownCode"));
    }
};

// Needs an event loop for the network but no window, so it runs without a display.
QTEST_GUILESS_MAIN(TstAccountService)
#include "tst_account_service.moc"
