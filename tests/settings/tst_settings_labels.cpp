// The texts of the settings screen that are worked out: credential endings,
// times of the schedule, appearance subtitles and backup messages.
#include "features/settings/presentation/settings_labels.h"
#include "l10n/app_localizations.h"

#include <QtTest>

using namespace korvel;

// QTest::addColumn and QFETCH need BackupState to be a known metatype. The macro belongs at global
// scope, outside any namespace, with the type fully qualified.
Q_DECLARE_METATYPE(korvel::BackupState)

namespace {
// Fixes the language to English, so the expected texts do not depend on the locale of the machine
// that runs the tests.
const AppLocalizations &english()
{
    return AppLocalizations::forLanguage(u"en");
}
} // namespace

// Qt Test runs each private slot as a test and first calls the slot of the same name with _data to
// fill its rows. The two names have to be changed together, or the test finds no row to fetch
// from.
class SettingsLabelsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void credentialEnding_data()
    {
        // At most the last four characters are shown. "abcd5678" loses its first half, while four
        // characters or fewer appear whole, still with the ellipsis in front.
        QTest::addColumn<QString>("credential");
        QTest::addColumn<QString>("ending");
        QTest::newRow("eight characters") << "abcd5678" << "…5678";
        QTest::newRow("four characters") << "wxyz" << "…wxyz";
        QTest::newRow("three characters") << "abc" << "…abc";
        QTest::newRow("one character") << "q" << "…q";
    }

    void credentialEnding()
    {
        QFETCH(QString, credential);
        QFETCH(QString, ending);
        QCOMPARE(SettingsLabels::credentialEnding(credential), ending);
        // The ellipsis comes from credentialEnding() and not from the translated sentence:
        // "abcd5678" becomes "Set · ends in …5678". Adding one to the translation as well would
        // double it.
        QCOMPARE(english().settingsTmdbApiKeySet(SettingsLabels::credentialEnding(credential)),
                 QStringLiteral("Set · ends in ") + ending);
    }

    void timesOfTheSchedule_data()
    {
        QTest::addColumn<QString>("language");
        // Minutes since midnight: 1200 is 20 × 60, so 20:00, and 425 is 7 × 60 + 5, so 7:05.
        QTest::addColumn<int>("minute");
        QTest::addColumn<bool>("use24Hour");
        QTest::addColumn<QString>("text");
        QTest::newRow("en, 12 hours") << "en" << 1200 << false << "8:00 PM";
        QTest::newRow("en, morning") << "en" << 425 << false << "7:05 AM";
        QTest::newRow("en, midnight") << "en" << 0 << false << "12:00 AM";
        QTest::newRow("en, 24 hours asked") << "en" << 1200 << true << "20:00";
        // False does not force a 12-hour clock. It leaves the choice to the language, and German
        // writes 20:00 either way; true turns English to 24 hours in the row above.
        QTest::newRow("de") << "de" << 1200 << false << "20:00";
        QTest::newRow("de, morning") << "de" << 425 << true << "07:05";
        // 1439 is 23 × 60 + 59, the highest minute of a day, and must not roll over to 00:00.
        QTest::newRow("last minute") << "fr" << 1439 << true << "23:59";
    }

    void timesOfTheSchedule()
    {
        QFETCH(QString, language);
        QFETCH(int, minute);
        QFETCH(bool, use24Hour);
        QFETCH(QString, text);
        // Qt writes a narrow no-break space before AM/PM in some versions.
        QString written = SettingsLabels::formatMinute(minute, language, use24Hour);
        written.replace(QChar(0x202F), u' ');
        QCOMPARE(written, text);
    }

    void appearanceSubtitles()
    {
        // The first flag counts in system mode and the second in scheduled mode. These calls set
        // the two to opposite values, so reading the wrong one gives the wrong word.
        QCOMPARE(SettingsLabels::themeSubtitle(english(), AppThemeMode::system, true, false), QStringLiteral("System (Dark)"));
        QCOMPARE(SettingsLabels::themeSubtitle(english(), AppThemeMode::system, false, true), QStringLiteral("System (Light)"));
        QCOMPARE(SettingsLabels::themeSubtitle(english(), AppThemeMode::scheduled, false, true),
                 QStringLiteral("Scheduled (Dark)"));
        // With a fixed mode neither flag matters: light stays "Light" with both set, dark stays
        // "Dark" with both clear, and no brackets follow.
        QCOMPARE(SettingsLabels::themeSubtitle(english(), AppThemeMode::light, true, true), QStringLiteral("Light"));
        QCOMPARE(SettingsLabels::themeSubtitle(english(), AppThemeMode::dark, false, false), QStringLiteral("Dark"));
        // Following the system adds the name of the device's language, written in that language
        // itself.
        QCOMPARE(SettingsLabels::languageSubtitle(english(), AppLanguage::system, QStringLiteral("ja")),
                 QStringLiteral("System language (日本語)"));
        // A chosen language shows just its own name, in its own script even on a German screen,
        // and the device code is left out.
        QCOMPARE(SettingsLabels::languageSubtitle(AppLocalizations::forLanguage(u"de"), AppLanguage::chineseSimplified,
                                                  QStringLiteral("de")),
                 QStringLiteral("简体中文"));
    }

    void backupMessages_data()
    {
        QTest::addColumn<BackupState>("state");
        QTest::addColumn<QString>("message");
        // An empty expected text stands for no message, because backupMessages() turns an absent
        // value into an empty string before comparing.
        QTest::newRow("idle") << BackupState::idle() << QString();
        QTest::newRow("in progress") << BackupState::inProgress(BackupAction::importLibrary) << QString();
        // A count of one takes the singular, "1 title", and twelve takes the plural.
        QTest::newRow("exported one") << BackupState::exported(1) << "Exported 1 title.";
        QTest::newRow("exported many") << BackupState::exported(12) << "Exported 12 titles.";
        // The counts are given as new, removed, updated, but the sentence names them as new,
        // updated, removed. A removed count of zero drops its part altogether.
        QTest::newRow("imported") << BackupState::imported({3, 0, 9}) << "Import complete: 3 new, 9 updated.";
        QTest::newRow("imported, removed") << BackupState::imported({1, 3, 2}) << "Import complete: 1 new, 2 updated, 3 removed.";
        // A failure with a BackupError gets a sentence of its own for each kind, without naming
        // the action.
        QTest::newRow("not text") << BackupState::failure(BackupAction::importLibrary, BackupError::notText)
                                  << "The file is not a text file.";
        QTest::newRow("invalid json") << BackupState::failure(BackupAction::importLibrary, BackupError::invalidJson)
                                      << "The file doesn't contain valid JSON.";
        QTest::newRow("not a backup") << BackupState::failure(BackupAction::importLibrary, BackupError::notABackup)
                                      << "The file is not an Korvel backup.";
        QTest::newRow("newer") << BackupState::failure(BackupAction::importLibrary, BackupError::newerVersion)
                               << "This backup was created by a newer version of Korvel. Please update the app.";
        QTest::newRow("corrupted") << BackupState::failure(BackupAction::importLibrary, BackupError::corrupted)
                                   << "The backup is corrupted.";
        QTest::newRow("too large") << BackupState::failure(BackupAction::importLibrary, BackupError::tooLarge)
                                   << "The file is too large to be read on this device.";
        QTest::newRow("stalled") << BackupState::failure(BackupAction::importLibrary, BackupError::stalled)
                                 << "The file stopped sending data, so nothing was imported.";
        // The fourth count is the covers left out. When it is above zero a second sentence
        // follows, with separate forms for one and for several.
        QTest::newRow("one cover left out") << BackupState::imported({3, 0, 9, 1})
                                            << "Import complete: 3 new, 9 updated. 1 cover could not be read and was left out.";
        QTest::newRow("covers left out") << BackupState::imported({1, 3, 2, 3})
                                         << "Import complete: 1 new, 2 updated, 3 removed. 3 covers could not be read and "
                                            "were left out.";
        // With neither an error nor a storage failure, the action alone picks the general
        // sentence.
        QTest::newRow("import failed") << BackupState::failure(BackupAction::importLibrary) << "The import failed.";
        QTest::newRow("export failed") << BackupState::failure(BackupAction::exportLibrary) << "The export failed.";
        // A backup file that could not be written or read names itself and why.
        QTest::newRow("export: read-only folder")
            << BackupState::failure(BackupAction::exportLibrary, std::nullopt,
                                    StorageFailure{StorageProblem::readOnly, QStringLiteral("/media/usb/k.json"), {}})
            << "Couldn’t save /media/usb/k.json: the file or its folder is read-only";
        // For a problem of kind other, the system's own words follow the path; the read-only row
        // above has a wording of its own.
        QTest::newRow("export: missing folder, the system's words")
            << BackupState::failure(BackupAction::exportLibrary, std::nullopt,
                                    StorageFailure{StorageProblem::other, QStringLiteral("/gone/k.json"),
                                                   QStringLiteral("No such file or directory")})
            << "Couldn’t save /gone/k.json: No such file or directory";
        // FailedFile::libraryFile says that the path is not the backup itself. The sentence then
        // opens with the failed action, as "Couldn’t save" would wrongly blame the backup file.
        QTest::newRow("export: a cover that cannot be read")
            << BackupState::failure(BackupAction::exportLibrary, std::nullopt,
                                    StorageFailure{StorageProblem::permissionDenied, QStringLiteral("/data/covers/a.jpg"), {}},
                                    FailedFile::libraryFile)
            << "The export failed: can’t read /data/covers/a.jpg: permission denied";
        QTest::newRow("import: permission")
            << BackupState::failure(BackupAction::importLibrary, std::nullopt,
                                    StorageFailure{StorageProblem::permissionDenied, QStringLiteral("/root/k.json"), {}})
            << "Can’t open /root/k.json: permission denied";
        // Here the library's file could not be written, and only the reason is shown. The path of
        // the cover stays out of the message.
        QTest::newRow("import: the library's own file on a full disk")
            << BackupState::failure(BackupAction::importLibrary, std::nullopt,
                                    StorageFailure{StorageProblem::diskFull, QStringLiteral("/data/covers/a-1.jpg"), {}},
                                    FailedFile::libraryFile)
            << "The import failed: no space left on device";
        // A storage failure with no path and no words falls back to the general sentence, so no
        // text ends in a bare colon.
        QTest::newRow("export: no file, no reason")
            << BackupState::failure(BackupAction::exportLibrary, std::nullopt, StorageFailure{})
            << "The export failed.";
    }

    void backupMessages()
    {
        QFETCH(BackupState, state);
        QFETCH(QString, message);
        QCOMPARE(SettingsLabels::backupMessage(english(), state).value_or(QString()), message);
    }

    // Left-out covers follow the counts in every language, as one more
    // sentence; one cover has its own form where the language has one.
    void coversLeftOutInEveryLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("leftOut");
        QTest::addColumn<QString>("message");
        QTest::newRow("de") << "de" << 2
                            << "Import abgeschlossen: 3 neu, 0 aktualisiert. 2 Cover konnten nicht gelesen werden und "
                               "wurden ausgelassen.";
        QTest::newRow("es one") << "es" << 1
                                << "Importación completada: 3 nuevos, 0 actualizados. No se pudo leer 1 portada y se ha "
                                   "omitido.";
        QTest::newRow("fr one") << "fr" << 1
                                << QStringLiteral("Import terminé\u00A0: 3 nouveaux, 0 mis à jour. 1 affiche n’a pas pu être "
                                                  "lue et a été ignorée.");
        QTest::newRow("ja") << "ja" << 2
                            << "インポート完了：新規 3 件、更新 0 件。2 件のカバー画像を読み込めなかったため、除外しました。";
        QTest::newRow("zh") << "zh" << 2 << "导入完成：新增 3 部，更新 0 部。2 个封面无法读取，已略过。";
    }

    void coversLeftOutInEveryLanguage()
    {
        QFETCH(QString, language);
        QFETCH(int, leftOut);
        QFETCH(QString, message);
        // Three new, none removed, none updated. The zero for updated is still written out, as "0
        // aktualisiert", while the zero for removed is dropped.
        const BackupState state = BackupState::imported({3, 0, 0, leftOut});
        QCOMPARE(SettingsLabels::backupMessage(AppLocalizations::forLanguage(language), state).value_or(QString()), message);
    }

    void stateTextForms()
    {
        // These forms are compared to the letter. The action exportLibrary is written as "export",
        // and a failure without an error says null.
        QCOMPARE(BackupState::idle().toString(), QStringLiteral("BackupState.idle()"));
        QCOMPARE(BackupState::inProgress(BackupAction::exportLibrary).toString(),
                 QStringLiteral("BackupState.inProgress(action: BackupAction.export)"));
        QCOMPARE(BackupState::failure(BackupAction::exportLibrary).toString(),
                 QStringLiteral("BackupState.failure(action: BackupAction.export, error: null)"));
    }
};

// Runs on a QCoreApplication, so no display is needed. The class with Q_OBJECT is defined in this
// source file, which is why the moc output is included after it.
QTEST_GUILESS_MAIN(SettingsLabelsTest)
#include "tst_settings_labels.moc"
