/*
 * Checks authenticated encryption under keys derived from a SyncKey, in two forms: a JSON record
 * as "e1." text and a blob as raw bytes. Both carry a nonce, the ciphertext and a tag, and a
 * record is also bound to its collection and id through the associated data. Failures are told
 * apart by the message of the exception, which failureOf turns into a string that a table row can
 * hold. The helpers build or damage records so that each check in decryptRecord can be reached by
 * itself.
 */
#include "core/crypto/base64url.h"
#include "core/crypto/crypto_labels.h"
#include "core/crypto/sync_cipher.h"

#include <QtConcurrent>
#include <QtTest>

using namespace korvel;

namespace {

const QByteArray keyBytes = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
const QString collection = QStringLiteral("media_items");
const QString id = QStringLiteral("0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b");

// Holds what a JSON round trip could lose: text outside ASCII, a nested object, and a null value,
// which is not the same as an absent key.
QJsonObject sampleTitle()
{
    return QJsonObject{
        {"id", id},
        {"type", "movie"},
        {"title", u"Amélie — 天使"_qs},
        {"rating", 4},
        {"progress", QJsonObject{{"season", 1}, {"episode", 3}}},
        {"note", QJsonValue::Null},
    };
}

// "e1." + base64url of a box sealed with the record data key, around any
// plaintext, so the checks after opening can be reached.
QString recordAround(const QByteArray &plaintext)
{
    // Key and associated data must match what decryptRecord uses. Otherwise these records would
    // fail authentication and never reach the checks on the plaintext.
    const SecretKey dataKey = SyncKey(keyBytes).dataKey();
    return "e1." + encodeBase64Url(sealBox(dataKey, plaintext, recordAssociatedData(collection, id)));
}

// Flips the lowest bit of one byte of the decoded box and encodes it again, so the text stays well
// formed and only the content is wrong. A negative position counts from the end: -1 in a 100-byte
// box is byte 99, the last of the tag.
QString alterByte(const QString &record, qsizetype position)
{
    QByteArray box = decodeBase64Url(record.sliced(3)).value();
    if (position < 0)
        position += box.size();
    box[position] = char(box[position] ^ 0x01);
    return "e1." + encodeBase64Url(box);
}

// The message of the SyncCryptoException the call raised, or a marker.
template <class F>
QString failureOf(F &&call)
{
    try {
        call();
    } catch (const SyncCryptoException &error) {
        return error.message();
    } catch (const std::exception &error) {
        // No row expects this marker, so an exception of the wrong type fails the comparison and
        // shows its text.
        return QStringLiteral("other exception: ") + QString::fromUtf8(error.what());
    }
    // The tables use this exact text for rows that must open.
    return QStringLiteral("no exception");
}

} // namespace

class TestSyncCipher : public QObject {
    Q_OBJECT

private slots:
    // Equal input must give different text each time, yet both texts open. The last check passes
    // the length 5 explicitly because the expected bytes begin with NUL, where a plain C string
    // would end; "é" counts as two of them in UTF-8.
    void recordRoundTrip()
    {
        const SyncCipher cipher = SyncCipher::forKey(SyncKey(keyBytes));
        const QString first = cipher.encryptRecord(collection, id, sampleTitle());
        const QString second = cipher.encryptRecord(collection, id, sampleTitle());
        QVERIFY(first.startsWith(u"e1."));
        QVERIFY(!first.contains(u'='));
        QVERIFY(first != second); // a fresh nonce each time
        QCOMPARE(cipher.decryptRecord(collection, id, first), sampleTitle());
        QCOMPARE(cipher.decryptRecord(collection, id, second), sampleTitle());
        // A second cipher of the same key (another device) opens it too.
        QCOMPARE(SyncCipher::forKey(SyncKey(keyBytes)).decryptRecord(collection, id, first),
                 sampleTitle());
        // Box = 24-byte nonce, plaintext, 16-byte tag.
        const QByteArray json = QJsonDocument(sampleTitle()).toJson(QJsonDocument::Compact);
        // The sum is exact only if the plaintext is the compact JSON with no padding or length
        // field around it.
        QCOMPARE(decodeBase64Url(first.sliced(3))->size(), 24 + json.size() + 16);
        // The record label, NUL, collection, NUL, id.
        QCOMPARE(recordAssociatedData(u"c"_qs, u"é"_qs),
                 QByteArray(crypto_labels::record.data(), 16) + QByteArray("\0c\0\xc3\xa9", 5));
    }

