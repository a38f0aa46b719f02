/*
 * Converts between microsecond instants, millisecond counts and QDateTime, and supplies the system
 * time. Counts coming in are checked against the held range: one conversion refuses those outside,
 * the other clamps them.
 */
#include "core/time/clock.h"

#include <algorithm>

namespace korvel {

namespace {
// Rounded inwards, so that both limits are themselves held: the last instant ends in .999999 s and
// its limit in .999 s.
constexpr qint64 earliestMillis =
    std::chrono::ceil<std::chrono::milliseconds>(earliestInstant).time_since_epoch().count();
constexpr qint64 latestMillis =
    std::chrono::floor<std::chrono::milliseconds>(latestInstant).time_since_epoch().count();
} // namespace

std::optional<Instant> heldInstantFromMillis(qint64 millis)
{
    if (millis < earliestMillis || millis > latestMillis)
        return std::nullopt;
    return Instant(std::chrono::milliseconds(millis));
}

Instant instantFromMillis(qint64 millis)
{
    // Clamped before the conversion, since scaling an extreme count to microseconds would
    // overflow.
    return Instant(std::chrono::milliseconds(std::clamp(millis, earliestMillis, latestMillis)));
}

qint64 toMillis(Instant instant)
{
    return std::chrono::floor<std::chrono::milliseconds>(instant).time_since_epoch().count();
}

QDateTime toLocalDateTime(Instant instant)
{
    return QDateTime::fromMSecsSinceEpoch(toMillis(instant)).toLocalTime();
}

Instant fromDateTime(const QDateTime &dateTime)
{
    return instantFromMillis(dateTime.toMSecsSinceEpoch());
}

Instant SystemClock::now() const
{
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

std::shared_ptr<Clock> SystemClock::shared()
{
    static const auto clock = std::make_shared<SystemClock>();
    return clock;
}

} // namespace korvel
