/*
 * Plays the korvel API over HTTP on the loopback interface, with accounts, sessions, pairings,
 * records and blobs held in memory. handleRequest() records a request, searches it for secrets,
 * lets a planted fault or an outage take over, and otherwise passes it to route(), which splits
 * the work by area; deliver() then sends the answer, at once or late. Sessions are found through
 * two token indexes that must change together with sessions_. Sync positions come from one
 * counter, seq_, shared by all accounts. Call start() before asking for a URL, because the port is
 * known only then.
 */
#include "support/korvel_test_server.h"

#include "core/crypto/base64url.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace korvel::test {

namespace {
// Accepts connections that acknowledge what arrives at once. Qt's HTTP client
// leaves Nagle on and writes a request's head apart from its body; on
// loopback (64 KB segments) a body over 16 KB that fills less than two
// segments then waits for the head's acknowledgement, which the kernel
// delays by 40 ms on a keep-alive connection. Across a real network the body
// fills whole segments, acknowledged at once, so that wait is a loopback
// artefact in every upload's time. Answers go out unbuffered, as a
// production server sends them.
class TunedTcpServer : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        // Without a usable descriptor the socket never joins the pending connections, so it is
        // deleted here instead of staying with the server as its parent.
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
#ifdef TCP_QUICKACK
        // The kernel falls back to delayed acknowledgements after a while:
        // set again on every arrival, which also sends a pending one.
        QObject::connect(socket, &QIODevice::readyRead, socket, [descriptor] {
            int one = 1;
            ::setsockopt(int(descriptor), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
        });
#endif
        // A server that overrides incomingConnection() has to queue the socket itself; without
        // this call the HTTP server would never be given the connection.
        addPendingConnection(socket);
    }
};

// The collections checkRecord() accepts. A pushed record that names another one makes the whole
// push fail with 400.
const QStringList collections{QStringLiteral("media_items"), QStringLiteral("media_lists"),
                              QStringLiteral("list_entries")};

// Turns random bytes into text that fits in a header or a URL. The default 24 bytes give 32
// characters, as each three bytes become four and no padding is needed.
QString randomToken(int bytes = 24)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char &c : raw)
        c = char(QRandomGenerator::global()->bounded(256));
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "UNKNOWN";
    }
}

bool isInteger(const QJsonValue &value)
{
    // Qt stores whole JSON numbers as 64-bit integers and toVariant() shows which kind it holds:
    // 12 gives LongLong and passes, 1.5 gives Double and fails. isDouble() is true for both, and
    // keeps strings out.
    return value.isDouble() && value.toVariant().typeId() == QMetaType::LongLong;
}

// Unpadded base32, needed by inspect() to recognise a secret written in that form. Bits gather in
// buffer and leave five at a time from the top; the mask drops those already written. The single
// byte 0xFF gives index 31, '7', then its last three bits are filled up with zeros to 28, '4', so
// the result is "74".
QByteArray base32(const QByteArray &bytes)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QByteArray out;
    int buffer = 0;
    int bits = 0;
    for (unsigned char byte : bytes) {
        buffer = (buffer << 8) | byte;
        bits += 8;
        while (bits >= 5) {
            out += alphabet[(buffer >> (bits - 5)) & 31];
            bits -= 5;
        }
    }
    if (bits > 0)
        out += alphabet[(buffer << (5 - bits)) & 31];
    return out;
}

bool looksLikeImage(const QByteArray &bytes)
{
    // Compares the opening bytes of PNG, JPEG, GIF and WebP. WebP needs two tests because a
    // four-byte length stands between "RIFF" and "WEBP".
    return bytes.startsWith("\x89PNG\r\n\x1a\n") || bytes.startsWith("\xff\xd8\xff") || bytes.startsWith("GIF8")
           || (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP");
}

// Bytes that parse as JSON are readable content, so checkRecord() and the blob upload refuse them
// as not encrypted. Empty input does not parse and gives false; the callers' length checks deal
// with it.
bool isPlainJson(const QByteArray &bytes)
{
    QJsonParseError error;
    QJsonDocument::fromJson(bytes, &error);
    return error.error == QJsonParseError::NoError;
}

// Stands in when a test has set no catalogue answers of its own. Films carry a title, series and
// people a name, and routeTmdb() has to read both.
QJsonArray builtInCatalogue()
{
    return QJsonArray{
        QJsonObject{{"id", 603}, {"media_type", "movie"}, {"title", "Glass Harbour"}, {"release_date", "1999-03-31"},
                    {"poster_path", "/glass.jpg"}, {"overview", "A harbour town keeps a secret."}},
        QJsonObject{{"id", 1399}, {"media_type", "tv"}, {"name", "Northern Crowns"}, {"first_air_date", "2011-04-17"},
                    {"poster_path", "/crowns.jpg"}, {"overview", "Families fight over a northern throne."}},
        QJsonObject{{"id", 287}, {"media_type", "person"}, {"name", "Harbour Crown"}},
    };
}
} // namespace

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    return headerValue(headers, name);
}

QString RecordedRequest::bearer() const
{
    const QByteArray value = header("Authorization");
    // The scheme is matched with its exact case and one space; a missing header or another scheme
    // gives an empty string, which identify() treats as no token. The 7 below is the length of
    // "Bearer ".
    if (!value.startsWith("Bearer "))
        return QString();
    return QString::fromUtf8(value.mid(7));
}

KorvelTestServer::KorvelTestServer(QObject *parent)
    : QAbstractHttpServer(parent)
{
}

KorvelTestServer::~KorvelTestServer() = default;

// Listens on loopback only. Port 0 lets the system pick a free one, which is why the port is read
// back from the server afterwards. Returns false, with nothing left behind, when the port cannot
// be opened.
bool KorvelTestServer::start(quint16 port)
{
    auto *server = new TunedTcpServer(this);
    if (!server->listen(QHostAddress::LocalHost, port)) {
        delete server;
        return false;
    }
    // bind() expects a server that is already listening, so this has to follow listen().
    bind(server);
    port_ = server->serverPort();
    return port_ != 0;
}

QUrl KorvelTestServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_));
}

QUrl KorvelTestServer::maintenanceUrl() const
{
    return maintenanceUrlAt(baseUrl());
}

// Replaces only the path, so scheme, host and port stay those of the given base.
QUrl KorvelTestServer::maintenanceUrlAt(QUrl base)
{
    base.setPath(maintenancePath);
    return base;
}

// The server's clock in seconds. Expiry times are both set and checked with it, so shifting
// clockOffset_ ages tokens and pairings without any waiting.
qint64 KorvelTestServer::now() const
{
    return QDateTime::currentSecsSinceEpoch() + clockOffset_;
}

