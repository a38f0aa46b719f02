/*
 * Reads one entry of the server's device list into a SyncDevice and gives it a text form and a
 * hash that agrees with its equality.
 */
#include "features/account/domain/sync_device.h"

#include "core/serve/serve_exceptions.h"
#include "core/serve/serve_session.h"

#include <QHash>

namespace korvel {

SyncDevice SyncDevice::fromJson(const QJsonObject &json)
{
    SyncDevice device;
    device.id = ServeJson::text(json, QStringLiteral("id"));
    // Missing and null both mean no name, while an empty text stays a name. Any other type is
    // refused; "current" follows the same pattern and stays false when absent.
    const QJsonValue name = json.value(QStringLiteral("deviceName"));
    if (name.isString())
        device.deviceName = name.toString();
    else if (!name.isUndefined() && !name.isNull())
        throw ServeFormatException(QStringLiteral("\"deviceName\" is not a text"));
    device.createdAt = ServeJson::epochSeconds(json, QStringLiteral("createdAt"));
    device.lastUsedAt = ServeJson::epochSeconds(json, QStringLiteral("lastUsedAt"));
    const QJsonValue current = json.value(QStringLiteral("current"));
    if (current.isBool())
        device.current = current.toBool();
    else if (!current.isUndefined() && !current.isNull())
        throw ServeFormatException(QStringLiteral("\"current\" is not a boolean"));
    return device;
}

QString SyncDevice::toString() const
{
    // The arg call with several texts replaces in one pass, so a "%1" inside a device name stays
    // as it is.
    return QStringLiteral("SyncDevice(%1, %2, current: %3)")
        .arg(id, deviceName.value_or(QStringLiteral("null")), current ? QStringLiteral("true") : QStringLiteral("false"));
}

size_t qHash(const SyncDevice &device, size_t seed)
{
    // Hashing has_value as well separates a device without a name from one whose name is empty,
    // which operator== also treats as different.
    return qHashMulti(seed, device.id, device.deviceName.value_or(QString()), device.deviceName.has_value(),
                      toMillis(device.createdAt), toMillis(device.lastUsedAt), device.current);
}

} // namespace korvel
