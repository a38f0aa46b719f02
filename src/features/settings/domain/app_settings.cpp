/*
 * Names the settings' enum values, picks the language to use, and works out when the scheduled
 * dark theme starts and ends. The overloads of enumName, enumTypeName and enumValues feed the
 * header's templates enumText and enumFromName, so a value's text and its way back from text both
 * rest on the tables here. DarkSchedule answers two matching questions: whether a time is dark,
 * and when that answer next changes. The second goes through WallClock, which turns wall-clock
 * minutes into UTC instants even where the clock is put forward or back. Nothing here keeps state
 * between calls.
 */
#include "features/settings/domain/app_settings.h"

#include <QTimeZone>

namespace korvel {

bool needsApiKey(SearchProvider provider)
{
    return provider == SearchProvider::tmdb;
}

// No code for system is what sends resolve() on to the device's own codes.
std::optional<QString> code(AppLanguage language)
{
    switch (language) {
    case AppLanguage::system:
        return std::nullopt;
    case AppLanguage::german:
        return QStringLiteral("de");
    case AppLanguage::english:
        return QStringLiteral("en");
    case AppLanguage::spanish:
        return QStringLiteral("es");
    case AppLanguage::french:
        return QStringLiteral("fr");
    case AppLanguage::japanese:
        return QStringLiteral("ja");
    case AppLanguage::chineseSimplified:
        return QStringLiteral("zh");
    }
    return std::nullopt;
}

QString resolve(AppLanguage language, const QStringList &deviceLanguageCodes)
{
    if (auto fixed = code(language))
        return *fixed;
    static const QStringList supported{QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("es"),
                                       QStringLiteral("fr"), QStringLiteral("ja"), QStringLiteral("zh")};
    // The comparison is exact: a code with a region such as "de-DE" does not match. With "it",
    // "fr", "de" the result is "fr"; an empty list gives "en".
    for (const QString &device : deviceLanguageCodes) {
        if (supported.contains(device))
            return device;
    }
    return QStringLiteral("en");
}

// These names are what the repository stores. After a renaming, enumFromName no longer finds the
// old text and the reader falls back to its default.
QString enumName(SearchProvider value)
{
    switch (value) {
    case SearchProvider::korvel:
        return QStringLiteral("korvel");
    case SearchProvider::tmdb:
        return QStringLiteral("tmdb");
    }
    // Reached only by a number outside the enumerators. The switch has no default label, so a
    // compiler can warn when a new enumerator lacks a case.
    return {};
}

QString enumName(AppLanguage value)
{
    switch (value) {
    case AppLanguage::system:
        return QStringLiteral("system");
    case AppLanguage::german:
        return QStringLiteral("german");
    case AppLanguage::english:
        return QStringLiteral("english");
    case AppLanguage::spanish:
        return QStringLiteral("spanish");
    case AppLanguage::french:
        return QStringLiteral("french");
    case AppLanguage::japanese:
        return QStringLiteral("japanese");
    case AppLanguage::chineseSimplified:
        return QStringLiteral("chineseSimplified");
    }
    return {};
}

QString enumName(AppThemeMode value)
{
    switch (value) {
    case AppThemeMode::system:
        return QStringLiteral("system");
    case AppThemeMode::scheduled:
        return QStringLiteral("scheduled");
    case AppThemeMode::light:
        return QStringLiteral("light");
    case AppThemeMode::dark:
        return QStringLiteral("dark");
    }
    return {};
}

// Names are unique only within their own type: "korvel" is also a SearchProvider and "system" also
// a language and a theme mode.
QString enumName(WindowTitleBar value)
{
    switch (value) {
    case WindowTitleBar::korvel:
        return QStringLiteral("korvel");
    case WindowTitleBar::system:
        return QStringLiteral("system");
    }
    return {};
}

QString enumName(WindowButtonSide value)
{
    switch (value) {
    case WindowButtonSide::automatic:
        return QStringLiteral("automatic");
    case WindowButtonSide::left:
        return QStringLiteral("left");
    case WindowButtonSide::right:
        return QStringLiteral("right");
    }
    return {};
}

// The argument only selects the overload; its value is ignored.
QString enumTypeName(SearchProvider)
{
    return QStringLiteral("SearchProvider");
}
QString enumTypeName(AppLanguage)
{
    return QStringLiteral("AppLanguage");
}
QString enumTypeName(AppThemeMode)
{
    return QStringLiteral("AppThemeMode");
}
QString enumTypeName(WindowTitleBar)
{
    return QStringLiteral("WindowTitleBar");
}
QString enumTypeName(WindowButtonSide)
{
    return QStringLiteral("WindowButtonSide");
}

// Kept by hand: a value left out here is never found by enumFromName, even if it has a name.
template <>
QList<SearchProvider> enumValues<SearchProvider>()
{
    return {SearchProvider::korvel, SearchProvider::tmdb};
}
template <>
QList<AppLanguage> enumValues<AppLanguage>()
{
    return {AppLanguage::system,  AppLanguage::german,   AppLanguage::english,          AppLanguage::spanish,
            AppLanguage::french, AppLanguage::japanese, AppLanguage::chineseSimplified};
}
template <>
QList<AppThemeMode> enumValues<AppThemeMode>()
{
    return {AppThemeMode::system, AppThemeMode::scheduled, AppThemeMode::light, AppThemeMode::dark};
}
template <>
QList<WindowTitleBar> enumValues<WindowTitleBar>()
{
    return {WindowTitleBar::korvel, WindowTitleBar::system};
}
template <>
QList<WindowButtonSide> enumValues<WindowButtonSide>()
{
    return {WindowButtonSide::automatic, WindowButtonSide::left, WindowButtonSide::right};
}

bool DarkSchedule::isDarkAt(const QDateTime &time) const
{
    const QTime wall = time.time();
    // Seconds are dropped, so 19:59:59 still counts as minute 1199.
    const int m = wall.hour() * 60 + wall.minute();
    // Across midnight either side is enough. With 1200 to 420, 23:30 (1410) is dark through the
    // first test and 06:59 (419) through the second; 07:00 (420) is light, as the end is
    // exclusive.
    if (start > end)
        return m >= start || m < end;
    if (start < end)
        return start <= m && m < end;
    return false;
}

namespace {

// The wall clock of one time representation (local time, a zone, a fixed
// offset): its offset from UTC at any instant.
class WallClock {
public:
    explicit WallClock(const QDateTime &like)
        : like_(like)
    {
    }