// Order counts: takeFault() searches from the front, so of two faults that match the same request
// the one added first is used.
void KorvelTestServer::addFault(ServerFault fault)
{
    faults_.append(std::move(fault));
}

void KorvelTestServer::clearFaults()
{
    faults_.clear();
}

// Moves the expiry one second into the past, which identify() refuses. The refresh tokens still
// work, so a client can recover through auth/token. Anonymous tokens are not touched.
void KorvelTestServer::expireAccessTokens()
{
    for (DeviceSession &session : sessions_)
        session.accessExpiresAt = now() - 1;
}

// Forgets the tokens altogether. Since auth/refresh looks the old token up in the same map, an
// anonymous client cannot renew and has to ask for a new identity.
void KorvelTestServer::revokeAnonymousTokens()
{
    anonymous_.clear();
}

// Empties the index as well as the copies in the sessions. Access tokens go on working until they
// expire. The revoked tokens are not entered in spentRefresh_, so using one is refused without
// counting as a reuse.
void KorvelTestServer::revokeRefreshTokens()
{
    sessionByRefresh_.clear();
    for (DeviceSession &session : sessions_)
        session.refreshToken.clear();
}

void KorvelTestServer::resetSync(const QString &userId)
{
    auto found = accounts_.find(userId);
    if (found == accounts_.end())
        return;
    found->records.clear();
    found->blobs.clear();
    // The reset takes the next number for itself. With seq_ at 7 it becomes 8: a client that still
    // holds cursor 7 is told sync_reset, and records stored afterwards start at 9.
    found->resetSeq = ++seq_;
}

// Puts a record straight into an account, past checkRecord() and past the rule that a newer
// modifiedAt wins, so a test can plant unreadable data or overwrite newer data. An unknown user is
// ignored.
void KorvelTestServer::storeRecord(const QString &userId, const QString &collection, const QString &id,
                                   qint64 modifiedAt, const QString &data)
{
    auto found = accounts_.find(userId);
    if (found == accounts_.end())
        return;
    Record record;
    record.collection = collection;
    record.id = id;
    record.modifiedAt = modifiedAt;
    record.data = data;
    record.seq = ++seq_;
    // routeSync() builds the same key, so a later push of this collection and id meets this
    // record. The key has to be built alike in both places.
    found->records.insert(collection + QLatin1Char('\n') + id, record);
}

void KorvelTestServer::forbidSecret(const QByteArray &secret)
{
    // An empty secret would be found in every text and turn each request into a violation.
    if (!secret.isEmpty())
        forbidden_.append(secret);
}

// An empty method counts all methods. The path must equal the decoded path without its query, and
// only requests still kept are counted, as handleRequest() drops the oldest beyond its limit.
int KorvelTestServer::count(const QByteArray &method, const QString &path) const
{
    return int(std::count_if(requests_.begin(), requests_.end(), [&](const RecordedRequest &request) {
        return (method.isEmpty() || request.method == method) && request.path == path;
    }));
}

int KorvelTestServer::sessionCount(const QString &userId) const
{
    return int(std::count_if(sessions_.begin(), sessions_.end(),
                             [&](const DeviceSession &session) { return session.userId == userId; }));
}

// Deleted records count too, because a deletion is stored as a record with its mark set. An
// unknown user gives 0.
int KorvelTestServer::recordCount(const QString &userId) const
{
    return accounts_.contains(userId) ? int(accounts_.value(userId).records.size()) : 0;
}

int KorvelTestServer::blobCount(const QString &userId) const
{
    return accounts_.contains(userId) ? int(accounts_.value(userId).blobs.size()) : 0;
}

// Looks only at account sessions, so an anonymous token gives an empty string. Expiry is not
// checked: an expired token still names its user.
QString KorvelTestServer::userOfAccessToken(const QString &token) const
{
    const QString id = sessionByAccess_.value(token);
    return id.isEmpty() ? QString() : sessions_.value(id).userId;
}

// The list may only grow while a request is handled, because handleRequest() compares its size
// before and after to learn whether something was refused.
void KorvelTestServer::violation(const QString &text)
{
    violations_.append(text);
    qWarning().noquote() << "korvel-test-server: refused:" << text;
}

// Searches the body, path, query and header values for things a client must never send. The first
// hit is noted and ends the search, so one request adds at most one violation here.
void KorvelTestServer::inspect(const RecordedRequest &request)
{
    // The query is searched both decoded and encoded, because percent-encoding changes characters
    // such as "/" and would hide a base64 form.
    QList<QByteArray> places{request.body, request.path.toUtf8(), request.query.toString(QUrl::FullyDecoded).toUtf8(),
                             request.query.toString(QUrl::FullyEncoded).toUtf8()};
    for (const auto &[key, value] : request.headers)
        places.append(value);

    for (const QByteArray &secret : std::as_const(forbidden_)) {
        // A secret seldom travels as raw bytes, so its usual text forms are searched as well: both
        // base64 alphabets, hex in either case, and base32.
        const QList<QByteArray> forms{
            secret,
            secret.toBase64(),
            secret.toBase64(QByteArray::OmitTrailingEquals),
            secret.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals),
            secret.toHex(),
            secret.toHex().toUpper(),
            base32(secret),
        };
        for (const QByteArray &place : std::as_const(places)) {
            for (const QByteArray &form : forms) {
                if (place.contains(form)) {
                    violation(QStringLiteral("%1 %2 carries a secret").arg(QString::fromLatin1(request.method), request.path));
                    return;
                }
            }
        }
    }
    for (const QByteArray &place : std::as_const(places)) {
        // Upper case on both sides makes the match ignore case, so a code typed or sent in lower
        // case is found too.
        if (place.toUpper().contains("KORVEL:PAIR:")) {
            violation(QStringLiteral("%1 %2 carries a pairing code").arg(QString::fromLatin1(request.method), request.path));
            return;
        }
    }
    // The quotes are part of the match, so the name counts as a JSON key or string and not as a
    // word in running text.
    if (request.body.contains("\"syncKey\"")) {
        violation(QStringLiteral("%1 %2 carries a chain key").arg(QString::fromLatin1(request.method), request.path));
        return;
    }
}

