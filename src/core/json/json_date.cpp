#include "core/json/json_date.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <cstdlib>

namespace korvel {

using namespace std::chrono;

QString encodeJsonDate(Instant instant)
{
    const auto day = floor<days>(instant);
    const year_month_day date{day};
    const auto timeOfDay = instant - day;
    const hh_mm_ss<microseconds> clock{timeOfDay};
    // Written digit by digit: every record and backup title carries two
    // dates, and printf-style formatting was most of their JSON's cost.
    char text[32];
    char *p = text;
    const auto digits = [&p](qint64 value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            p[i] = char('0' + value % 10);
            value /= 10;
        }
        p += width;
    };
    const int y = int(date.year());
    if (y < 0 || y > 9999) {
        *p++ = y < 0 ? '-' : '+';
        digits(std::abs(y), 6);
    } else {
        digits(y, 4);
    }
    *p++ = '-';
    digits(unsigned(date.month()), 2);
    *p++ = '-';
    digits(unsigned(date.day()), 2);
    *p++ = 'T';
    digits(clock.hours().count(), 2);
    *p++ = ':';
    digits(clock.minutes().count(), 2);
    *p++ = ':';
    digits(clock.seconds().count(), 2);
    *p++ = '.';
    const qint64 micros = clock.subseconds().count();
    if (micros % 1000 == 0)
        digits(micros / 1000, 3);
    else
        digits(micros, 6);
    *p++ = 'Z';
    return QString::fromLatin1(text, p - text);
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

namespace {

// The form encodeJsonDate writes for the years 0 to 9999
// ("2024-03-18T20:41:07.123Z", or six fraction digits), read without the
// regular expression. None for anything else, which the general reading
// below then takes (or refuses) as before.
std::optional<Instant> writtenFormDate(const QString &text)
{
    const qsizetype n = text.size();
    if (n != 24 && n != 27)
        return std::nullopt;
    const char16_t *c = reinterpret_cast<const char16_t *>(text.utf16());
    bool ok = true;
    const auto number = [c, &ok](int from, int count) {
        qint64 value = 0;
        for (int i = from; i < from + count; ++i) {
            if (c[i] < u'0' || c[i] > u'9')
                ok = false;
            value = value * 10 + (c[i] - u'0');
        }
        return value;
    };
    if (c[4] != u'-' || c[7] != u'-' || c[10] != u'T' || c[13] != u':' || c[16] != u':' || c[19] != u'.'
        || c[n - 1] != u'Z')
        return std::nullopt;
    const int y = int(number(0, 4));
    const unsigned mo = unsigned(number(5, 2));
    const unsigned d = unsigned(number(8, 2));
    const int h = int(number(11, 2));
    const int mi = int(number(14, 2));
    const int s = int(number(17, 2));
    const qint64 micros = n == 24 ? number(20, 3) * 1000 : number(20, 6);
    const year_month_day date{year{y}, month{mo}, day{d}};
    if (!ok || !date.ok() || h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    return Instant(sys_days{date} + hours{h} + minutes{mi} + seconds{s} + microseconds{micros});
}

} // namespace

Instant parseIsoDate(const QString &text)
{
    if (const std::optional<Instant> written = writtenFormDate(text))
        return *written;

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
