#pragma once

#include "l10n/language_table.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

namespace korvel {

// Every text the application shows, in one language. One implementation per
// language; each is immutable and returns constant texts, so the instances
// from forLanguage live for the whole program. Fixed texts are functions
// without parameters named by their key; messages take the values to insert
// (int values are written as plain ASCII digits) and pick their plural form
// from their count. The catalogue of the current interface language is
// Texts::instance()->localizations() (texts.h).
class AppLocalizations {
public:
    virtual ~AppLocalizations() = default;
    AppLocalizations(const AppLocalizations &) = delete;
    AppLocalizations &operator=(const AppLocalizations &) = delete;

    // "de", "en", "es", "fr", "ja" or "zh"; callers format dates and numbers
    // for the same language.
    const QString &localeName() const { return localeName_; }

    // The language TMDB is asked for: "de-DE", "en-US", "es-ES", "fr-FR",
    // "ja-JP" or "zh-CN".
    QString catalogueLanguageTag() const;

    // The interface languages in their fixed order: de, en, es, fr, ja, zh.
    static const QStringList &supportedLanguages();

    // The language code of a locale name ("de-AT" and "de_AT" give "de",
    // "zh-Hant-TW" gives "zh"), lower-cased, with deprecated codes replaced by
    // their current ones ("iw" gives "he", "in" gives "id").
    static QString languageCodeOf(QStringView locale);

    // True when the locale's language code is one of the six; script and
    // country do not matter.
    static bool isSupported(QStringView locale);

    // The texts for the locale's language code. Throws std::invalid_argument
    // for any other language (the language setting never yields one).
    static const AppLocalizations &forLanguage(QStringView locale);

    // A fixed text or a message looked up by id, for callers that hold keys
    // as data (the QML catalogue).
    QString text(TextId id) const;
    QString message(TextId id, std::initializer_list<MessageArgument> arguments,
                    std::optional<qint64> count = std::nullopt) const;
    QString composeMessage(TextId id, std::span<const MessageArgument> arguments, std::optional<qint64> count) const;
    const TextForms &forms(TextId id) const { return table()[id]; }

    // Fixed texts, one per key of text_keys.h (for example actionCancel()).
#define KORVEL_DECLARE_FIXED_TEXT(name) QString name() const;
#define KORVEL_SKIP_MESSAGE(...)
    KORVEL_TEXT_KEYS(KORVEL_DECLARE_FIXED_TEXT, KORVEL_SKIP_MESSAGE)
#undef KORVEL_DECLARE_FIXED_TEXT
#undef KORVEL_SKIP_MESSAGE

