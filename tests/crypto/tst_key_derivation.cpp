/*
 * Pins the key derivation to published HKDF-SHA256 vectors, then builds on that result. The row
 * without a salt runs through both hkdfSha256 and deriveKey, which ties the second to the first.
 * Later tests can therefore use deriveKey as the reference for what SyncKey returns. Qt Test runs
 * the private slots, and a slot ending in _data feeds its rows to the slot of the same name
 * without that ending.
 */
#include "core/crypto/crypto_labels.h"
#include "core/crypto/key_derivation.h"
#include "core/crypto/sync_key.h"

#include <QtTest>

using namespace korvel;

class TestKeyDerivation : public QObject {
    Q_OBJECT

private slots:
    void rfc5869Vectors_data()
    {
        QTest::addColumn<QByteArray>("ikm");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("okm");

        // An output of 42 bytes needs two 32-byte SHA-256 blocks, with the second cut to 10 bytes,
        // so both block chaining and truncation are checked.
        QTest::newRow("case 1: basic")
            << QByteArray::fromHex("0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b")
            << QByteArray::fromHex("000102030405060708090a0b0c")
            << QByteArray::fromHex("f0f1f2f3f4f5f6f7f8f9") << 42
            << QByteArray::fromHex("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf"
                                   "34007208d5b887185865");
        // The 80-byte salt exceeds the 64-byte HMAC block, so it is hashed before use as a key.
        // The 82 output bytes take three blocks: 32 + 32 + 18.
        QTest::newRow("case 2: long inputs")
            << QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"
                                   "202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f"
                                   "404142434445464748494a4b4c4d4e4f")
            << QByteArray::fromHex("606162636465666768696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f"
                                   "808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f"
                                   "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf")
            << QByteArray::fromHex("b0b1b2b3b4b5b6b7b8b9babbbcbdbebfc0c1c2c3c4c5c6c7c8c9cacbcccdcecf"
                                   "d0d1d2d3d4d5d6d7d8d9dadbdcdddedfe0e1e2e3e4e5e6e7e8e9eaebecedeeef"
                                   "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff")
            << 82
            << QByteArray::fromHex("b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c"
                                   "59045a99cac7827271cb41c65e590e09da3275600c2f09b8367793a9aca3db71"
                                   "cc30c58179ec3e87c14c01d5c1f3434f1d87");
        QTest::newRow("case 3: no salt, no info")
            << QByteArray::fromHex("0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b") << QByteArray()
            << QByteArray() << 42
            << QByteArray::fromHex("8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d"
                                   "9d201395faa4b61a96c8");
    }

    void rfc5869Vectors()
    {
        QFETCH(QByteArray, ikm);
        QFETCH(QByteArray, salt);
        QFETCH(QByteArray, info);
        QFETCH(int, length);
        QFETCH(QByteArray, okm);

        QCOMPARE(hkdfSha256(SecretKey(ikm), salt, info, length).extractBytes().toHex(), okm.toHex());
        // deriveKey takes no salt, so only rows with an empty one can be compared with it.
        if (salt.isEmpty())
            QCOMPARE(deriveKey(SecretKey(ikm), info, length).extractBytes().toHex(), okm.toHex());
    }

    void outputLengthLimits()
    {
        const SecretKey secret(QByteArray(16, 'k'));
        QCOMPARE(deriveKey(secret, "label", 1).size(), 1);
        // HKDF numbers its blocks with a single byte from 1 to 255, which caps the output at 255 *
        // 32 = 8160 bytes. Lengths 0 and 8161 lie just outside the range and must throw.
        QCOMPARE(deriveKey(secret, "label", 255 * 32).size(), 255 * 32);
        // A shorter output is a prefix of a longer one with the same inputs.
        QCOMPARE(deriveKey(secret, "label", 16).extractBytes(),
                 deriveKey(secret, "label", 40).extractBytes().first(16));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, deriveKey(secret, "label", 0));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, deriveKey(secret, "label", 255 * 32 + 1));
    }

    void authKeyIsFixedTextOfFullWidth()
    {
        const SyncKey key(QByteArray::fromHex("000102030405060708090a0b0c0d0e0f"));
        const QString authKey = key.authKey();
        // 32 bytes are 256 bits, and 43 base64 characters hold 258, so the last character carries
        // two spare bits. Padding would make it 44.
        QCOMPARE(authKey.size(), 43);
        QVERIFY(!authKey.contains(u'='));
        QCOMPARE(authKey, key.authKey());
        // It is the authentication derivation of exactly these key bytes.
        const QByteArray expected = deriveKey(SecretKey(key.bytes()),
                                              crypto_labels::bytes(crypto_labels::authentication))
                                        .extractBytes();
        QCOMPARE(decodeBase64Url(authKey).value(), expected);
        QVERIFY(SyncKey::generate().authKey() != authKey);
    }

    void dataKeyIsSeparateFromAuthKey()
    {
        // One key could happen to encode without '-' or '_'. Across 20 random keys about 26 such
        // characters are expected, so the character check meets them in practice.
        for (int i = 0; i < 20; ++i) {
            const SyncKey key = SyncKey::generate();
            const SecretKey dataKey = key.dataKey();
            QCOMPARE(dataKey.size(), 32);
            QVERIFY(dataKey == key.dataKey());
            // The server sees the auth key: it must tell nothing of the data key.
            QVERIFY(dataKey.extractBytes() != decodeBase64Url(key.authKey()).value());
            QVERIFY(authKeyCharactersAreUrlSafe(key.authKey()));
        }
    }

private:
    // isLetterOrNumber accepts letters of other scripts too, so the bound of 128 is what limits
    // the match to ASCII. '+', '/' and '=' are refused, while an empty text passes.
    static bool authKeyCharactersAreUrlSafe(const QString &text)
    {
        for (const QChar c : text)
            if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'_')
                return false;
        return true;
    }
};

QTEST_GUILESS_MAIN(TestKeyDerivation)
#include "tst_key_derivation.moc"