// Decides the answer in a fixed order: a violation comes first, then a planted fault, the
// maintenance document, an outage, and last the real routes. An earlier case hides the later ones,
// so a planted fault can also replace the maintenance document.
bool KorvelTestServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    RecordedRequest recorded;
    recorded.method = methodName(request.method());
    // The encoded form is kept for the routes below, while the decoded one serves faults and
    // recorded requests, so tests can write paths in plain text.
    const QString encodedPath = request.url().path(QUrl::FullyEncoded);
    recorded.path = QUrl::fromPercentEncoding(encodedPath.toUtf8());
    recorded.query = request.query();
    recorded.headers = request.headers();
    recorded.body = request.body();
    // Taken before the kept copy is cut, so a test can still see how large a long upload was.
    recorded.bodySize = recorded.body.size();
    {
        // Only this copy is shortened; the search for secrets and the routes below work on the
        // full body in recorded.
        RecordedRequest kept = recorded;
        if (kept.body.size() > maxRecordedBody)
            kept.body = QByteArray(kept.body.constData(), maxRecordedBody); // a copy, not a view of the whole
        requests_.append(std::move(kept));
        while (requests_.size() > maxRecordedRequests)
            requests_.removeFirst();
    }

    const int violationsBefore = int(violations_.size());
    inspect(recorded);

    // A fault is taken even when inspect() has objected, so its skip and times counts move on with
    // each request that matches it.
    std::optional<ServerFault> fault = takeFault(recorded);
    Answer answer;
    if (violations_.size() > violationsBefore) {
        answer = error(400, QStringLiteral("plaintext_rejected"));
    } else if (fault) {
        // The maintenance document is tested before the outage, so a client can read it while the
        // API answers 503.
        answer = Answer{fault->status, fault->body, fault->contentType};
    } else if (recorded.path == maintenancePath && recorded.method == "GET") {
        answer = Answer{200, maintenanceDocument_, "application/json"};
    } else if (outage_ && recorded.path.startsWith(QLatin1String("/api/"))) {
        answer = Answer{503, QByteArray(), "text/plain"};
    } else {
        // Segments are decoded one by one so that an encoded "/" stays inside its segment.
        RecordedRequest routed = recorded;
        QStringList segments;
        for (const QString &segment : encodedPath.split(QLatin1Char('/'), Qt::SkipEmptyParts))
            segments.append(QUrl::fromPercentEncoding(segment.toUtf8()));
        // Joined with a character that route() splits on again. For "/api/v1/sync/blobs/a%2Fb" the
        // last segment arrives there as "a/b" instead of as two segments.
        routed.path = segments.join(QLatin1Char('\x1f'));
        answer = route(routed);
        // Routes can find violations of their own, in a record, a blob or a key of the wrong
        // length. Their answer is then replaced, so the client sees plaintext_rejected even where
        // the route returned invalid_request.
        if (const int violationsNow = int(violations_.size()); violationsNow > violationsBefore)
            answer = error(400, QStringLiteral("plaintext_rejected"));
    }
    // For a trickled answer delayMs is the pause handed to dribble(), so the answer starts at
    // once. For other faults it is the wait before the answer and takes the place of the
    // server-wide delayMs_.
    const bool trickle = fault && fault->kind == ServerFault::Kind::Trickle;
    deliver(socket, fault ? &*fault : nullptr, answer, fault ? (trickle ? 0 : fault->delayMs) : delayMs_);
    return true;
}

void KorvelTestServer::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    writeAnswer(socket, error(404, QStringLiteral("not_found")));
}

// Finds the first fault that fits the request and uses up one of its turns. With skip 1 and times
// 2 the first matching request passes, the second and third fail, and the fourth is answered
// normally. A fault whose times starts at 0 is never removed.
std::optional<ServerFault> KorvelTestServer::takeFault(const RecordedRequest &request)
{
    for (qsizetype i = 0; i < faults_.size(); ++i) {
        ServerFault &fault = faults_[i];
        if (!fault.method.isEmpty() && fault.method != request.method)
            continue;
        if (!pathMatches(fault.path, request.path))
            continue;
        // A skipped turn ends the search, so this request is answered normally even when a later
        // fault in the list would fit it.
        if (fault.skip > 0) {
            --fault.skip;
            return std::nullopt;
        }
        // Copied first, because removeAt() below leaves the reference pointing at something else.
        ServerFault taken = fault;
        if (fault.times > 0 && --fault.times == 0)
            faults_.removeAt(i);
        return taken;
    }
    return std::nullopt;
}

void KorvelTestServer::writeAnswer(QTcpSocket *socket, const Answer &answer, const QList<QByteArray> &extraHeaders)
{
    writeHttpAnswer(socket, answer.status, answer.body, answer.contentType, extraHeaders);
}

// Sends the answer, bent into the shape the fault asks for. The work sits in a closure because it
// may run after handleRequest() has returned; it therefore holds copies of fault and answer.
void KorvelTestServer::deliver(QTcpSocket *socket, const ServerFault *fault, const Answer &answer, int delayMs)
{
    // The client may hang up during the delay; the guarded pointer then turns null and nothing is
    // written.
    QPointer<QTcpSocket> target(socket);
    const std::optional<ServerFault> copy = fault ? std::optional<ServerFault>(*fault) : std::nullopt;
    auto send = [target, copy, answer] {
        if (!target)
            return;
        QTcpSocket *s = target.data();
        if (!copy) {
            writeAnswer(s, answer);
            return;
        }
        switch (copy->kind) {
        case ServerFault::Kind::Status:
            writeAnswer(s, answer);
            break;
        case ServerFault::Kind::Truncated:
            // Announces 100 bytes more than follow, for instance 120 for a body of 20, and then
            // closes, so the client sees the connection end in the middle of the body.
            writeAnswer(s, answer, {"Content-Length: " + QByteArray::number(answer.body.size() + 100)});
            s->flush();
            s->disconnectFromHost();
            break;
        case ServerFault::Kind::Redirect:
            // A status of 500 becomes 302; other values, such as 307, go out as they are.
            writeAnswer(s, Answer{copy->status == 500 ? 302 : copy->status, QByteArray(), QByteArray()},
                        {"Location: " + copy->location.toEncoded()});
            break;
        case ServerFault::Kind::Close:
            // abort() drops the connection at once, without a single byte of an answer.
            s->abort();
            break;
        // Nothing is sent and the connection stays open, so only the client's own timeout can end
        // the request.
        case ServerFault::Kind::Hang:
            break;
        case ServerFault::Kind::Trickle: {
            // The head goes out alone with the length of the full body, which dribble() then
            // supplies. The pause is kept at 1 or more.
            writeAnswer(s, Answer{answer.status, QByteArray(), answer.contentType},
                        {"Content-Length: " + QByteArray::number(answer.body.size())});
            dribble(s, answer.body, std::max(1, copy->delayMs));
            break;
        }
        case ServerFault::Kind::OversizeDeclared:
        case ServerFault::Kind::OversizeStreamed: {
            // The declared kind names its size up front, so a client can refuse it from the head
            // alone. The streamed kind gives no length and ends when the connection closes, so a
            // client has to count what arrives.
            const bool declared = copy->kind == ServerFault::Kind::OversizeDeclared;
            writeAnswer(s, Answer{200, QByteArray(), "application/json"},
                        {declared ? "Content-Length: " + QByteArray::number(copy->streamBytes) : QByteArray("Connection: close")});
            // Feed the answer in chunks while the client keeps reading.
            auto sent = std::make_shared<qint64>(0);
            const qint64 total = copy->streamBytes;
            auto pump = [target, sent, total, declared] {
                if (!target)
                    return;
                // Stops while 256 KB wait to be sent, so a huge answer never sits in memory as a
                // whole. The last chunk is cut to fit: 100 KB go out as 64 and then 36.
                while (*sent < total && target->bytesToWrite() < 256 * 1024) {
                    const qint64 chunk = std::min<qint64>(64 * 1024, total - *sent);
                    target->write(QByteArray(int(chunk), ' '));
                    *sent += chunk;
                }
                // Closes only once the buffer is empty. A declared answer needs no close, since
                // its length tells the client where it ends.
                if (*sent >= total && !declared && target->bytesToWrite() == 0)
                    target->disconnectFromHost();
            };
            QObject::connect(s, &QTcpSocket::bytesWritten, s, pump);
            // The first call starts the stream, and each bytesWritten signal then refills the
            // buffer.
            pump();
            break;
        }
        }
    };
    // With the socket as the timer's context the call is dropped when the socket is gone. Without
    // a delay the answer is written before handleRequest() returns.
    if (delayMs > 0)
        QTimer::singleShot(delayMs, socket, send);
    else
        send();
}

