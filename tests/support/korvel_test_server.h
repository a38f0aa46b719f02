#pragma once

#include "support/loopback_http.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>
#include <optional>

class QTcpSocket;

namespace korvel::test {

// One request as the server received it.
struct RecordedRequest {
    QByteArray method;
    QString path; // percent-decoded
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    // In requests(): at most KorvelTestServer::maxRecordedBody bytes of it.
    QByteArray body;
    qint64 bodySize = 0; // the whole body's length

    QByteArray header(const QByteArray &name) const;
    // The bearer token, empty without one.
    QString bearer() const;
};

// An answer the server gives instead of the real one.
struct ServerFault {
    enum class Kind {
        Status,           // `status` with `body` and `contentType`
        Truncated,        // announces more bytes than it sends, then closes
        OversizeDeclared, // announces `streamBytes` bytes and starts sending
        OversizeStreamed, // sends `streamBytes` bytes without a length, then closes
        Hang,             // never answers
        Close,            // drops the connection without an answer
        Redirect,         // `status` (302 by default) to `location`
        Trickle,          // `status` and `body`, one byte every `delayMs` after the head
    };
    Kind kind = Kind::Status;
    QByteArray method; // empty: any method
    QString path;      // exact path, or a prefix followed by "*"
    int status = 500;
    QByteArray body;
    QByteArray contentType = "application/json";
    int delayMs = 0; // before the answer; Trickle: between bytes
    QUrl location;
    qint64 streamBytes = 64 * 1024 * 1024;
    int times = 1; // -1: every time
    int skip = 0;  // matching requests answered normally before the fault applies
};

// A Korvel server on a free loopback port that keeps everything in memory.
// It answers every endpoint the program calls and checks what it receives:
// sync records must be in the encrypted record form, blobs sealed boxes, and
// no request may carry a chain key or pairing secret (see forbidSecret);
// each breach is recorded in violations() and refused with 400.
class KorvelTestServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    static inline const QString maintenancePath = QStringLiteral("/status/maintenance.json");
    // The request log keeps what tests read, bounded, so a server run by hand
    // for a long session does not keep every upload it ever received.
    static constexpr qsizetype maxRecordedRequests = 1000;
    static constexpr qsizetype maxRecordedBody = 64 * 1024;

    explicit KorvelTestServer(QObject *parent = nullptr);
    ~KorvelTestServer() override;

    // Listens on 127.0.0.1 (port 0: a free one). False when that fails.
    bool start(quint16 port = 0);
    quint16 port() const { return port_; }
    QUrl baseUrl() const;
    // The maintenance document, served by the same server.
    QUrl maintenanceUrl() const;
    // The maintenance document's address on a server at `base`.
    static QUrl maintenanceUrlAt(QUrl base);

    // Fault injection.
    void addFault(ServerFault fault);
    void clearFaults();
    // Every /api answer becomes 503 without a body.
    void setOutage(bool outage) { outage_ = outage; }
    // Delay of every answer.
    void setDelay(int ms) { delayMs_ = ms; }
    void setMaintenanceDocument(QByteArray json) { maintenanceDocument_ = std::move(json); }
    // Moves the server's clock.
    void advanceClock(qint64 seconds) { clockOffset_ += seconds; }
    qint64 now() const;

    // Session rules.
    void setAnonymousLifetime(qint64 seconds) { anonymousLifetime_ = seconds; }
    void setAccessLifetime(qint64 seconds) { accessLifetime_ = seconds; }
    void setPairingLifetime(qint64 seconds) { pairingLifetime_ = seconds; }
    void setFeedbackLimit(int limit) { feedbackLimit_ = limit; }
    // Blobs larger than this many bytes are refused with 413 (0: no limit).
    void setBlobLimit(qint64 bytes) { blobLimit_ = bytes; }
    // Every access token issued so far stops working (refresh tokens stay).
    void expireAccessTokens();
    // Every anonymous token issued so far stops working.
    void revokeAnonymousTokens();
    // Every refresh token issued so far stops working.
    void revokeRefreshTokens();
    // Drops the chain's records and blobs: older cursors get 409 sync_reset.
    void resetSync(const QString &userId);
    // Stores a record as a device would push it, unchecked: `data` is the
    // record's "data" text, such as a body sealed with another chain's key.
    void storeRecord(const QString &userId, const QString &collection, const QString &id, qint64 modifiedAt,
                     const QString &data);

    // Catalogue relay answers (defaults: a tiny built-in catalogue).
    void setTmdbSearchAnswer(QByteArray json) { tmdbSearch_ = std::move(json); }
    void setTmdbDetails(const QString &path, QByteArray json) { tmdbDetails_.insert(path, std::move(json)); }

    // Secret bytes (chain keys, pairing secrets) that must never reach the
    // server in any encoding.
    void forbidSecret(const QByteArray &secret);

