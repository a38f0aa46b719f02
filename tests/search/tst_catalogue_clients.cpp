/*
 * Drives the search repositories over real local HTTP and compares results, recorded requests and
 * failures. A typical case builds a fresh fixture, scripts a fault or record on one of its
 * servers, wraps a direct or relayed client in a repository and awaits one call. The direct way
 * reaches the stub and names its source TMDB; the relayed way reaches the local server and names
 * it Korvel. Later cases put the settings in front, so that one repository chooses between the two
 * ways for each call.
 */
#include "features/search/data/tmdb_api.h"
#include "features/search/data/tmdb_search_repository.h"
#include "features/settings/data/key_value_settings_repository.h"
#include "core/async/task.h"
#include "search_fixture.h"
#include "serve_maintenance.h"

#include <QElapsedTimer>
#include <QJsonDocument>

using namespace korvel;
using namespace korvel::test;

// The fault kind is a column type of its own in the tables and needs a metatype for that; errors
// travel through the tables as int and are cast back when compared.
Q_DECLARE_METATYPE(TmdbFault::Kind)
Q_DECLARE_METATYPE(MediaSearchError)

namespace {
// Serves both as the path a fault is bound to and as the path a recorded search request must have,
// so a change here shifts both.
const QString harbourPath = QStringLiteral("/3/search/multi");
}