    void recordFailures_data()
    {
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<QString>("collection");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("otherKey");
        QTest::addColumn<QString>("message");

        const SyncCipher cipher = SyncCipher::forKey(SyncKey(keyBytes));
        const QString record = cipher.encryptRecord(collection, id, sampleTitle());
        const QString noPrefix = record.sliced(3);
        // The defaults are the collection, id and key the record was made with, so a row names
        // only what it changes.
        const auto row = [&](const char *name, const QJsonValue &data, const QString &message,
                             const QString &c = collection, const QString &i = id,
                             bool otherKey = false) {
            QTest::newRow(name) << data << c << i << otherKey << message;
        };

        row("valid record opens", record, "no exception");
        row("another chain's key", record, "authentication failed", collection, id, true);
        row("other collection", record, "authentication failed", u"media_lists"_qs);
        row("other id", record, "authentication failed", collection, id + "0");
        // Both strings are right but in each other's place, which shows that the associated data
        // depends on their order.
        row("collection and id swapped", record, "authentication failed", id, collection);
        row("altered nonce byte", alterByte(record, 0), "authentication failed");
        // The nonce takes bytes 0 to 23, so byte 30 is the seventh of the ciphertext.
        row("altered ciphertext byte", alterByte(record, 30), "authentication failed");
        row("altered tag byte", alterByte(record, -1), "authentication failed");
        // Nonce and tag alone take 24 + 16 = 40 bytes, so 39 is the longest box that must be
        // refused for its length.
        row("box of 39 bytes", "e1." + encodeBase64Url(QByteArray(39, 'a')), "too short");
        row("empty box", u"e1."_qs, "too short");
        // Keeps the prefix and 52 characters, which decode to 52 / 4 * 3 = 39 bytes. The base64 is
        // valid, so the length check must answer.
        row("truncated record", record.first(3 + 52), "too short");
        row("no prefix", noPrefix, "not an encrypted record");
        row("upper-case prefix", "E1." + noPrefix, "not an encrypted record");
        row("other version", "e2." + noPrefix, "not an encrypted record");
        row("number", QJsonValue(42), "not an encrypted record");
        row("null", QJsonValue(QJsonValue::Null), "not an encrypted record");
        row("missing", QJsonValue(QJsonValue::Undefined), "not an encrypted record");
        row("object", QJsonObject{{"e1.", "x"}}, "not an encrypted record");
        // Replaces one character and keeps the length, so the alphabet is the only thing wrong.
        row("character outside alphabet", "e1." + noPrefix.first(20) + "!" + noPrefix.sliced(21),
            "invalid base64");
        // 61 characters leave one over after fifteen groups of four. One character holds 6 bits,
        // too few for a byte.
        row("impossible length", "e1." + noPrefix.first(4 * 15 + 1), "invalid base64");
        // Padding is accepted only where it fits. A remainder of 2 characters takes "==" and 3
        // takes "=", while a complete last group takes none, so there the extra "=" is an error.
        // The expected message follows the length, which depends on the sample.
        row("padded record opens", record + (noPrefix.size() % 4 == 2 ? "==" : "="),
            noPrefix.size() % 4 == 0 ? "invalid base64" : "no exception");
        // The prefix contains neither replaced character, so the exchange touches just the base64
        // part.
        row("standard alphabet opens",
            QString(record).replace(u'-', u'+').replace(u'_', u'/'), "no exception");
        // From here on the boxes are sealed with the right key and data, so authentication passes
        // and only the checks on the plaintext can refuse them. These first rows are valid JSON,
        // but a record must be an object.
        row("JSON array", recordAround("[1,2,3]"), "invalid record");
        row("JSON text", recordAround("\"title\""), "invalid record");
        row("JSON number", recordAround("42"), "invalid record");
        row("JSON null", recordAround("null"), "invalid record");
        row("empty plaintext", recordAround(""), "invalid record");
        row("not JSON", recordAround("{id: 1}"), "invalid record");
        row("trailing garbage", recordAround("{}x"), "invalid record");
        row("not UTF-8", recordAround("\xff\xfe{}"), "invalid record");
        // 0xC3 announces one continuation byte, but 0x28 is an ordinary "(". In this and the next
        // rows the JSON structure is sound and only the bytes inside the string are wrong.
        row("broken UTF-8 inside a string", recordAround("{\"t\":\"\xc3\x28\"}"), "invalid record");
        // 0xC0 0xAF spells "/" in two bytes where one is enough, a form UTF-8 forbids.
        row("overlong UTF-8", recordAround("{\"t\":\"\xc0\xaf\"}"), "invalid record");
        // These three bytes would decode to U+D800, a surrogate, which UTF-8 may not encode.
        row("UTF-8 surrogate", recordAround("{\"t\":\"\xed\xa0\x80\"}"), "invalid record");
        // Would decode to U+110000, one past the last code point. The row with multi-byte text
        // covers the other side of this limit with U+10FFFF.
        row("above U+10FFFF", recordAround("{\"t\":\"\xf4\x90\x80\x80\"}"), "invalid record");
        // 0xE2 needs two continuation bytes and gets one before the closing quote.
        row("truncated sequence", recordAround("{\"t\":\"\xe2\x82\"}"), "invalid record");
        row("lone continuation byte", recordAround("{\"t\":\"\x80\"}"), "invalid record");
        row("multi-byte text opens", recordAround("{\"t\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf\"}"),
            "no exception");
        // The mark is valid UTF-8 and "{}" alone opens, so the refusal is for the mark itself.
        row("byte-order mark", recordAround("\xef\xbb\xbf{}"), "invalid record");
        row("empty object opens", recordAround("{}"), "no exception");
        row("white space around object opens", recordAround(" \n{\"a\":[]}\t"), "no exception");
    }