KorvelTestServer::Answer KorvelTestServer::json(int status, const QJsonObject &object)
{
    return Answer{status, QJsonDocument(object).toJson(QJsonDocument::Compact), "application/json"};
}

// The shape of all refusals made here: {"error":{"code":"not_found"}}. Clients can tell two
// refusals with the same status apart by the code.
KorvelTestServer::Answer KorvelTestServer::error(int status, const QString &code)
{
    return json(status, QJsonObject{{"error", QJsonObject{{"code", code}}}});
}

KorvelTestServer::Answer KorvelTestServer::empty(int status)
{
    return Answer{status, QByteArray(), QByteArray()};
}

// Expects the path as handleRequest() joined it, not the recorded one. "/api/v1/auth/token" passes
// the version check, picks the auth area and hands routeAuth() the single segment "token".
KorvelTestServer::Answer KorvelTestServer::route(const RecordedRequest &request)
{
    const QStringList segments = request.path.split(QLatin1Char('\x1f'));
    if (segments.size() < 3 || segments[0] != QLatin1String("api") || segments[1] != QLatin1String("v1"))
        return error(404, QStringLiteral("not_found"));
    const QString area = segments[2];
    if (area == QLatin1String("auth"))
        return routeAuth(request, segments.mid(3));
    if (area == QLatin1String("sync"))
        return routeSync(request, segments.mid(3));
    if (area == QLatin1String("feedback") && segments.size() == 3 && request.method == "POST")
        return feedbackAnswer(request);
    if (area == QLatin1String("tmdb"))
        return routeTmdb(request, segments.mid(3));
    return error(404, QStringLiteral("not_found"));
}

// Names the user behind the bearer token, anonymous or with an account. Unknown, missing and
// expired tokens all give nullopt, so a caller cannot tell them apart.
std::optional<KorvelTestServer::Identity> KorvelTestServer::identify(const RecordedRequest &request)
{
    const QString token = request.bearer();
    if (token.isEmpty())
        return std::nullopt;
    if (auto anonymous = anonymous_.constFind(token); anonymous != anonymous_.constEnd()) {
        // A token ends in the very second it expires: issued at 1000 for 60 seconds it works at
        // 1059 and is refused at 1060.
        if (anonymous->expiresAt <= now())
            return std::nullopt;
        return Identity{true, anonymous->userId, QString()};
    }
    const QString sessionId = sessionByAccess_.value(token);
    if (sessionId.isEmpty())
        return std::nullopt;
    // operator[] would create an empty session for an unknown id, so a session must never be
    // removed without its entries in the token indexes.
    DeviceSession &session = sessions_[sessionId];
    if (session.accessExpiresAt <= now())
        return std::nullopt;
    session.lastUsedAt = now();
    return Identity{false, session.userId, session.id};
}

// For routes that need an account: 401 without a valid token, 403 for an anonymous one, and
// refusal is filled only when the result is null. The pointer leads into sessions_, so copy what
// is needed before a session is added or removed.
KorvelTestServer::DeviceSession *KorvelTestServer::accountSession(const RecordedRequest &request, Answer &refusal)
{
    const std::optional<Identity> identity = identify(request);
    if (!identity) {
        refusal = error(401, QStringLiteral("unauthorized"));
        return nullptr;
    }
    if (identity->anonymous) {
        refusal = error(403, QStringLiteral("account_required"));
        return nullptr;
    }
    return &sessions_[identity->sessionId];
}

KorvelTestServer::DeviceSession &KorvelTestServer::newSession(const QString &userId, const QString &deviceName)
{
    DeviceSession session;
    session.id = newId();
    session.userId = userId;
    session.deviceName = deviceName;
    session.accessToken = randomToken();
    session.refreshToken = randomToken();
    session.accessExpiresAt = now() + accessLifetime_;
    session.createdAt = now();
    session.lastUsedAt = now();
    // Creation times have whole seconds, so this number keeps sessions made within the same second
    // in order when they are listed.
    session.sequence = ++sessionSequence_;
    // Both indexes lead to the id and not to the session itself, so rotating tokens changes index
    // entries while the session stays in place.
    sessionByAccess_.insert(session.accessToken, session.id);
    sessionByRefresh_.insert(session.refreshToken, session.id);
    return sessions_[session.id] = session;
}

// What a client receives whenever it signs in or renews. expiresAt belongs to the access token;
// refresh tokens have no expiry here.
QJsonObject KorvelTestServer::sessionJson(const DeviceSession &session) const
{
    return QJsonObject{{"userId", session.userId},
                       {"sessionId", session.id},
                       {"accessToken", session.accessToken},
                       {"expiresAt", session.accessExpiresAt},
                       {"refreshToken", session.refreshToken}};
}

// Tests that a field holds exactly the expected number of bytes in base64url. A missing or
// non-string field is only a bad request, while a wrong length also counts as a violation. On
// false, refusal holds the answer to return.
bool KorvelTestServer::checkBase64Length(const QString &what, const QJsonValue &value, int expected, Answer &refusal)
{
    if (!value.isString()) {
        refusal = error(400, QStringLiteral("invalid_request"));
        return false;
    }
    const std::optional<QByteArray> bytes = decodeBase64Url(value.toString());
    if (!bytes || bytes->size() != expected) {
        // A chain key or pairing secret has 16 bytes: never accept one in
        // place of a derived or sealed value.
        violation(QStringLiteral("%1 is not %2 encoded bytes").arg(what).arg(expected));
        refusal = error(400, QStringLiteral("invalid_request"));
        return false;
    }
    return true;
}

