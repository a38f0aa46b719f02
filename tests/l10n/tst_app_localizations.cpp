/*
 * Checks the translated texts in three ways: by walking the whole key table, by comparing sample
 * texts character for character, and by testing how a locale leads to a language. Most tests come
 * as a pair, where a _data slot fills a table and QtTest runs the slot of the same name once per
 * row. The keys are reached by TextId, by name through textIdForKey, or through the typed
 * functions with sample arguments. The slots share no state of their own, so the order they run in
 * does not matter. A changed text, key or plural form has to be matched here.
 */
#include "app/app_info.h"
#include "l10n/app_localizations.h"
#include "l10n/interface_language.h"

#include <QSet>
#include <QTest>

#include <stdexcept>

using namespace korvel;

// Lets QtTest hold AppLanguage in a data table: interfaceLanguageFor_data declares a column of it
// and QFETCH reads it back. The macro specialises a Qt template, so it has to stand at global
// scope, outside the anonymous namespace, with the type's full name.
Q_DECLARE_METATYPE(korvel::AppLanguage)

namespace {

// Shorthand for a language by its code. It returns the object that forLanguage hands out, not a
// copy, which supportedLanguagesInOrder relies on when it compares addresses. A code that is not
// supported throws std::invalid_argument, as the lookup test shows.
const AppLocalizations &lang(const char *code)
{
    return AppLocalizations::forLanguage(QString::fromLatin1(code));
}

// Copies a UTF-16 view into a QString. The cast works because a QChar is one 16-bit code unit,
// like char16_t. The length is passed along since a string_view need not end in a null character;
// an empty view gives an empty string.
QString str(std::u16string_view text)
{
    return QString(reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size()));
}

// The names of the placeholders in a pattern, as a set. Order and repeats are lost on purpose of
// the comparison: a language may put its placeholders in another order than the next one and still
// match the key's parameters.
QSet<QString> placeholderSet(std::u16string_view pattern)
{
    const QStringList names = placeholdersOf(pattern);
    return QSet<QString>(names.begin(), names.end());
}

// The parameters a key declares, read from one string with spaces between the names: "a b" gives
// {a, b}. Skipping empty parts matters for a key without parameters, since splitting an empty
// string would otherwise give one empty name and the set would not equal that of a text without
// placeholders.
QSet<QString> parameterSet(const TextKeyInfo &info)
{
    const QStringList names = str(info.parameters).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return QSet<QString>(names.begin(), names.end());
}

} // namespace

