/*
 * Checks the unpadded base64url text form and the SyncKey built on it. The encoder has one strict
 * output, while the decoder also takes padding, the standard alphabet and surrounding white space,
 * and gives no value for anything else. A SyncKey holds exactly 16 bytes; its two text readers
 * differ in how they refuse, since decode throws and fromEncoded gives no key.
 */
#include "core/crypto/base64url.h"
#include "core/crypto/sync_key.h"

#include <QtTest>

using namespace korvel;

class TestSyncKey : public QObject {
    Q_OBJECT

private slots:
    void encodeBase64Url_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // RFC 4648 test vectors, without padding.
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("f") << QByteArray("f") << "Zg";
        QTest::newRow("fo") << QByteArray("fo") << "Zm8";
        QTest::newRow("foo") << QByteArray("foo") << "Zm9v";
        QTest::newRow("foob") << QByteArray("foob") << "Zm9vYg";
        QTest::newRow("fooba") << QByteArray("fooba") << "Zm9vYmE";
        QTest::newRow("foobar") << QByteArray("foobar") << "Zm9vYmFy";
        // 0xFB 0xFF splits into the 6-bit groups 62, 63 and 60, the last one filled up with two
        // zero bits. The first two are the values where the url-safe and the standard alphabet
        // differ.
        QTest::newRow("url-safe alphabet") << QByteArray::fromHex("fbff") << "-_8";
        QTest::newRow("all high bits") << QByteArray::fromHex("ffffff") << "____";
    }

    void encodeBase64Url()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // Qualified because this slot has the same name as the function and would hide it inside
        // the class.
        QCOMPARE(korvel::encodeBase64Url(bytes), text);
        // Comparing whole optionals keeps "no value" apart from an empty array, which is the right
        // result for empty text.
        QCOMPARE(decodeBase64Url(text), std::optional<QByteArray>(bytes));
    }

    void decodeBase64UrlLeniency_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QByteArray>("bytes");

        const QByteArray fb = QByteArray::fromHex("fbff");
        QTest::newRow("padded") << "-_8=" << true << fb;
        QTest::newRow("standard alphabet") << "+/8" << true << fb;
        QTest::newRow("standard alphabet padded") << "+/8=" << true << fb;
        QTest::newRow("surrounding white space") << " \t-_8\n " << true << fb;
        QTest::newRow("two padding") << "Zg==" << true << QByteArray("f");
        // Empty and blank text are valid and give zero bytes; a refusal would give no value at
        // all.
        QTest::newRow("empty") << "" << true << QByteArray();
        QTest::newRow("blank") << "   " << true << QByteArray();

        QTest::newRow("character outside alphabet") << "Zm9v*g" << false << QByteArray();
        // White space is tolerated at the ends but not between characters.
        QTest::newRow("inner white space") << "Zm 9v" << false << QByteArray();
        QTest::newRow("non-ASCII letter") << u"Zm9vé"_qs << false << QByteArray();
        // Five characters leave one over after a group of four, and its 6 bits cannot fill a byte.
        QTest::newRow("impossible length") << "Zm9vY" << false << QByteArray();
        QTest::newRow("single character") << "Z" << false << QByteArray();
        QTest::newRow("too much padding") << "Zg===" << false << QByteArray();
        // If there is padding, it must complete the group of four: "Zm8" takes one "=" and "Zg"
        // takes two. Any other count is refused, as is padding before further text or without
        // text.
        QTest::newRow("wrong padding") << "Zm8==" << false << QByteArray();
        QTest::newRow("short padding") << "Zg=" << false << QByteArray();
        QTest::newRow("padding inside") << "Zg==Zm8" << false << QByteArray();
        QTest::newRow("padding only") << "==" << false << QByteArray();
    }

    void decodeBase64UrlLeniency()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QByteArray, bytes);
        const std::optional<QByteArray> decoded = decodeBase64Url(text);
        QCOMPARE(decoded.has_value(), valid);
        if (valid)
            QCOMPARE(*decoded, bytes);
    }

    void keyTextRoundTrip()
    {
        for (int i = 0; i < 50; ++i) {
            const SyncKey key = SyncKey::generate();
            const QString text = key.encoded();
            // 16 bytes are 128 bits; at 6 bits a character that makes 21 full characters and one
            // partly used, so 22. Two "=" would complete the group of four, which is the padded
            // form tried below.
            QCOMPARE(text.size(), 22);
            QVERIFY(!text.contains(u'='));
            QVERIFY(SyncKey::decode(text) == key);
            QVERIFY(SyncKey::decode(text + "==") == key);
            QVERIFY(SyncKey::decode("  " + text + "\n") == key);
            QString standard = text;
            standard.replace(u'-', u'+').replace(u'_', u'/');
            QVERIFY(SyncKey::decode(standard) == key);
            QVERIFY(SyncKey::fromEncoded(standard) == key);
        }
    }

    // The lengths lie just below and just above 16, with none and double as further cases.
    void wrongKeyLength_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("15 bytes") << QByteArray(15, 'x');
        QTest::newRow("17 bytes") << QByteArray(17, 'x');
        QTest::newRow("32 bytes") << QByteArray(32, 'x');
    }

    void wrongKeyLength()
    {
        QFETCH(QByteArray, bytes);
        try {
            SyncKey key(bytes);
            // Reached only if the constructor did not throw; without it the slot would pass
            // without any check.
            QFAIL("a key of the wrong length was accepted");
        } catch (const ArgumentError &error) {
            QCOMPARE(error.name(), u"bytes"_qs);
            QCOMPARE(error.message(), u"must be 16"_qs);
            QCOMPARE(error.invalidValue(), qint64(bytes.size()));
        }
        // Through the text form too: decode throws, fromEncoded gives none.
        const QString text = korvel::encodeBase64Url(bytes);
        QVERIFY_THROWS_EXCEPTION(ArgumentError, SyncKey::decode(text));
        QVERIFY(!SyncKey::fromEncoded(text));
    }

    void malformedKeyText()
    {
        // The text fails on the "*" before any key length matters. decode reports this by
        // throwing, fromEncoded by giving no key for the same text.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, SyncKey::decode(u"AAAAAAAAAAAAAAAAAAAA*A"_qs));
        QVERIFY(!SyncKey::fromEncoded(u"AAAAAAAAAAAAAAAAAAAA*A"_qs));
        QVERIFY(!SyncKey::fromEncoded(u"not a key"_qs));
    }

    void keyKeepsItsOwnCopy()
    {
        QByteArray bytes = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        const SyncKey key(bytes);
        // QByteArray shares its data between copies until one is written to. This write must leave
        // the bytes held by the key as they were.
        bytes[0] = 'x';
        QCOMPARE(key.bytes(), QByteArray::fromHex("00112233445566778899aabbccddeeff"));
    }

    void equalityAndTextForm()
    {
        const QByteArray bytes = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        const SyncKey key(bytes);
        QVERIFY(key == SyncKey(bytes));
        QByteArray other = bytes;
        // Changes just the last byte, from 0xFF to 0xFE, so a comparison that stopped early would
        // call the keys equal.
        other[15] = char(0xfe);
        QVERIFY(!(key == SyncKey(other)));
        QVERIFY(!(SyncKey::generate() == SyncKey::generate()));

        // The form is the same for each key, so a key that ends up in a log shows none of its
        // bytes.
        QCOMPARE(key.toString(), u"SyncKey(…)"_qs);
        QCOMPARE(SyncKey::generate().toString(), u"SyncKey(…)"_qs);
    }

    void generatedKeysUseEveryByteValue()
    {
        // 16 random bytes each: 400 keys give 6400 draws, so every value of
        // 0..255 shows up unless the source is badly skewed.
        QSet<int> seen;
        // Each value is expected 6400 / 256 = 25 times. The chance that a fair source misses any
        // of them is a few in a billion, so a failure here is hardly bad luck.
        for (int i = 0; i < 400; ++i) {
            const SyncKey key = SyncKey::generate();
            // The cast maps each byte to 0..255 whether char is signed on the platform or not.
            for (const char b : key.bytes())
                seen.insert(quint8(b));
        }
        QCOMPARE(seen.size(), 256);
    }
};

QTEST_GUILESS_MAIN(TestSyncKey)
#include "tst_sync_key.moc"