KorvelTestServer::Answer KorvelTestServer::routeAuth(const RecordedRequest &request, const QStringList &segments)
{
    if (segments.isEmpty())
        return error(404, QStringLiteral("not_found"));
    const QString what = segments[0];
    QJsonObject body;
    // A POST may come without a body; the fields read later are then undefined and fail their own
    // checks. A body that is no JSON object is refused for all auth routes alike.
    if (request.method == "POST" && !request.body.isEmpty()) {
        const QJsonDocument document = QJsonDocument::fromJson(request.body);
        if (!document.isObject())
            return error(400, QStringLiteral("invalid_request"));
        body = document.object();
    }

    if (segments.size() == 1 && request.method == "POST" && what == QLatin1String("anonymous")) {
        const QString token = randomToken();
        // No credentials are needed: each call makes a new user id, which lives only in this map
        // and has no account or sync data.
        const AnonymousSession session{newId(), now() + anonymousLifetime_};
        anonymous_.insert(token, session);
        return json(200, QJsonObject{{"token", token}, {"userId", session.userId}, {"expiresAt", session.expiresAt}});
    }
    if (segments.size() == 1 && request.method == "POST" && what == QLatin1String("refresh")) {
        const QString old = request.bearer();
        auto found = anonymous_.find(old);
        if (old.isEmpty() || found == anonymous_.end() || found->expiresAt <= now())
            return error(401, QStringLiteral("unauthorized"));
        // Copied before the erase, which invalidates the iterator. The user id carries over to the
        // new token, so the feedback count kept for that user goes on.
        AnonymousSession session = *found;
        anonymous_.erase(found);
        session.expiresAt = now() + anonymousLifetime_;
        const QString token = randomToken();
        anonymous_.insert(token, session);
        return json(200, QJsonObject{{"token", token}, {"userId", session.userId}, {"expiresAt", session.expiresAt}});
    }
    if (segments.size() == 1 && request.method == "POST" && what == QLatin1String("token")) {
        const QJsonValue refresh = body.value(QStringLiteral("refreshToken"));
        // Only the refresh token is needed here, so a client whose access token has expired can
        // still renew.
        const QString sessionId = refresh.isString() ? sessionByRefresh_.value(refresh.toString()) : QString();
        if (sessionId.isEmpty()) {
            // Tells a token that was valid once from one never issued. Both get the same 401, but
            // the count lets a test notice a client that reuses a rotated token.
            if (spentRefresh_.contains(refresh.toString()))
                ++spentRefreshUses_;
            return error(401, QStringLiteral("invalid_refresh_token"));
        }
        DeviceSession &session = sessions_[sessionId];
        // Rotation: the old refresh token is spent.
        spentRefresh_.insert(session.refreshToken);
        // The old keys have to leave the indexes before the session is given new tokens, since it
        // is the session that holds them. An old access token thus stops working at once, even
        // before its expiry.
        sessionByRefresh_.remove(session.refreshToken);
        sessionByAccess_.remove(session.accessToken);
        session.accessToken = randomToken();
        session.refreshToken = randomToken();
        session.accessExpiresAt = now() + accessLifetime_;
        session.lastUsedAt = now();
        sessionByAccess_.insert(session.accessToken, session.id);
        sessionByRefresh_.insert(session.refreshToken, session.id);
        return json(200, sessionJson(session));
    }
    if (segments.size() == 1 && request.method == "POST"
        && (what == QLatin1String("accounts") || what == QLatin1String("recover"))) {
        Answer refusal;
        // Creating and recovering an account differ only in the lookup: both send a 32-byte
        // authKey and get a new session. The key is compared as the text that was sent.
        if (!checkBase64Length(QStringLiteral("authKey"), body.value(QStringLiteral("authKey")), 32, refusal))
            return refusal;
        const QString authKey = body.value(QStringLiteral("authKey")).toString();
        const QString deviceName = body.value(QStringLiteral("deviceName")).toString();
        if (what == QLatin1String("accounts")) {
            // A known key cannot create a second account and gets 409; recover is the reverse and
            // answers 404 for an unknown key.
            if (userByAuthKey_.contains(authKey))
                return error(409, QStringLiteral("account_exists"));
            Account account;
            account.userId = newId();
            account.authKey = authKey;
            accounts_.insert(account.userId, account);
            userByAuthKey_.insert(authKey, account.userId);
            return json(201, sessionJson(newSession(account.userId, deviceName)));
        }
        const QString userId = userByAuthKey_.value(authKey);
        if (userId.isEmpty())
            return error(404, QStringLiteral("invalid_key"));
        return json(200, sessionJson(newSession(userId, deviceName)));
    }
    if (what == QLatin1String("pairings"))
        return routePairing(request, segments.mid(1));

    Answer refusal;
    if (what == QLatin1String("sessions") && segments.size() <= 2) {
        DeviceSession *current = accountSession(request, refusal);
        if (!current)
            return refusal;
        if (segments.size() == 1 && request.method == "GET") {
            QList<DeviceSession> mine;
            for (const DeviceSession &session : std::as_const(sessions_)) {
                if (session.userId == current->userId)
                    mine.append(session);
            }
            std::sort(mine.begin(), mine.end(), [](const DeviceSession &a, const DeviceSession &b) {
                return a.createdAt != b.createdAt ? a.createdAt < b.createdAt : a.sequence < b.sequence;
            });
            QJsonArray list;
            for (const DeviceSession &session : mine) {
                list.append(QJsonObject{{"id", session.id},
                                        {"deviceName", session.deviceName.isEmpty() ? QJsonValue() : session.deviceName},
                                        {"createdAt", session.createdAt},
                                        {"lastUsedAt", session.lastUsedAt},
                                        {"current", session.id == current->id}});
            }
            return json(200, QJsonObject{{"sessions", list}});
        }
        if (segments.size() == 2 && request.method == "DELETE") {
            auto found = sessions_.find(segments[1]);
            // A session of another user gets the same answer as one that does not exist, so its id
            // is not confirmed.
            if (found == sessions_.end() || found->userId != current->userId)
                return error(404, QStringLiteral("not_found"));
            // The tokens are read from the entry, so the indexes have to be cleared before it is
            // erased. A client may also delete its own current session this way.
            sessionByAccess_.remove(found->accessToken);
            sessionByRefresh_.remove(found->refreshToken);
            sessions_.erase(found);
            return empty(204);
        }
        return error(404, QStringLiteral("not_found"));
    }
    if (segments.size() == 1 && what == QLatin1String("logout") && request.method == "POST") {
        DeviceSession *current = accountSession(request, refusal);
        if (!current)
            return refusal;
        sessionByAccess_.remove(current->accessToken);
        sessionByRefresh_.remove(current->refreshToken);
        sessions_.remove(current->id);
        return empty(204);
    }
    if (segments.size() == 1 && what == QLatin1String("account") && request.method == "DELETE") {
        DeviceSession *current = accountSession(request, refusal);
        if (!current)
            return refusal;
        // A copy, because the loop below erases the very session that current points to.
        const QString userId = current->userId;
        for (auto it = sessions_.begin(); it != sessions_.end();) {
            if (it->userId == userId) {
                sessionByAccess_.remove(it->accessToken);
                sessionByRefresh_.remove(it->refreshToken);
                it = sessions_.erase(it);
            } else {
                ++it;
            }
        }
        // The key has to be looked up while the account still exists. If it stayed in the map,
        // recover would hand out sessions for a deleted account.
        userByAuthKey_.remove(accounts_.value(userId).authKey);
        accounts_.remove(userId);
        // Removes the pairings tied to this user. A request nobody has approved carries no user id
        // yet and stays.
        for (auto it = pairings_.begin(); it != pairings_.end();)
            it = it->userId == userId ? pairings_.erase(it) : std::next(it);
        return empty(204);
    }
    return error(404, QStringLiteral("not_found"));
}

