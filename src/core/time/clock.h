#pragma once

#include <QDateTime>
#include <chrono>
#include <memory>

namespace korvel {

// Model dates keep microseconds (QDateTime stops at milliseconds).
using Instant = std::chrono::sys_time<std::chrono::microseconds>;

Instant instantFromMillis(qint64 millis);
// Floor division, so instants before 1970 round down as well.
qint64 toMillis(Instant instant);
QDateTime toLocalDateTime(Instant instant);
Instant fromDateTime(const QDateTime &dateTime);

// Everything that compares times asks a Clock, so tests can move time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Instant now() const = 0;
};

class SystemClock final : public Clock {
public:
    Instant now() const override;
    static std::shared_ptr<Clock> shared();
};

} // namespace korvel