    // Milliseconds ahead of UTC at the UTC instant `utc` (ms since the epoch).
    qint64 offsetAt(qint64 utc) const
    {
        // Qt gives offsets in seconds. Local time and zones are asked at the given instant, while
        // UTC and fixed offsets are the same at every instant.
        switch (like_.timeSpec()) {
        case Qt::LocalTime:
            return qint64(QDateTime::fromMSecsSinceEpoch(utc, Qt::LocalTime).offsetFromUtc()) * 1000;
        case Qt::TimeZone:
            return qint64(like_.timeZone().offsetFromUtc(QDateTime::fromMSecsSinceEpoch(utc, Qt::UTC))) * 1000;
        default:
            return qint64(like_.offsetFromUtc()) * 1000;
        }
    }

    // The first whole second in (from, to] whose offset differs from the
    // one at `from` (clocks change at whole seconds); the offsets at both
    // ends differ.
    qint64 shiftBetween(qint64 from, qint64 to) const
    {
        const qint64 before = offsetAt(from);
        qint64 low = from / 1000;
        qint64 high = (to + 999) / 1000;
        // Halves the range while low keeps the old offset and high has another, so high ends on
        // the first second after the jump. If both ends had the same offset, the result would mean
        // nothing.
        while (high - low > 1) {
            const qint64 middle = low + (high - low) / 2;
            (offsetAt(middle * 1000) == before ? low : high) = middle;
        }
        return high * 1000;
    }

