/*
 * Checks how library items are written as JSON and read back. Items built in code make the round
 * trip as a tree and as text, while hand-written records are decoded and compared with a whole
 * expected item. Decoding has three outcomes: a value is kept exactly, an unusable optional value
 * is dropped, or the whole record is refused with a FormatException. Which one applies depends on
 * the field and on how the value is wrong, so the tables of refused and dropped values have to be
 * read side by side.
 */
#include "core/json/json_date.h"
#include "features/library/data/media_item_json.h"
#include "library_fixture.h"

#include <QtTest>

using namespace korvel;

Q_DECLARE_METATYPE(MediaItem)

namespace {

Instant at(const char *iso)
{
    return parseIsoDate(QString::fromLatin1(iso));
}

// The update date is a day after the added date, so a round trip that lost it and fell back to
// addedAt would be noticed.
MediaItem minimal()
{
    MediaItem item;
    item.id = QStringLiteral("a1");
    item.type = MediaType::movie;
    item.title = QStringLiteral("Heat");
    item.addedAt = at("2024-03-05T14:07:09.120Z");
    item.updatedAt = at("2024-03-06T10:00:00.000Z");
    return item;
}

// The single microsecond in watchedAt would vanish in a codec that works in milliseconds, and the
// outer blanks of the note in one that trims.
MediaItem full()
{
    MediaItem item = minimal();
    item.type = MediaType::series;
    item.year = 1995;
    item.cover = QUrl(QStringLiteral("https://image.example/t/p/w500/abc.jpg"));
    item.progress = WatchProgress{2, 7};
    item.watchedAt = at("2024-03-05T20:00:00.000001Z");
    item.rating = 7;
    item.note = QStringLiteral("  kept as written  ");
    item.overview = QStringLiteral("A description.");
    item.externalIds = {{ExternalSource::tmdb, QStringLiteral("tv/1399")}, {ExternalSource::tvdb, QStringLiteral("121361")}};
    return item;
}

MediaItem decodeText(const QByteArray &text)
{
    return MediaItemJson::decode(OrderedJson::parse(text));
}

// The extra keys go in just before the closing brace, so they must be empty or start with a comma.
// The record has no updatedAt, which leaves decoding to derive it from the other dates.
QByteArray base(const QByteArray &more = {})
{
    return R"({"id":"a1","type":"movie","title":"Heat","addedAt":"2024-03-05T14:07:09.120Z")" + more + "}";
}

} // namespace

