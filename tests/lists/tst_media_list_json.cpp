/*
 * Checks the JSON form of media lists and of single memberships in both directions. Lists are
 * encoded to compact text, parsed and decoded again, then compared both as values and as bytes, so
 * a change in key order or date format fails as surely as lost data. Malformed records must end in
 * FormatException, while some gaps are tolerated, such as null entries or unknown keys. The
 * data-driven tests take their rows from the matching _data slot.
 */
#include "core/json/json_date.h"
#include "features/lists/data/media_list_json.h"
#include "lists_fixture.h"

#include <QtTest>

using namespace korvel;
using namespace korvel::test;

// Lets addColumn and QFETCH carry a MediaList. The macro has to stand outside any namespace, hence
// the qualified name.
Q_DECLARE_METATYPE(korvel::MediaList)

namespace {
// Exceptions from parsing and from decoding both pass through to the caller, which invalidRecords
// relies on.
MediaList decodeText(const QByteArray &text)
{
    return MediaListJson::decode(OrderedJson::parse(text));
}
} // namespace

class TestMediaListJson : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<MediaList>("list");
        QTest::newRow("favourites") << MediaList::favorites({entry(QStringLiteral("a"), 5), entry(QStringLiteral("b"), 3)});
        QTest::newRow("empty custom") << makeList(QStringLiteral("l1"), QStringLiteral("Weekend"));
        // Quotes, SQL wildcards, right-to-left text and surrogate pairs in one list. The entry
        // time of -5 lies 5 ms before 1970, so dates below zero must survive too.
        MediaList odd = makeList(QString::fromUtf16(u"l'\"%_"), QString::fromUtf16(u"سينما \"100%\" 🍿"),
                                 {entry(QStringLiteral("x'y"), -5)}, QString::fromUtf16(u"🇩🇪"));
        // Whole milliseconds would hide a loss of precision. With 7 µs added, a format that stops
        // at three decimals would decode to a different updatedAt.
        odd.updatedAt += std::chrono::microseconds(7);
        QTest::newRow("awkward texts, microseconds") << odd;
    }
    void roundTrip()
    {
        QFETCH(MediaList, list);
        const QByteArray text = MediaListJson::encode(list).toCompactJson();
        QCOMPARE(decodeText(text), list);
        // Encoding the decoded list must give the same bytes, so the text form is stable and not
        // merely equivalent.
        QCOMPARE(MediaListJson::encode(decodeText(text)).toCompactJson(), text);
        MediaList withoutEntries = list;
        withoutEntries.entries.clear();
        // Passing false leaves the entries out of the text, and decoding reads the absent key as
        // an empty list rather than an error.
        QCOMPARE(decodeText(MediaListJson::encode(list, false).toCompactJson()), withoutEntries);
    }

    void keyOrderIsFixed()
    {
        // makeList supplies the dates expected below: createdAt one second and updatedAt two
        // seconds after the epoch. The comparison is on bytes, so reordering keys in the encoder
        // breaks it.
        const MediaList list = makeList(QStringLiteral("l1"), QStringLiteral("W"), {entry(QStringLiteral("a"), 0)},
                                        QStringLiteral("🎬"));
        QCOMPARE(MediaListJson::encode(list).toCompactJson(),
                 QByteArray(R"({"id":"l1","name":"W","emoji":"🎬","createdAt":"1970-01-01T00:00:01.000Z",)"
                            R"("updatedAt":"1970-01-01T00:00:02.000Z","entries":[{"mediaId":"a","addedAt":"1970-01-01T00:00:00.000Z"}]})"));
        // Favourites carry neither a name nor an emoji key, and with false there is no entries key
        // either.
        QCOMPARE(MediaListJson::encode(MediaList::favorites(), false).toCompactJson(),
                 QByteArray(R"({"id":"favorites","createdAt":"1970-01-01T00:00:00.000Z","updatedAt":"1970-01-01T00:00:00.000Z"})"));
        // A membership on its own puts listId before the two keys it has inside a list.
        QCOMPARE(MediaListJson::encodeEntry(QStringLiteral("l1"), entry(QStringLiteral("a"), 0)).toCompactJson(),
                 QByteArray(R"({"listId":"l1","mediaId":"a","addedAt":"1970-01-01T00:00:00.000Z"})"));
    }

    void lenientParts()
    {
        // A name stored under the favourites id is discarded on decoding, not rejected.
        const MediaList favourites = decodeText(
            R"({"id":"favorites","name":"Mine","createdAt":"1970-01-01T00:00:00Z","updatedAt":"1970-01-01T00:00:00Z"})");
        QCOMPARE(favourites.name, QString());
        // An explicit null counts as absent for emoji and entries, the unknown key "extra" is
        // skipped, and a date without a time is accepted.
        const MediaList plain = decodeText(
            R"({"id":"l","name":"n","emoji":null,"entries":null,"extra":[1],"createdAt":"2024-01-01","updatedAt":"2024-01-01"})");
        QVERIFY(!plain.emoji);
        QVERIFY(plain.entries.isEmpty());
    }

    void invalidRecords_data()
    {
        QTest::addColumn<QByteArray>("text");
        // Valid dates shared by most rows, so that the field named in the row is the reason for
        // the failure.
        const QByteArray dates = R"("createdAt":"2024-01-01T00:00:00Z","updatedAt":"2024-01-01T00:00:00Z")";
        QTest::newRow("not an object") << QByteArray("[]");
        QTest::newRow("no id") << "{\"name\":\"n\"," + dates + "}";
        QTest::newRow("no name") << "{\"id\":\"l\"," + dates + "}";
        QTest::newRow("name a number") << "{\"id\":\"l\",\"name\":3," + dates + "}";
        QTest::newRow("emoji a number") << "{\"id\":\"l\",\"name\":\"n\",\"emoji\":1," + dates + "}";
        QTest::newRow("no createdAt") << QByteArray(R"({"id":"l","name":"n","updatedAt":"2024-01-01T00:00:00Z"})");
        // The short createdAt is valid, as lenientParts shows, so the numeric updatedAt is what
        // must be refused.
        QTest::newRow("updatedAt a number") << QByteArray(R"({"id":"l","name":"n","createdAt":"2024-01-01","updatedAt":0})");
        QTest::newRow("createdAt no date") << QByteArray(R"({"id":"l","name":"n","createdAt":"soon","updatedAt":"2024-01-01"})");
        QTest::newRow("entries an object") << "{\"id\":\"l\",\"name\":\"n\",\"entries\":{}," + dates + "}";
        QTest::newRow("entry a text") << "{\"id\":\"l\",\"name\":\"n\",\"entries\":[\"a\"]," + dates + "}";
        QTest::newRow("entry without addedAt") << "{\"id\":\"l\",\"name\":\"n\",\"entries\":[{\"mediaId\":\"a\"}]," + dates + "}";
        QTest::newRow("entry mediaId a number")
            << "{\"id\":\"l\",\"name\":\"n\",\"entries\":[{\"mediaId\":1,\"addedAt\":\"2024-01-01\"}]," + dates + "}";
    }
    void invalidRecords()
    {
        QFETCH(QByteArray, text);
        // The rows are all well-formed JSON, so the rejection has to come from decoding and not
        // from the parser. An exception of another type fails the test as well.
        QVERIFY_THROWS_EXCEPTION(FormatException, decodeText(text));
    }

    void membershipRecords_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        // The text is compared byte for byte after a round trip, so its key order and six decimals
        // must be what the encoder writes.
        QTest::newRow("valid") << QByteArray(R"({"listId":"l","mediaId":"a","addedAt":"2024-01-01T00:00:00.000001Z"})") << true;
        QTest::newRow("no listId") << QByteArray(R"({"mediaId":"a","addedAt":"2024-01-01T00:00:00Z"})") << false;
        QTest::newRow("listId a number") << QByteArray(R"({"listId":1,"mediaId":"a","addedAt":"2024-01-01T00:00:00Z"})") << false;
        // Month 99 has the right shape but is out of range. It must fail instead of rolling over
        // into a later year.
        QTest::newRow("bad date") << QByteArray(R"({"listId":"l","mediaId":"a","addedAt":"2024-99-01"})") << false;
        QTest::newRow("no mediaId") << QByteArray(R"({"listId":"l","addedAt":"2024-01-01T00:00:00Z"})") << false;
    }
    void membershipRecords()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        if (!valid) {
            QVERIFY_THROWS_EXCEPTION(FormatException, MediaListJson::decodeEntry(OrderedJson::parse(text)));
            return;
        }
        const MediaListEntry decoded = MediaListJson::decodeEntry(OrderedJson::parse(text));
        QCOMPARE(decoded.mediaId, QStringLiteral("a"));
        // encodeEntry takes the list id as an argument of its own, so the "l" here has to match
        // the listId in the valid row.
        QCOMPARE(MediaListJson::encodeEntry(QStringLiteral("l"), decoded).toCompactJson(), text);
    }
};

// No GUI is needed, so a core application is enough. The moc include has to follow because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestMediaListJson)
#include "tst_media_list_json.moc"
