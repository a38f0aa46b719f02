/*
 * Builds, as compact JSON, the status document a test gives the local server to announce one
 * maintenance window; the bounds pass through the shared JSON date encoding and are not checked
 * for order.
 */
#pragma once

#include "core/json/json_date.h"
#include "core/time/clock.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace korvel::test {

// The maintenance status document announcing one window.
inline QByteArray maintenanceWindow(Instant start, Instant end, const QString &code = QStringLiteral("deploy"))
{
    return QJsonDocument(QJsonObject{{"schema", 1},
                                     {"maintenance", QJsonObject{{"code", code},
                                                                 {"start", encodeJsonDate(start)},
                                                                 {"end", encodeJsonDate(end)}}}})
        .toJson(QJsonDocument::Compact);
}

} // namespace korvel::test