    // Inspection: the latest maxRecordedRequests requests, oldest first.
    QList<RecordedRequest> requests() const { return requests_; }
    int count(const QByteArray &method, const QString &path) const;
    void clearRequests() { requests_.clear(); }
    QStringList violations() const { return violations_; }
    int accountCount() const { return int(accounts_.size()); }
    int sessionCount(const QString &userId) const;
    int anonymousCount() const { return int(anonymous_.size()); }
    int recordCount(const QString &userId) const;
    int blobCount(const QString &userId) const;
    QList<QJsonObject> feedback() const { return feedback_; }
    // Renewals that presented a refresh token an earlier renewal had spent.
    int spentRefreshTokenUses() const { return spentRefreshUses_; }
    // The user id behind an access token, empty when none.
    QString userOfAccessToken(const QString &token) const;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
    };
    struct AnonymousSession {
        QString userId;
        qint64 expiresAt = 0;
    };
    struct DeviceSession {
        QString id;
        QString userId;
        QString deviceName;
        QString accessToken;
        qint64 accessExpiresAt = 0;
        QString refreshToken;
        qint64 createdAt = 0;
        qint64 lastUsedAt = 0;
        // Creation order, for devices made within the same second.
        qint64 sequence = 0;
    };
    struct Record {
        QString collection;
        QString id;
        qint64 modifiedAt = 0;
        bool deleted = false;
        std::optional<QString> data;
        qint64 seq = 0;
    };
    struct Account {
        QString userId;
        QString authKey;
        QHash<QString, Record> records;
        QHash<QString, QByteArray> blobs;
        qint64 resetSeq = 0;
    };
    struct Pairing {
        bool offer = false;
        QString status = QStringLiteral("pending");
        QString deviceName;
        QString claimToken;
        QString sealedKey;
        QString userId;
        qint64 expiresAt = 0;
    };
    struct Identity {
        bool anonymous = true;
        QString userId;
        QString sessionId;
    };

    Answer route(const RecordedRequest &request);
    Answer routeAuth(const RecordedRequest &request, const QStringList &segments);
    Answer routePairing(const RecordedRequest &request, const QStringList &segments);
    Answer routeSync(const RecordedRequest &request, const QStringList &segments);
    Answer routeTmdb(const RecordedRequest &request, const QStringList &segments);
    Answer feedbackAnswer(const RecordedRequest &request);

    std::optional<Identity> identify(const RecordedRequest &request);
    DeviceSession *accountSession(const RecordedRequest &request, Answer &refusal);
    DeviceSession &newSession(const QString &userId, const QString &deviceName);
    QJsonObject sessionJson(const DeviceSession &session) const;
    QJsonObject recordJson(const Record &record) const;
    std::optional<QString> checkRecord(const QJsonValue &value, Record &record);

    void inspect(const RecordedRequest &request);
    void violation(const QString &text);
    bool checkBase64Length(const QString &what, const QJsonValue &value, int expected, Answer &refusal);

    std::optional<ServerFault> takeFault(const RecordedRequest &request);
    void deliver(QTcpSocket *socket, const ServerFault *fault, const Answer &answer, int delayMs);
    static void writeAnswer(QTcpSocket *socket, const Answer &answer, const QList<QByteArray> &extraHeaders = {});

    static Answer json(int status, const QJsonObject &object);
    static Answer error(int status, const QString &code);
    static Answer empty(int status);

    quint16 port_ = 0;
    bool outage_ = false;
    int delayMs_ = 0;
    qint64 clockOffset_ = 0;
    qint64 anonymousLifetime_ = 30 * 24 * 3600;
    qint64 accessLifetime_ = 3600;
    qint64 pairingLifetime_ = 300;
    int feedbackLimit_ = 20;
    qint64 blobLimit_ = 0;
    QByteArray maintenanceDocument_ = R"({"schema":1,"maintenance":null})";
    QList<ServerFault> faults_;
    QList<RecordedRequest> requests_;
    QStringList violations_;
    QList<QByteArray> forbidden_;
    int tooLargeRejected_ = 0;

    QHash<QString, AnonymousSession> anonymous_;
    QHash<QString, Account> accounts_;
    QHash<QString, QString> userByAuthKey_;
    QHash<QString, DeviceSession> sessions_;
    qint64 sessionSequence_ = 0;
    QHash<QString, QString> sessionByAccess_;
    QHash<QString, QString> sessionByRefresh_;
    QSet<QString> spentRefresh_;
    int spentRefreshUses_ = 0;
    QHash<QString, Pairing> pairings_;
    QList<QJsonObject> feedback_;
    QHash<QString, int> feedbackCount_;
    QByteArray tmdbSearch_;
    QHash<QString, QByteArray> tmdbDetails_;
    qint64 seq_ = 0;
};

// Points the program at `server`. The program reads these addresses once, so
// this comes before anything asks.
void useTestServer(const KorvelTestServer &server);

// The server on a thread of its own (see ServerThread). Hooks must not be
// used while it runs.
class TestServerThread : public ServerThread<KorvelTestServer> {
public:
    QUrl maintenanceUrl() const { return KorvelTestServer::maintenanceUrlAt(baseUrl()); }
};

} // namespace korvel::test
