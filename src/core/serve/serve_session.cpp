/*
 * Turns JSON into anonymous and account sessions and writes the account session back as text.
 * parseObject() yields the object, then the factories pull each member through a strict reader, so
 * the first one that does not fit throws and no half-filled session gets out. What toJson()
 * writes, AccountSession::fromJson() reads.
 */
#include "core/serve/serve_session.h"

#include "core/serve/serve_exceptions.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>

namespace korvel {

namespace {
// 9999-12-31T23:59:59Z: later seconds would overflow the microsecond clock.
constexpr qint64 maxEpochSeconds = 253'402'300'799;

QString quotedKey(const QString &key)
{
    return QLatin1Char('"') + key + QLatin1Char('"');
}
} // namespace

QJsonObject ServeJson::parseObject(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw ServeFormatException(QStringLiteral("invalid JSON"));
    if (!document.isObject())
        throw ServeFormatException(QStringLiteral("not a JSON object"));
    return document.object();
}

QString ServeJson::text(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        throw ServeFormatException(quotedKey(key) + QStringLiteral(" is not a text"));
    return value.toString();
}

qint64 ServeJson::integer(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // isDouble() holds for any JSON number, so the variant type decides: 12 is a LongLong and
    // passes, 1.5 is a Double and throws.
    if (!value.isDouble() || value.toVariant().typeId() != QMetaType::LongLong)
        throw ServeFormatException(quotedKey(key) + QStringLiteral(" is not an integer"));
    return value.toInteger();
}

Instant ServeJson::epochSeconds(const QJsonObject &object, const QString &key)
{
    const qint64 seconds = integer(object, key);
    // Both ends are allowed: 0 and 253402300799 pass, -1 and 253402300800 throw.
    if (seconds < 0 || seconds > maxEpochSeconds)
        throw ServeFormatException(quotedKey(key) + QStringLiteral(" is out of range"));
    return Instant(std::chrono::seconds(seconds));
}

qint64 ServeJson::toEpochSeconds(Instant instant)
{
    // floor rounds towards the past even before 1970: 1.9 s gives 1 and -0.5 s gives -1, so a
    // written expiry is never later than the real one.
    return std::chrono::floor<std::chrono::seconds>(instant).time_since_epoch().count();
}

QByteArray ServeJson::quoted(const QString &text)
{
    // QJsonDocument escapes exactly as JSON requires; strip the array brackets.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // For the text a the compact array is the five bytes ["a"], and mid(1, 3) leaves "a" with its
    // quotes.
    return array.mid(1, array.size() - 2);
}

ServeSession ServeSession::fromJson(const QJsonObject &json)
{
    return ServeSession{ServeJson::text(json, QStringLiteral("token")), ServeJson::text(json, QStringLiteral("userId")),
                        ServeJson::epochSeconds(json, QStringLiteral("expiresAt"))};
}

AccountSession AccountSession::fromResponse(const QJsonObject &json, const SyncKey &key)
{
    // Stored entries pass through here too, by way of fromJson(), so a member renamed here changes
    // both the server answer and the stored form that is accepted.
    return AccountSession{ServeJson::text(json, QStringLiteral("userId")),
                          ServeJson::text(json, QStringLiteral("sessionId")),
                          ServeJson::text(json, QStringLiteral("accessToken")),
                          ServeJson::epochSeconds(json, QStringLiteral("expiresAt")),
                          ServeJson::text(json, QStringLiteral("refreshToken")),
                          key};
}

AccountSession AccountSession::fromJson(const QJsonObject &json)
{
    const auto key = SyncKey::fromEncoded(ServeJson::text(json, QStringLiteral("syncKey")));
    if (!key)
        throw ServeFormatException(QStringLiteral("\"syncKey\" is not a key"));
    return fromResponse(json, *key);
}

QByteArray AccountSession::toJson() const
{
    using ServeJson::quoted;
    // Joined by hand because QJsonObject sorts its members by name. The expiry stays unquoted,
    // since integer() refuses a string, and it loses any fraction of a second.
    return "{\"userId\":" + quoted(userId) + ",\"sessionId\":" + quoted(sessionId)
           + ",\"accessToken\":" + quoted(accessToken)
           + ",\"expiresAt\":" + QByteArray::number(ServeJson::toEpochSeconds(expiresAt))
           + ",\"refreshToken\":" + quoted(refreshToken) + ",\"syncKey\":" + quoted(syncKey.encoded()) + "}";
}

// Covers the same members as the defaulted operator==, so equal sessions hash alike.
size_t qHash(const AccountSession &session, size_t seed)
{
    return qHashMulti(seed, session.userId, session.sessionId, session.accessToken,
                      session.expiresAt.time_since_epoch().count(), session.refreshToken, session.syncKey.bytes());
}

} // namespace korvel
