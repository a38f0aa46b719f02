#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace korvel {

// Declaration order is the order the settings screen lists the values in; the
// stored form of every value is its name (see enumName / enumFromName).

// Where catalogue searches go: relayed by the Korvel server, or straight to
// TMDB with the user's own credential.
enum class SearchProvider { korvel, tmdb };

enum class AppLanguage { system, german, english, spanish, french, japanese, chineseSimplified };

// `scheduled` follows AppSettings::darkSchedule.
enum class AppThemeMode { system, scheduled, light, dark };

// Our own title bar, or the one the window system draws.
enum class WindowTitleBar { korvel, system };

enum class WindowButtonSide { automatic, left, right };

// True when the provider needs the user's TMDB credential.
bool needsApiKey(SearchProvider provider);

// The language code of a fixed language ("de", "en", ...); none for system.
std::optional<QString> code(AppLanguage language);

// The language code to use: the fixed language's code, or for system the first
// of the device's codes (in the device's order) that the program speaks, else "en".
QString resolve(AppLanguage language, const QStringList &deviceLanguageCodes);

// Value names (the stored form) and the type names used in text forms.
QString enumName(SearchProvider value);
QString enumName(AppLanguage value);
QString enumName(AppThemeMode value);
QString enumName(WindowTitleBar value);
QString enumName(WindowButtonSide value);

QString enumTypeName(SearchProvider);
QString enumTypeName(AppLanguage);
QString enumTypeName(AppThemeMode);
QString enumTypeName(WindowTitleBar);
QString enumTypeName(WindowButtonSide);

// Every value in declaration order.
template <class E>
QList<E> enumValues();
template <>
QList<SearchProvider> enumValues<SearchProvider>();
template <>
QList<AppLanguage> enumValues<AppLanguage>();
template <>
QList<AppThemeMode> enumValues<AppThemeMode>();
template <>
QList<WindowTitleBar> enumValues<WindowTitleBar>();
template <>
QList<WindowButtonSide> enumValues<WindowButtonSide>();

// The value with exactly this name; none for an unknown name.
template <class E>
std::optional<E> enumFromName(const QString &name)
{
    for (E value : enumValues<E>()) {
        if (enumName(value) == name)
            return value;
    }
    return std::nullopt;
}

// "SearchProvider.korvel"
template <class E>
QString enumText(E value)
{
    return enumTypeName(value) + QLatin1Char('.') + enumName(value);
}

// The dark period of the scheduled theme, in minutes of the local day
// (0 to 1439). A period whose start lies after its end crosses midnight; equal
// bounds mean never dark.
struct DarkSchedule {
    static constexpr int defaultStart = 20 * 60;
    static constexpr int defaultEnd = 7 * 60;
    static constexpr int minutesPerDay = 24 * 60;

    int start = defaultStart;
    int end = defaultEnd;

    static bool isValidMinute(qint64 minute) { return minute >= 0 && minute < minutesPerDay; }

    // Whether the wall-clock time of `time` lies in the dark period.
    bool isDarkAt(const QDateTime &time) const;
    // The first start or end strictly after `time` (same time representation
    // as `time`); none when the period is empty.
    std::optional<QDateTime> nextChangeAfter(const QDateTime &time) const;

    QString toString() const;
    friend bool operator==(const DarkSchedule &, const DarkSchedule &) = default;
};

struct AppSettings {
    SearchProvider searchProvider = SearchProvider::korvel;
    // The user's TMDB credential, trimmed; empty means none.
    QString tmdbApiKey;
    AppLanguage language = AppLanguage::system;
    AppThemeMode themeMode = AppThemeMode::system;
    DarkSchedule darkSchedule;
    WindowTitleBar titleBar = WindowTitleBar::korvel;
    WindowButtonSide windowButtonSide = WindowButtonSide::automatic;

    // For the state observer's log: every field but the credential.
    QString toString() const;
    friend bool operator==(const AppSettings &, const AppSettings &) = default;
};

} // namespace korvel
