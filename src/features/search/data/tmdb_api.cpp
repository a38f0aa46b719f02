/*
 * Sends searches and title lookups to the TMDB catalogue, either directly or through the Korvel
 * server, and turns the answers into JSON objects. In both classes searchMulti() and details()
 * build a path and a query, the private get() does the exchange and reduces its failures to a
 * MediaSearchException, and objectOf() judges the status and decodes the body. The two differ in
 * how they authenticate and in the one status that has a meaning of its own: 401 when asking
 * directly, 503 through the server. Errors derived from std::logic_error pass through get()
 * unchanged.
 */
#include "features/search/data/tmdb_api.h"

#include "core/crypto/base64url.h"
#include "core/serve/serve_client.h"
#include "core/serve/serve_exceptions.h"
#include "features/search/domain/media_search_exception.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <stdexcept>

namespace korvel {

namespace {

// Runs before the path is joined to a request address, so that nothing but a kind and digits gets
// there. The exception is a std::logic_error, not a MediaSearchException: a wrong path is the
// caller's mistake, not a failed lookup.
void requireDetailsPath(const QString &path)
{
    if (!TmdbApi::isDetailsPath(path))
        throw std::invalid_argument("Invalid argument (path): expected movie/<id> or tv/<id>");
}

// The object a 200 answer holds. `refusedStatus` is the one other status the
// source gives a meaning of its own (`refused`); any other is unexpected.
QJsonObject objectOf(int status, const QByteArray &body, const QString &source, int refusedStatus,
                     MediaSearchError refused)
{
    if (status == 200)
        return TmdbApi::decodeObject(body, source);
    if (status == refusedStatus)
        throw MediaSearchException(refused, source);
    // The status travels along only here: a 500 becomes unexpectedStatus with 500, while a 401 to
    // the direct client becomes plain invalidApiKey.
    throw MediaSearchException(MediaSearchError::unexpectedStatus, source, status);
}

// An answer cut off at the size limit came, and was not what a catalogue
// sends; every other failed transfer is an unreachable catalogue.
MediaSearchError transportFailure(const std::exception_ptr &failure)
{
    // An exception_ptr can't be inspected directly, so it is thrown again to sort it by type. The
    // empty handler lets foreign types fall through to unreachable.
    try {
        std::rethrow_exception(failure);
    } catch (const HttpTransportException &error) {
        if (error.kind() == HttpTransportException::Kind::TooLarge)
            return MediaSearchError::invalidResponse;
    } catch (...) {
    }
    return MediaSearchError::unreachable;
}

} // namespace

bool TmdbApi::isDetailsPath(const QString &path)
{
    // Anchored at both ends: "$" alone would let "tv/1399\n" through.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("(movie|tv)/[0-9]+")));
    return pattern.match(path).hasMatch();
}

QJsonObject TmdbApi::decodeObject(const QByteArray &body, const QString &source)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts lazily: storing the result in a QString does the work, and only then does
    // hasError() tell anything. Being stateless, the decoder also reports a body that ends in the
    // middle of a character.
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        throw MediaSearchException(MediaSearchError::invalidResponse, source);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Valid JSON is not enough: a top-level list such as "[]" is refused as well, since callers
    // look up keys.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw MediaSearchException(MediaSearchError::invalidResponse, source);
    return document.object();
}

HttpLimits catalogueLimits()
{
    HttpLimits limits;
    // The two times cover different cases: a server sending one byte every 20 seconds never
    // reaches the 30 second limit, but is stopped at 60 seconds in all.
    limits.timeout = std::chrono::seconds(30);
    limits.totalTimeout = std::chrono::seconds(60);
    limits.maxBodyBytes = 4 * 1024 * 1024;
    return limits;
}

DirectTmdbApi::DirectTmdbApi(std::shared_ptr<QNetworkAccessManager> http, QString credential, QUrl apiBase,
                             HttpLimits limits)
    : http_(std::move(http))
    , credential_(std::move(credential))
    , apiBase_(std::move(apiBase))
    , limits_(limits)
{
}

bool DirectTmdbApi::isBearerToken(const QString &credential)
{
    // Three characters carry the first two bytes (and two bits more).
    if (credential.size() < 3)
        return false;
    // Four base64 characters make three bytes, so an "A" (six zero bits) fills up the group. "eyJ"
    // becomes "eyJA", which decodes to the bytes 7B 22 40; the first two are the brace and the
    // quotation mark. The third is partly filler and is not looked at.
    const std::optional<QByteArray> start = decodeBase64Url(credential.left(3) + QLatin1Char('A'));
    return start && start->startsWith("{\"");
}

