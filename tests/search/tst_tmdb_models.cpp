/*
 * Checks how TMDB answers are read from JSON and turned into search results, along with the path
 * and credential checks of the API classes. Reading comes first and throws TmdbFormatError when a
 * field has the wrong type; mapping comes second and drops readable items that are no usable
 * title. Most tests are tables, with the input and the expected outcome in each row.
 */
#include "features/search/data/tmdb_api.h"
#include "features/search/data/tmdb_models.h"
#include "features/search/domain/search_result.h"
#include "search_fixture.h"

#include <QJsonDocument>

using namespace korvel;
using namespace korvel::test;

namespace {
const QUrl imageBase(QStringLiteral("https://image.example"));

// Qt returns an empty object for text that is not valid JSON. A mistyped row would therefore look
// like an answer without keys, so rows must be valid JSON to test what their name says.
QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}
} // namespace

// Reading catalogue answers and turning their items into search results.
class TstTmdbModels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void realPageListsOnlyTitlesInOrder()
    {
        const TmdbSearchResponse response = TmdbSearchResponse::fromJson(TmdbStub::realSearchPage());
        // Reading keeps all 20 entries; mapping then leaves the nine listed below, in the order of
        // the page.
        QCOMPARE(response.results.size(), 20);
        QStringList ids;
        QList<SearchResult> results;
        for (const TmdbSearchItem &item : response.results) {
            // An empty result means the item is dropped, which is not an error.
            if (auto result = toSearchResult(item, imageBase)) {
                ids << result->externalId;
                results << *result;
            }
        }
        QCOMPARE(ids, (QStringList{"movie/59436", "tv/46648", "movie/120", "movie/76203", "tv/1400", "movie/4935",
                                   "tv/60059", "movie/1891", "tv/94605"}));
        // Null poster path: no cover; empty date: no year; empty overview: none.
        const SearchResult &days = results.at(3);
        QCOMPARE(days.title, QStringLiteral("Harbour Days"));
        QVERIFY(!days.cover);
        QVERIFY(!days.year);
        QVERIFY(!days.overview);
        // The leading slash of the poster path joins it to the size segment, so none is added or
        // doubled.
        QCOMPARE(results.at(0).cover, QUrl(QStringLiteral("https://image.example/t/p/w342/midnight.jpg")));
        QCOMPARE(results.at(0).year, 2011);
        QVERIFY(results.at(1).type == MediaType::series);
        QVERIFY(!results.at(1).overview);
    }

    // Items whose fields have a wrong type make the whole answer unreadable;
    // null and missing optional fields are simply absent.
    void readsItems_data()
    {
        QTest::addColumn<QByteArray>("json");
        // Together with the next column this gives three outcomes: unreadable (false), readable
        // but dropped (true and "none"), or mapped (true and the text form). The mapped text is
        // not looked at for unreadable rows.
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("mapped"); // text form of the result, "none" when dropped

        // The overview loses its outer spaces, and the year is taken from the start of the date:
        // "1999-03-31" gives 1999.
        QTest::newRow("film") << QByteArray(R"({"id":603,"media_type":"movie","title":"Glass","release_date":"1999-03-31","poster_path":"/g.jpg","overview":"  Tide.  "})")
                              << true << "SearchResult(source: ExternalSource.tmdb, externalId: movie/603, type: MediaType.movie, title: Glass, year: 1999, overview: Tide., cover: https://image.example/t/p/w342/g.jpg)";
        // A null title falls back to the name. The kind becomes series, while the external id
        // keeps the catalogue's own "tv" prefix.
        QTest::newRow("series uses name") << QByteArray(R"({"id":1399,"media_type":"tv","title":null,"name":"Crowns","first_air_date":"2011-04-17"})")
                                          << true << "SearchResult(source: ExternalSource.tmdb, externalId: tv/1399, type: MediaType.series, title: Crowns, year: 2011, overview: null, cover: null)";
        QTest::newRow("nulls everywhere") << QByteArray(R"({"id":5,"media_type":"movie","title":"A","name":null,"release_date":null,"first_air_date":null,"poster_path":null,"overview":null})")
                                          << true << "SearchResult(source: ExternalSource.tmdb, externalId: movie/5, type: MediaType.movie, title: A, year: null, overview: null, cover: null)";
        QTest::newRow("empty date") << QByteArray(R"({"id":5,"media_type":"movie","title":"A","release_date":""})") << true
                                    << "SearchResult(source: ExternalSource.tmdb, externalId: movie/5, type: MediaType.movie, title: A, year: null, overview: null, cover: null)";
        // The year needs four digits: "19" is too short here, and "19a9" in the next row is no
        // number. Neither makes the item unreadable; it just has no year.
        QTest::newRow("two-character date") << QByteArray(R"({"id":5,"media_type":"movie","title":"A","release_date":"19"})") << true
                                            << "SearchResult(source: ExternalSource.tmdb, externalId: movie/5, type: MediaType.movie, title: A, year: null, overview: null, cover: null)";
        QTest::newRow("date not a number") << QByteArray(R"({"id":5,"media_type":"movie","title":"A","release_date":"19a9-01-01"})") << true
                                           << "SearchResult(source: ExternalSource.tmdb, externalId: movie/5, type: MediaType.movie, title: A, year: null, overview: null, cover: null)";
        // The air date steps in only when the release date is missing or null, not when it is
        // empty. The choice does not look at the kind, so this holds for a series too.
        QTest::newRow("empty release date wins") << QByteArray(R"({"id":5,"media_type":"tv","name":"A","release_date":"","first_air_date":"2001-01-01"})") << true
                                                 << "SearchResult(source: ExternalSource.tmdb, externalId: tv/5, type: MediaType.series, title: A, year: null, overview: null, cover: null)";
        // A person is readable but is no title, and the film nested under known_for is not pulled
        // out in its place.
        QTest::newRow("person") << QByteArray(R"({"id":287,"media_type":"person","name":"Someone","known_for":[{"id":1,"media_type":"movie"}]})") << true << "none";
        QTest::newRow("no kind") << QByteArray(R"({"id":287,"title":"A"})") << true << "none";
        QTest::newRow("no title at all") << QByteArray(R"({"id":3,"media_type":"movie","title":null,"name":null})") << true << "none";
        // A title of spaces counts as no title, just like the null title and name above.
        QTest::newRow("blank title") << QByteArray(R"({"id":3,"media_type":"movie","title":"  "})") << true << "none";
        // JSON does not tell 603.0 from 603: the same whole number.
        QTest::newRow("id with a zero fraction") << QByteArray(R"({"id":603.0,"media_type":"movie","title":"A"})") << true
                                                 << "SearchResult(source: ExternalSource.tmdb, externalId: movie/603, type: MediaType.movie, title: A, year: null, overview: null, cover: null)";
        // A fraction is cut off, never rounded, and is no reason to refuse the answer.
        QTest::newRow("fractional id") << QByteArray(R"({"id":603.7,"media_type":"movie","title":"A"})") << true
                                       << "SearchResult(source: ExternalSource.tmdb, externalId: movie/603, type: MediaType.movie, title: A, year: null, overview: null, cover: null)";
        // The fraction is cut off before the upper limit applies: 4294967295.9 becomes 4294967295,
        // the largest 32-bit value, and is accepted.
        QTest::newRow("largest id with a fraction") << QByteArray(R"({"id":4294967295.9,"media_type":"tv","name":"A"})") << true
                                                    << "SearchResult(source: ExternalSource.tmdb, externalId: tv/4294967295, type: MediaType.series, title: A, year: null, overview: null, cover: null)";
        QTest::newRow("largest id") << QByteArray(R"({"id":4294967295,"media_type":"movie","title":"A"})") << true
                                    << "SearchResult(source: ExternalSource.tmdb, externalId: movie/4294967295, type: MediaType.movie, title: A, year: null, overview: null, cover: null)";
        // A poster path that is not one plain file name gives no cover.
        for (const char *path : {"../etc/passwd", "/a/b.jpg", "/..", "/x.jpg?y=1", "/x%2F.jpg", "https://evil.example/x.jpg", "/x y.jpg", "/x.jpg\n", ""}) {
            // Built as an object rather than written as text, so that Qt escapes the newline in
            // one of the paths. The item stays readable and mapped in all these rows; only its
            // cover is missing.
            QJsonObject item{{"id", 7}, {"media_type", "movie"}, {"title", "A"}, {"poster_path", QString::fromUtf8(path)}};
            // The newline is spelled out so that the row name stays on one line.
            QTest::newRow(qPrintable(QStringLiteral("poster %1").arg(QString::fromUtf8(path).replace('\n', "\\n"))))
                << QJsonDocument(item).toJson(QJsonDocument::Compact) << true
                << "SearchResult(source: ExternalSource.tmdb, externalId: movie/7, type: MediaType.movie, title: A, year: null, overview: null, cover: null)";
        }

        // Digits in quotes are not converted to a number; the type has to be right.
        QTest::newRow("id as text") << QByteArray(R"({"id":"603","media_type":"movie","title":"A"})") << false << "";
        QTest::newRow("huge id") << QByteArray(R"({"id":1e20,"media_type":"movie","title":"A"})") << false << "";
        // This is 2 to the power of 32, one more than the largest id accepted above.
        QTest::newRow("id beyond 32 bits") << QByteArray(R"({"id":4294967296,"media_type":"movie","title":"A"})") << false << "";
        // Cutting off the fraction gives 0, which is refused like the plain zero in the next row.
        QTest::newRow("fraction below one") << QByteArray(R"({"id":0.9,"media_type":"movie","title":"A"})") << false << "";
        QTest::newRow("id zero") << QByteArray(R"({"id":0,"media_type":"movie","title":"A"})") << false << "";
        QTest::newRow("negative id") << QByteArray(R"({"id":-3,"media_type":"movie","title":"A"})") << false << "";
        // Unlike the optional fields, the id must be there: missing and null are both refused.
        QTest::newRow("no id") << QByteArray(R"({"media_type":"movie","title":"A"})") << false << "";
        QTest::newRow("null id") << QByteArray(R"({"id":null,"media_type":"movie","title":"A"})") << false << "";
        QTest::newRow("title a number") << QByteArray(R"({"id":1,"media_type":"movie","title":42})") << false << "";
        QTest::newRow("kind an object") << QByteArray(R"({"id":1,"media_type":{},"title":"A"})") << false << "";
        // Optional fields may be missing or null, but a value of another type still makes the item
        // unreadable, even where the title and id are fine.
        QTest::newRow("overview a list") << QByteArray(R"({"id":1,"media_type":"movie","title":"A","overview":[]})") << false << "";
        QTest::newRow("poster a bool") << QByteArray(R"({"id":1,"media_type":"movie","title":"A","poster_path":false})") << false << "";
    }

    void readsItems()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        QFETCH(QString, mapped);
        // Stays empty when reading throws, which is how an unreadable item is recognised below.
        // Only TmdbFormatError is caught, so an exception of another type fails the test.
        std::optional<TmdbSearchItem> item;
        try {
            item = TmdbSearchItem::fromJson(parse(json));
        } catch (const TmdbFormatError &) {
        }
        QCOMPARE(item.has_value(), readable);
        if (!item)
            return;
        const std::optional<SearchResult> result = toSearchResult(*item, imageBase);
        QCOMPARE(result ? result->toString() : QStringLiteral("none"), mapped);
        // The writer gives back the keys it read.
        QCOMPARE(TmdbSearchItem::fromJson(item->toJson()), *item);
    }

    void readsResponses_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("count"); // -1: unreadable

        // A missing list, a null list and an empty list all mean no hits, not a broken answer.
        QTest::newRow("no results key") << QByteArray(R"({"page":1})") << 0;
        QTest::newRow("null results") << QByteArray(R"({"results":null})") << 0;
        QTest::newRow("empty results") << QByteArray(R"({"results":[]})") << 0;
        // The person is counted, because reading does not filter by kind; that happens in
        // toSearchResult.
        QTest::newRow("two") << QByteArray(R"({"results":[{"id":1,"media_type":"movie","title":"A"},{"id":2,"media_type":"person","name":"B"}]})") << 2;
        QTest::newRow("results an object") << QByteArray(R"({"results":{"id":1}})") << -1;
        QTest::newRow("results a text") << QByteArray(R"({"results":"none"})") << -1;
        QTest::newRow("entry a number") << QByteArray(R"({"results":[1]})") << -1;
        // A single unreadable entry refuses the whole answer: the good first entry is not returned
        // on its own.
        QTest::newRow("one bad id spoils the page") << QByteArray(R"({"results":[{"id":1,"media_type":"movie","title":"A"},{"id":"2","media_type":"movie","title":"B"}]})") << -1;
    }

    void readsResponses()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, count);
        // Starts at the value that stands for unreadable, so a throw leaves it as it is and can't
        // be mistaken for an empty page, which gives 0.
        int read = -1;
        try {
            read = int(TmdbSearchResponse::fromJson(parse(json)).results.size());
        } catch (const TmdbFormatError &) {
        }
        QCOMPARE(read, count);
    }

    void detailsPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("valid");
        QTest::newRow("tv") << "tv/1399" << true;
        QTest::newRow("movie") << "movie/603" << true;
        // A regular expression ending in a plain dollar sign would accept this, because that also
        // matches before a final newline. The check must reach the very end of the text.
        QTest::newRow("trailing newline") << "tv/1399\n" << false;
        QTest::newRow("leading slash") << "/tv/1399" << false;
        // The kind is compared with its case, and only tv and movie are accepted.
        QTest::newRow("capital kind") << "TV/1399" << false;
        QTest::newRow("person") << "person/5" << false;
        QTest::newRow("no id") << "movie/" << false;
        QTest::newRow("letters in id") << "movie/12a" << false;
        // Nothing may follow the digits, neither a further segment nor, as in the next row, a
        // query.
        QTest::newRow("extra segment") << "movie/12/videos" << false;
        QTest::newRow("query") << "movie/12?x=1" << false;
    }

    void detailsPaths()
    {
        QFETCH(QString, path);
        QFETCH(bool, valid);
        QCOMPARE(TmdbApi::isDetailsPath(path), valid);
    }

    void credentialForms_data()
    {
        QTest::addColumn<QString>("credential");
        QTest::addColumn<bool>("bearer");
        QTest::newRow("json web token") << TmdbStub::bearerToken << true;
        // Base64 of a JSON object usually starts with "eyJ", where the J comes from a letter
        // opening the first key. A digit gives "eyI" instead, so a check for "eyJ" would miss this
        // token.
        QTest::newRow("token of a key starting with a digit") << QString::fromLatin1(QByteArray("{\"1\":2}").toBase64(QByteArray::Base64UrlEncoding)) << true;
        QTest::newRow("api key") << TmdbStub::apiKey << false;
        // These letters decode to an opening brace, a space and zero bytes, which is no JSON
        // object. The prefix alone does not make a credential a token.
        QTest::newRow("starts with ey only") << "eyAAAA" << false;
        QTest::newRow("short") << "ey" << false;
    }

    void credentialForms()
    {
        QFETCH(QString, credential);
        QFETCH(bool, bearer);
        QCOMPARE(DirectTmdbApi::isBearerToken(credential), bearer);
    }

    void textForms()
    {
        // The status is part of the text only when the exception was given one, as the next case
        // shows.
        QCOMPARE(MediaSearchException(MediaSearchError::unexpectedStatus, "TMDB", 502).toString(),
                 QStringLiteral("MediaSearchException(TMDB: unexpectedStatus, status 502)"));
        QCOMPARE(MediaSearchException(MediaSearchError::missingApiKey, "TMDB").toString(),
                 QStringLiteral("MediaSearchException(TMDB: missingApiKey)"));
        // Only the id and title are set, so the text shows that absent fields print as null
        // instead of being left out.
        TmdbSearchItem item;
        item.id = 3;
        item.title = QStringLiteral("A");
        QCOMPARE(item.toString(), QStringLiteral("TmdbSearchItem(id: 3, mediaType: null, title: A, name: null, releaseDate: "
                                                 "null, firstAirDate: null, posterPath: null, overview: null)"));
    }
};

QTEST_GUILESS_MAIN(TstTmdbModels)
#include "tst_tmdb_models.moc"
