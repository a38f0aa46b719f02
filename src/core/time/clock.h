#pragma once

#include <QDateTime>
#include <chrono>
#include <memory>
#include <optional>

namespace korvel {

// Model dates keep microseconds (QDateTime stops at milliseconds).
using Instant = std::chrono::sys_time<std::chrono::microseconds>;

// The instants a date can hold: years -32767 to 32767, the calendar range
// dates are parsed, written and shown in. Nothing outside is ever another
// date: a stored or received value beyond it is no date at all.
inline constexpr Instant earliestInstant =
    std::chrono::sys_days{std::chrono::year::min() / std::chrono::January / 1};
inline constexpr Instant latestInstant =
    std::chrono::sys_days{std::chrono::year::max() / std::chrono::December / 31} + std::chrono::days{1}
    - std::chrono::microseconds{1};
constexpr bool isHeldInstant(Instant instant)
{
    return instant >= earliestInstant && instant <= latestInstant;
}

// None for a count of milliseconds outside the held range.
std::optional<Instant> heldInstantFromMillis(qint64 millis);
// Counts outside the held range are clamped to its ends, never wrapped.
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