QCoro::Task<DirectTmdbApi::Answer> DirectTmdbApi::get(QString path, QList<QPair<QString, QString>> query)
{
    if (credential_.isEmpty())
        throw MediaSearchException(MediaSearchError::missingApiKey, source);
    const bool bearer = isBearerToken(credential_);
    // A key becomes part of the address, a token goes into a header below; one request never
    // carries both.
    if (!bearer)
        query.append({QStringLiteral("api_key"), credential_});

    QUrl url = apiBase_;
    // The path is read in encoded form and set again in tolerant mode, so escapes in the base stay
    // escapes. Trailing slashes go because `path` brings its own: "/tmdb/" and "/3/search/multi"
    // give "/tmdb/3/search/multi".
    QString basePath = url.path(QUrl::FullyEncoded);
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + path, QUrl::TolerantMode);
    url.setQuery(encodeQuery(query), QUrl::TolerantMode);
    url.setFragment(QString());

    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    if (bearer)
        request.setRawHeader("Authorization", "Bearer " + credential_.toUtf8());

    // The coroutine's own reference keeps the network manager alive until the answer is in, even
    // if this object is released meanwhile.
    auto http = http_;
    HttpAnswer answer;
    try {
        answer = co_await httpExchange(http.get(), request, "GET", QByteArray(), limits_);
    } catch (const std::logic_error &) {
        // Has to stand before the general handler, which would report a programming error as an
        // unreachable catalogue.
        throw;
    } catch (...) {
        // The transport's own texts may carry the address, and with it the
        // credential: only the kind of failure goes on.
        throw MediaSearchException(transportFailure(std::current_exception()), source);
    }
    co_return Answer{answer.status, std::move(answer.body)};
}

QCoro::Task<QJsonObject> DirectTmdbApi::searchMulti(QString language, QString query)
{
    const Answer answer = co_await get(QStringLiteral("/3/search/multi"), {{QStringLiteral("query"), query.trimmed()},
                                                                          {QStringLiteral("language"), language},
                                                                          {QStringLiteral("include_adult"), QStringLiteral("false")}});
    co_return objectOf(answer.status, answer.body, source, 401, MediaSearchError::invalidApiKey);
}

QCoro::Task<std::optional<QJsonObject>> DirectTmdbApi::details(QString language, QString path)
{
    requireDetailsPath(path);
    const Answer answer = co_await get(QStringLiteral("/3/") + path, {{QStringLiteral("language"), language}});
    // Checked before objectOf(), which would turn 404 into unexpectedStatus; here it means that
    // the title is unknown, which is no failure.
    if (answer.status == 404)
        co_return std::nullopt;
    co_return objectOf(answer.status, answer.body, source, 401, MediaSearchError::invalidApiKey);
}

ServeTmdbApi::ServeTmdbApi(std::shared_ptr<ServeClient> client, HttpLimits limits)
    : client_(std::move(client))
    , limits_(limits)
{
}

QCoro::Task<ServeTmdbApi::Answer> ServeTmdbApi::get(QString path, QList<QPair<QString, QString>> query)
{
    auto client = client_;
    ServeRequest request;
    request.path = path;
    request.query = query;
    // Small answers with limits of their own, not those of the long uploads.
    request.limits = limits_;
    ServeResponse response;
    try {
        response = co_await client->send(std::move(request));
    } catch (const ServeMaintenanceException &error) {
        // The specific types come first, or the general handler would swallow what they carry: the
        // maintenance details here, the status of a refused sign-in below.
        throw MediaSearchException(MediaSearchError::maintenance, source, std::nullopt, error.maintenance());
    } catch (const ServeAuthException &error) {
        throw MediaSearchException(MediaSearchError::unexpectedStatus, source, error.status());
    } catch (const std::logic_error &) {
        throw;
    } catch (...) {
        throw MediaSearchException(transportFailure(std::current_exception()), source);
    }
    co_return Answer{response.status, std::move(response.body)};
}

QCoro::Task<QJsonObject> ServeTmdbApi::searchMulti(QString language, QString query)
{
    const Answer answer = co_await get(QStringLiteral("/api/v1/tmdb/search"),
                                       {{QStringLiteral("query"), query}, {QStringLiteral("language"), language}});
    // A 503 that arrives as an ordinary response means that the service is unavailable;
    // maintenance, thrown by send(), was already translated in get().
    co_return objectOf(answer.status, answer.body, source, 503, MediaSearchError::serviceUnavailable);
}

QCoro::Task<std::optional<QJsonObject>> ServeTmdbApi::details(QString language, QString path)
{
    requireDetailsPath(path);
    const Answer answer = co_await get(QStringLiteral("/api/v1/tmdb/") + path, {{QStringLiteral("language"), language}});
    if (answer.status == 404)
        co_return std::nullopt;
    co_return objectOf(answer.status, answer.body, source, 503, MediaSearchError::serviceUnavailable);
}

} // namespace korvel