class TestMediaItemJson : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<MediaItem>("item");
        QTest::newRow("minimal") << minimal();
        QTest::newRow("every field") << full();
        MediaItem odd = full();
        odd.id = QStringLiteral("x'\"%_😀");
        odd.title = QString::fromUtf16(u"שלום \"quoted\" 100% _under_ 🎬");
        // JSON allows a control character such as U+0001 inside a string only in escaped form, so
        // this note checks writing and reading of escapes together.
        odd.note = QString::fromUtf16(u"line\nbreak\ttab \u0001");
        odd.cover = QUrl(QStringLiteral("file:///home/u/Korvel/covers/x-1 2 ü.jpg"));
        QTest::newRow("awkward texts") << odd;
        MediaItem micro = minimal();
        micro.addedAt = at("2024-03-05T14:07:09.123456Z");
        // Before 1970 the count is negative: this instant lies 14182940 seconds before the epoch,
        // plus one microsecond. Division that truncates toward zero would give second -14182939
        // and a negative fraction, so splitting it for output has to round down.
        micro.updatedAt = at("1969-07-20T20:17:40.000001Z");
        QTest::newRow("microseconds and before 1970") << micro;
        MediaItem tvdbOnly = minimal();
        tvdbOnly.externalIds = {{ExternalSource::tvdb, QStringLiteral("81189")}};
        QTest::newRow("tvdb only") << tvdbOnly;
        MediaItem edges = minimal();
        edges.progress = WatchProgress{0, -1};
        edges.year = -44;
        edges.cover = QUrl(QStringLiteral("data:image/png;base64,iVBORw0KGgo="));
        QTest::newRow("edge numbers, data cover") << edges;
        MediaItem wideYear = minimal();
        // In 32 bits this would wrap to -1294967296, so the year needs a 64-bit type all the way
        // through.
        wideYear.year = 3000000000;
        QTest::newRow("year beyond 32 bits") << wideYear;
        MediaItem wideProgress = minimal();
        wideProgress.type = MediaType::series;
        wideProgress.progress = WatchProgress{3000000000, std::numeric_limits<qint64>::max()};
        QTest::newRow("progress beyond 32 bits") << wideProgress;
    }
    void roundTrip()
    {
        QFETCH(MediaItem, item);
        const OrderedJson json = MediaItemJson::encode(item);
        QCOMPARE(MediaItemJson::decode(json), item);
        // Through text, as backup files and sync records carry it.
        const QByteArray text = json.toCompactJson();
        QCOMPARE(decodeText(text), item);
        // Equal items are not enough: encoding again after decoding must give the same bytes.
        QCOMPARE(MediaItemJson::encode(decodeText(text)).toCompactJson(), text);
    }

    // Values that are not set are left out rather than written as null, and the added and updated
    // dates close the record. Fractions of a second take three digits, even for .000, and six when
    // there are microseconds.
    void keyOrderIsFixed()
    {
        QCOMPARE(MediaItemJson::encode(minimal()).toCompactJson(),
                 QByteArray(R"({"id":"a1","type":"movie","title":"Heat","addedAt":"2024-03-05T14:07:09.120Z",)"
                            R"("updatedAt":"2024-03-06T10:00:00.000Z"})"));
        QCOMPARE(MediaItemJson::encode(full()).toCompactJson(),
                 QByteArray(R"({"id":"a1","type":"series","title":"Heat","year":1995,)"
                            R"("cover":"https://image.example/t/p/w500/abc.jpg","progress":{"season":2,"episode":7},)"
                            R"("watchedAt":"2024-03-05T20:00:00.000001Z","rating":7,"note":"  kept as written  ",)"
                            R"("overview":"A description.","externalIds":{"tmdb":"tv/1399","tvdb":"121361"},)"
                            R"("addedAt":"2024-03-05T14:07:09.120Z","updatedAt":"2024-03-06T10:00:00.000Z"})"));
    }

    // Records that are wrong as a whole: a typed error, never a crash.
    void invalidRecords_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("not an object") << QByteArray(R"(["a1"])");
        // An absent updatedAt is filled in, but addedAt has no fallback, so a record without it is
        // refused.
        QTest::newRow("no addedAt") << QByteArray(R"({"id":"a1","type":"movie","title":"Heat"})");
        QTest::newRow("addedAt a number") << QByteArray(R"({"id":"a1","type":"movie","title":"Heat","addedAt":1700000000000})");
        QTest::newRow("addedAt not a date") << QByteArray(R"({"id":"a1","type":"movie","title":"Heat","addedAt":"yesterday"})");
        QTest::newRow("addedAt empty") << QByteArray(R"({"id":"a1","type":"movie","title":"Heat","addedAt":""})");
        QTest::newRow("watchedAt not a date") << base(R"(,"watchedAt":"2024-13-01")");
        // An impossible day is refused, not rolled over to 1 March.
        QTest::newRow("updatedAt not a date") << base(R"(,"updatedAt":"2024-02-30T00:00:00Z")");
        QTest::newRow("no id") << QByteArray(R"({"type":"movie","title":"Heat","addedAt":"2024-03-05T14:07:09Z"})");
        QTest::newRow("id a number") << QByteArray(R"({"id":1,"type":"movie","title":"Heat","addedAt":"2024-03-05T14:07:09Z"})");
        QTest::newRow("unknown type") << QByteArray(R"({"id":"a1","type":"book","title":"Heat","addedAt":"2024-03-05T14:07:09Z"})");
        QTest::newRow("title null") << QByteArray(R"({"id":"a1","type":"movie","title":null,"addedAt":"2024-03-05T14:07:09Z"})");
        // A year has to be written as a whole number: 2020.0 and 2e3 are refused although their
        // values are whole. A plain integer too large for 64 bits is only dropped, as the next
        // table shows.
        QTest::newRow("year a fraction") << base(R"(,"year":2020.0)");
        QTest::newRow("year a text") << base(R"(,"year":"2020")");
        QTest::newRow("year beyond a double") << base(R"(,"year":1e400)");
        QTest::newRow("year in exponent form") << base(R"(,"year":2e3)");
        QTest::newRow("addedAt year 100000") << QByteArray(R"({"id":"a1","type":"movie","title":"Heat","addedAt":"+100000-01-01T00:00:00Z"})");
        // 65537 is 65536 + 1, so a year squeezed into 16 bits would quietly become 1, and -40000
        // in the next row would become 25536. Both must be refused instead.
        QTest::newRow("watchedAt year 65537") << base(R"(,"watchedAt":"+065537-01-01T00:00:00Z")");
        QTest::newRow("updatedAt year -40000") << base(R"(,"updatedAt":"-040000-01-01T00:00:00Z")");
        // The adjacent literals join into one address with a space in the host and a word as the
        // port. A cover text that is no valid address refuses the record, while an empty text or a
        // number only loses the cover.
        QTest::newRow("cover no valid address") << base(",\"cover\":\"http:/" "/exa mple.com:port/x\"");
        QTest::newRow("externalIds an array") << base(R"(,"externalIds":["tv/1"])");
        QTest::newRow("tmdb id a number") << base(R"(,"externalIds":{"tmdb":603})");
    }
    void invalidRecords()
    {
        QFETCH(QByteArray, text);
        // Parsing happens inside the checked expression as well, so a FormatException from the
        // parser or from the decoder passes.
        QVERIFY_THROWS_EXCEPTION(FormatException, decodeText(text));
    }

    // Fields that are merely unusable are dropped; the rest stays exact.
    void droppedFields_data()
    {
        QTest::addColumn<QByteArray>("more");
        QTest::addColumn<MediaItem>("expected");
        MediaItem plain = minimal();
        // The decoded text has no updatedAt and no watchedAt, so the result takes addedAt; the
        // date set by minimal() would not match.
        plain.updatedAt = plain.addedAt;
        // Ratings 0 and 11 fall outside the range, while 10 is kept further down. The form counts
        // too: 7.0 is dropped, although its value would fit.
        QTest::newRow("rating 0") << QByteArray(R"(,"rating":0)") << plain;
        QTest::newRow("rating 11") << QByteArray(R"(,"rating":11)") << plain;
        QTest::newRow("rating text") << QByteArray(R"(,"rating":"7")") << plain;
        QTest::newRow("rating fraction") << QByteArray(R"(,"rating":7.0)") << plain;
        QTest::newRow("rating huge") << QByteArray(R"(,"rating":1e300)") << plain;
        // Progress is kept or dropped as a pair: one missing or unusable number loses the other as
        // well.
        QTest::newRow("progress without episode") << QByteArray(R"(,"progress":{"season":1})") << plain;
        QTest::newRow("progress as text") << QByteArray(R"(,"progress":"1x2")") << plain;
        QTest::newRow("progress fraction") << QByteArray(R"(,"progress":{"season":1.5,"episode":2})") << plain;
        // Notes and overviews treat blanks differently. An empty note is dropped but one of two
        // blanks is kept as written, whereas an overview is trimmed first, so blanks leave
        // nothing.
        QTest::newRow("note empty") << QByteArray(R"(,"note":"")") << plain;
        QTest::newRow("note number") << QByteArray(R"(,"note":5)") << plain;
        QTest::newRow("overview blanks") << QByteArray(R"(,"overview":"   ")") << plain;
        QTest::newRow("overview number") << QByteArray(R"(,"overview":1)") << plain;
        QTest::newRow("cover number") << QByteArray(R"(,"cover":5)") << plain;
        QTest::newRow("cover empty") << QByteArray(R"(,"cover":"")") << plain;
        QTest::newRow("year null") << QByteArray(R"(,"year":null)") << plain;
        QTest::newRow("externalIds null") << QByteArray(R"(,"externalIds":null)") << plain;
        QTest::newRow("watchedAt number") << QByteArray(R"(,"watchedAt":5)") << plain;
        QTest::newRow("unknown keys") << QByteArray(R"(,"future":{"x":[1,2]},"rating2":3)") << plain;
        // These numbers overflow a double or underflow to zero. Even under keys that decoding
        // ignores, they must not make the text unparsable.
        QTest::newRow("unknown key beyond a double") << QByteArray(R"(,"future":1e400,"past":-1e400,"tiny":1e-400)") << plain;
        QTest::newRow("rating beyond a double") << QByteArray(R"(,"rating":1e400)") << plain;
        // This is 2^64 + 1. Wrapped to 64 bits it would read as 1, which could pass for a real
        // rating.
        QTest::newRow("rating beyond 64 bits") << QByteArray(R"(,"rating":18446744073709551617)") << plain;
        QTest::newRow("season beyond 64 bits") << QByteArray(R"(,"progress":{"season":9223372036854775808,"episode":1})") << plain;
        QTest::newRow("episode below 64 bits") << QByteArray(R"(,"progress":{"season":1,"episode":-9223372036854775809})") << plain;
        QTest::newRow("year beyond 64 bits") << QByteArray(R"(,"year":99999999999999999999)") << plain;

        MediaItem kept = plain;
        kept.progress = WatchProgress{0, -1};
        QTest::newRow("progress zero and negative") << QByteArray(R"(,"progress":{"season":0,"episode":-1})") << kept;
        // Progress is any 64-bit number, as the year.
        kept = plain;
        kept.progress = WatchProgress{3000000000, 1};
        QTest::newRow("season beyond 32 bits") << QByteArray(R"(,"progress":{"season":3000000000,"episode":1})") << kept;
        kept.progress = WatchProgress{1, -3000000000};
        QTest::newRow("episode beyond 32 bits") << QByteArray(R"(,"progress":{"season":1,"episode":-3000000000})") << kept;
        kept.progress = WatchProgress{std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()};
        QTest::newRow("64-bit extremes")
            << QByteArray(R"(,"progress":{"season":9223372036854775807,"episode":-9223372036854775808})") << kept;
        kept = plain;
        kept.year = 3000000000;
        QTest::newRow("year beyond 32 bits") << QByteArray(R"(,"year":3000000000)") << kept;
        kept = plain;
        // Written as a subtraction because 9223372036854775808 does not fit a signed 64-bit
        // literal, and the minus sign is applied only after the literal is read.
        kept.year = -9223372036854775807LL - 1;
        QTest::newRow("smallest 64-bit year") << QByteArray(R"(,"year":-9223372036854775808)") << kept;
        kept = plain;
        kept.rating = 10;
        QTest::newRow("rating 10") << QByteArray(R"(,"rating":10)") << kept;
        kept = plain;
        kept.note = QStringLiteral("  ");
        QTest::newRow("note of blanks kept") << QByteArray(R"(,"note":"  ")") << kept;
        kept = plain;
        kept.overview = QStringLiteral("Trimmed");
        QTest::newRow("overview trimmed") << QByteArray(R"(,"overview":"  Trimmed\n")") << kept;
        kept = plain;
        kept.externalIds = {{ExternalSource::tmdb, QStringLiteral("movie/603")}};
        // The number under imdb is no error, since that catalogue is skipped. The same kind of
        // value under tmdb refuses the record.
        QTest::newRow("unknown catalogue skipped")
            << QByteArray(R"(,"externalIds":{"imdb":7,"tmdb":"movie/603"})") << kept;
    }
    void droppedFields()
    {
        QFETCH(QByteArray, more);
        QFETCH(MediaItem, expected);
        QCOMPARE(decodeText(base(more)), expected);
    }

    // Without updatedAt, the later of addedAt and watchedAt is used: a watched date in April wins
    // over 5 March, one in January does not. An empty watchedAt column means that the key is left
    // out.
    void updatedAtFallsBackToTheLaterDate_data()
    {
        QTest::addColumn<QByteArray>("watchedAt");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("watched later") << QByteArray("2024-04-01T00:00:00Z") << QByteArray("2024-04-01T00:00:00Z");
        QTest::newRow("watched earlier") << QByteArray("2024-01-01T00:00:00Z") << QByteArray("2024-03-05T14:07:09.120Z");
        QTest::newRow("not watched") << QByteArray() << QByteArray("2024-03-05T14:07:09.120Z");
    }
    void updatedAtFallsBackToTheLaterDate()
    {
        QFETCH(QByteArray, watchedAt);
        QFETCH(QByteArray, expected);
        const QByteArray more = watchedAt.isEmpty() ? QByteArray() : ",\"watchedAt\":\"" + watchedAt + "\"";
        QCOMPARE(decodeText(base(more)).updatedAt, at(expected.constData()));
    }

    void localDatesWithoutZone()
    {
        // No zone means local time; the instant still round-trips as UTC text.
        const MediaItem item = decodeText(R"({"id":"a","type":"movie","title":"t","addedAt":"2024-03-05 14:07:09"})");
        // The expected instant is built in the system's own zone, so the check does not depend on
        // where it runs. At UTC+2, for example, both sides mean 12:07:09 UTC.
        const QDateTime local(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::LocalTime);
        QCOMPARE(toMillis(item.addedAt), local.toMSecsSinceEpoch());
    }

    void oneOddTitleLeavesTheOthersReadable()
    {
        // As a backup file holds them: one title with numbers no field can
        // hold must not make the text, or its neighbours, unreadable.
        const QByteArray text = "[" + base(R"(,"year":1999)") + ","
                                + base(R"(,"year":3000000000,"rating":1e400,"progress":{"season":3000000000,"episode":1},"x":-1e999)")
                                + "," + base(R"(,"rating":8)") + "]";
        const OrderedJson parsed = OrderedJson::parse(text);
        // A failed check leaves the test here, so elements() is dereferenced only for an array.
        QVERIFY(parsed.isArray());
        QList<MediaItem> items;
        for (const OrderedJson &element : *parsed.elements())
            items << MediaItemJson::decode(element);
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0].year, std::optional<qint64>(1999));
        QCOMPARE(items[1].year, std::optional<qint64>(3000000000));
        // Only the rating of the odd title is lost; its year and progress are still read in full.
        QVERIFY(!items[1].rating);
        QCOMPARE(items[1].progress, std::optional(WatchProgress{3000000000, 1}));
        QCOMPARE(items[2].rating, std::optional<int>(8));
    }

    void qtObjectsDecodeToo()
    {
        // QJsonObject keeps its keys sorted by name, so addedAt now comes before id. Decoding
        // therefore has to find fields by key and must not rely on the order that encoding writes.
        const QJsonObject object = QJsonDocument::fromJson(MediaItemJson::encode(full()).toCompactJson()).object();
        QCOMPARE(MediaItemJson::decode(object), full());
    }
};

QTEST_GUILESS_MAIN(TestMediaItemJson)
#include "tst_media_item_json.moc"
