/*
 * Finds the texts for a locale and builds the strings the program shows from them. A locale is
 * first cut down to its language code, which is looked up in one fixed table; that table also
 * supplies the list of supported languages and the catalogue tags. Fixed texts are read straight
 * from a language's own table through text(). Texts with placeholders go through message(), which
 * may take a count to select a form before the arguments are filled in.
 */
#include "l10n/app_localizations.h"

#include <QHash>

#include <stdexcept>

namespace korvel {

namespace {

// One supported language. The views point at string literals, which last as long as the program,
// and texts is a function so that a language's object is built only when it is first asked for.
struct Language {
    QStringView code;
    QStringView catalogueTag;
    const AppLocalizations &(*texts)();
};

// Gives one shared object per language class. The local static is built on the first call, safely
// even when threads race for it, and the reference stays valid until the program exits.
template <class T>
const AppLocalizations &instance()
{
    static const T texts;
    return texts;
}

// The codes must be lower case and bare, without a region, because languageFor() compares them
// exactly with the result of languageCodeOf(). The order here is also the order of
// supportedLanguages().
constexpr Language languages[] = {
    {u"de", u"de-DE", &instance<AppLocalizationsDe>},
    {u"en", u"en-US", &instance<AppLocalizationsEn>},
    {u"es", u"es-ES", &instance<AppLocalizationsEs>},
    {u"fr", u"fr-FR", &instance<AppLocalizationsFr>},
    {u"ja", u"ja-JP", &instance<AppLocalizationsJa>},
    {u"zh", u"zh-CN", &instance<AppLocalizationsZh>},
};

// Only the language part of the locale counts: de_AT finds the de entry and zh-TW finds zh, whose
// catalogue tag is zh-CN. A locale such as pt-BR has no entry and gives null, which callers have
// to check.
const Language *languageFor(QStringView locale)
{
    const QString code = AppLocalizations::languageCodeOf(locale);
    for (const Language &language : languages) {
        if (language.code == code)
            return &language;
    }
    return nullptr;
}

} // namespace

AppLocalizations::AppLocalizations(QString localeName)
    : localeName_(std::move(localeName))
{
}

// Goes by the name given to the constructor, not by the class of the object; a name outside the
// table gives an empty string.
QString AppLocalizations::catalogueLanguageTag() const
{
    const Language *language = languageFor(localeName_);
    return language ? language->catalogueTag.toString() : QString();
}

const QStringList &AppLocalizations::supportedLanguages()
{
    // Built once from the table, so a language added there appears here too, and callers can keep
    // the reference.
    static const QStringList codes = [] {
        QStringList list;
        for (const Language &language : languages)
            list.append(language.code.toString());
        return list;
    }();
    return codes;
}

// Takes everything before the first hyphen or underscore and lowers its case, so EN_us becomes en.
// A locale without a separator is used whole, and an empty one gives an empty code, which matches
// no language.
QString AppLocalizations::languageCodeOf(QStringView locale)
{
    qsizetype end = 0;
    while (end < locale.size() && locale[end] != u'-' && locale[end] != u'_')
        ++end;
    const QString code = locale.first(end).toString().toLower();
    // Codes withdrawn from ISO 639 that older systems still report.
    static const QHash<QString, QString> replaced{
        {QStringLiteral("iw"), QStringLiteral("he")}, {QStringLiteral("in"), QStringLiteral("id")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")},
    };
    // The second argument is the fallback: iw becomes he, while a code that was not replaced, such
    // as fr, comes back unchanged.
    return replaced.value(code, code);
}

bool AppLocalizations::isSupported(QStringView locale)
{
    return languageFor(locale) != nullptr;
}

// Throws for an unsupported locale instead of falling back to another language, so a caller with
// an unchecked locale should ask isSupported() first.
const AppLocalizations &AppLocalizations::forLanguage(QStringView locale)
{
    const Language *language = languageFor(locale);
    if (!language) {
        // Both values go into one arg() call, which fills the places in a single pass; a percent
        // sign and digit inside the locale are not taken for a place.
        throw std::invalid_argument(
            QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". "
                           "The supported languages are %2.")
                .arg(locale.toString(), supportedLanguages().join(QStringLiteral(", ")))
                .toStdString());
    }
    return language->texts();
}

// Reads the other form directly, without choosing by a count or filling placeholders, so it suits
// only texts that have neither.
QString AppLocalizations::text(TextId id) const
{
    const std::u16string_view other = table()[id].other;
    // QChar and char16_t share the same 16-bit layout, which the cast relies on. The length is
    // passed along, so no terminator is needed, and the QString takes its own copy.
    return QString(reinterpret_cast<const QChar *>(other.data()), qsizetype(other.size()));
}

QString AppLocalizations::message(TextId id, std::initializer_list<MessageArgument> arguments,
                                  std::optional<qint64> count) const
{
    // The span only borrows the list's elements, which live until the caller's full expression
    // ends. That is long enough because the finished string is returned from this same call.
    return composeMessage(id, std::span<const MessageArgument>(arguments.begin(), arguments.size()), count);
}

QString AppLocalizations::composeMessage(TextId id, std::span<const MessageArgument> arguments,
                                         std::optional<qint64> count) const
{
    // The form is chosen first and the arguments are filled into that form alone. An empty count
    // is handed on as it is, leaving selectForm() to choose without a number.
    return composeText(selectForm(table()[id], count), arguments);
}

QString AppLocalizations::number(qint64 value)
{
    // Plain ASCII digits whatever the language: no grouping, no native digits.
    return QString::number(value);
}

// Defines one getter per fixed text. The name serves both as the method and as the TextId member,
// so the two cannot drift apart.
#define KORVEL_DEFINE_FIXED_TEXT(name)                                                                        \
    QString AppLocalizations::name() const                                                                    \
    {                                                                                                         \
        return text(TextId::name);                                                                            \
    }
// Expands to nothing, so the keys handed to it get no getter here; messages with arguments are
// written out by hand below, as their parameters differ.
#define KORVEL_SKIP_MESSAGE(...)
KORVEL_TEXT_KEYS(KORVEL_DEFINE_FIXED_TEXT, KORVEL_SKIP_MESSAGE)
#undef KORVEL_DEFINE_FIXED_TEXT
#undef KORVEL_SKIP_MESSAGE

QString AppLocalizations::libraryResultCount(int shown, int total) const
{
    // The form follows the total, not the number shown: with 1 of 20 shown, the count that selects
    // it is 20.
    return message(TextId::libraryResultCount, {{u"shown", number(shown)}, {u"total", number(total)}}, total);
}

QString AppLocalizations::watchedOnShort(const QString &date) const
{
    return message(TextId::watchedOnShort, {{u"date", date}});
}

QString AppLocalizations::progressLong(qint64 season, qint64 episode) const
{
    // Both numbers are turned into digits here, but no count is passed, so neither of them
    // influences which form is used.
    return message(TextId::progressLong, {{u"season", number(season)}, {u"episode", number(episode)}});
}

QString AppLocalizations::progressShort(const QString &season, const QString &episode) const
{
    // Takes finished strings, unlike progressLong(), so the caller decides how season and episode
    // are written, for instance with padding.
    return message(TextId::progressShort, {{u"season", season}, {u"episode", episode}});
}

QString AppLocalizations::ratingValue(const QString &rating) const
{
    // The rating comes as text, which leaves decimals and their separator to the caller.
    return message(TextId::ratingValue, {{u"rating", rating}});
}

QString AppLocalizations::watchedOn(const QString &date) const
{
    return message(TextId::watchedOn, {{u"date", date}});
}

QString AppLocalizations::detailOpenSource(const QString &sourceName) const
{
    return message(TextId::detailOpenSource, {{u"sourceName", sourceName}});
}

QString AppLocalizations::detailRemoveTitle(const QString &title) const
{
    return message(TextId::detailRemoveTitle, {{u"title", title}});
}

QString AppLocalizations::overviewSource(const QString &source) const
{
    return message(TextId::overviewSource, {{u"source", source}});
}

QString AppLocalizations::stepperDecrease(const QString &label) const
{
    return message(TextId::stepperDecrease, {{u"label", label}});
}

QString AppLocalizations::stepperIncrease(const QString &label) const
{
    return message(TextId::stepperIncrease, {{u"label", label}});
}

QString AppLocalizations::createImageError(const QString &error) const
{
    return message(TextId::createImageError, {{u"error", error}});
}

QString AppLocalizations::listEntryRemoved(const QString &title, const QString &listName) const
{
    return message(TextId::listEntryRemoved, {{u"title", title}, {u"listName", listName}});
}

QString AppLocalizations::listsCreateNamed(const QString &name) const
{
    return message(TextId::listsCreateNamed, {{u"name", name}});
}

QString AppLocalizations::listsDeleteTitle(const QString &name) const
{
    return message(TextId::listsDeleteTitle, {{u"name", name}});
}

QString AppLocalizations::listsItemCount(int count) const
{
    // The count is needed twice: as digits for the placeholder and as a number for choosing the
    // form. Without the second, a count of 1 could not be told from a count of 5 when the form is
    // selected.
    return message(TextId::listsItemCount, {{u"count", number(count)}}, count);
}

QString AppLocalizations::searchAdded(const QString &title) const
{
    return message(TextId::searchAdded, {{u"title", title}});
}

QString AppLocalizations::searchErrorInvalidApiKey(const QString &provider) const
{
    return message(TextId::searchErrorInvalidApiKey, {{u"provider", provider}});
}

QString AppLocalizations::searchErrorInvalidResponse(const QString &provider) const
{
    return message(TextId::searchErrorInvalidResponse, {{u"provider", provider}});
}

QString AppLocalizations::searchErrorMissingApiKey(const QString &provider) const
{
    return message(TextId::searchErrorMissingApiKey, {{u"provider", provider}});
}

QString AppLocalizations::searchErrorServiceUnavailable(const QString &provider) const
{
    return message(TextId::searchErrorServiceUnavailable, {{u"provider", provider}});
}

QString AppLocalizations::searchErrorStatus(const QString &provider, int status) const
{
    // The status is an identifying number rather than an amount, so it is filled in as digits and
    // does not select a form.
    return message(TextId::searchErrorStatus, {{u"provider", provider}, {u"status", number(status)}});
}

QString AppLocalizations::searchErrorUnreachable(const QString &provider) const
{
    return message(TextId::searchErrorUnreachable, {{u"provider", provider}});
}

QString AppLocalizations::searchHint(const QString &provider) const
{
    return message(TextId::searchHint, {{u"provider", provider}});
}

QString AppLocalizations::searchIdleMessage(const QString &provider) const
{
    return message(TextId::searchIdleMessage, {{u"provider", provider}});
}

QString AppLocalizations::searchNothingFound(const QString &query) const
{
    return message(TextId::searchNothingFound, {{u"query", query}});
}

QString AppLocalizations::shareMessage(const QString &title, const QString &url) const
{
    // Title and address are inserted as given; any encoding of the address has to be done before
    // the call.
    return message(TextId::shareMessage, {{u"title", title}, {u"url", url}});
}

QString AppLocalizations::shareMessageLocal(const QString &title) const
{
    // The variant for a share without an address has its own text, so no empty place for the
    // address is left behind.
    return message(TextId::shareMessageLocal, {{u"title", title}});
}

QString AppLocalizations::backupExported(int count) const
{
    return message(TextId::backupExported, {{u"count", number(count)}}, count);
}

QString AppLocalizations::backupImported(int added, int updated) const
{
    // A message can follow only one count and this one has two, so none is passed: 1 added with 5
    // updated uses the same form as 5 with 1.
    return message(TextId::backupImported, {{u"added", number(added)}, {u"updated", number(updated)}});
}

QString AppLocalizations::backupImportedWithRemoved(int added, int updated, int removed) const
{
    // A separate text rather than an optional argument; the caller picks between this and
    // backupImported(), as no check for a removed count of zero is made here.
    return message(TextId::backupImportedWithRemoved, {{u"added", number(added)}, {u"updated", number(updated)}, {u"removed", number(removed)}});
}

QString AppLocalizations::backupCoversLeftOut(int count) const
{
    // As in backupExported(), the same number is both shown and used to choose the form.
    return message(TextId::backupCoversLeftOut, {{u"count", number(count)}}, count);
}

QString AppLocalizations::syncStatusLast(const QString &time) const
{
    // The time is already formatted text; nothing here applies a locale to it.
    return message(TextId::syncStatusLast, {{u"time", time}});
}

QString AppLocalizations::recoveryEntryCount(int count) const
{
    return message(TextId::recoveryEntryCount, {{u"count", number(count)}});
}

QString AppLocalizations::syncDeviceLastUsed(const QString &time) const
{
    return message(TextId::syncDeviceLastUsed, {{u"time", time}});
}

QString AppLocalizations::syncRemoveDeviceMessage(const QString &device) const
{
    return message(TextId::syncRemoveDeviceMessage, {{u"device", device}});
}

QString AppLocalizations::pairingAdded(const QString &device) const
{
    return message(TextId::pairingAdded, {{u"device", device}});
}

QString AppLocalizations::pairingConfirmMessage(const QString &device) const
{
    return message(TextId::pairingConfirmMessage, {{u"device", device}});
}

QString AppLocalizations::pairingExpiresIn(const QString &duration) const
{
    // The duration arrives as finished text, so its units and any counting down are the caller's
    // concern.
    return message(TextId::pairingExpiresIn, {{u"duration", duration}});
}

QString AppLocalizations::feedbackEmailHint(int days) const
{
    // The days are only filled in: 1 day and 30 days get the same form, so the wording has to fit
    // any number.
    return message(TextId::feedbackEmailHint, {{u"days", number(days)}});
}

QString AppLocalizations::feedbackErrorTooLong(int maxLength) const
{
    // The limit is passed in by the caller, which keeps the message in step with whatever length
    // is really enforced.
    return message(TextId::feedbackErrorTooLong, {{u"maxLength", number(maxLength)}});
}

QString AppLocalizations::feedbackIncludes(const QString &appName, const QString &version, const QString &platform) const
{
    return message(TextId::feedbackIncludes, {{u"appName", appName}, {u"version", version}, {u"platform", platform}});
}

QString AppLocalizations::maintenanceUntil(const QString &time) const
{
    return message(TextId::maintenanceUntil, {{u"time", time}});
}

QString AppLocalizations::languageSystemWithCurrent(const QString &language) const
{
    return message(TextId::languageSystemWithCurrent, {{u"language", language}});
}

QString AppLocalizations::settingsTmdbApiKeySet(const QString &ending) const
{
    // Whatever is passed appears in the text unshortened, so the caller must hand over just the
    // ending of the key and not the key itself.
    return message(TextId::settingsTmdbApiKeySet, {{u"ending", ending}});
}

QString AppLocalizations::themeScheduledSubtitle(const QString &start, const QString &end) const
{
    return message(TextId::themeScheduledSubtitle, {{u"start", start}, {u"end", end}});
}

QString AppLocalizations::themeScheduledWithCurrent(const QString &current) const
{
    return message(TextId::themeScheduledWithCurrent, {{u"current", current}});
}

QString AppLocalizations::themeSystemWithCurrent(const QString &current) const
{
    return message(TextId::themeSystemWithCurrent, {{u"current", current}});
}

QString AppLocalizations::wipeConfirmMessage(const QString &word) const
{
    // The word is inserted exactly as given, so it has to be the same string that the confirmation
    // is compared with.
    return message(TextId::wipeConfirmMessage, {{u"word", word}});
}

QString AppLocalizations::aboutLicensesCount(int count) const
{
    // The count selects the form as well as filling the placeholder, as in listsItemCount().
    return message(TextId::aboutLicensesCount, {{u"count", number(count)}}, count);
}

QString AppLocalizations::aboutTileSubtitle(const QString &version) const
{
    return message(TextId::aboutTileSubtitle, {{u"version", version}});
}

QString AppLocalizations::aboutTitle(const QString &appName) const
{
    return message(TextId::aboutTitle, {{u"appName", appName}});
}

QString AppLocalizations::aboutVersion(const QString &version, const QString &build) const
{
    return message(TextId::aboutVersion, {{u"version", version}, {u"build", build}});
}

QString AppLocalizations::storageOpenFailed(const QString &file, const QString &reason) const
{
    // The reason is inserted as it comes and is not translated here, so it may be in another
    // language than the sentence around it.
    return message(TextId::storageOpenFailed, {{u"file", file}, {u"reason", reason}});
}

QString AppLocalizations::storageSaveFailed(const QString &reason) const
{
    return message(TextId::storageSaveFailed, {{u"reason", reason}});
}

QString AppLocalizations::storageReadOnlyNotice(const QString &file) const
{
    return message(TextId::storageReadOnlyNotice, {{u"file", file}});
}

QString AppLocalizations::databaseNewerVersion(int found, int known) const
{
    // Version numbers are written as plain digits without grouping, so 1200 stays 1200 in each
    // language.
    return message(TextId::databaseNewerVersion, {{u"found", number(found)}, {u"known", number(known)}});
}

QString AppLocalizations::startupLockUnusable(const QString &file, const QString &reason) const
{
    return message(TextId::startupLockUnusable, {{u"file", file}, {u"reason", reason}});
}

QString AppLocalizations::backupExportWriteFailed(const QString &file, const QString &reason) const
{
    return message(TextId::backupExportWriteFailed, {{u"file", file}, {u"reason", reason}});
}

QString AppLocalizations::backupExportReadFailed(const QString &file, const QString &reason) const
{
    return message(TextId::backupExportReadFailed, {{u"file", file}, {u"reason", reason}});
}

QString AppLocalizations::backupImportWriteFailed(const QString &reason) const
{
    return message(TextId::backupImportWriteFailed, {{u"reason", reason}});
}

QString AppLocalizations::wipeBlockedHint(const QString &file) const
{
    return message(TextId::wipeBlockedHint, {{u"file", file}});
}

QString AppLocalizations::wipeReadOnlyHint(const QString &folder) const
{
    return message(TextId::wipeReadOnlyHint, {{u"folder", folder}});
}

QString AppLocalizations::fileDialogFolderMissing(const QString &folder) const
{
    return message(TextId::fileDialogFolderMissing, {{u"folder", folder}});
}

QString AppLocalizations::fileDialogFolderNotWritable(const QString &folder, const QString &reason) const
{
    // File, folder and reason are plain arguments in these messages: nothing is shortened, quoted
    // or checked for being empty before it is filled in.
    return message(TextId::fileDialogFolderNotWritable, {{u"folder", folder}, {u"reason", reason}});
}

QString AppLocalizations::fileDialogNotFound(const QString &name) const
{
    return message(TextId::fileDialogNotFound, {{u"name", name}});
}

QString AppLocalizations::fileReplaceTitle(const QString &name) const
{
    return message(TextId::fileReplaceTitle, {{u"name", name}});
}

QString AppLocalizations::fileReplaceMessage(const QString &folder) const
{
    return message(TextId::fileReplaceMessage, {{u"folder", folder}});
}

} // namespace korvel