// Runs the two ways a new device joins an account. With a request the new device asks and gets a
// claim token, a signed-in device approves, and the new device claims: pending, approved, done.
// With an offer a signed-in device posts the sealed key first and the new device accepts it:
// pending, done. Claim and accept each create a session, and the sealed key is only passed along,
// never opened.
KorvelTestServer::Answer KorvelTestServer::routePairing(const RecordedRequest &request, const QStringList &segments)
{
    QJsonObject body;
    if (!request.body.isEmpty()) {
        const QJsonDocument document = QJsonDocument::fromJson(request.body);
        if (!document.isObject())
            return error(400, QStringLiteral("invalid_request"));
        body = document.object();
    }
    Answer refusal;
    if (segments.size() == 1 && request.method == "POST"
        && (segments[0] == QLatin1String("requests") || segments[0] == QLatin1String("offers"))) {
        const bool offer = segments[0] == QLatin1String("offers");
        Pairing pairing;
        pairing.offer = offer;
        // An offer is tied to the caller's account from the start. A request comes from a device
        // without an account, so it stores only the device name and a token for the later claim.
        if (offer) {
            DeviceSession *current = accountSession(request, refusal);
            if (!current)
                return refusal;
            pairing.userId = current->userId;
            if (!checkBase64Length(QStringLiteral("sealedKey"), body.value(QStringLiteral("sealedKey")), 56, refusal))
                return refusal;
            pairing.sealedKey = body.value(QStringLiteral("sealedKey")).toString();
        } else {
            pairing.deviceName = body.value(QStringLiteral("deviceName")).toString();
            pairing.claimToken = randomToken();
        }
        if (!checkBase64Length(QStringLiteral("pairing id"), body.value(QStringLiteral("id")), 16, refusal))
            return refusal;
        const QString id = body.value(QStringLiteral("id")).toString();
        // The client chooses the id. Expiry is not looked at here, so an id whose pairing has run
        // out still counts as used while its entry exists.
        if (pairings_.contains(id))
            return error(409, QStringLiteral("pairing_used"));
        pairing.expiresAt = now() + pairingLifetime_;
        pairings_.insert(id, pairing);
        QJsonObject answer{{"expiresIn", pairingLifetime_}};
        // The claim token is handed out in this answer alone; without it the device cannot claim
        // later. The expiresIn beside it is a duration, not a point in time.
        if (!offer)
            answer.insert(QStringLiteral("claimToken"), pairing.claimToken);
        return json(201, answer);
    }
    if (segments.isEmpty() || segments.size() > 2)
        return error(404, QStringLiteral("not_found"));

    auto found = pairings_.find(segments[0]);
    // Unknown and expired pairings answer alike. Requests and offers also use this code when an
    // action does not suit their kind.
    if (found == pairings_.end() || found->expiresAt <= now())
        return error(404, QStringLiteral("pairing_expired"));
    // A reference into the map, so the status changes below are kept. newSession() changes other
    // containers and leaves it valid.
    Pairing &pairing = *found;

    if (segments.size() == 1 && request.method == "GET") {
        DeviceSession *current = accountSession(request, refusal);
        if (!current)
            return refusal;
        // An offer is shown only to its own account. A request belongs to no account before
        // approval, so any signed-in device that has the id can read its status and device name.
        if (pairing.offer && pairing.userId != current->userId)
            return error(404, QStringLiteral("pairing_expired"));
        QJsonObject answer{{"status", pairing.status}};
        if (!pairing.deviceName.isEmpty())
            answer.insert(QStringLiteral("deviceName"), pairing.deviceName);
        return json(200, answer);
    }
    if (segments.size() != 2 || request.method != "POST")
        return error(404, QStringLiteral("not_found"));
    const QString action = segments[1];
    if (action == QLatin1String("claim")) {
        if (pairing.offer)
            return error(404, QStringLiteral("pairing_expired"));
        if (body.value(QStringLiteral("claimToken")).toString() != pairing.claimToken)
            return error(403, QStringLiteral("invalid_claim"));
        // 202 tells the waiting device to ask again later. Once approved, the code falls through
        // to the single successful claim; a further one finds done and gets 409.
        if (pairing.status == QLatin1String("pending"))
            return json(202, QJsonObject{{"status", "pending"}});
        if (pairing.status == QLatin1String("done"))
            return error(409, QStringLiteral("pairing_used"));
        pairing.status = QStringLiteral("done");
        QJsonObject answer = sessionJson(newSession(pairing.userId, pairing.deviceName));
        answer.insert(QStringLiteral("sealedKey"), pairing.sealedKey);
        return json(200, answer);
    }
    // The accepting device needs no session, only the id. An offer works once, and the device name
    // is stored so that the offering side can read it from the pairing's status.
    if (action == QLatin1String("accept")) {
        if (!pairing.offer)
            return error(404, QStringLiteral("pairing_expired"));
        if (pairing.status != QLatin1String("pending"))
            return error(409, QStringLiteral("pairing_used"));
        pairing.status = QStringLiteral("done");
        pairing.deviceName = body.value(QStringLiteral("deviceName")).toString();
        QJsonObject answer = sessionJson(newSession(pairing.userId, pairing.deviceName));
        answer.insert(QStringLiteral("sealedKey"), pairing.sealedKey);
        return json(200, answer);
    }
    if (action == QLatin1String("approve")) {
        DeviceSession *current = accountSession(request, refusal);
        if (!current)
            return refusal;
        if (pairing.offer)
            return error(404, QStringLiteral("pairing_expired"));
        if (pairing.status != QLatin1String("pending"))
            return error(409, QStringLiteral("pairing_used"));
        if (!checkBase64Length(QStringLiteral("sealedKey"), body.value(QStringLiteral("sealedKey")), 56, refusal))
            return refusal;
        pairing.sealedKey = body.value(QStringLiteral("sealedKey")).toString();
        // The account of the approving device becomes that of the request, so the session created
        // by the later claim joins that account.
        pairing.userId = current->userId;
        pairing.status = QStringLiteral("approved");
        return empty(204);
    }
    return error(404, QStringLiteral("not_found"));
}