    QDateTime at(qint64 utc) const
    {
        const QDateTime instant = QDateTime::fromMSecsSinceEpoch(utc, Qt::UTC);
        switch (like_.timeSpec()) {
        case Qt::LocalTime:
            return instant.toLocalTime();
        case Qt::TimeZone:
            return instant.toTimeZone(like_.timeZone());
        case Qt::OffsetFromUTC:
            return instant.toOffsetFromUtc(like_.offsetFromUtc());
        default:
            return instant;
        }
    }

private:
    // Only its representation counts here, not the instant it holds.
    QDateTime like_;
};

constexpr qint64 msPerDay = 24 * 60 * 60 * 1000;

} // namespace

std::optional<QDateTime> DarkSchedule::nextChangeAfter(const QDateTime &time) const
{
    // Matches isDarkAt(), which is never true for equal bounds.
    if (start == end)
        return std::nullopt;
    // Both bounds are minutes of the wall clock. Around a change of the
    // clock a minute may not exist (the clock jumps over it: the change
    // happens at the jump) or exist twice (the clock passes it, goes back
    // below it at the jump and passes it again: three changes).
    const WallClock clock(time);
    const qint64 now = time.toMSecsSinceEpoch();
    std::optional<qint64> next;
    // Keeps the earliest instant strictly after now, so candidates may come in any order and more
    // than once. Asked exactly at the start, the search gives the end.
    const auto consider = [&](qint64 instant) {
        if (instant > now && (!next || instant < *next))
            next = instant;
    };
    const QDate today = time.date();
    // Tomorrow is needed once today's bounds are past: at 21:00 with 20:00 and 07:00, the next
    // change is tomorrow's 07:00. The outer days leave room for clock changes near midnight.
    for (int day = -1; day <= 2; ++day) {
        const qint64 midnight = QDateTime(today.addDays(day), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        for (const int minute : {start, end}) {
            // The wall-clock reading written as if it were UTC.
            const qint64 wall = midnight + qint64(minute) * 60 * 1000;
            // UTC offsets are well under a day, so these two probes lie on either side of the real
            // instant and see the offsets before and after a nearby jump.
            const qint64 earlierOffset = clock.offsetAt(wall - msPerDay);
            const qint64 laterOffset = clock.offsetAt(wall + msPerDay);
            const qint64 withEarlier = wall - earlierOffset;
            const qint64 withLater = wall - laterOffset;
            // A candidate is real only if the offset used to compute it is in force at that
            // instant.
            const bool earlierHolds = clock.offsetAt(withEarlier) == earlierOffset;
            const bool laterHolds = clock.offsetAt(withLater) == laterOffset;
            if (earlierHolds)
                consider(withEarlier);
            if (laterHolds)
                consider(withLater);
            // Take a jump at 01:00 UTC and the minute 02:30. Going from +1 to +2 hours, the
            // candidates 01:30 and 00:30 UTC both fail, leaving the jump itself. Going from +2 to
            // +1, 00:30 and 01:30 UTC both hold, and the jump between them counts too.
            if (earlierOffset != laterOffset && earlierHolds == laterHolds) {
                // Twice or never: the clock's jump itself crosses the minute.
                consider(clock.shiftBetween(std::min(withEarlier, withLater), std::max(withEarlier, withLater)));
            }
        }
    }
    if (!next)
        return std::nullopt;
    return clock.at(*next);
}

QString DarkSchedule::toString() const
{
    return QStringLiteral("DarkSchedule(start: %1, end: %2)").arg(start).arg(end);
}

// Fields are listed by hand, so a new one stays out until added. Equality does compare the
// credential, so two unequal settings can give the same text.
QString AppSettings::toString() const
{
    return QStringLiteral("AppSettings(searchProvider: ") + enumText(searchProvider)
        + QStringLiteral(", language: ") + enumText(language) + QStringLiteral(", themeMode: ") + enumText(themeMode)
        + QStringLiteral(", darkSchedule: ") + darkSchedule.toString() + QStringLiteral(", titleBar: ")
        + enumText(titleBar) + QStringLiteral(", windowButtonSide: ") + enumText(windowButtonSide)
        + QLatin1Char(')');
}

} // namespace korvel
