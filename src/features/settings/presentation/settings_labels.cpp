/*
 * Turns settings values, backup outcomes and the places an incomplete wipe left behind into the
 * words the settings screen shows. The SettingsLabels functions keep no state: sentences come from
 * the AppLocalizations passed in, while language names and time patterns are fixed here or read
 * from QLocale. The two SettingsTexts methods at the end fetch the localizations in use and pass
 * them on, so QML can call them without having an AppLocalizations.
 */
#include "features/settings/presentation/settings_labels.h"

#include "core/storage/app_reset.h"
#include "core/storage/storage_failure.h"
#include "l10n/app_localizations.h"
#include "l10n/texts.h"

#include <QDir>
#include <QLocale>
#include <QTime>

namespace korvel {

namespace SettingsLabels {

// Codes are compared exactly: "de" has a name, "DE" or "de_DE" gives an empty string. A language
// added to AppLanguage needs its line here too, or its entry in the language sheet gets an empty
// title.
QString nativeLanguageName(const QString &code)
{
    if (code == u"de")
        return QStringLiteral("Deutsch");
    if (code == u"en")
        return QStringLiteral("English");
    if (code == u"es")
        return QStringLiteral("Español");
    if (code == u"fr")
        return QStringLiteral("Français");
    if (code == u"ja")
        return QStringLiteral("日本語");
    if (code == u"zh")
        return QStringLiteral("简体中文");
    return {};
}

QString nativeLanguageName(AppLanguage language)
{
    // A language without a code has no name of its own and ends as an empty string.
    const std::optional<QString> languageCode = code(language);
    return languageCode ? nativeLanguageName(*languageCode) : QString();
}

QString languageSubtitle(const AppLocalizations &texts, AppLanguage language, const QString &shownLanguageCode)
{
    if (language == AppLanguage::system)
        return texts.languageSystemWithCurrent(nativeLanguageName(shownLanguageCode));
    return nativeLanguageName(language);
}

QString themeSubtitle(const AppLocalizations &texts, AppThemeMode mode, bool systemDark, bool shownDark)
{
    // The two automatic modes look at different flags. With a dark desktop and a light window,
    // system names the dark theme from systemDark, and scheduled names the light one from
    // shownDark.
    switch (mode) {
    case AppThemeMode::system:
        return texts.themeSystemWithCurrent(systemDark ? texts.themeDark() : texts.themeLight());
    case AppThemeMode::scheduled:
        return texts.themeScheduledWithCurrent(shownDark ? texts.themeDark() : texts.themeLight());
    case AppThemeMode::light:
        return texts.themeLight();
    case AppThemeMode::dark:
        return texts.themeDark();
    }
    return {};
}

QString credentialEnding(const QString &credential)
{
    // "abcdef" becomes "…cdef" and "abc" becomes "…abc". An empty credential would leave the bare
    // "…", so credentialSubtitle() checks hasCredential() before it calls this.
    return QStringLiteral("…") + (credential.size() <= 3 ? credential : credential.right(4));
}

bool languageUsesTwelveHours(const QString &languageCode)
{
    // Qt marks AM and PM in a time pattern with "AP" or "ap", as in "h:mm AP"; a 24-hour pattern
    // such as "HH:mm" has neither.
    return QLocale(languageCode).timeFormat(QLocale::ShortFormat).contains(u"ap", Qt::CaseInsensitive);
}

bool systemUses24Hours()
{
    // Asks the desktop's regional format, which can differ from the interface language.
    return !QLocale::system().timeFormat(QLocale::ShortFormat).contains(u"ap", Qt::CaseInsensitive);
}

QString formatMinute(int minute, const QString &languageCode, bool use24Hour)
{
    // Minute 1290 gives 1290 / 60 = 21 and 1290 % 60 = 30, so 21:30. From 1440 on the hour would
    // be 24, which QTime does not accept; SettingsScreen::formatMinute() turns invalid minutes
    // away first.
    const QTime time(minute / 60, minute % 60);
    const QLocale locale(languageCode);
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // Only an AM/PM pattern is replaced; a language that already writes 24 hours keeps its own
    // pattern.
    if (use24Hour && format.contains(u"ap", Qt::CaseInsensitive))
        format = QStringLiteral("HH:mm");
    return locale.toString(time, format);
}

bool confirmationMatches(const QString &typed, const QString &word)
{
    // " delete " matches "DELETE". Only the typed side is trimmed, so a word with white space
    // around it could not be matched.
    return typed.trimmed().toUpper() == word.toUpper();
}

std::optional<QString> backupMessage(const AppLocalizations &texts, const BackupState &state)
{
    switch (state.kind) {
    case BackupState::Kind::idle:
    case BackupState::Kind::inProgress:
        return std::nullopt;
    case BackupState::Kind::exported:
        return texts.backupExported(state.count);
    case BackupState::Kind::imported: {
        const ImportSummary &summary = state.summary;
        const QString counts = summary.removed > 0
            ? texts.backupImportedWithRemoved(summary.added, summary.updated, summary.removed)
            : texts.backupImported(summary.added, summary.updated);
        // The sentence about covers is added only when some were left out; otherwise the counts
        // stand alone.
        if (summary.coversLeftOut <= 0)
            return counts;
        // Sentences that end in an ideographic full stop follow on without a space.
        const QString leftOut = texts.backupCoversLeftOut(summary.coversLeftOut);
        return counts.endsWith(u'。') ? counts + leftOut : counts + u' ' + leftOut;
    }
    case BackupState::Kind::failure:
        // A BackupError takes precedence over a file failure. Without a file name there is nothing
        // to point at, and the general sentence below is used.
        if (!state.error && state.fileFailure && !state.fileFailure->file.isEmpty()) {
            // Which file, and why: a missing or read-only folder, a full disk.
            const QString file = QDir::toNativeSeparators(state.fileFailure->file);
            // The detailed sentences are built around a reason, so without one the general text
            // for the action is returned.
            QString reason = storageReasonText(texts, *state.fileFailure);
            if (reason.isEmpty())
                return state.action == BackupAction::exportLibrary ? texts.backupExportFailed() : texts.backupImportFailed();
            // On import, only trouble with the backup file itself names the file; other failures
            // give just the reason.
            if (state.action == BackupAction::importLibrary) {
                return state.failedFile == FailedFile::backupFile ? texts.storageOpenFailed(file, reason)
                                                                  : texts.backupImportWriteFailed(reason);
            }
            // The backup file could not be written, or a file of the
            // library (a cover, the database) could not be read for it.
            return state.failedFile == FailedFile::backupFile ? texts.backupExportWriteFailed(file, reason)
                                                              : texts.backupExportReadFailed(file, reason);
        }
        if (!state.error)
            return state.action == BackupAction::exportLibrary ? texts.backupExportFailed() : texts.backupImportFailed();
        switch (*state.error) {
        case BackupError::notText: return texts.backupErrorNotText();
        case BackupError::invalidJson: return texts.backupErrorInvalidJson();
        case BackupError::notABackup: return texts.backupErrorNotABackup();
        case BackupError::newerVersion: return texts.backupErrorNewerVersion();
        case BackupError::corrupted: return texts.backupErrorCorrupted();
        case BackupError::tooLarge: return texts.backupErrorTooLarge();
        case BackupError::stalled: return texts.backupErrorStalled();
        }
    }
    return std::nullopt;
}

QString wipeIncompleteMessage(const AppLocalizations &texts, const QStringList &notWiped, const QString &blockedBy,
                              bool readOnly)
{
    QStringList lines{texts.wipeIncompleteMessage()};
    // This array sets the order of the report; notWiped is only searched. A location without an
    // entry here gets no bullet.
    const std::pair<AppDataLocation, QString> labels[] = {
        {AppDataLocation::database, texts.wipeLocationDatabase()},
        {AppDataLocation::covers, texts.wipeLocationCovers()},
        {AppDataLocation::coverCache, texts.wipeLocationCoverCache()},
        {AppDataLocation::preferences, texts.wipeLocationPreferences()},
        {AppDataLocation::secureStorage, texts.wipeLocationSecureStorage()},
    };
    for (const auto &[location, label] : labels) {
        if (notWiped.contains(appDataLocationName(location)))
            lines << QStringLiteral("• ") + label;
    }
    // The keyring's entries go only through the keyring: why they are still
    // there, and what happens to them.
    if (notWiped.contains(appDataLocationName(AppDataLocation::secureStorage)))
        lines << QString() << texts.wipeKeyringNotDeleted();
    // The empty string makes a blank line before the advice. readOnly counts only when blockedBy
    // names something.
    if (blockedBy.isEmpty())
        lines << QString() << texts.wipeIncompleteHint();
    else
        lines << QString() << (readOnly ? texts.wipeReadOnlyHint(blockedBy) : texts.wipeBlockedHint(blockedBy));
    return lines.join(u'\n');
}

} // namespace SettingsLabels

QString SettingsTexts::wipeIncompleteMessage(const QStringList &notWiped, const QString &blockedBy, bool readOnly)
{
    return SettingsLabels::wipeIncompleteMessage(Texts::instance()->localizations(), notWiped, blockedBy, readOnly);
}

// The word is looked up at each call, so after a language change the new language's word is
// expected.
bool SettingsTexts::confirmationMatches(const QString &typed)
{
    return SettingsLabels::confirmationMatches(typed, Texts::instance()->localizations().wipeConfirmWord());
}

} // namespace korvel