// The form in which records leave the server, both as changes and as rejected pushes. deleted
// appears only when true, and data is left out when the record has none. version is the record's
// place in the sync order.
QJsonObject KorvelTestServer::recordJson(const Record &record) const
{
    QJsonObject object{{"collection", record.collection},
                       {"id", record.id},
                       {"modifiedAt", record.modifiedAt},
                       {"version", record.seq}};
    if (record.deleted)
        object.insert(QStringLiteral("deleted"), true);
    if (record.data)
        object.insert(QStringLiteral("data"), *record.data);
    return object;
}

// Returns nullopt for a good record and a description of the problem otherwise, so a result with a
// value means refusal. record may be partly filled by then and must not be used.
std::optional<QString> KorvelTestServer::checkRecord(const QJsonValue &value, Record &record)
{
    if (!value.isObject())
        return QStringLiteral("record is not an object");
    const QJsonObject object = value.toObject();
    const QJsonValue collection = object.value(QStringLiteral("collection"));
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue modifiedAt = object.value(QStringLiteral("modifiedAt"));
    const QJsonValue deleted = object.value(QStringLiteral("deleted"));
    const QJsonValue data = object.value(QStringLiteral("data"));
    if (!collection.isString() || !collections.contains(collection.toString()))
        return QStringLiteral("unknown collection");
    if (!id.isString() || id.toString().isEmpty())
        return QStringLiteral("record id missing");
    if (!isInteger(modifiedAt))
        return QStringLiteral("modifiedAt is not an integer");
    if (!deleted.isUndefined() && !deleted.isBool())
        return QStringLiteral("deleted is not a boolean");
    record.collection = collection.toString();
    record.id = id.toString();
    record.modifiedAt = modifiedAt.toInteger();
    record.deleted = deleted.toBool(false);
    if (!data.isUndefined()) {
        const QString text = data.toString();
        // Encrypted data is "e1." followed by base64url. The box must decode, have at least 40
        // bytes and not parse as JSON; anything else counts as a violation and not merely as a
        // malformed record.
        const std::optional<QByteArray> box =
            data.isString() && text.startsWith(QLatin1String("e1.")) ? decodeBase64Url(text.mid(3)) : std::nullopt;
        if (!box || box->size() < 40 || isPlainJson(*box)) {
            violation(QStringLiteral("record %1/%2 is not an encrypted record").arg(record.collection, record.id));
            return QStringLiteral("data is not an encrypted record");
        }
        record.data = text;
    } else if (!record.deleted) {
        return QStringLiteral("record without data");
    }
    // Data sent along with a deletion is still checked above, but not stored, so a deleted record
    // keeps no content.
    if (record.deleted)
        record.data.reset();
    return std::nullopt;
}

KorvelTestServer::Answer KorvelTestServer::routeSync(const RecordedRequest &request, const QStringList &segments)
{
    Answer refusal;
    DeviceSession *current = accountSession(request, refusal);
    if (!current)
        return refusal;
    const QString userId = current->userId;
    // Tested first because the operator[] below would create an empty account for an unknown user.
    if (!accounts_.contains(userId))
        return error(403, QStringLiteral("account_required"));
    Account &account = accounts_[userId];

    if (segments.size() == 1 && segments[0] == QLatin1String("changes")) {
        if (request.method == "GET") {
            bool sinceOk = false;
            bool limitOk = false;
            const qint64 since = request.query.queryItemValue(QStringLiteral("since")).toLongLong(&sinceOk);
            qint64 limit = request.query.queryItemValue(QStringLiteral("limit")).toLongLong(&limitOk);
            if (!sinceOk || since < 0)
                return error(400, QStringLiteral("invalid_request"));
            // since is required, but limit is lenient: a missing, zero or too large value becomes
            // 1000 instead of an error.
            if (!limitOk || limit <= 0 || limit > 1000)
                limit = 1000;
            // The reset took a sequence number of its own, so every cursor
            // handed out before it is smaller and every later one is not.
            if (since != 0 && since < account.resetSeq)
                return error(409, QStringLiteral("sync_reset"));
            QList<Record> newer;
            for (const Record &record : std::as_const(account.records)) {
                if (record.seq > since)
                    newer.append(record);
            }
            // The records are kept by collection and id, so they must be put in sequence order
            // before the page is cut. Otherwise the cursor could pass over records not yet sent.
            std::sort(newer.begin(), newer.end(), [](const Record &a, const Record &b) { return a.seq < b.seq; });
            // Has to be worked out before the next line cuts the list to the limit.
            const bool hasMore = newer.size() > limit;
            newer = newer.mid(0, limit);
            QJsonArray changes;
            for (const Record &record : std::as_const(newer))
                changes.append(recordJson(record));
            // The cursor is the last number sent. With records 3, 5 and 9, since 3 and limit 1,
            // the page holds 5, the cursor is 5 and hasMore is true; asking again from 5 gives 9.
            // An empty page after a reset at 8 moves a client from 0 to 8, which the check above
            // accepts.
            const qint64 cursor = newer.isEmpty() ? std::max(since, account.resetSeq) : newer.last().seq;
            return json(200, QJsonObject{{"changes", changes}, {"cursor", cursor}, {"hasMore", hasMore}});
        }
        if (request.method == "POST") {
            const QJsonDocument document = QJsonDocument::fromJson(request.body);
            if (!document.isObject() || !document.object().value(QStringLiteral("changes")).isArray())
                return error(400, QStringLiteral("invalid_request"));
            // The whole push is checked before anything is stored, so one bad record leaves the
            // account unchanged.
            QList<Record> incoming;
            for (const QJsonValue &value : document.object().value(QStringLiteral("changes")).toArray()) {
                Record record;
                if (checkRecord(value, record))
                    return error(400, QStringLiteral("invalid_request"));
                incoming.append(record);
            }
            QJsonArray rejected;
            for (Record &record : incoming) {
                const QString key = record.collection + QLatin1Char('\n') + record.id;
                auto existing = account.records.constFind(key);
                // The later modifiedAt wins, and a tie goes to the incoming record: against a
                // stored 200, a push of 150 is rejected and one of 200 replaces it. The stored
                // record goes back in rejected, so the client can adopt it.
                if (existing != account.records.constEnd() && existing->modifiedAt > record.modifiedAt) {
                    rejected.append(recordJson(*existing));
                    continue;
                }
                // A replaced record moves to the end of the order, so devices that have already
                // read past its old number receive it again.
                record.seq = ++seq_;
                account.records.insert(key, record);
            }
            return json(200, QJsonObject{{"rejected", rejected}});
        }
    }
    if (segments.size() == 2 && segments[0] == QLatin1String("blobs")) {
        // The 64 lower-case hex digits of a SHA-256. \z, unlike $, does not let a newline at the
        // end pass.
        static const QRegularExpression hashPattern(QStringLiteral("\\A[0-9a-f]{64}\\z"));
        const QString hash = segments[1];
        if (!hashPattern.match(hash).hasMatch())
            return error(400, QStringLiteral("invalid_hash"));
        if (request.method == "PUT") {
            const QByteArray &bytes = request.body;
            // A limit of 0 means none. A blob of exactly the limit is accepted.
            if (blobLimit_ > 0 && bytes.size() > blobLimit_)
                return error(413, QStringLiteral("too_large"));
            // Content that looks unencrypted is reported before the hash is compared, so it counts
            // as a violation even when its hash is wrong.
            if (bytes.size() < 40 || isPlainJson(bytes) || looksLikeImage(bytes)) {
                violation(QStringLiteral("blob %1 is not a sealed box").arg(hash));
                return error(400, QStringLiteral("invalid_blob"));
            }
            // The name of a blob is the hash of the bytes as sent. Uploading the same blob twice
            // therefore stores the same content again and changes nothing.
            if (QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) != hash)
                return error(400, QStringLiteral("hash_mismatch"));
            account.blobs.insert(hash, bytes);
            return empty(204);
        }
        if (request.method == "GET") {
            auto found = account.blobs.constFind(hash);
            if (found == account.blobs.constEnd())
                return error(404, QStringLiteral("not_found"));
            return Answer{200, *found, "application/octet-stream"};
        }
    }
    return error(404, QStringLiteral("not_found"));
}

