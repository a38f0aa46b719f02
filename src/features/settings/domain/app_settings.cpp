#include "features/settings/domain/app_settings.h"

namespace korvel {

bool needsApiKey(SearchProvider provider)
{
    return provider == SearchProvider::tmdb;
}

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
    for (const QString &device : deviceLanguageCodes) {
        if (supported.contains(device))
            return device;
    }
    return QStringLiteral("en");
}

QString enumName(SearchProvider value)
{
    switch (value) {
    case SearchProvider::korvel:
        return QStringLiteral("korvel");
    case SearchProvider::tmdb:
        return QStringLiteral("tmdb");
    }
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
    const int m = wall.hour() * 60 + wall.minute();
    if (start > end)
        return m >= start || m < end;
    if (start < end)
        return start <= m && m < end;
    return false;
}

std::optional<QDateTime> DarkSchedule::nextChangeAfter(const QDateTime &time) const
{
    if (start == end)
        return std::nullopt;
    const auto next = [&time](int minute) {
        // Same time representation as `time` (local, UTC or a zone).
        QDateTime candidate = time;
        candidate.setTime(QTime(minute / 60, minute % 60));
        if (candidate <= time) {
            candidate = time;
            candidate.setDate(time.date().addDays(1));
            candidate.setTime(QTime(minute / 60, minute % 60));
        }
        return candidate;
    };
    const QDateTime atStart = next(start);
    const QDateTime atEnd = next(end);
    return atStart < atEnd ? atStart : atEnd;
}

QString DarkSchedule::toString() const
{
    return QStringLiteral("DarkSchedule(start: %1, end: %2)").arg(start).arg(end);
}

QString AppSettings::toString() const
{
    return QStringLiteral("AppSettings(searchProvider: ") + enumText(searchProvider)
        + QStringLiteral(", language: ") + enumText(language) + QStringLiteral(", themeMode: ") + enumText(themeMode)
        + QStringLiteral(", darkSchedule: ") + darkSchedule.toString() + QStringLiteral(", titleBar: ")
        + enumText(titleBar) + QStringLiteral(", windowButtonSide: ") + enumText(windowButtonSide)
        + QLatin1Char(')');
}

} // namespace korvel
