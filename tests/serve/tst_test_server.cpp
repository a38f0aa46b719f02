// The local server must catch a client that leaks plaintext or keys, and
// answer the endpoint flows the later features rely on.
#include "core/crypto/base64url.h"
#include "failure.h"
#include "serve_fixture.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

using namespace korvel;
using namespace korvel::test;

namespace {
// The buffer starts uninitialized, which is fine because the loop writes each byte. bounded(256)
// yields 0 to 255, so any byte value can occur.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// Has the outer form of an encrypted record but random content. The size counts the bytes before
// encoding, so sealedText(39) is longer than 39 characters.
QString sealedText(int size)
{
    return QStringLiteral("e1.") + encodeBase64Url(randomBytes(size));
}

// Builds a push of one record whose id and time are fixed, so repeated pushes address the same
// record. An undefined value leaves "data" out, whereas a default QJsonValue is null and is sent
// as such.
ServeRequest push(const QJsonValue &data)
{
    QJsonObject record{{"collection", "media_items"}, {"id", "title-1"}, {"modifiedAt", 1700000000000LL}};
    if (!data.isUndefined())
        record.insert(QStringLiteral("data"), data);
    ServeRequest request;
    request.method = QStringLiteral("POST");
    request.path = QStringLiteral("/api/v1/sync/changes");
    request.json = JsonBody(QJsonObject{{"changes", QJsonArray{record}}});
    request.requireAccount = true;
    return request;
}

// A blob is addressed by the SHA-256 of its bytes in hex, so path and content must match. A test
// that wants a mismatch replaces the path afterwards.
ServeRequest putBlob(const QByteArray &bytes)
{
    ServeRequest request;
    request.method = QStringLiteral("PUT");
    request.path = QStringLiteral("/api/v1/sync/blobs/")
                   + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    request.bytes = bytes;
    request.requireAccount = true;
    return request;
}
} // namespace

class TstTestServer : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ServeFixture> f;

