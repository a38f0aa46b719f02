/*
 * Follows a pairing code from its text form through parsing and id derivation to sealing and
 * opening a sync key. A code joins a 16-byte secret with a role. The role shows in the text, but
 * the id and the sealing depend on the secret alone, so codes with different roles can still open
 * each other's boxes. Fixed inputs serve the exact comparisons and malformed texts, and generated
 * codes serve the round trips.
 */
#include "core/crypto/base64url.h"
#include "core/crypto/crypto_labels.h"
#include "core/crypto/pairing_code.h"
#include "core/crypto/sync_cipher.h"

#include <QtTest>

using namespace korvel;

namespace {

// 16 bytes are 128 bits, which take 26 base32 characters (130 bits). The final '4' is 11100: three
// bits of the secret and two zero bits of filler.
const QByteArray secretBytes = QByteArray::fromHex("00112233445566778899aabbccddeeff");
// RFC 4648 base32 of secretBytes.
const QString secretBase32 = QStringLiteral("AAISEM2EKVTHPCEZVK54ZXPO74");

// Turns the outcome of a call into text, so that success and failure rows share one comparison.
// The SyncCryptoException handler has to come first, or a handler for a base class could take its
// place. The prefix on other exceptions keeps them from passing as an expected message, and a type
// outside std::exception escapes to the test framework.
template <class F>
QString failureOf(F &&call)
{
    try {
        call();
    } catch (const SyncCryptoException &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QStringLiteral("other exception: ") + QString::fromUtf8(error.what());
    }
    return QStringLiteral("no exception");
}

} // namespace

class TestPairingCode : public QObject {
    Q_OBJECT

private slots:
    void textForm()
    {
        const PairingCode offer(PairingRole::offer, secretBytes);
        QCOMPARE(offer.text(), "KORVEL:PAIR:1:O:" + secretBase32);
        QCOMPARE(PairingCode(PairingRole::request, secretBytes).text(), "KORVEL:PAIR:1:R:" + secretBase32);
        // The descriptive form names the role but puts an ellipsis where the secret would be,
        // unlike text(), which spells the secret out.
        QCOMPARE(offer.toString(), u"PairingCode(offer, …)"_qs);
        QCOMPARE(PairingCode(PairingRole::request, secretBytes).toString(), u"PairingCode(request, …)"_qs);
        QCOMPARE(toString(PairingRole::offer), u"PairingRole.offer"_qs);
        QCOMPARE(toString(PairingRole::request), u"PairingRole.request"_qs);
    }

    void generatedCodesRoundTrip()
    {
        for (const PairingRole role : {PairingRole::offer, PairingRole::request}) {
            for (int i = 0; i < 50; ++i) {
                const PairingCode code = PairingCode::generate(role);
                // The prefix up to the last colon has 16 characters and the secret 26, making 42
                // for either role.
                QCOMPARE(code.text().size(), 42);
                const std::optional<PairingCode> parsed = PairingCode::parse(code.text());
                QVERIFY(parsed.has_value());
                QVERIFY(*parsed == code);
                QVERIFY(parsed->role() == role);
                QVERIFY(!(PairingCode::generate(role) == code));
            }
        }
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");

        const QString offer = "KORVEL:PAIR:1:O:" + secretBase32;
        QTest::newRow("as written") << offer << true;
        QTest::newRow("request") << "KORVEL:PAIR:1:R:" + secretBase32 << true;
        QTest::newRow("surrounding spaces") << "  " + offer + "\n" << true;
        // Lowering the case affects the prefix and the role letter as well as the base32 part, so
        // parsing must ignore case throughout.
        QTest::newRow("lower case") << offer.toLower() << true;
        // '7' is 11111 where '4' is 11100. The three secret bits agree and the two filler bits are
        // dropped, so parse() still expects the same secret.
        QTest::newRow("nonzero leftover bits") << offer.chopped(1) + "7" << true;

        QTest::newRow("empty") << QString() << false;
        QTest::newRow("third part") << offer + ":AA" << false;
        QTest::newRow("no secret part") << u"KORVEL:PAIR:1:O"_qs << false;
        QTest::newRow("empty secret") << u"KORVEL:PAIR:1:O:"_qs << false;
        QTest::newRow("role X") << "KORVEL:PAIR:1:X:" + secretBase32 << false;
        QTest::newRow("role spelled out") << "KORVEL:PAIR:1:OFFER:" + secretBase32 << false;
        QTest::newRow("padding") << offer + "======" << false;
        // 25 characters hold 125 bits, enough for only 15 whole bytes. The next row has 28
        // characters, which is the encoding length of 17 bytes.
        QTest::newRow("15 bytes") << offer.chopped(1) << false;
        QTest::newRow("17 bytes") << offer + "AA" << false;
        QTest::newRow("digit outside alphabet") << offer.chopped(1) + "1" << false;
        QTest::newRow("inner space") << "KORVEL:PAIR:1:O: " + secretBase32 << false;
        QTest::newRow("other version") << "KORVEL:PAIR:2:O:" + secretBase32 << false;
        QTest::newRow("other program") << "OTHER:PAIR:1:O:" + secretBase32 << false;
        // The base64url form has 22 characters instead of 26 and contains '_', which base32 lacks.
        QTest::newRow("base64 secret") << "KORVEL:PAIR:1:O:" + encodeBase64Url(secretBytes) << false;
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const std::optional<PairingCode> code = PairingCode::parse(text);
        // A failed QCOMPARE leaves the slot here, so an empty optional is not dereferenced below.
        QCOMPARE(code.has_value(), valid);
        if (valid)
            QCOMPARE(code->secret(), secretBytes);
    }

