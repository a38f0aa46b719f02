#pragma once

#include "features/backup/presentation/backup_state.h"
#include "features/settings/domain/app_settings.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace korvel {

class AppLocalizations;

// The texts of the settings screen, the wipe dialogs and the wipe report.
namespace SettingsLabels {

// "Deutsch", "English", "Español", "Français", "日本語", "简体中文": the same in
// every interface language. Empty for system.
QString nativeLanguageName(AppLanguage language);
QString nativeLanguageName(const QString &code);

// For system "System language (English)" with the language shown now.
QString languageSubtitle(const AppLocalizations &texts, AppLanguage language, const QString &shownLanguageCode);

// "System (Dark)" with the desktop's brightness, "Scheduled (Light)" with the
// brightness shown now, "Light", "Dark".
QString themeSubtitle(const AppLocalizations &texts, AppThemeMode mode, bool systemDark, bool shownDark);

// "…" and the credential's last four characters (all of a shorter one).
QString credentialEnding(const QString &credential);

// The minute of the day as the interface language writes a time; in 24-hour
// form when `use24Hour` or when the language writes times so anyway.
QString formatMinute(int minute, const QString &languageCode, bool use24Hour);
// Whether the language writes the time of day with AM and PM.
bool languageUsesTwelveHours(const QString &languageCode);
// Whether the desktop asks for 24-hour times (its locale has no AM/PM).
bool systemUses24Hours();

// The typed text, trimmed and upper-cased, equals the confirmation word.
bool confirmationMatches(const QString &typed, const QString &word);

// The snack bar text for a backup outcome; none for idle and in progress.
std::optional<QString> backupMessage(const AppLocalizations &texts, const BackupState &state);

// The text of the report of an incomplete wipe: the places in the order
// database, covers, cover cache, settings, secure store, whatever order
// `notWiped` (location names) has, and what to do: move `blockedBy` away
// when that file kept the wipe from starting (make it writable when it is a
// `readOnly` folder), else try again.
QString wipeIncompleteMessage(const AppLocalizations &texts, const QStringList &notWiped,
                              const QString &blockedBy = {}, bool readOnly = false);

} // namespace SettingsLabels

// SettingsLabels for QML, in the current interface language.
class SettingsTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE static QString wipeIncompleteMessage(const QStringList &notWiped, const QString &blockedBy = {},
                                                     bool readOnly = false);
    Q_INVOKABLE static bool confirmationMatches(const QString &typed);
};

} // namespace korvel
