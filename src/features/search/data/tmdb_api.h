#pragma once

#include "core/serve/http_exchange.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace korvel {

class ServeClient;

// The two ways to the TMDB catalogue: straight, with the user's own
// credential, or relayed by the Korvel server. Both hand back the catalogue's
// JSON answer and fail with MediaSearchException naming `sourceName()`.
class TmdbApi {
public:
    virtual ~TmdbApi() = default;

    // "TMDB" or "Korvel".
    virtual QString sourceName() const = 0;
    // One page of the catalogue's multi-search.
    virtual QCoro::Task<QJsonObject> searchMulti(QString language, QString query) = 0;
    // The record of one title; none when the catalogue does not know it.
    // Throws std::invalid_argument for a path that is no details path.
    virtual QCoro::Task<std::optional<QJsonObject>> details(QString language, QString path) = 0;

    // "movie/<digits>" or "tv/<digits>", nothing before or after.
    static bool isDetailsPath(const QString &path);
    // A body as strict UTF-8 JSON holding an object; otherwise
    // MediaSearchException(invalidResponse, source).
    static QJsonObject decodeObject(const QByteArray &body, const QString &source);
};

// Catalogue answers are small; an answer that takes longer than this without
// a byte, that is not complete within the overall limit (one that trickles
// in), or that grows beyond this, fails.
HttpLimits catalogueLimits();

class DirectTmdbApi final : public TmdbApi {
public:
    static inline const QString source = QStringLiteral("TMDB");

    // `apiBase` is the origin of TMDB's programming interface (paths "/3/...").
    DirectTmdbApi(std::shared_ptr<QNetworkAccessManager> http, QString credential, QUrl apiBase,
                  HttpLimits limits = catalogueLimits());

    QString sourceName() const override { return source; }
    QCoro::Task<QJsonObject> searchMulti(QString language, QString query) override;
    QCoro::Task<std::optional<QJsonObject>> details(QString language, QString path) override;

    // Whether the credential is a JSON Web Token (sent as a bearer token)
    // rather than an API key (sent as "api_key"): its start decodes to the
    // opening brace and quotation mark of a JSON object.
    static bool isBearerToken(const QString &credential);

private:
    struct Answer {
        int status = 0;
        QByteArray body;
    };
    QCoro::Task<Answer> get(QString path, QList<QPair<QString, QString>> query);

    std::shared_ptr<QNetworkAccessManager> http_;
    QString credential_;
    QUrl apiBase_;
    HttpLimits limits_;
};

class ServeTmdbApi final : public TmdbApi {
public:
    static inline const QString source = QStringLiteral("Korvel");

    explicit ServeTmdbApi(std::shared_ptr<ServeClient> client, HttpLimits limits = catalogueLimits());

    QString sourceName() const override { return source; }
    QCoro::Task<QJsonObject> searchMulti(QString language, QString query) override;
    QCoro::Task<std::optional<QJsonObject>> details(QString language, QString path) override;

private:
    struct Answer {
        int status = 0;
        QByteArray body;
    };
    QCoro::Task<Answer> get(QString path, QList<QPair<QString, QString>> query);

    std::shared_ptr<ServeClient> client_;
    HttpLimits limits_;
};

} // namespace korvel
