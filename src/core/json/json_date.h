#pragma once

#include "core/time/clock.h"

#include <QJsonValue>
#include <QString>
#include <optional>
#include <stdexcept>

namespace korvel {

class FormatException : public std::runtime_error {
public:
    explicit FormatException(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
};

// UTC ISO-8601 with milliseconds and Z; six fraction digits when the instant
// has a microsecond part. Years outside 0..9999 get a sign and six digits.
QString encodeJsonDate(Instant instant);

// A text is read as an ISO-8601 date or date-time (no zone: local time);
// anything that is not a text gives none. An invalid text throws.
std::optional<Instant> decodeJsonDate(const QJsonValue &value);
Instant parseIsoDate(const QString &text);

} // namespace korvel