// The direct and the relayed catalogue client against the TMDB stub and the
// local Korvel server: statuses, malformed answers, credentials, encoding.
class TstCatalogueClients : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row scripts one answer and names the failure it must become. An error status of 0 means
    // the exception carries no status: 401 becomes an invalid key without a number, while 500
    // becomes an unexpected status that carries 500.
    void directAnswers_data()
    {
        QTest::addColumn<TmdbFault::Kind>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("error"); // -1: success
        QTest::addColumn<int>("errorStatus");

        using K = TmdbFault::Kind;
        const int none = -1;
        QTest::newRow("canned page") << K::Answer << 200 << QJsonDocument(TmdbStub::realSearchPage()).toJson() << none << 0;
        QTest::newRow("401") << K::Answer << 401 << QByteArray(R"({"status_code":7,"success":false})")
                             << int(MediaSearchError::invalidApiKey) << 0;
        QTest::newRow("500") << K::Answer << 500 << QByteArray() << int(MediaSearchError::unexpectedStatus) << 500;
        QTest::newRow("429") << K::Answer << 429 << QByteArray(R"({"status_code":25})") << int(MediaSearchError::unexpectedStatus) << 429;
        QTest::newRow("404 on search") << K::Answer << 404 << QByteArray("{}") << int(MediaSearchError::unexpectedStatus) << 404;
        QTest::newRow("redirect is not followed") << K::Answer << 302 << QByteArray() << int(MediaSearchError::unexpectedStatus) << 302;
        // The text has the shape of JSON, but the bytes ff and fe never occur in UTF-8. The answer
        // must be refused as a whole, not repaired with replacement characters.
        QTest::newRow("not UTF-8") << K::Answer << 200 << QByteArray("{\"results\":[],\"x\":\"\xff\xfe\"}") << int(MediaSearchError::invalidResponse) << 0;
        QTest::newRow("not JSON") << K::Answer << 200 << QByteArray("<html>busy</html>") << int(MediaSearchError::invalidResponse) << 0;
        QTest::newRow("JSON list") << K::Answer << 200 << QByteArray("[1,2]") << int(MediaSearchError::invalidResponse) << 0;
        QTest::newRow("empty body") << K::Answer << 200 << QByteArray() << int(MediaSearchError::invalidResponse) << 0;
        QTest::newRow("cut JSON") << K::Answer << 200 << QByteArray(R"({"results":[{"id":1)") << int(MediaSearchError::invalidResponse) << 0;
        // The id is a string where a number belongs. One such item fails the entire answer; it is
        // not dropped from an otherwise good list.
        QTest::newRow("mistyped item") << K::Answer << 200 << QByteArray(R"({"results":[{"id":"1","media_type":"movie","title":"A"}]})")
                                       << int(MediaSearchError::invalidResponse) << 0;
        // The scripted body would parse as an empty result list, so only the broken transfer
        // reveals that something is missing. Expecting an unreachable catalogue keeps a cut answer
        // from passing as "nothing found".
        QTest::newRow("truncated transfer") << K::Truncated << 200 << QByteArray(R"({"results":[]})") << int(MediaSearchError::unreachable) << 0;
        QTest::newRow("connection dropped") << K::Close << 200 << QByteArray() << int(MediaSearchError::unreachable) << 0;
        // Nothing arrives at all, so this row lasts until the idle limit of 500 ms that the test
        // sets.
        QTest::newRow("no answer") << K::Hang << 200 << QByteArray() << int(MediaSearchError::unreachable) << 0;
        // One byte every 100 ms: slower in total than the 500 ms idle limit,
        // but never quiet for that long.
        QTest::newRow("slow but steady") << K::Dribble << 200 << QByteArray(R"({"results":[]})") << none << 0;
        // It came, and no catalogue sends that much: not an unreachable one.
        QTest::newRow("over the size cap") << K::Answer << 200 << QByteArray(catalogueLimits().maxBodyBytes + 1, ' ')
                                           << int(MediaSearchError::invalidResponse) << 0;
    }

    // An answer that announces 100,000 bytes and sends one every half second
    // is never quiet for the idle limit; the overall limit ends it, with the
    // error of an unreachable catalogue. An answer over the size cap is an
    // unexpected one, by either way.
    void overlongAnswersEndWithTheirError_data()
    {
        // The relayed column chooses which server is scripted and which client is used. The
        // oversize column is read only on the relayed side, which is why no direct row sets it.
        QTest::addColumn<bool>("relayed");
        QTest::addColumn<bool>("oversize");
        QTest::addColumn<int>("error");
        QTest::newRow("direct, trickling") << false << false << int(MediaSearchError::unreachable);
        QTest::newRow("relayed, trickling") << true << false << int(MediaSearchError::unreachable);
        QTest::newRow("relayed, over the size cap") << true << true << int(MediaSearchError::invalidResponse);
    }

    // Checks both that the call ends with the right error and that it ends in time, since a
    // missing overall limit would show only as a very long wait.
    void overlongAnswersEndWithTheirError()
    {
        QFETCH(bool, relayed);
        QFETCH(bool, oversize);
        QFETCH(int, error);
        CatalogueFixture fixture;
        // At one byte every half second these 100,000 bytes would take about 50,000 seconds, so
        // the trickling rows can end in time only through the overall limit of 1500 ms.
        const QByteArray body(100000, ' ');
        const int totalMs = 1500;
        std::shared_ptr<TmdbApi> api;
        if (relayed) {
            // The fault sits on the relay's search path of the local server, so the client's other
            // requests to that server are left alone.
            ServerFault fault;
            fault.kind = oversize ? ServerFault::Kind::OversizeDeclared : ServerFault::Kind::Trickle;
            fault.path = QStringLiteral("/api/v1/tmdb/search");
            fault.status = 200;
            fault.body = body;
            fault.delayMs = 500;
            // Twice the client's cap, so the size is clearly over the limit and not a matter of
            // one byte.
            fault.streamBytes = catalogueLimits().maxBodyBytes * 2;
            fault.times = -1;
            fixture.serve.addFault(fault);
            api = fixture.relay(totalMs);
        } else {
            TmdbFault fault = TmdbFault::of(TmdbFault::Kind::Dribble, harbourPath);
            fault.status = 200;
            fault.body = body;
            fault.intervalMs = 500;
            fault.times = -1;
            fixture.tmdb.addFault(fault);
            // Idle limit well above the pause between bytes.
            api = fixture.direct(TmdbStub::apiKey, 2000, totalMs);
        }
        // The repository takes the client, the language to ask in and the base address for cover
        // images. It sees only the common client type, so the same code tests both ways.
        TmdbSearchRepository repository(api, QStringLiteral("en-US"), fixture.tmdb.baseUrl());
        // Started after the fixture is built, so starting the servers does not count against the
        // limit.
        QElapsedTimer timer;
        timer.start();
        const std::optional<MediaSearchException> failure = searchFailureOf(repository.search(QStringLiteral("harbour")));
        qInfo("ended after %lld ms", timer.elapsed());
        QVERIFY(failure);
        // The source name is taken from the client under test, which lets one comparison serve the
        // direct and the relayed rows. No status is expected, even though the scripted one is 200.
        QCOMPARE(*failure, MediaSearchException(MediaSearchError(error), api->sourceName()));
        // Allows 4500 ms in all: the overall limit of 1500 ms plus 3000 ms of slack for a slow
        // machine.
        QVERIFY2(timer.elapsed() < totalMs + 3000, "the answer ran past its overall limit");
    }

    // Runs one row of the table against a fresh stub and turns the outcome into either no failure
    // or one exact exception, compared with its source and status.
    void directAnswers()
    {
        QFETCH(TmdbFault::Kind, kind);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, error);
        QFETCH(int, errorStatus);

        CatalogueFixture fixture;
        TmdbFault fault;
        fault.kind = kind;
        fault.path = harbourPath;
        fault.status = status;
        fault.body = body;
        // Used by the slow row: its 14 bytes at 100 ms each take about 1.4 seconds in total,
        // nearly three times the idle limit of 500 ms, yet no single pause comes near that limit.
        fault.intervalMs = 100;
        // Every time: the network layer sends a GET again once when the
        // connection drops before an answer.
        fault.times = -1;
        fixture.tmdb.addFault(fault);
        TmdbSearchRepository repository(fixture.direct(TmdbStub::apiKey, 500), QStringLiteral("en-US"), fixture.tmdb.baseUrl());

        QString other;
        const std::optional<MediaSearchException> failure = searchFailureOf(repository.search(QStringLiteral("harbour")), &other);
        // An exception of another type also leaves the failure empty. Checking its text first
        // keeps such a fault from counting as a success in the rows that expect none.
        QVERIFY2(other.isEmpty(), qPrintable(other));
        if (error < 0) {
            QVERIFY2(!failure, failure ? qPrintable(failure->toString()) : "");
            return;
        }
        QVERIFY(failure);
        QCOMPARE(*failure, MediaSearchException(MediaSearchError(error), QStringLiteral("TMDB"),
                                                errorStatus ? std::optional<int>(errorStatus) : std::nullopt));
        // The credential travels in the address: no failure text carries it.
        QVERIFY(!QString::fromUtf8(failure->what()).contains(TmdbStub::apiKey));
    }

    // Follows a full canned page through the repository and then looks at the request that fetched
    // it, so mapping and request form are checked together.
    void directSearchMapsTheRealShape()
    {
        CatalogueFixture fixture;
        fixture.tmdb.setSearchAnswer(QJsonDocument(TmdbStub::realSearchPage()).toJson());
        TmdbSearchRepository repository(fixture.direct(), QStringLiteral("de-DE"), fixture.tmdb.baseUrl());
        // The padding is deliberate: the request checked below must carry the bare word, which
        // shows that the repository trims the query before sending it.
        const QList<SearchResult> results = await(repository.search(QStringLiteral("  harbour ")));
        QCOMPARE(results.size(), 9);
        // The cover address is joined from the image base given to the repository, the size folder
        // w342 and the file name in the record. Here the base is the stub's address, so the
        // expected text follows its port.
        QCOMPARE(results.first().cover->toString(), fixture.tmdb.baseUrl().toString() + "/t/p/w342/midnight.jpg");

        const TmdbRequest request = fixture.tmdb.requests().constLast();
        QCOMPARE(request.path, harbourPath);
        QCOMPARE(request.value("query"), QStringLiteral("harbour"));
        QCOMPARE(request.value("language"), QStringLiteral("de-DE"));
        QCOMPARE(request.value("include_adult"), QStringLiteral("false"));
        QCOMPARE(request.header("Accept"), QByteArray("application/json"));
    }

    // Queries with characters that mean something in an address or lie outside ASCII. Unescaped,
    // the "&" in "Fast & Furious" would start a new parameter, the "#" would start the fragment,
    // and a "+" may be read back as a space.
    void queriesArriveIntact_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("plus signs") << "C++";
        QTest::newRow("ampersand") << "Fast & Furious";
        QTest::newRow("equals and hash") << "a=b #1";
        QTest::newRow("percent") << "100% wolf";
        QTest::newRow("accents") << "Amélie";
        QTest::newRow("japanese") << "千と千尋";
    }

    // Sends each query both ways, because the direct and the relayed client each build their own
    // request and each could get the escaping wrong.
    void queriesArriveIntact()
    {
        QFETCH(QString, query);
        CatalogueFixture fixture;
        TmdbSearchRepository direct(fixture.direct(), QStringLiteral("en-US"), fixture.tmdb.baseUrl());
        await(direct.search(query));
        QCOMPARE(fixture.tmdb.requests().constLast().value("query"), query);

        TmdbSearchRepository relayed(fixture.relay(), QStringLiteral("en-US"), fixture.tmdb.baseUrl());
        await(relayed.search(query));
        // Full decoding is needed here: the default form of QUrlQuery may leave sequences such as
        // %25 escaped, and "100% wolf" would then differ although it was sent correctly.
        QCOMPARE(fixture.serve.requests().constLast().query.queryItemValue("query", QUrl::FullyDecoded), query);
    }

    // Whitespace alone trims to an empty query. The answer is an empty list, not a failure, and
    // the catalogue is not asked.
    void blankQuerySendsNothing()
    {
        CatalogueFixture fixture;
        TmdbSearchRepository direct(fixture.direct(), QStringLiteral("en-US"), fixture.tmdb.baseUrl());
        QVERIFY(await(direct.search(QStringLiteral(" \t "))).isEmpty());
        QCOMPARE(fixture.tmdb.requests().size(), 0);
    }

    // An API key goes only into "api_key"; a token only into the header.
    void credentialForms()
    {
        // The same client type takes both forms of credential and must tell them apart itself; the
        // test passes each as a plain string with no hint of its kind.
        CatalogueFixture fixture;
        // The repository is a temporary. It lives until the end of the full expression, and so
        // until await has returned, which the running task relies on. The empty image base does no
        // harm, as covers are not looked at here.
        await(TmdbSearchRepository(fixture.direct(TmdbStub::apiKey), "en-US", QUrl()).search("glass"));
        TmdbRequest request = fixture.tmdb.requests().constLast();
        QCOMPARE(request.value("api_key"), TmdbStub::apiKey);
        QVERIFY(request.header("Authorization").isEmpty());

        const QList<SearchResult> results =
            await(TmdbSearchRepository(fixture.direct(TmdbStub::bearerToken), "en-US", QUrl()).search("glass"));
        // The stub finds two titles for "glass". The later tests that search for this word
        // directly count on the same number.
        QCOMPARE(results.size(), 2);
        request = fixture.tmdb.requests().constLast();
        // Both places are checked: a token that also appeared in the address would still get a
        // good answer from the stub.
        QVERIFY(!request.query.hasQueryItem("api_key"));
        QCOMPARE(request.header("Authorization"), "Bearer " + TmdbStub::bearerToken.toUtf8());

        // Without a credential nothing is sent.
        fixture.tmdb.clearRequests();
        // The log was emptied just before, so the zero at the end covers exactly these two calls.
        // Search and details must both report the missing key themselves, before any request goes
        // out.
        QCOMPARE(searchFailureText(TmdbSearchRepository(fixture.direct(QString()), "en-US", QUrl()).search("glass")),
                 MediaSearchException(MediaSearchError::missingApiKey, "TMDB").toString());
        QCOMPARE(searchFailureText(TmdbSearchRepository(fixture.direct(QString()), "en-US", QUrl())
                                      .details(ExternalSource::tmdb, "movie/603")), MediaSearchException(MediaSearchError::missingApiKey, "TMDB").toString());
        QCOMPARE(fixture.tmdb.requests().size(), 0);
    }

    // Looks up single records by path, first through both clients for the shared behaviour, then
    // through the direct one for paths and records that are not acceptable.
    void details()
    {
        CatalogueFixture fixture;
        // The casts give both pointers the common client type, which the braced list needs because
        // its elements must share one type.
        for (const std::shared_ptr<TmdbApi> &api : {std::static_pointer_cast<TmdbApi>(fixture.direct()),
                                                    std::static_pointer_cast<TmdbApi>(fixture.relay())}) {
            TmdbSearchRepository repository(api, QStringLiteral("en-US"), fixture.tmdb.baseUrl());
            // The record carries no kind; the path gives it.
            const std::optional<SearchResult> series = await(repository.details(ExternalSource::tmdb, "tv/1399"));
            QVERIFY(series);
            QVERIFY(series->type == MediaType::series);
            QCOMPARE(series->externalId, QStringLiteral("tv/1399"));
            QVERIFY(!series->title.isEmpty());
            // Unknown to the catalogue (404).
            QVERIFY(!await(repository.details(ExternalSource::tmdb, "movie/999999")));
        }

        // Paths that are no catalogue path give none without a request.
        TmdbSearchRepository repository(fixture.direct(), QStringLiteral("en-US"), fixture.tmdb.baseUrl());
        // Emptied so that the count after the loop covers only the refused paths.
        fixture.tmdb.clearRequests();
        // Covers a wrong kind, an empty id, a letter in the id, a trailing newline and a step out
        // of the folder. The newline matters because "$" in a regular expression also matches just
        // before a final line break, so a loosely anchored pattern would accept "tv/1399\n".
        for (const char *path : {"person/5", "movie/", "movie/12a", "tv/1399\n", "../3/configuration"})
            QVERIFY(!await(repository.details(ExternalSource::tmdb, QString::fromUtf8(path))));
        QCOMPARE(fixture.tmdb.requests().size(), 0);
        // The client itself refuses them as a programming fault.
        QString other;
        // No search failure is found here, since another type of exception is thrown; its text
        // lands in the second argument. The repository above filters such paths out, so a caller
        // going through it never meets this exception.
        QVERIFY(!searchFailureOf(fixture.direct()->details("en-US", "person/5"), &other));
        QVERIFY(other.contains(QStringLiteral("expected movie/<id> or tv/<id>")));

        // A record whose id is mistyped is unreadable.
        fixture.tmdb.setDetails("movie/77", QJsonObject{{"id", "77"}, {"title", "A"}});
        QCOMPARE(searchFailureText(repository.details(ExternalSource::tmdb, "movie/77")), MediaSearchException(MediaSearchError::invalidResponse, "TMDB").toString());
    }

    // A description is optional, so one that is blank, null or of the wrong type counts as absent
    // instead of failing the call. Only a failed request is an error.
    void overviews()
    {
        CatalogueFixture fixture;
        TmdbSearchRepository repository(fixture.direct(), QStringLiteral("fr-FR"), fixture.tmdb.baseUrl());
        // The spaces around the text must be gone from the result, as the comparison below expects
        // the bare sentence.
        fixture.tmdb.setDetails("movie/1", QJsonObject{{"id", 1}, {"title", "A"}, {"overview", "  Une histoire.  "}});
        fixture.tmdb.setDetails("movie/2", QJsonObject{{"id", 2}, {"title", "B"}, {"overview", ""}});
        fixture.tmdb.setDetails("movie/3", QJsonObject{{"id", 3}, {"title", "C"}, {"overview", QJsonValue::Null}});
        // A number in place of the text gives none, whereas a mistyped id makes the entire record
        // unreadable.
        fixture.tmdb.setDetails("movie/4", QJsonObject{{"id", 4}, {"title", "D"}, {"overview", 12}});
        QCOMPARE(await(repository.overview(ExternalSource::tmdb, "movie/1")), std::optional<QString>("Une histoire."));
        QCOMPARE(fixture.tmdb.requests().constLast().value("language"), QStringLiteral("fr-FR"));
        QVERIFY(!await(repository.overview(ExternalSource::tmdb, "movie/2")));
        QVERIFY(!await(repository.overview(ExternalSource::tmdb, "movie/3")));
        QVERIFY(!await(repository.overview(ExternalSource::tmdb, "movie/4")));
        // An id the stub does not know also gives none, so a caller cannot tell it from a record
        // without a description.
        QVERIFY(!await(repository.overview(ExternalSource::tmdb, "movie/404404")));
        // Failures reach the caller.
        fixture.tmdb.addFault(TmdbFault::answer("/3/movie/1", 503));
        QCOMPARE(searchFailureText(repository.overview(ExternalSource::tmdb, "movie/1")), MediaSearchException(MediaSearchError::unexpectedStatus, "TMDB", 503).toString());
    }

    // The relay's own mapping of statuses. A 503 means the service is unavailable and carries no
    // number, whatever its body says; other error statuses stay unexpected and keep theirs.
    void relayedAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("errorStatus");
        QTest::newRow("503") << 503 << QByteArray(R"({"error":{"code":"tmdb_unavailable"}})") << int(MediaSearchError::serviceUnavailable) << 0;
        QTest::newRow("503 outage without a window") << 503 << QByteArray() << int(MediaSearchError::serviceUnavailable) << 0;
        QTest::newRow("500 with a code") << 500 << QByteArray(R"({"error":{"code":"boom"}})") << int(MediaSearchError::unexpectedStatus) << 500;
        QTest::newRow("429") << 429 << QByteArray(R"({"error":{"code":"rate_limited"}})") << int(MediaSearchError::unexpectedStatus) << 429;
        QTest::newRow("not JSON") << 200 << QByteArray("nope") << int(MediaSearchError::invalidResponse) << 0;
        // The byte c3 opens a two-byte sequence, but 28 is an ordinary bracket and cannot complete
        // it, so the body is not valid UTF-8.
        QTest::newRow("not UTF-8") << 200 << QByteArray("{\"a\":\"\xc3\x28\"}") << int(MediaSearchError::invalidResponse) << 0;
    }

    // The same comparison as for direct answers, but the exception must name Korvel: the user is
    // told which service failed, not which catalogue stands behind it.
    void relayedAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, error);
        QFETCH(int, errorStatus);
        CatalogueFixture fixture;
        ServerFault fault;
        fault.path = QStringLiteral("/api/v1/tmdb/search");
        fault.status = status;
        fault.body = body;
        fault.times = -1;
        fixture.serve.addFault(fault);
        TmdbSearchRepository repository(fixture.relay(), QStringLiteral("en-US"), fixture.tmdb.baseUrl());
        const auto failure = searchFailureOf(repository.search(QStringLiteral("glass")));
        QVERIFY(failure);
        QCOMPARE(*failure, MediaSearchException(MediaSearchError(error), QStringLiteral("Korvel"),
                                                errorStatus ? std::optional<int>(errorStatus) : std::nullopt));
    }

    void relayedSearch()
    {
        CatalogueFixture fixture;
        TmdbSearchRepository repository(fixture.relay(), QStringLiteral("ja-JP"), fixture.tmdb.baseUrl());
        const QList<SearchResult> results = await(repository.search(QStringLiteral("Glass")));
        // One hit here against two from the stub for the same word, because the local server
        // answers from its own catalogue.
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.first().externalId, QStringLiteral("movie/603"));
        const RecordedRequest request = fixture.serve.requests().constLast();
        QCOMPARE(request.path, QStringLiteral("/api/v1/tmdb/search"));
        QCOMPARE(request.query.queryItemValue("language"), QStringLiteral("ja-JP"));
        // The test sets up no token itself, yet the relayed request must carry one.
        QVERIFY(!request.bearer().isEmpty());
    }

    // An outage alone gives "service unavailable"; together with an announced window that covers
    // the present moment it must become the maintenance error, with the window attached.
    void relayDuringMaintenance()
    {
        CatalogueFixture fixture;
        // The fixture's maintenance check runs on the system clock, so the window has to be placed
        // around the actual time.
        const Instant now = SystemClock().now();
        // Began five minutes ago and lasts another hour, so the present lies well inside it
        // however long the test takes. The code is the helper's default, "deploy", which is
        // checked at the end.
        fixture.serve.setMaintenanceDocument(maintenanceWindow(now - std::chrono::minutes(5), now + std::chrono::hours(1)));
        fixture.serve.setOutage(true);
        TmdbSearchRepository repository(fixture.relay(), QStringLiteral("en-US"), fixture.tmdb.baseUrl());
        const auto failure = searchFailureOf(repository.search(QStringLiteral("glass")));
        QVERIFY(failure);
        QCOMPARE(failure->error(), MediaSearchError::maintenance);
        QCOMPARE(failure->source(), QStringLiteral("Korvel"));
        QVERIFY(failure->maintenance());
        QVERIFY(failure->maintenance()->code == MaintenanceCode::deploy);
    }

    void relayUnreachable()
    {
        CatalogueFixture fixture;
        ServerFault fault;
        fault.kind = ServerFault::Kind::Close;
        // The wildcard covers search and details alike, so one fault serves both calls below. It
        // stays in force without end, because a GET may be sent again after a dropped connection.
        fault.path = QStringLiteral("/api/v1/tmdb/*");
        fault.times = -1;
        fixture.serve.addFault(fault);
        TmdbSearchRepository repository(fixture.relay(), QStringLiteral("en-US"), fixture.tmdb.baseUrl());
        QCOMPARE(searchFailureText(repository.search(QStringLiteral("glass"))), MediaSearchException(MediaSearchError::unreachable, "Korvel").toString());
        QCOMPARE(searchFailureText(repository.details(ExternalSource::tmdb, "movie/603")), MediaSearchException(MediaSearchError::unreachable, "Korvel").toString());
    }

    // The settings are read on every call: source and language apply to the
    // very next request.
    void settingsApplyToTheNextCall()
    {
        CatalogueFixture fixture;
        auto settings = std::make_shared<FakeSettingsRepository>();
        // Captured by reference below, so a later assignment to this list reaches the repository
        // without building a new one.
        QStringList deviceLanguages{QStringLiteral("fr")};
        SettingsAwareSearchRepository repository(settings, fixture.http, fixture.client,
                                                 [&deviceLanguages] { return deviceLanguages; },
                                                 {fixture.tmdb.baseUrl(), fixture.tmdb.baseUrl()});
        // Untouched settings choose the relay, and with the system language the device's "fr"
        // becomes the full tag fr-FR.
        QCOMPARE(repository.sourceName(), QStringLiteral("Korvel"));
        await(repository.search(QStringLiteral("glass")));
        QCOMPARE(fixture.serve.count("GET", "/api/v1/tmdb/search"), 1);
        QCOMPARE(fixture.serve.requests().constLast().query.queryItemValue("language"), QStringLiteral("fr-FR"));
        QCOMPARE(fixture.tmdb.requests().size(), 0);

        // The fields are changed in place and nothing is announced, so the repository can notice
        // only by reading the settings again.
        settings->settings.searchProvider = SearchProvider::tmdb;
        settings->settings.tmdbApiKey = TmdbStub::apiKey;
        settings->settings.language = AppLanguage::japanese;
        QCOMPARE(repository.sourceName(), QStringLiteral("TMDB"));
        QCOMPARE(await(repository.search(QStringLiteral("glass"))).size(), 2);
        QCOMPARE(fixture.tmdb.requests().constLast().value("language"), QStringLiteral("ja-JP"));
        // Still one: the second search went to TMDB and not to the relay as well.
        QCOMPARE(fixture.serve.count("GET", "/api/v1/tmdb/search"), 1);

        // The device's languages count for the system choice: the first one
        // the program speaks.
        settings->settings.language = AppLanguage::system;
        // Portuguese comes first but is passed over, and Spanish is used, giving es-ES.
        deviceLanguages = {QStringLiteral("pt"), QStringLiteral("es")};
        QVERIFY(await(repository.details(ExternalSource::tmdb, QStringLiteral("movie/603"))));
        QCOMPARE(fixture.tmdb.requests().constLast().value("language"), QStringLiteral("es-ES"));

        // With TMDB chosen and no key, the call fails and does not fall back to the relay.
        settings->settings.tmdbApiKey.clear();
        QCOMPARE(searchFailureText(repository.search(QStringLiteral("glass"))), MediaSearchException(MediaSearchError::missingApiKey, "TMDB").toString());
    }

    // The user's TMDB key is read from the keyring after the start; asking
    // TMDB before it is known waits for it, then asks with it, where it used
    // to fail at once as if no key were set.
    void callsWaitForTheStoredKey_data()
    {
        // Search and details are separate entry points, so each has to wait for the key on its
        // own.
        QTest::addColumn<bool>("details");
        QTest::newRow("search") << false;
        QTest::newRow("details") << true;
    }
    void callsWaitForTheStoredKey()
    {
        QFETCH(bool, details);
        CatalogueFixture fixture;
        // Source and key are stored before the settings open, as they would be after an earlier
        // run of the program.
        fixture.preferences->values->insert(QStringLiteral("search.source"), enumName(SearchProvider::tmdb));
        fixture.secure->entries.insert(QStringLiteral("search.tmdbApiKey"), TmdbStub::apiKey);
        // Must come before the settings are opened: the read of the key then stays pending, and
        // opening has to finish without it.
        fixture.secure->holdReads();
        auto settings = await(KeyValueSettingsRepository::open(fixture.preferences, fixture.secure));
        SettingsAwareSearchRepository repository(settings, fixture.http, fixture.client,
                                                 [] { return QStringList{QStringLiteral("en")}; },
                                                 {fixture.tmdb.baseUrl(), fixture.tmdb.baseUrl()});
        // Holds the result and also marks the end of the call: it stays empty for as long as the
        // call is waiting.
        std::optional<QString> outcome;
        // The closure captures by reference and is itself a coroutine, so it must outlive its
        // suspension. Keeping it in a named variable does that; a temporary would be gone while
        // the call still waits for the key.
        auto asking = [&]() -> QCoro::Task<void> {
            try {
                if (details)
                    outcome = (co_await repository.details(ExternalSource::tmdb, QStringLiteral("movie/603")))
                                  ? QStringLiteral("found")
                                  : QStringLiteral("none");
                else
                    outcome = QString::number((co_await repository.search(QStringLiteral("glass"))).size());
            } catch (const MediaSearchException &failure) {
                outcome = failure.toString();
            }
        };
        spawn(asking());
        // Waits for the pending read or for an early end, so a call that wrongly finishes without
        // the key is caught at once by the next check and not by a timeout.
        QVERIFY(waitUntil([&] { return fixture.secure->waitingReads() == 1 || outcome; }));
        QVERIFY2(!outcome, qPrintable(*outcome));
        QCOMPARE(fixture.tmdb.requests().size(), 0);
        // Only now does the key become known. The call must then go on by itself, without being
        // asked again.
        fixture.secure->releaseReads();
        QVERIFY(waitUntil([&] { return outcome.has_value(); }, 10000));
        QCOMPARE(*outcome, details ? QStringLiteral("found") : QStringLiteral("2"));
        // Exactly one request: waiting must not lead to a first attempt without the key.
        QCOMPARE(fixture.tmdb.requests().size(), 1);
    }
};

// Runs with an event loop but no window system. The generated file is included after it because
// the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TstCatalogueClients)
#include "tst_catalogue_clients.moc"