KorvelTestServer::Answer KorvelTestServer::feedbackAnswer(const RecordedRequest &request)
{
    // Unlike sync, feedback accepts anonymous users; any valid token will do.
    const std::optional<Identity> identity = identify(request);
    if (!identity)
        return error(401, QStringLiteral("unauthorized"));
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    if (!document.isObject())
        return error(400, QStringLiteral("invalid_request"));
    const QJsonObject body = document.object();
    const QJsonValue message = body.value(QStringLiteral("message"));
    const QJsonValue email = body.value(QStringLiteral("email"));
    if (!message.isString() || message.toString().trimmed().isEmpty() || !body.value(QStringLiteral("appVersion")).isString()
        || !body.value(QStringLiteral("platform")).isString())
        return error(400, QStringLiteral("invalid_request"));
    // Counts UTF-16 units of the message as sent, with spaces at its ends included. Exactly 2000
    // are accepted.
    if (message.toString().size() > 2000)
        return error(400, QStringLiteral("message_too_long"));
    // A plausibility test only: one @ with text before it, and a domain of at least two non-empty
    // parts joined by dots. The field may be left out, but a null or an empty string is refused.
    static const QRegularExpression plausible(QStringLiteral("\\A[^@\\s]+@[^@\\s.]+(\\.[^@\\s.]+)+\\z"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    if (!email.isUndefined() && (!email.isString() || !plausible.match(email.toString()).hasMatch()))
        return error(400, QStringLiteral("invalid_email"));
    // A user's count starts at 0 and grows only for accepted messages, so malformed ones do not
    // use it up. With a limit of 3 the fourth good message gets 429.
    int &sent = feedbackCount_[identity->userId];
    if (sent >= feedbackLimit_)
        return error(429, QStringLiteral("rate_limited"));
    ++sent;
    feedback_.append(body);
    return json(201, QJsonObject{});
}

KorvelTestServer::Answer KorvelTestServer::routeTmdb(const RecordedRequest &request, const QStringList &segments)
{
    if (request.method != "GET")
        return error(404, QStringLiteral("not_found"));
    if (!identify(request))
        return error(401, QStringLiteral("unauthorized"));
    const QString language = request.query.queryItemValue(QStringLiteral("language"), QUrl::FullyDecoded);
    if (segments.size() == 1 && segments[0] == QLatin1String("search")) {
        // An answer set by the test is sent as it is, whatever the query says; the built-in
        // entries are searched only without one.
        if (!tmdbSearch_.isEmpty())
            return Answer{200, tmdbSearch_, "application/json"};
        const QString query = request.query.queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded).trimmed();
        QJsonArray results;
        if (!query.isEmpty()) {
            for (const QJsonValue &item : builtInCatalogue()) {
                const QJsonObject object = item.toObject();
                // Series and people have no title, so their name takes its place. The match
                // ignores case and may lie inside a word: "crown" finds both "Northern Crowns" and
                // "Harbour Crown". An empty query finds nothing.
                const QString title = object.value(QStringLiteral("title")).toString(object.value(QStringLiteral("name")).toString());
                if (title.contains(query, Qt::CaseInsensitive))
                    results.append(object);
            }
        }
        return json(200, QJsonObject{{"page", 1}, {"results", results}, {"language", language}});
    }
    if (segments.size() == 2) {
        // The key joins type and id, as in "movie/603". Details set by the test under it come
        // before the built-in entry.
        const QString path = segments[0] + QLatin1Char('/') + segments[1];
        if (tmdbDetails_.contains(path))
            return Answer{200, tmdbDetails_.value(path), "application/json"};
        for (const QJsonValue &item : builtInCatalogue()) {
            QJsonObject object = item.toObject();
            // Type and id must both fit: "movie/603" is found, "tv/603" is not.
            if (object.value(QStringLiteral("media_type")).toString() == segments[0]
                && QString::number(object.value(QStringLiteral("id")).toInteger()) == segments[1]) {
                object.remove(QStringLiteral("media_type"));
                return json(200, object);
            }
        }
        return error(404, QStringLiteral("not_found"));
    }
    return error(404, QStringLiteral("not_found"));
}

// Points this process at the test server through its environment. Call it after start(), as both
// URLs contain the port, and before the code under test reads the variables.
void useTestServer(const KorvelTestServer &server)
{
    qputenv("KORVEL_SERVE_URL", server.baseUrl().toEncoded());
    qputenv("KORVEL_MAINTENANCE_URL", server.maintenanceUrl().toEncoded());
}

} // namespace korvel::test