    void recordFailures()
    {
        // The fetched collection and id hide the constants of the same name above, so the call
        // below uses the values of the row.
        QFETCH(QJsonValue, data);
        QFETCH(QString, collection);
        QFETCH(QString, id);
        QFETCH(bool, otherKey);
        QFETCH(QString, message);

        const SyncCipher cipher =
            SyncCipher::forKey(otherKey ? SyncKey::generate() : SyncKey(keyBytes));
        QCOMPARE(failureOf([&] { cipher.decryptRecord(collection, id, data); }), message);
    }

    void exceptionTextForm()
    {
        const SyncCryptoException error(SyncCryptoException::tooShort);
        QCOMPARE(error.toString(), u"SyncCryptoException(too short)"_qs);
        QCOMPARE(QString::fromUtf8(error.what()), u"too short"_qs);
        // The text form shows a placeholder, so a cipher that is logged does not reveal key
        // material.
        QCOMPARE(SyncCipher::forKey(SyncKey(keyBytes)).toString(), u"SyncCipher(…)"_qs);
    }

    void blobRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("cover");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one byte") << QByteArray(1, '\0');
        QByteArray large(300 * 1024, Qt::Uninitialized);
        // 31 is odd, so the low byte runs through all 256 values before it repeats.
        for (qsizetype i = 0; i < large.size(); ++i)
            large[i] = char(i * 31 + 7);
        QTest::newRow("300 KB") << large;
    }

    void blobRoundTrip()
    {
        QFETCH(QByteArray, cover);
        const SyncCipher cipher = SyncCipher::forKey(SyncKey(keyBytes));
        const QByteArray blob = cipher.encryptBlob(cover);
        // A blob is the bare box: 24 bytes of nonce and 16 of tag, without prefix or base64.
        QCOMPARE(blob.size(), cover.size() + 40);
        if (cover.size() >= 16) // a shorter run can occur in random bytes by chance
            QVERIFY(!blob.contains(cover.first(16)));
        QCOMPARE(cipher.decryptBlob(blob), cover);
        QVERIFY(cipher.encryptBlob(cover) != blob);
    }

    void blobFailures()
    {
        const SyncCipher cipher = SyncCipher::forKey(SyncKey(keyBytes));
        const QByteArray blob = cipher.encryptBlob(QByteArray("cover bytes"));
        QByteArray altered = blob;
        // The cover has 11 bytes, so its ciphertext fills bytes 24 to 34 and byte 30 lies inside
        // it.
        altered[30] = char(altered[30] ^ 0x80);
        QCOMPARE(failureOf([&] { cipher.decryptBlob(altered); }), u"authentication failed"_qs);
        QCOMPARE(failureOf([&] { SyncCipher::forKey(SyncKey::generate()).decryptBlob(blob); }),
                 u"authentication failed"_qs);
        QCOMPARE(failureOf([&] { cipher.decryptBlob(blob.first(39)); }), u"too short"_qs);
        // 40 bytes pass the length check as a box with an empty plaintext. Its last 16 bytes are
        // then taken as the tag, and they do not match.
        QCOMPARE(failureOf([&] { cipher.decryptBlob(blob.first(40)); }), u"authentication failed"_qs);
        // A record body is not a blob and a blob is not a record: the
        // associated data differs.
        const QByteArray recordBox =
            decodeBase64Url(cipher.encryptRecord(collection, id, sampleTitle()).sliced(3)).value();
        QCOMPARE(failureOf([&] { cipher.decryptBlob(recordBox); }), u"authentication failed"_qs);
        QCOMPARE(failureOf([&] { cipher.decryptRecord(collection, id, "e1." + encodeBase64Url(blob)); }),
                 u"authentication failed"_qs);
    }

    // A key of the wrong width is a mistake of the caller and not bad data, so it raises
    // std::invalid_argument and not a SyncCryptoException. The first two lines show that 32 bytes
    // work.
    void openBoxRejectsKeysOfWrongWidth()
    {
        const QByteArray box = sealBox(SecretKey(QByteArray(32, 'k')), "x", {});
        QCOMPARE(openBox(SecretKey(QByteArray(32, 'k')), box, {}), QByteArray("x"));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, openBox(SecretKey(QByteArray(16, 'k')), box, {}));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, sealBox(SecretKey(QByteArray(31, 'k')), "x", {}));
    }

    void cipherServesThreadsAtOnce()
    {
        const SyncCipher cipher = SyncCipher::forKey(SyncKey(keyBytes));
        QList<QFuture<bool>> runs;
        for (int t = 0; t < 4; ++t) {
            // The cipher is captured by reference so that all runs share one object; t is copied
            // because the loop goes on changing it.
            runs.append(QtConcurrent::run([&cipher, t] {
                for (int i = 0; i < 200; ++i) {
                    // With i below 200, steps of 1000 keep the ids of the runs apart: run 3 uses
                    // 3000 to 3199. A mix-up between threads would then fail authentication.
                    const QString recordId = QString::number(t * 1000 + i);
                    const QJsonObject data{{"n", i}};
                    if (cipher.decryptRecord(collection, recordId,
                                             cipher.encryptRecord(collection, recordId, data))
                        != data)
                        return false;
                }
                return true;
            }));
        }
        for (auto &run : runs)
            QVERIFY(run.result());
    }
};

QTEST_GUILESS_MAIN(TestSyncCipher)
#include "tst_sync_cipher.moc"
