#pragma once

#include "core/crypto/sync_key.h"
#include "core/time/clock.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace korvel {

// Strict readers for server answers: each throws ServeFormatException naming
// the member when it is missing or has another type.
namespace ServeJson {
QJsonObject parseObject(const QByteArray &body);
QString text(const QJsonObject &object, const QString &key);
qint64 integer(const QJsonObject &object, const QString &key);
// Integer seconds since the epoch, within the years 1970 to 9999.
Instant epochSeconds(const QJsonObject &object, const QString &key);
qint64 toEpochSeconds(Instant instant);
// A JSON string literal of `text`, quotes included.
QByteArray quoted(const QString &text);
} // namespace ServeJson

// The anonymous device session.
struct ServeSession {
    QString token;
    QString userId;
    Instant expiresAt;

    static ServeSession fromJson(const QJsonObject &json);
    bool operator==(const ServeSession &) const = default;
    QString toString() const { return QStringLiteral("ServeSession(") + userId + QLatin1Char(')'); }
};

// A signed-in device of a sync chain. Its text form never shows tokens or
// the key.
struct AccountSession {
    QString userId;
    QString sessionId;
    QString accessToken;
    Instant expiresAt;
    QString refreshToken;
    SyncKey syncKey;

    static AccountSession fromResponse(const QJsonObject &json, const SyncKey &key);
    static AccountSession fromJson(const QJsonObject &json);
    // {"userId", "sessionId", "accessToken", "expiresAt", "refreshToken",
    // "syncKey"} in this order, as compact JSON text.
    QByteArray toJson() const;

    bool operator==(const AccountSession &) const = default;
    QString toString() const
    {
        return QStringLiteral("AccountSession(") + userId + QStringLiteral(", ") + sessionId + QLatin1Char(')');
    }
};

size_t qHash(const AccountSession &session, size_t seed = 0);

} // namespace korvel
