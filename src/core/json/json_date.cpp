#include "core/json/json_date.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

namespace korvel {

using namespace std::chrono;

QString encodeJsonDate(Instant instant)
{
    const auto day = floor<days>(instant);
    const year_month_day date{day};
    const auto timeOfDay = instant - day;
    const hh_mm_ss<microseconds> clock{timeOfDay};
    const int y = int(date.year());
    QString yearText;
    if (y < 0 || y > 9999)
        yearText = QString::asprintf("%c%06d", y < 0 ? '-' : '+', std::abs(y));
    else
        yearText = QString::asprintf("%04d", y);
    const qint64 micros = clock.subseconds().count();
    const QString fraction = micros % 1000 == 0 ? QString::asprintf("%03lld", micros / 1000)
                                                : QString::asprintf("%06lld", micros);
    return yearText
           + QString::asprintf("-%02u-%02uT%02d:%02d:%02lld.", unsigned(date.month()), unsigned(date.day()),
                               int(clock.hours().count()), int(clock.minutes().count()),
                               qint64(clock.seconds().count()))
           + fraction + QLatin1Char('Z');
}

namespace {

// The instant of a wall-clock reading in the given zone text (empty: local).
Instant instantAt(Instant wallClock, const QString &zone, const QString &text)
{
    if (zone.isEmpty()) {
        // No zone: a local wall-clock time. Let Qt resolve the offset of that
        // moment (daylight saving included), then keep the microseconds.
        const auto wholeSeconds = floor<seconds>(wallClock);
        const QDateTime utcReading = QDateTime::fromSecsSinceEpoch(wholeSeconds.time_since_epoch().count(), Qt::UTC);
        const QDateTime local(utcReading.date(), utcReading.time(), Qt::LocalTime);
        return Instant(seconds(local.toSecsSinceEpoch())) + (wallClock - wholeSeconds);
    }
    if (zone == QLatin1String("Z") || zone == QLatin1String("z"))
        return Instant(wallClock.time_since_epoch());
    const int sign = zone.at(0) == QLatin1Char('-') ? -1 : 1;
    QString digits = zone.mid(1);
    digits.remove(QLatin1Char(':'));
    const int offsetHours = digits.left(2).toInt();
    const int offsetMinutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
    if (offsetMinutes > 59)
        throw FormatException(QStringLiteral("Invalid date: ") + text);
    return Instant(wallClock.time_since_epoch()) - sign * (hours{offsetHours} + minutes{offsetMinutes});
}

} // namespace

Instant parseIsoDate(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(\A([+-]\d{6}|\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?\s?(Z|z|[+-]\d{2}(?::?\d{2})?)?)?\z)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        throw FormatException(QStringLiteral("Invalid date format: ") + text);

    const int y = match.captured(1).toInt();
    // Six-digit years reach far beyond what the calendar type holds; such a
    // year is no date (it would otherwise wrap to another year).
    if (y < int(year::min()) || y > int(year::max()))
        throw FormatException(QStringLiteral("Invalid date: ") + text);
    const unsigned mo = match.captured(2).toUInt();
    const unsigned d = match.captured(3).toUInt();
    const int h = match.captured(4).isEmpty() ? 0 : match.captured(4).toInt();
    const int mi = match.captured(5).isEmpty() ? 0 : match.captured(5).toInt();
    const int s = match.captured(6).isEmpty() ? 0 : match.captured(6).toInt();
    QString fractionDigits = match.captured(7).left(6);
    while (fractionDigits.size() < 6)
        fractionDigits.append(QLatin1Char('0'));
    const qint64 micros = fractionDigits.toLongLong();

    const year_month_day date{year{y}, month{mo}, day{d}};
    if (!date.ok() || h > 23 || mi > 59 || s > 59)
        throw FormatException(QStringLiteral("Invalid date: ") + text);

    const QString zone = match.captured(8);
    const auto wallClock = sys_days{date} + hours{h} + minutes{mi} + seconds{s} + microseconds{micros};
    const Instant instant = instantAt(wallClock, zone, text);
    if (!isHeldInstant(instant))
        throw FormatException(QStringLiteral("Invalid date: ") + text);
    return instant;
}

std::optional<Instant> decodeJsonDate(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return parseIsoDate(value.toString());
}

} // namespace korvel