    void wrongSecretLength()
    {
        // Both neighbours of the required 16 are tried, plus the empty secret. The error must
        // report the length as its invalid value, not the secret's bytes.
        for (const int length : {0, 15, 17}) {
            try {
                PairingCode code(PairingRole::offer, QByteArray(length, 's'));
                QFAIL("a secret of the wrong length was accepted");
            } catch (const ArgumentError &error) {
                QCOMPARE(error.name(), u"secret"_qs);
                QCOMPARE(error.invalidValue(), qint64(length));
            }
        }
    }

    void bothDevicesDeriveTheSameId()
    {
        const PairingCode shown = PairingCode::generate(PairingRole::request);
        const PairingCode scanned = PairingCode::parse(shown.text().toLower()).value();
        QCOMPARE(scanned.id(), shown.id());
        // The id encodes 16 bytes, and 128 bits need 22 base64 characters without padding.
        QCOMPARE(shown.id().size(), 22);
        QCOMPARE(decodeBase64Url(shown.id())->size(), 16);
        // The role is not part of the derivation.
        QCOMPARE(PairingCode(PairingRole::offer, shown.secret()).id(), shown.id());
        QVERIFY(PairingCode::generate(PairingRole::request).id() != shown.id());
        // The id names the pairing on the server: it must not be the secret.
        QVERIFY(decodeBase64Url(shown.id()).value() != shown.secret());
    }

    void sealAndOpen()
    {
        const SyncKey key = SyncKey::generate();
        const PairingCode holder = PairingCode::generate(PairingRole::request);
        const PairingCode joiner = PairingCode::parse(holder.text()).value();
        const QString sealed = holder.seal(key);
        // The box holds the 16 key bytes plus 40 bytes added by sealing. Those 56 bytes are 448
        // bits, hence 75 characters.
        QCOMPARE(sealed.size(), 75);
        QCOMPARE(decodeBase64Url(sealed)->size(), 56);
        QVERIFY(!decodeBase64Url(sealed)->contains(key.bytes()));
        QVERIFY(joiner.open(sealed) == key);
        // Same secret, other role: same key.
        QVERIFY(PairingCode(PairingRole::offer, holder.secret()).open(sealed) == key);
        // Sealing the same key twice gives different text, so tests must open a box to check it
        // and cannot compare it with a stored value.
        QVERIFY(holder.seal(key) != sealed);
    }

    void openFailures_data()
    {
        QTest::addColumn<QString>("sealed");
        QTest::addColumn<QString>("message");

        const SyncKey key(QByteArray(16, 'k'));
        const PairingCode code(PairingRole::offer, secretBytes);
        const QString sealed = code.seal(key);
        // Repeats the derivation behind seal() so that the rows below can build boxes that seal()
        // would not produce. With the right key and label, a box of the wrong length passes
        // authentication and reaches the "invalid key" check.
        const SecretKey pairingKey =
            deriveKey(SecretKey(secretBytes), crypto_labels::bytes(crypto_labels::pairingKey));
        const QByteArrayView label = crypto_labels::bytes(crypto_labels::pairing);
        QByteArray altered = decodeBase64Url(sealed).value();
        altered[40] = char(altered[40] ^ 1);

        QTest::newRow("valid") << sealed << "no exception";
        QTest::newRow("padded and spaced") << " " + sealed + "= " << "no exception";
        QTest::newRow("another pairing's code")
            << PairingCode::generate(PairingRole::offer).seal(key) << "authentication failed";
        QTest::newRow("altered byte") << encodeBase64Url(altered) << "authentication failed";
        QTest::newRow("other associated data")
            << encodeBase64Url(sealBox(pairingKey, key.bytes(), "korvel-other-x")) << "authentication failed";
        // The '*' replaces one character and the length stays 75, so the alphabet is what fails.
        // In the next row 73 characters leave a remainder of 1 modulo 4, and a lone character has
        // too few bits for a byte.
        QTest::newRow("invalid base64") << sealed.first(40) + "*" + sealed.sliced(41) << "invalid base64";
        QTest::newRow("impossible length") << sealed.first(73) << "invalid base64";
        // 52 characters decode to 39 bytes, one short of the 40 that sealing adds. The empty text
        // is valid base64 for zero bytes, so it too fails on length.
        QTest::newRow("too short") << sealed.first(52) << "too short";
        QTest::newRow("empty") << QString() << "too short";
        QTest::newRow("15-byte key")
            << encodeBase64Url(sealBox(pairingKey, QByteArray(15, 'k'), label)) << "invalid key";
        QTest::newRow("17-byte key")
            << encodeBase64Url(sealBox(pairingKey, QByteArray(17, 'k'), label)) << "invalid key";
        QTest::newRow("empty key") << encodeBase64Url(sealBox(pairingKey, {}, label)) << "invalid key";
    }

    void openFailures()
    {
        QFETCH(QString, sealed);
        QFETCH(QString, message);
        // Must use the same secret and 'k' key as openFailures_data(), because the rows were
        // sealed with them.
        const PairingCode code(PairingRole::offer, secretBytes);
        // A failing QVERIFY returns from the lambda only, but the test is still recorded as
        // failed. In failure rows open() throws before the comparison takes place.
        QCOMPARE(failureOf([&] {
                     QVERIFY(code.open(sealed) == SyncKey(QByteArray(16, 'k')));
                 }),
                 message);
    }
};

QTEST_GUILESS_MAIN(TestPairingCode)
#include "tst_pairing_code.moc"