// Each private slot without a _data suffix is a test. A column's name and type in the _data slot
// must agree with the QFETCH in its partner, which looks the value up by variable name at run
// time; the compiler does not notice a mismatch.
class TestAppLocalizations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Walks the ids from 0 to textKeyCount - 1, sorts each key into fixed text or message by
    // isMessage, and compares the totals with numbers written down here. Adding or removing a key
    // makes this test fail until the numbers follow.
    void keyCounts()
    {
        int fixed = 0;
        int messages = 0;
        QSet<QString> names;
        for (std::size_t i = 0; i < textKeyCount; ++i) {
            const TextKeyInfo &info = textKeyInfo(TextId(i));
            (info.isMessage ? messages : fixed)++;
            names.insert(str(info.name));
            // The name must lead back to the very id it came from. If two ids shared a name, the
            // lookup could return only one of them and the other would fail here. The expected
            // value is spelled as an optional so that both sides of QCOMPARE have the same type.
            QCOMPARE(textIdForKey(str(info.name)), std::optional<TextId>(TextId(i)));
        }
        // The catalogue's keys plus databaseNewerVersion (a newer database
        // refused at start-up), syncKeyringNeeded (sync on a desktop
        // without a keyring), syncKeyringLocked and syncErrorKeyringLocked
        // (a locked keyring), the texts of our own file dialog,
        // backupErrorTooLarge, backupCoversLeftOut, wipeReadOnly,
        // startupLibraryInUse (the library open in another session),
        // backupErrorStalled, backupExportReadFailed, wipeExportNotSaved and
        // wipeContinueWithoutBackup (a failed export before a wipe), the
        // question before a form's input is thrown away (actionDiscard and
        // the three discardInput texts), startupLockUnusable and
        // storageReasonNotAFile (a lock file that cannot be used, a folder
        // or pipe where a file belongs), fileFilterAllFiles (importing a
        // backup saved under any name), syncErrorDisconnected (a device out
        // of its chain after a restart), wipeKeyringNotDeleted (why a wipe
        // left the keyring's entries), backupImportWriteFailed (an import
        // that could not write the library), wipeBlockedHint (something of
        // the person's where a wipe's record goes), wipeReadOnlyHint (a
        // wipe's record in a read-only folder) and storageReasonKeyring (a
        // setting the keyring would not keep).
        QCOMPARE(fixed, 377);
        // The three numbers belong together: 377 fixed texts and 68 messages make 445 keys, and a
        // set of 445 names means that no name occurs twice. A new message raises this number and
        // the size below by one, but not the count of fixed texts.
        QCOMPARE(messages, 68);
        QCOMPARE(names.size(), 445);
        // An unknown name gives an empty optional, not an exception or some default key.
        QCOMPARE(textIdForKey(u"noSuchKey"), std::nullopt);
    }

    // Every key in every language: a text, no stray placeholders, and every
    // message form using only its own parameters (the other form all of them).
    void everyKeyInEveryLanguage_data()
    {
        // The id travels as a plain int and is cast back to TextId in the test, so this table
        // needs no metatype for TextId.
        QTest::addColumn<int>("id");
        // One row per key, tagged with the key's name, so that a failure names the key. The
        // temporary bytes behind constData() live until the end of the statement, and newRow
        // copies the tag.
        for (std::size_t i = 0; i < textKeyCount; ++i)
            QTest::newRow(str(textKeyInfo(TextId(i)).name).toUtf8().constData()) << int(i);
    }
    // Takes one key through all supported languages. The first failed check ends the row, so
    // languages later in the list are not looked at for that key until the earlier one passes.
    void everyKeyInEveryLanguage()
    {
        QFETCH(int, id);
        const TextKeyInfo &info = textKeyInfo(TextId(id));
        const QSet<QString> parameters = parameterSet(info);
        // An empty pluralParameter marks a key whose text does not depend on a count. Otherwise it
        // names the parameter that decides between the forms, and that name must be among the
        // declared parameters.
        const bool plural = !info.pluralParameter.empty();
        if (plural)
            QVERIFY(parameters.contains(str(info.pluralParameter)));

        for (const QString &code : AppLocalizations::supportedLanguages()) {
            const TextForms &forms = AppLocalizations::forLanguage(code).forms(TextId(id));
            // Passed as the message of the checks below, so that a failure tells which language it
            // was; the row's tag only gives the key.
            const QByteArray where = code.toUtf8();
            // The other form is the one that every key must have in every language. The zero and
            // one forms are optional and may be empty.
            QVERIFY2(!forms.other.empty(), where);
            QVERIFY2(!str(forms.other).contains(QLatin1Char('"')), where);
            // Equality checks both directions: a declared parameter that the text forgets fails,
            // and so does a placeholder that the key does not declare, such as a misspelt one.
            QCOMPARE(placeholderSet(forms.other), parameters);
            // The one form names the single item as a digit; it may leave out
            // the deciding count but nothing else.
            for (std::u16string_view form : {forms.zero, forms.one})
                QVERIFY2(placeholderSet(form).subtract(parameters).isEmpty(), where);
            // Without a deciding count nothing could choose between forms, so a plain text must
            // leave both special forms empty.
            if (!plural)
                QVERIFY2(forms.zero.empty() && forms.one.empty(), where);
            // Japanese and Chinese have no one form: 1 takes the other form.
            const bool hasOneForms = code != QLatin1String("ja") && code != QLatin1String("zh");
            // This also works both ways: a plural key without a one form fails in German, and one
            // with a one form fails in Japanese.
            if (plural)
                QCOMPARE(!forms.one.empty(), hasOneForms);
            // The pattern is checked before any value is inserted, so the digit has to be written
            // in the text itself; a placeholder that would later print as 1 is not enough.
            if (!forms.one.empty())
                QVERIFY2(str(forms.one).contains(QLatin1Char('1')), where);
        }
    }

    void quotedEnglishTexts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        // Uses the key both as the row's tag and as its first value. fromUtf16 without a length
        // reads up to the terminating null, which a u"" literal always has.
        const auto row = [](const char *key, const char16_t *text) {
            QTest::newRow(key) << QString::fromLatin1(key) << QString::fromUtf16(text);
        };
        row("actionRetry", u"Try again");
        row("actionUndo", u"Undo");
        row("filterSheetTitle", u"Filter & sort");
        row("filterStatusStarted", u"Started / watched");
        row("sortTitle", u"Title A\u2013Z");
        row("libraryEmptyMessage", u"Use the + to add your first series or movie.");
        row("libraryTitle", u"My library");
        row("mediaTypeSeries", u"Series");
        row("mediaTypeSeriesPlural", u"Series");
        row("listEmptyMessage", u"Open a title and add it via \u201CAdd to list\u201D.");
        row("listsEmptyHint",
            u"Sort your titles into your own lists \u2013 for example \u201CAdventure\u201D or \u201CFrom my childhood\u201D.");
        row("listPickerEmpty", u"You don't have any lists yet.");
        row("sharedLoadFailedTitle", u"Couldn\u2019t load the title");
        row("sharedNotFoundMessage", u"The shared title doesn\u2019t exist (anymore).");
        row("backupErrorNotABackup", u"The file is not an Korvel backup.");
        row("backupErrorInvalidJson", u"The file doesn't contain valid JSON.");
        row("accountErrorInvalidCode", u"That's not a matching Korvel code.");
        row("syncErrorNetwork", u"Can't reach the server \u2013 will try again later.");
        row("syncStatusSyncing", u"Syncing\u2026");
        row("syncIntro",
            u"Your library \u2013 including progress, lists and custom covers \u2013 stays in sync on all your devices. "
            u"No email or password needed: everything is encrypted on your device before it reaches the server.");
        row("recoverySaved", u"I've saved it");
        row("pairingShowOffer",
            u"Scan this code with the new device: Korvel \u203A Settings \u203A Set up sync \u203A Connect to a device.");
        row("pairingShowRequest",
            u"Scan this code with a device that already syncs: Korvel \u203A Settings \u203A Sync \u203A Add device.");
        row("feedbackErrorRateLimited", u"You\u2019ve already sent quite a lot. Please try again in an hour.");
        row("feedbackIntro",
            u"What do you like, what\u2019s missing, what doesn\u2019t work? Your feedback goes straight to the "
            u"developer \u2013 no account, no name.");
        row("settingsKorvelSubtitle",
            u"Recommended \u00B7 no API key needed \u00B7 titles and descriptions in your language");
        row("settingsTmdbApiKeyMissing", u"Not set \u2013 search won\u2019t work without a key");
        row("languageSystemSubtitle", u"Follows your device's language");
        row("themeSystemSubtitle", u"Follows your device\u2019s setting");
        row("wipeConfirmWord", u"DELETE");
        row("wipeIncompleteMessage", u"The following couldn\u2019t be deleted:");
        row("wipeSigningOut", u"Stopping sync \u2026");
        row("wipeMessage",
            u"This deletes all titles with their progress, ratings and notes, your lists and custom covers, and all "
            u"settings, including your own TMDB API key. This can\u2019t be undone.");
        row("guideOfferAccept", u"Yes, show me around");
        row("guideSearchCreateLocalMessage",
            u"Can\u2019t find it? Add the title yourself \u2013 with your own cover and description.");
        row("aboutTmdbNotice", u"This product uses the TMDB API but is not endorsed or certified by TMDB.");
        row("linkOpenError", u"Couldn\u2019t open the link.");
    }
    // Finds the text by its name and reads it with text(), without arguments, so only keys whose
    // text takes no values belong in this table.
    void quotedEnglishTexts()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const std::optional<TextId> id = textIdForKey(key);
        // Must come before the optional is dereferenced: a misspelt key ends the row here instead
        // of reading an empty optional.
        QVERIFY(id);
        QCOMPARE(lang("en").text(*id), expected);
    }

    // The tour runs on the desktop: it says to click what it points at, in
    // each language's own words, and nowhere to tap.
    void theTourSaysClick_data()
    {
        // The phrases are matched as case-sensitive substrings. The trailing space in the European
        // ones is part of the match, so "Click " is not found in a longer word such as "Clicking".
        // Japanese and Chinese write no space there.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("click");
        QTest::addColumn<QString>("tap");
        QTest::newRow("en") << "en" << "Click " << "Tap ";
        QTest::newRow("de") << "de" << "Klicke auf " << "Tippe ";
        QTest::newRow("es") << "es" << "Haz clic en " << "Toca ";
        QTest::newRow("fr") << "fr" << "Cliquez sur " << "Touchez ";
        QTest::newRow("ja") << "ja" << QStringLiteral("をクリック") << QStringLiteral("タップ");
        // 点击 is the word for a click there.
        QTest::newRow("zh") << "zh" << QStringLiteral("点击") << QStringLiteral("轻触");
    }
    // Each row checks four tour messages in one language. A message must contain the click phrase
    // and must not contain the tap phrase; having both still fails.
    void theTourSaysClick()
    {
        QFETCH(QString, language);
        QFETCH(QString, click);
        QFETCH(QString, tap);
        const AppLocalizations &texts = AppLocalizations::forLanguage(language);
        for (const char *key : {"guideLibraryMessage", "guideListsFavoritesMessage", "guideSearchFieldMessage",
                                "guideDetailFavoriteMessage"}) {
            const std::optional<TextId> id = textIdForKey(QString::fromLatin1(key));
            QVERIFY(id);
            const QString text = texts.text(*id);
            // The failure message carries the key and the whole text, because the row's tag only
            // gives the language.
            QVERIFY2(text.contains(click), qPrintable(QString::fromLatin1(key) + QStringLiteral(": ") + text));
            QVERIFY2(!text.contains(tap), qPrintable(QString::fromLatin1(key) + QStringLiteral(": ") + text));
        }
    }

    // The typed functions, composed with sample values, against the texts
    // given per language (typographic quotes and no-break spaces included).
    void givenTranslations_data()
    {
        // The typed functions are called here, while the table is being built, and the rows store
        // finished strings. The test slot is left with a comparison, and a function that threw
        // would do so before the first row ran.
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char *name, const QString &actual, const char16_t *expected) {
            QTest::newRow(name) << actual << QString::fromUtf16(expected);
        };
        const QString t = QStringLiteral("Dune");
        row("en detailRemoveTitle", lang("en").detailRemoveTitle(t), u"Remove \u201CDune\u201D?");
        row("de detailRemoveTitle", lang("de").detailRemoveTitle(t), u"\u201EDune\u201C entfernen?");
        row("es detailRemoveTitle", lang("es").detailRemoveTitle(t), u"\u00BFQuitar \u00ABDune\u00BB?");
        row("fr detailRemoveTitle", lang("fr").detailRemoveTitle(t), u"Retirer \u00AB\u00A0Dune\u00A0\u00BB\u00A0?");
        row("ja detailRemoveTitle", lang("ja").detailRemoveTitle(t), u"\u300CDune\u300Dを削除しますか\uFF1F");
        row("zh detailRemoveTitle", lang("zh").detailRemoveTitle(t), u"移除\u201CDune\u201D\uFF1F");
        row("fr createImageError", lang("fr").createImageError(QStringLiteral("x")),
            u"Impossible de charger l\u2019image\u00A0: x");
        row("fr listEntryRemoved", lang("fr").listEntryRemoved(t, QStringLiteral("Sci-Fi")),
            u"\u00AB\u00A0Dune\u00A0\u00BB retiré de \u00AB\u00A0Sci-Fi\u00A0\u00BB.");
        row("de listEntryRemoved", lang("de").listEntryRemoved(t, QStringLiteral("Sci-Fi")),
            u"\u201EDune\u201C aus \u201ESci-Fi\u201C entfernt.");
        row("fr listsCreateNamed", lang("fr").listsCreateNamed(t), u"Créer la liste \u00AB Dune \u00BB");
        row("fr shareMessage", lang("fr").shareMessage(t, QStringLiteral("https://k.example/t")),
            u"Découvre \u00AB Dune \u00BB : https://k.example/t");
        row("zh shareMessage", lang("zh").shareMessage(t, QStringLiteral("u")), u"来看看\u300ADune\u300B\uFF1Au");
        row("fr syncStatusLast", lang("fr").syncStatusLast(QStringLiteral("3 janv. 14:05")),
            u"Dernière synchronisation\u00A0: 3 janv. 14:05");
        row("fr syncDeviceLastUsed", lang("fr").syncDeviceLastUsed(QStringLiteral("10:00")),
            u"Dernière activité\u00A0: 10:00");
        row("fr overviewSource", lang("fr").overviewSource(QStringLiteral("TMDB")), u"Source : TMDB");
        row("ja overviewSource", lang("ja").overviewSource(QStringLiteral("TMDB")), u"出典: TMDB");
        row("zh overviewSource", lang("zh").overviewSource(QStringLiteral("TMDB")), u"来源\uFF1ATMDB");
        row("de searchErrorMissingApiKey", lang("de").searchErrorMissingApiKey(QStringLiteral("TMDB")),
            u"Für TMDB ist ein API-Key nötig. Hinterlege ihn in den Einstellungen.");
        row("fr searchErrorInvalidApiKey", lang("fr").searchErrorInvalidApiKey(QStringLiteral("TMDB")),
            u"La clé API pour TMDB n\u2019est pas valide. Vérifiez-la dans les paramètres.");
        row("zh searchErrorServiceUnavailable", lang("zh").searchErrorServiceUnavailable(QStringLiteral("TMDB")),
            u"通过 TMDB 搜索暂时不可用。请稍后再试\uFF0C或在设置中选择其他来源。");
        // The status is passed as a number and appears as its digits, with no space between them
        // and the Japanese text around them.
        row("ja searchErrorStatus", lang("ja").searchErrorStatus(QStringLiteral("TMDB"), 503),
            u"TMDBがステータス503を返しました。");
        row("es maintenanceUntil", lang("es").maintenanceUntil(QStringLiteral("18:30")), u"Previsto hasta las 18:30.");
        row("de maintenanceUntil", lang("de").maintenanceUntil(QStringLiteral("18:30")),
            u"Voraussichtlich bis 18:30 Uhr.");
        row("en feedbackEmailHint", lang("en").feedbackEmailHint(90),
            u"Only if you\u2019d like a reply. The address is stored only on the Korvel server and deleted after 90 "
            u"days.");
        row("de feedbackErrorTooLong", lang("de").feedbackErrorTooLong(2000),
            u"Der Text ist zu lang \u2013 höchstens 2000 Zeichen.");
        row("ja feedbackIncludes",
            lang("ja").feedbackIncludes(QStringLiteral("Korvel"), QStringLiteral("1.0.0"), QStringLiteral("linux")),
            u"あわせて送信される情報\uFF1AKorvel 1.0.0\u3001linux");
        row("fr aboutTitle", lang("fr").aboutTitle(QStringLiteral("Korvel")), u"\u00C0 propos d\u2019Korvel");
        row("ja aboutVersion", lang("ja").aboutVersion(QStringLiteral("1.0.0"), QStringLiteral("1")),
            u"バージョン 1.0.0\uFF08ビルド 1\uFF09");
        row("es settingsTmdbApiKeySet", lang("es").settingsTmdbApiKeySet(QStringLiteral("a1b2")),
            u"Configurada \u00B7 termina en a1b2");
        row("zh themeSystemWithCurrent", lang("zh").themeSystemWithCurrent(QStringLiteral("深色")),
            u"跟随系统\uFF08深色\uFF09");
        // The word in the sentence comes from the same language's wipeConfirmWord, as the person
        // has to type it. German and Japanese have no row for the word alone, so this row and the
        // next also pin LÖSCHEN and 削除.
        row("de wipeConfirmMessage", lang("de").wipeConfirmMessage(lang("de").wipeConfirmWord()),
            u"Gib zur Bestätigung LÖSCHEN ein.");
        row("ja wipeConfirmMessage", lang("ja").wipeConfirmMessage(lang("ja").wipeConfirmWord()),
            u"確認のため\u300C削除\u300Dと入力してください。");
        row("fr pairingConfirmMessage", lang("fr").pairingConfirmMessage(QStringLiteral("Mac")),
            u"\u00AB\u00A0Mac\u00A0\u00BB aura accès à votre bibliothèque synchronisée.");
        // Only the 7 is passed in; the 12 is part of the translated text itself.
        row("fr recoveryEntryCount", lang("fr").recoveryEntryCount(7), u"7 mots sur 12");
        row("zh pairingExpiresIn", lang("zh").pairingExpiresIn(QStringLiteral("4:59")), u"剩余有效时间 4:59");
        row("es wipeConfirmWord", lang("es").wipeConfirmWord(), u"BORRAR");
        row("fr wipeConfirmWord", lang("fr").wipeConfirmWord(), u"SUPPRIMER");
        row("zh wipeConfirmWord", lang("zh").wipeConfirmWord(), u"删除");
        // Same English, different keys, different translations.
        row("de mediaTypeSeries", lang("de").mediaTypeSeries(), u"Serie");
        row("de mediaTypeSeriesPlural", lang("de").mediaTypeSeriesPlural(), u"Serien");
        row("fr mediaTypeSeries", lang("fr").mediaTypeSeries(), u"Série");
        row("fr mediaTypeSeriesPlural", lang("fr").mediaTypeSeriesPlural(), u"Séries");
    }
    // Nothing is looked up here, since both strings were made in the _data slot; the row's tag
    // tells which language and function produced the actual one.
    void givenTranslations()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    // Checks which form a count selects, by calling the typed functions with counts around the
    // borders: 0, 1, 2 and a large number, in each language.
    void pluralSelection_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        // Takes a QByteArray, unlike the helpers in the other tables, because most tags here are
        // put together from function, language and count.
        const auto row = [](const QByteArray &name, const QString &actual, const char16_t *expected) {
            QTest::newRow(name.constData()) << actual << QString::fromUtf16(expected);
        };
        // What one language should give. The arrays are read by position, so their entries must
        // stay in the order of the counts named beside them; a swapped pair would show up as a
        // wrong translation.
        struct Expected {
            const char *code;
            const char16_t *items[4];    // listsItemCount 0, 1, 2, 1000000
            const char16_t *exported[4]; // backupExported 0, 1, 2, 1000000
            const char16_t *licenses[2]; // aboutLicensesCount 1, 25
        };
        // Zero takes a form of its own only where the text has one. In English listsItemCount(0)
        // gives "Empty", while backupExported(0) falls to the other form and gives "Exported 0
        // titles.". French treats 0 as plural too: "0 titres exportés.".
        const Expected table[] = {
            {"en",
             {u"Empty", u"1 title", u"2 titles", u"1000000 titles"},
             {u"Exported 0 titles.", u"Exported 1 title.", u"Exported 2 titles.", u"Exported 1000000 titles."},
             {u"1 package and its license", u"25 packages and their licenses"}},
            {"de",
             {u"Noch leer", u"1 Titel", u"2 Titel", u"1000000 Titel"},
             {u"0 Titel exportiert.", u"1 Titel exportiert.", u"2 Titel exportiert.", u"1000000 Titel exportiert."},
             {u"1 Paket und seine Lizenz", u"25 Pakete und ihre Lizenzen"}},
            {"es",
             {u"Vacía", u"1 título", u"2 títulos", u"1000000 títulos"},
             {u"Se exportaron 0 títulos.", u"Se exportó 1 título.", u"Se exportaron 2 títulos.",
              u"Se exportaron 1000000 títulos."},
             {u"1 paquete y su licencia", u"25 paquetes y sus licencias"}},
            {"fr",
             {u"Vide", u"1 titre", u"2 titres", u"1000000 titres"},
             {u"0 titres exportés.", u"1 titre exporté.", u"2 titres exportés.", u"1000000 titres exportés."},
             {u"1 paquet et sa licence", u"25 paquets et leurs licences"}},
            {"ja",
             {u"まだ空です", u"1 件", u"2 件", u"1000000 件"},
             {u"0 件のタイトルをエクスポートしました。", u"1 件のタイトルをエクスポートしました。",
              u"2 件のタイトルをエクスポートしました。", u"1000000 件のタイトルをエクスポートしました。"},
             {u"1 個のパッケージとそのライセンス", u"25 個のパッケージとそのライセンス"}},
            {"zh",
             {u"还是空的", u"1 部作品", u"2 部作品", u"1000000 部作品"},
             {u"已导出 0 部作品。", u"已导出 1 部作品。", u"已导出 2 部作品。", u"已导出 1000000 部作品。"},
             {u"1 个软件包及其许可", u"25 个软件包及其许可"}},
        };
        // Position i here belongs to items[i] and exported[i], so a new count needs an entry at
        // the same place in both arrays of every language, a larger array size and a new loop
        // bound. The million shows that a large count still takes the other form and is printed
        // without grouping.
        const int counts[] = {0, 1, 2, 1000000};
        // Gives ten rows per language: four counts for each of two functions, and two counts for
        // the licences. The tags read like "listsItemCount en 0", which keeps them distinct.
        for (const Expected &e : table) {
            const AppLocalizations &l = lang(e.code);
            for (int i = 0; i < 4; ++i) {
                const QByteArray suffix = QByteArray(e.code) + ' ' + QByteArray::number(counts[i]);
                row("listsItemCount " + suffix, l.listsItemCount(counts[i]), e.items[i]);
                row("backupExported " + suffix, l.backupExported(counts[i]), e.exported[i]);
            }
            // The licence count is tested with 1 and 25 only. In English the whole phrase changes
            // with it, from "its license" to "their licenses", not just the noun.
            row("aboutLicensesCount 1 " + QByteArray(e.code), l.aboutLicensesCount(1), e.licenses[0]);
            row("aboutLicensesCount 25 " + QByteArray(e.code), l.aboutLicensesCount(25), e.licenses[1]);
        }
        // The total decides; the one form still shows `shown`.
        row("libraryResultCount en 0/1", lang("en").libraryResultCount(0, 1), u"0 of 1 title");
        row("libraryResultCount en 1/1", lang("en").libraryResultCount(1, 1), u"1 of 1 title");
        row("libraryResultCount en 1/2", lang("en").libraryResultCount(1, 2), u"1 of 2 titles");
        row("libraryResultCount en 3/12", lang("en").libraryResultCount(3, 12), u"3 of 12 titles");
        // A total of 0 is not a special case for this key: it takes the other form, "0 of 0
        // titles".
        row("libraryResultCount en 0/0", lang("en").libraryResultCount(0, 0), u"0 of 0 titles");
        row("libraryResultCount de 1/1", lang("de").libraryResultCount(1, 1), u"1 von 1 Titel");
        // German needs both forms although "Titel" is the same word in singular and plural: after
        // "von 40" it becomes "Titeln", while "von 1 Titel" stays without the n.
        row("libraryResultCount de 2/40", lang("de").libraryResultCount(2, 40), u"2 von 40 Titeln");
        // Japanese has no one form, so 1 of 1 goes through the same pattern as any other total.
        row("libraryResultCount ja 1/1", lang("ja").libraryResultCount(1, 1), u"1 / 1 件");
        row("libraryResultCount zh 0/1", lang("zh").libraryResultCount(0, 1), u"0 / 1 部");
        // Covers left out of an import: said only for one or more.
        row("backupCoversLeftOut en 1", lang("en").backupCoversLeftOut(1), u"1 cover could not be read and was left out.");
        // More than the noun depends on the count: "was left out" becomes "were left out", which
        // is why each form is a whole sentence and not a word to be swapped.
        row("backupCoversLeftOut en 3", lang("en").backupCoversLeftOut(3),
            u"3 covers could not be read and were left out.");
        row("backupCoversLeftOut de 1", lang("de").backupCoversLeftOut(1),
            u"1 Cover konnte nicht gelesen werden und wurde ausgelassen.");
        row("backupCoversLeftOut es 2", lang("es").backupCoversLeftOut(2), u"No se pudieron leer 2 portadas y se han omitido.");
        row("backupCoversLeftOut fr 2", lang("fr").backupCoversLeftOut(2),
            u"2 affiches n’ont pas pu être lues et ont été ignorées.");
        row("backupCoversLeftOut ja 1", lang("ja").backupCoversLeftOut(1), u"1 件のカバー画像を読み込めなかったため、除外しました。");
        row("backupCoversLeftOut zh 1", lang("zh").backupCoversLeftOut(1), u"1 个封面无法读取，已略过。");
    }
    void pluralSelection()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    // Checks how values are put into a pattern: their order, the way numbers are written, and that
    // inserted text is left alone.
    void composition_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char *name, const QString &actual, const char16_t *expected) {
            QTest::newRow(name) << actual << QString::fromUtf16(expected);
        };
        // Each language keeps its own placeholder order.
        row("ja themeScheduledSubtitle", lang("ja").themeScheduledSubtitle(QStringLiteral("20:00"), QStringLiteral("7:00")),
            u"20:00\u301C7:00はダーク");
        row("en themeScheduledSubtitle", lang("en").themeScheduledSubtitle(QStringLiteral("20:00"), QStringLiteral("7:00")),
            u"Dark from 20:00 to 7:00");
        // The Japanese pattern adds nothing to the date, so the result equals the argument.
        row("ja watchedOnShort", lang("ja").watchedOnShort(QStringLiteral("2024年3月5日")), u"2024年3月5日");
        // progressShort takes its numbers as text, so the leading zeros come from the caller.
        // progressLong below takes ints and writes 2 and 10 without padding.
        row("es progressShort", lang("es").progressShort(QStringLiteral("01"), QStringLiteral("05")), u"T01 E05");
        row("fr progressShort", lang("fr").progressShort(QStringLiteral("01"), QStringLiteral("05")), u"S01 E05");
        row("zh progressLong", lang("zh").progressLong(2, 10), u"第 2 季 \u00B7 第 10 集");
        // Whole numbers are plain ASCII digits without grouping in every language.
        row("en backupImported", lang("en").backupImported(1234, 0), u"Import complete: 1234 new, 0 updated.");
        row("de backupImported", lang("de").backupImported(1234, 0), u"Import abgeschlossen: 1234 neu, 0 aktualisiert.");
        // 56789 would show a separator if the digits were formatted by locale: French would group
        // it with a space, German with a dot. Neither may happen.
        row("fr backupImportedWithRemoved", lang("fr").backupImportedWithRemoved(1234, 56789, 1000),
            u"Import terminé\u00A0: 1234 nouveaux, 56789 mis à jour, 1000 supprimés.");
        row("ja backupImportedWithRemoved", lang("ja").backupImportedWithRemoved(1, 2, 3),
            u"インポート完了\uFF1A新規 1 件\u3001更新 2 件\u3001削除 3 件。");
        // User text is inserted as it is: neither escaped nor trimmed nor read
        // as a placeholder itself.
        row("en shareMessage with braces", lang("en").shareMessage(QStringLiteral("{url}"), QStringLiteral("https://x")),
            u"Check out \u201C{url}\u201D: https://x");
        // The values name each other's placeholders to catch replacement in several passes.
        // Filling in the title first and the list name after it would also replace the {listName}
        // that had just been inserted and end with "{title}" in both places. The expected text
        // needs a single pass over the pattern.
        row("en listEntryRemoved with braces",
            lang("en").listEntryRemoved(QStringLiteral("{listName}"), QStringLiteral("{title}")),
            u"Removed \u201C{listName}\u201D from \u201C{title}\u201D.");
        // The spaces at both ends, the tags and the ampersand all have to come out as they went
        // in. A caller that shows the result as rich text has to escape it itself.
        row("de searchAdded with markup", lang("de").searchAdded(QStringLiteral(" <b>A&B</b> ")),
            u"\u201E <b>A&B</b> \u201C wurde hinzugefügt.");
        // A null QString counts as empty text: the quotation marks stay, with nothing between
        // them.
        row("en searchNothingFound empty", lang("en").searchNothingFound(QString()), u"Nothing found for \u201C\u201D.");
    }
    void composition()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    // The full language and region tag for each supported code. Chinese is the one to note: it
    // maps to zh-CN, also when the device asked for zh-Hant-TW, since lookup reduces that to zh.
    void catalogueLanguageTags_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("tag");
        QTest::newRow("de") << "de" << "de-DE";
        QTest::newRow("en") << "en" << "en-US";
        QTest::newRow("es") << "es" << "es-ES";
        QTest::newRow("fr") << "fr" << "fr-FR";
        QTest::newRow("ja") << "ja" << "ja-JP";
        QTest::newRow("zh") << "zh" << "zh-CN";
    }
    // The same tag is kept in two places, in the texts and in AppInfo. Comparing both with one
    // expected value makes a change to only one of them fail.
    void catalogueLanguageTags()
    {
        QFETCH(QString, code);
        QFETCH(QString, tag);
        const AppLocalizations &texts = AppLocalizations::forLanguage(code);
        QCOMPARE(texts.localeName(), code);
        QCOMPARE(texts.catalogueLanguageTag(), tag);
        // The catalogue clients build their addresses with AppInfo's table.
        QCOMPARE(AppInfo::catalogueLanguageTag(code), tag);
    }

    // How a locale is reduced to a language code: the part before the first hyphen or underscore,
    // in lower case, so "EN-gb" gives "en" and "zh-Hant-TW" gives "zh". The old codes iw and in
    // become he and id. A code is also returned for languages without texts, and an empty locale
    // gives an empty code.
    void lookup_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("supported");
        QTest::newRow("de") << "de" << "de" << true;
        QTest::newRow("de-AT") << "de-AT" << "de" << true;
        QTest::newRow("fr_CA") << "fr_CA" << "fr" << true;
        QTest::newRow("EN-gb") << "EN-gb" << "en" << true;
        QTest::newRow("zh-Hant-TW") << "zh-Hant-TW" << "zh" << true;
        QTest::newRow("zh-HK") << "zh-HK" << "zh" << true;
        QTest::newRow("ja-JP") << "ja-JP" << "ja" << true;
        QTest::newRow("pt-BR") << "pt-BR" << "pt" << false;
        QTest::newRow("iw") << "iw" << "he" << false;
        QTest::newRow("in-ID") << "in-ID" << "id" << false;
        QTest::newRow("empty") << "" << "" << false;
    }
    // languageCodeOf and isSupported are checked for every row. After that the test splits: a
    // supported locale must load the texts of its code, any other must throw.
    void lookup()
    {
        QFETCH(QString, locale);
        QFETCH(QString, code);
        QFETCH(bool, supported);
        QCOMPARE(AppLocalizations::languageCodeOf(locale), code);
        QCOMPARE(AppLocalizations::isSupported(locale), supported);
        if (supported) {
            QCOMPARE(AppLocalizations::forLanguage(locale).localeName(), code);
            return;
        }
        // QFAIL is reached only if the call returns, and it ends the test there. Only
        // std::invalid_argument is caught, so an exception of an unrelated type is not taken for
        // the right refusal.
        try {
            AppLocalizations::forLanguage(locale);
            QFAIL("an unsupported language must not load");
        } catch (const std::invalid_argument &error) {
            const QString message = QString::fromUtf8(error.what());
            // The message must quote the locale as it was passed in, "pt-BR" and not the reduced
            // "pt". Only its beginning is compared, so what follows the closing quotation mark may
            // change freely.
            QVERIFY2(message.startsWith(QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"")
                                        + locale + QLatin1Char('"')),
                     error.what());
        }
    }

    // With the system choice the device's locales are tried in order and the first supported one
    // wins: pt-BR is passed over and de-AT gives de. If none fits, or the list is empty, the
    // result is en. An explicit choice ignores the device, so french on a German device stays fr.
    void interfaceLanguageFor_data()
    {
        QTest::addColumn<AppLanguage>("choice");
        QTest::addColumn<QStringList>("deviceLocales");
        QTest::addColumn<QString>("expected");
        QTest::newRow("system pt-BR de-AT") << AppLanguage::system << QStringList{"pt-BR", "de-AT"} << "de";
        QTest::newRow("system zh-Hant-TW") << AppLanguage::system << QStringList{"zh-Hant-TW"} << "zh";
        QTest::newRow("system zh_HK") << AppLanguage::system << QStringList{"zh_HK"} << "zh";
        QTest::newRow("system ko it") << AppLanguage::system << QStringList{"ko", "it"} << "en";
        QTest::newRow("system pt-BR fr") << AppLanguage::system << QStringList{"pt-BR", "fr"} << "fr";
        QTest::newRow("system ja-JP en-US") << AppLanguage::system << QStringList{"ja-JP", "en-US"} << "ja";
        QTest::newRow("system EN-gb") << AppLanguage::system << QStringList{"EN-gb"} << "en";
        QTest::newRow("system iw es") << AppLanguage::system << QStringList{"iw", "es-MX"} << "es";
        QTest::newRow("system pt only") << AppLanguage::system << QStringList{"pt"} << "en";
        QTest::newRow("system no locales") << AppLanguage::system << QStringList{} << "en";
        QTest::newRow("french on a German device") << AppLanguage::french << QStringList{"de-DE", "de"} << "fr";
        QTest::newRow("chinese on no device list") << AppLanguage::chineseSimplified << QStringList{} << "zh";
        QTest::newRow("german") << AppLanguage::german << QStringList{"ja"} << "de";
    }
    // Besides the code itself, the test loads it through forLanguage, which throws for anything
    // unsupported. The result of interfaceLanguage can therefore be passed on without another
    // check.
    void interfaceLanguageFor()
    {
        QFETCH(AppLanguage, choice);
        QFETCH(QStringList, deviceLocales);
        QFETCH(QString, expected);
        const QString code = interfaceLanguage(choice, deviceLocales);
        QCOMPARE(code, expected);
        QCOMPARE(AppLocalizations::forLanguage(code).localeName(), expected);
    }

    void supportedLanguagesInOrder()
    {
        // The order is part of the check, not just the contents. The extra parentheses keep the
        // preprocessor from taking the commas in the braces as further macro arguments.
        QCOMPARE(AppLocalizations::supportedLanguages(),
                 (QStringList{"de", "en", "es", "fr", "ja", "zh"}));
        // One immutable implementation per language.
        QCOMPARE(&lang("de"), &AppLocalizations::forLanguage(u"de-CH"));
        // A dynamic_cast on a pointer gives null if the object is of another class, so these lines
        // confirm that a code leads to its own implementation and not to another language's.
        QVERIFY(dynamic_cast<const AppLocalizationsZh *>(&lang("zh")));
        QVERIFY(dynamic_cast<const AppLocalizationsEs *>(&lang("es")));
    }
};

// Supplies main() with a QCoreApplication, so the test runs without a display. The .moc file is
// included below because a Q_OBJECT class defined in a .cpp file needs its generated code in the
// same translation unit.
QTEST_GUILESS_MAIN(TestAppLocalizations)
#include "tst_app_localizations.moc"