private Q_SLOTS:
    void init() { f = std::make_unique<ServeFixture>(); }
    // Makes no check for violations, because several tests here provoke them; each test states the
    // number it expects.
    void cleanup() { f.reset(); }

    void refusesWhatIsNotEncrypted_data()
    {
        // 0 sends the payload as record data, 1 uploads it as a blob.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("refused");
        QTest::newRow("record in the clear") << 0 << QByteArray("{\"title\":\"Glass Harbour\"}") << true;
        // 80 random bytes are long enough, as the sealed row shows, so only the missing "e1." can
        // be the reason for refusal.
        QTest::newRow("record without prefix") << 0 << encodeBase64Url(randomBytes(80)).toUtf8() << true;
        QTest::newRow("record box too short") << 0 << sealedText(39).toUtf8() << true;
        QTest::newRow("record sealed") << 0 << sealedText(80).toUtf8() << false;
        QTest::newRow("blob JSON") << 1 << QByteArray("{\"cover\":\"plain and long enough to pass the size check\"}") << true;
        // The eight signature bytes are followed by random ones, so the start of the blob alone
        // gives it away.
        QTest::newRow("blob PNG") << 1 << QByteArray("\x89PNG\r\n\x1a\n").append(randomBytes(100)) << true;
        QTest::newRow("blob too short") << 1 << randomBytes(39) << true;
        // Together with the row above this marks the limit: 39 bytes are refused, 40 are accepted.
        QTest::newRow("blob sealed") << 1 << randomBytes(40) << false;
    }
    void refusesWhatIsNotEncrypted()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, payload);
        QFETCH(bool, refused);
        const AccountSession session = f->createAccount();
        const ServeResponse answer =
            succeed(f->client->send(kind == 0 ? push(QString::fromUtf8(payload)) : putBlob(payload)));
        QCOMPARE(f->server.violations().size(), refused ? 1 : 0);
        QCOMPARE(answer.status == 400, refused);
        // Each row sends either a record or a blob, so the sum is 1 when it was stored and 0 when
        // it was refused. A refusal must leave nothing behind.
        QCOMPARE(f->server.recordCount(session.userId) + f->server.blobCount(session.userId), refused ? 0 : 1);
    }

    void refusesAChainKeyOrPairingSecretInAnyForm_data()
    {
        QTest::addColumn<int>("form");
        QTest::newRow("base64url in the body") << 0;
        QTest::newRow("hex in a header") << 1;
        QTest::newRow("base32 in the query") << 2;
        QTest::newRow("pairing code text") << 3;
    }
    void refusesAChainKeyOrPairingSecretInAnyForm()
    {
        QFETCH(int, form);
        const QByteArray secret = randomBytes(16);
        f->server.forbidSecret(secret);
        // An ordinary request first, to show that merely registering the secret flags nothing. The
        // violation counted at the end then belongs to the request built below.
        QCOMPARE(f->sendFeedback().status, 201);
        QVERIFY(f->server.violations().isEmpty());
        ServeRequest request;
        request.method = QStringLiteral("POST");
        request.path = QStringLiteral("/api/v1/feedback");
        QJsonObject body{{"message", "hi"}, {"appVersion", "1"}, {"platform", "linux"}};
        if (form == 0)
            body.insert(QStringLiteral("message"), QStringLiteral("key ") + encodeBase64Url(secret));
        if (form == 2)
            request.query = {{QStringLiteral("x"), QStringLiteral("aa")}};
        // This text is not derived from the secret above, so the server has to recognise the form
        // of a pairing code by itself.
        if (form == 3)
            body.insert(QStringLiteral("message"), QStringLiteral("KORVEL:PAIR:1:O:ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
        request.json = JsonBody(body);
        if (form == 1) {
            // The JSON body is dropped in favour of raw bytes, whose content type is free to
            // choose. That is how the hex text gets into a header.
            request.json.reset();
            request.bytes = QByteArray("x");
            request.contentType = QString::fromLatin1(secret.toHex());
        }
        if (form == 2) {
            static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
            QString text;
            int buffer = 0, bits = 0;
            // Encodes base32 by collecting bits and emitting a character for each five. A first
            // byte of 0xFF emits 31, which is "7", and leaves three bits for the next round.
            for (unsigned char byte : secret) {
                buffer = (buffer << 8) | byte;
                bits += 8;
                while (bits >= 5) {
                    text += QLatin1Char(alphabet[(buffer >> (bits - 5)) & 31]);
                    bits -= 5;
                }
            }
            // 16 bytes are 128 bits: 25 full groups and three bits over. These are shifted left by
            // two to fill the 26th character, and no "=" padding is added.
            text += QLatin1Char(alphabet[(buffer << (5 - bits)) & 31]);
            request.query = {{QStringLiteral("x"), text}};
        }
        QCOMPARE(succeed(f->client->send(request)).status, 400);
        QCOMPARE(f->server.violations().size(), 1);
    }

    void refusesAKeyInPlaceOfADerivedValue()
    {
        // 16 bytes where the proof of 32 bytes belongs: a chain key.
        const ServeResponse answer = succeed(f->client->sendPublic(
            QStringLiteral("/api/v1/auth/accounts"),
            JsonBody(QJsonObject{{"authKey", encodeBase64Url(randomBytes(16))}, {"deviceName", "x"}})));
        QCOMPARE(answer.status, 400);
        // A value of the wrong length is recorded as a violation here, not merely answered as a
        // bad request.
        QCOMPARE(f->server.violations().size(), 1);
    }

    void syncChangesAndBlobsRoundTrip()
    {
        const AccountSession session = f->createAccount();
        const QString data = sealedText(60);
        QCOMPARE(succeed(f->client->send(push(data))).status, 200);
        ServeRequest pull;
        pull.path = QStringLiteral("/api/v1/sync/changes");
        pull.query = {{QStringLiteral("since"), QStringLiteral("0")}, {QStringLiteral("limit"), QStringLiteral("1000")}};
        pull.requireAccount = true;
        QJsonObject answer = ServeJson::parseObject(succeed(f->client->send(pull)).body);
        QCOMPARE(answer.value("changes").toArray().size(), 1);
        QCOMPARE(answer.value("changes").toArray().at(0).toObject().value("data").toString(), data);
        // Kept for the end of the test, where the reset has made it outdated.
        const qint64 cursor = answer.value("cursor").toInteger();

        // An older change loses against the stored one and comes back.
        QJsonObject old{{"collection", "media_items"}, {"id", "title-1"}, {"modifiedAt", 1}, {"data", sealedText(60)}};
        // Only the path, method and account flag of this request are used; its body is replaced by
        // the older change on the next line.
        ServeRequest stale = push(QJsonValue());
        stale.json = JsonBody(QJsonObject{{"changes", QJsonArray{old}}});
        answer = ServeJson::parseObject(succeed(f->client->send(stale)).body);
        // The rejected entry returns the data already stored, not the text just sent, so a client
        // can adopt the winning version.
        QCOMPARE(answer.value("rejected").toArray().at(0).toObject().value("data").toString(), data);

        const QByteArray blob = randomBytes(200);
        const ServeRequest put = putBlob(blob);
        QCOMPARE(succeed(f->client->send(put)).status, 204);
        ServeRequest get;
        // Reads from the address it wrote to, which follows from the blob's hash.
        get.path = put.path;
        get.requireAccount = true;
        QCOMPARE(succeed(f->client->send(get)).body, blob);

        // After a reset, the old cursor is refused with sync_reset.
        f->server.resetSync(session.userId);
        pull.query = {{QStringLiteral("since"), QString::number(cursor)}};
        const ServeResponse reset = succeed(f->client->send(pull));
        QCOMPARE(reset.status, 409);
        QCOMPARE(serveErrorCode(reset.body), std::optional<QString>(QStringLiteral("sync_reset")));
        QVERIFY(f->server.violations().isEmpty());
    }

    void cursorsAfterAReset()
    {
        // A sync run pulls from the cursor it was just given; only a cursor
        // from before the reset is an old one.
        const AccountSession session = f->createAccount();
        QCOMPARE(succeed(f->client->send(push(sealedText(60)))).status, 200);
        // Returns the whole answer instead of the parsed body, since some calls below expect a
        // 409.
        auto pullFrom = [this](qint64 since) {
            ServeRequest pull;
            pull.path = QStringLiteral("/api/v1/sync/changes");
            pull.query = {{QStringLiteral("since"), QString::number(since)}};
            pull.requireAccount = true;
            return succeed(f->client->send(pull));
        };
        const qint64 before = ServeJson::parseObject(pullFrom(0).body).value("cursor").toInteger();
        // At 0 the old cursor would look the same as a first pull, and the refusal below would
        // prove nothing.
        QVERIFY(before > 0);
        f->server.resetSync(session.userId);

        QCOMPARE(pullFrom(before).status, 409);
        const ServeResponse fresh = pullFrom(0);
        QCOMPARE(fresh.status, 200);
        const qint64 afterReset = ServeJson::parseObject(fresh.body).value("cursor").toInteger();
        // Cursors continue upwards across a reset. If they started over, an old cursor could
        // coincide with a new one.
        QVERIFY(afterReset > before);

        const ServeResponse again = pullFrom(afterReset);
        QCOMPARE(again.status, 200);
        QCOMPARE(ServeJson::parseObject(again.body).value("changes").toArray().size(), 0);
        // With nothing new the cursor stands still, so repeated pulls are stable.
        QCOMPARE(ServeJson::parseObject(again.body).value("cursor").toInteger(), afterReset);

        // A change pushed after the reset reaches a pull from that cursor.
        const QString data = sealedText(60);
        QCOMPARE(succeed(f->client->send(push(data))).status, 200);
        const ServeResponse next = pullFrom(afterReset);
        QCOMPARE(next.status, 200);
        const QJsonArray changes = ServeJson::parseObject(next.body).value("changes").toArray();
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.at(0).toObject().value("data").toString(), data);
        // The old cursor stays refused even after new changes have arrived.
        QCOMPARE(pullFrom(before).status, 409);
        QVERIFY(f->server.violations().isEmpty());
    }

    void requestLogStaysBounded()
    {
        // Run by hand for long sessions, the server must not keep every
        // upload it refused: bodies are cut, and old requests forgotten.
        f->createAccount();
        // Four times the recorded limit, so the cut is certain to show.
        const QByteArray large = randomBytes(int(KorvelTestServer::maxRecordedBody) * 4);
        ServeRequest refused = putBlob(large);
        refused.path = QStringLiteral("/api/v1/sync/blobs/") + QString(64, QLatin1Char('0')); // hash mismatch
        QCOMPARE(succeed(f->client->send(refused)).status, 400);
        const RecordedRequest seen = f->server.requests().constLast();
        // The log keeps the true size beside the shortened body, so a test can still tell how much
        // was sent.
        QCOMPARE(seen.bodySize, qint64(large.size()));
        QCOMPARE(seen.body, large.left(KorvelTestServer::maxRecordedBody));

        // As many requests as the log can hold push out everything before them, including the
        // account creation and the refused upload.
        for (qsizetype i = 0; i < KorvelTestServer::maxRecordedRequests; ++i)
            succeed(f->client->get(QStringLiteral("/api/v1/auth/sessions")));
        const QList<RecordedRequest> kept = f->server.requests();
        QCOMPARE(kept.size(), KorvelTestServer::maxRecordedRequests);
        QCOMPARE(kept.constFirst().path, QStringLiteral("/api/v1/auth/sessions"));
        // A hash mismatch is refused with 400 but does not count as a leak.
        QVERIFY(f->server.violations().isEmpty());
    }

    void pairingAndDevicesFlow()
    {
        const AccountSession chain = f->createAccount();
        const QString id = encodeBase64Url(randomBytes(16));
        // Offer shown by the chain device, accepted by a new one.
        QCOMPARE(succeed(f->client->send(ServeRequest{QStringLiteral("POST"), QStringLiteral("/api/v1/auth/pairings/offers"), {},
                                                      JsonBody(QJsonObject{{"id", id}, {"sealedKey", encodeBase64Url(randomBytes(56))}}),
                                                      std::nullopt, std::nullopt, true}))
                     .status,
                 201);
        // Sent without a token, because the accepting device has no session yet. The answer puts
        // it into the account of the device that made the offer.
        const ServeResponse accepted = succeed(f->client->sendPublic(QStringLiteral("/api/v1/auth/pairings/") + id + QStringLiteral("/accept"),
                                                                     JsonBody(QJsonObject{{"deviceName", "Second"}})));
        QCOMPARE(accepted.status, 200);
        QCOMPARE(ServeJson::parseObject(accepted.body).value("userId").toString(), chain.userId);
        // An offer can be accepted once; the second attempt gets a conflict.
        QCOMPARE(succeed(f->client->sendPublic(QStringLiteral("/api/v1/auth/pairings/") + id + QStringLiteral("/accept"),
                                               JsonBody(QJsonObject{{"deviceName", "Third"}})))
                     .status,
                 409);
        const QJsonObject progress = ServeJson::parseObject(
            succeed(f->client->send(ServeRequest{QStringLiteral("GET"), QStringLiteral("/api/v1/auth/pairings/") + id})).body);
        QCOMPARE(progress.value("status").toString(), QStringLiteral("done"));
        // Still the first device's name, so the refused attempt changed nothing.
        QCOMPARE(progress.value("deviceName").toString(), QStringLiteral("Second"));

        // Two devices listed; the other one removed by its id.
        const QJsonArray devices = ServeJson::parseObject(
            succeed(f->client->send(ServeRequest{QStringLiteral("GET"), QStringLiteral("/api/v1/auth/sessions")})).body)
                                       .value("sessions").toArray();
        // The offering device and "Second"; the refused "Third" got no session.
        QCOMPARE(devices.size(), 2);
        const QString second = ServeJson::parseObject(accepted.body).value("sessionId").toString();
        // Percent-encoding keeps the id within one path segment even if it contains a character
        // such as "/".
        QCOMPARE(succeed(f->client->send(ServeRequest{QStringLiteral("DELETE"),
                                                      QStringLiteral("/api/v1/auth/sessions/") + QString::fromLatin1(QUrl::toPercentEncoding(second))}))
                     .status,
                 204);
        // Only the session named in the path ended; the device that sent the request keeps its
        // own.
        QCOMPARE(f->server.sessionCount(chain.userId), 1);
        QVERIFY(f->server.violations().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstTestServer)
#include "tst_test_server.moc"
