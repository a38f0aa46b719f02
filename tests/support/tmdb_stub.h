#pragma once

#include "support/loopback_http.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <mutex>
#include <optional>

class QTcpSocket;

namespace korvel::test {

// One request as the stub received it.
struct TmdbRequest {
    QByteArray method;
    QString path; // percent-decoded
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    qint64 receivedMs = 0; // milliseconds since the stub started

    QByteArray header(const QByteArray &name) const;
    // A query value, fully decoded ("C++" stays "C++").
    QString value(const QString &key) const;
};

// An answer the stub gives instead of the real one.
struct TmdbFault {
    enum class Kind {
        Answer,    // `status` with `body` (any bytes) and `contentType`
        Hang,      // never answers
        Close,     // drops the connection without an answer
        Truncated, // announces more bytes than it sends, then closes
        Dribble,   // sends `body` one byte every `intervalMs`
    };
    Kind kind = Kind::Answer;
    QString path; // exact path, or a prefix followed by "*"
    int status = 500;
    QByteArray body;
    QByteArray contentType = "application/json;charset=utf-8";
    int delayMs = 0;
    int intervalMs = 50;
    int times = 1; // -1: every time

    // `status` (with `body`) for the next request to `path`.
    static TmdbFault answer(QString path, int status, QByteArray body = {})
    {
        TmdbFault fault;
        fault.path = std::move(path);
        fault.status = status;
        fault.body = std::move(body);
        return fault;
    }
    static TmdbFault of(Kind kind, QString path)
    {
        TmdbFault fault;
        fault.kind = kind;
        fault.path = std::move(path);
        return fault;
    }
};

// TMDB's programming interface and image host on a free loopback port, with
// canned answers in the shape real ones have: null optional fields, empty
// dates and descriptions, people among the hits, keys the program does not
// read. Serves /3/search/multi, /3/movie/<id>, /3/tv/<id> (404 for unknown
// ids) and any /t/p/<size>/<file> as a small PNG. Requests need the
// credential as "api_key" or as a bearer token (401 otherwise). Faults,
// delays and fixed answers can be set per path.
class TmdbStub : public QAbstractHttpServer {
    Q_OBJECT
public:
    static inline const QString apiKey = QStringLiteral("0123456789abcdef0123456789abcdef");
    // A JSON Web Token whose header is {"alg":"HS256"}.
    static inline const QString bearerToken = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJzdHViIn0.c3R1Yg");

    explicit TmdbStub(QObject *parent = nullptr);
    ~TmdbStub() override;

    bool start(quint16 port = 0);
    quint16 port() const { return port_; }
    // The origin of both the API and the images.
    QUrl baseUrl() const;

    // Every search answers this body (instead of filtering the catalogue).
    void setSearchAnswer(QByteArray json) { searchAnswer_ = std::move(json); }
    // The record answered for "movie/603" or "tv/1399" (added or replaced).
    void setDetails(const QString &path, QJsonObject record) { details_.insert(path, std::move(record)); }
    void removeDetails(const QString &path) { details_.remove(path); }
    // Adds films movie/<first>..movie/<first+count-1>, each with a
    // description, except those in `withoutOverview` (null) .
    void addGeneratedTitles(int first, int count, const QSet<int> &withoutOverview = {});
    void addFault(TmdbFault fault);
    void clearFaults() { faults_.clear(); }
    // Delay of every answer.
    void setDelay(int ms) { delayMs_ = ms; }
    // Whether image requests count as requests (they do not by default).
    void setRecordImages(bool record) { recordImages_ = record; }

    // Thread-safe inspection (the stub may run on a thread of its own).
    QList<TmdbRequest> requests() const;
    int count(const QString &pathPrefix) const;
    void clearRequests();

    // The real shape of a "search/multi" page: 20 results, people among
    // them, null poster paths and empty dates.
    static QJsonObject realSearchPage();
    // A page of `count` films and series, each with a poster.
    static QJsonObject posterPage(int count);
    // The canned catalogue: search hits (with "media_type") and details.
    static QJsonArray catalogue();
    static QJsonObject detailsRecord(const QJsonObject &hit);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json;charset=utf-8";
    };

    Answer route(const TmdbRequest &request);
    bool authorised(const TmdbRequest &request) const;
    std::optional<TmdbFault> takeFault(const QString &path);
    void deliver(QTcpSocket *socket, const std::optional<TmdbFault> &fault, const Answer &answer, int delayMs);
    static void writeAnswer(QTcpSocket *socket, const Answer &answer, qint64 declaredLength = -1);
    static Answer json(int status, const QJsonObject &object);
    static QByteArray image(const QString &name);

    quint16 port_ = 0;
    int delayMs_ = 0;
    bool recordImages_ = false;
    qint64 startedMs_ = 0;
    std::optional<QByteArray> searchAnswer_;
    QHash<QString, QJsonObject> details_;
    QList<TmdbFault> faults_;
    mutable std::mutex mutex_;
    QList<TmdbRequest> requests_;
};

// The stub on a thread of its own (see ServerThread).
class TmdbStubThread : public ServerThread<TmdbStub> {
public:
    // Thread-safe inspection.
    TmdbStub *stub() const { return server(); }
};

} // namespace korvel::test