    // Messages, with their parameters in order.
    QString libraryResultCount(int shown, int total) const;
    QString watchedOnShort(const QString &date) const;
    QString progressLong(qint64 season, qint64 episode) const;
    QString progressShort(const QString &season, const QString &episode) const;
    QString ratingValue(const QString &rating) const;
    QString watchedOn(const QString &date) const;
    QString detailOpenSource(const QString &sourceName) const;
    QString detailRemoveTitle(const QString &title) const;
    QString overviewSource(const QString &source) const;
    QString stepperDecrease(const QString &label) const;
    QString stepperIncrease(const QString &label) const;
    QString createImageError(const QString &error) const;
    QString listEntryRemoved(const QString &title, const QString &listName) const;
    QString listsCreateNamed(const QString &name) const;
    QString listsDeleteTitle(const QString &name) const;
    QString listsItemCount(int count) const;
    QString searchAdded(const QString &title) const;
    QString searchErrorInvalidApiKey(const QString &provider) const;
    QString searchErrorInvalidResponse(const QString &provider) const;
    QString searchErrorMissingApiKey(const QString &provider) const;
    QString searchErrorServiceUnavailable(const QString &provider) const;
    QString searchErrorStatus(const QString &provider, int status) const;
    QString searchErrorUnreachable(const QString &provider) const;
    QString searchHint(const QString &provider) const;
    QString searchIdleMessage(const QString &provider) const;
    QString searchNothingFound(const QString &query) const;
    QString shareMessage(const QString &title, const QString &url) const;
    QString shareMessageLocal(const QString &title) const;
    QString backupExported(int count) const;
    QString backupImported(int added, int updated) const;
    QString backupImportedWithRemoved(int added, int updated, int removed) const;
    QString backupCoversLeftOut(int count) const;
    QString syncStatusLast(const QString &time) const;
    QString recoveryEntryCount(int count) const;
    QString syncDeviceLastUsed(const QString &time) const;
    QString syncRemoveDeviceMessage(const QString &device) const;
    QString pairingAdded(const QString &device) const;
    QString pairingConfirmMessage(const QString &device) const;
    QString pairingExpiresIn(const QString &duration) const;
    QString feedbackEmailHint(int days) const;
    QString feedbackErrorTooLong(int maxLength) const;
    QString feedbackIncludes(const QString &appName, const QString &version, const QString &platform) const;
    QString maintenanceUntil(const QString &time) const;
    QString languageSystemWithCurrent(const QString &language) const;
    QString settingsTmdbApiKeySet(const QString &ending) const;
    QString themeScheduledSubtitle(const QString &start, const QString &end) const;
    QString themeScheduledWithCurrent(const QString &current) const;
    QString themeSystemWithCurrent(const QString &current) const;
    QString wipeConfirmMessage(const QString &word) const;
    QString wipeBlockedHint(const QString &file) const;
    QString wipeReadOnlyHint(const QString &folder) const;
    QString aboutLicensesCount(int count) const;
    QString aboutTileSubtitle(const QString &version) const;
    QString aboutTitle(const QString &appName) const;
    QString aboutVersion(const QString &version, const QString &build) const;
    QString storageOpenFailed(const QString &file, const QString &reason) const;
    QString storageSaveFailed(const QString &reason) const;
    QString storageReadOnlyNotice(const QString &file) const;
    QString databaseNewerVersion(int found, int known) const;
    QString startupLockUnusable(const QString &file, const QString &reason) const;
    QString backupExportWriteFailed(const QString &file, const QString &reason) const;
    QString backupExportReadFailed(const QString &file, const QString &reason) const;
    QString backupImportWriteFailed(const QString &reason) const;
    QString fileDialogFolderMissing(const QString &folder) const;
    QString fileDialogFolderNotWritable(const QString &folder, const QString &reason) const;
    QString fileDialogNotFound(const QString &name) const;
    QString fileReplaceTitle(const QString &name) const;
    QString fileReplaceMessage(const QString &folder) const;

protected:
    explicit AppLocalizations(QString localeName);
    virtual const LanguageTable &table() const = 0;

private:
    static QString number(qint64 value);

    const QString localeName_;
};

#define KORVEL_DECLARE_LANGUAGE(Name, code)                                                                   \
    class Name final : public AppLocalizations {                                                              \
    public:                                                                                                   \
        Name()                                                                                                \
            : AppLocalizations(QStringLiteral(code))                                                          \
        {                                                                                                     \
        }                                                                                                     \
                                                                                                              \
    protected:                                                                                                \
        const LanguageTable &table() const override;                                                          \
    };

KORVEL_DECLARE_LANGUAGE(AppLocalizationsDe, "de")
KORVEL_DECLARE_LANGUAGE(AppLocalizationsEn, "en")
KORVEL_DECLARE_LANGUAGE(AppLocalizationsEs, "es")
KORVEL_DECLARE_LANGUAGE(AppLocalizationsFr, "fr")
KORVEL_DECLARE_LANGUAGE(AppLocalizationsJa, "ja")
KORVEL_DECLARE_LANGUAGE(AppLocalizationsZh, "zh")
#undef KORVEL_DECLARE_LANGUAGE

} // namespace korvel
