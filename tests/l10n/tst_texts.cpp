/*
 * Checks the text catalogue as QML and C++ callers use it, together with the loading of Qt's own
 * translation catalogues. The tests that need a language set it on the one Texts instance, and
 * cleanup() returns that shared state to English. A switch changes the program's texts at once,
 * while Qt's catalogues may arrive later, so tests that depend on those go through switchTo() or
 * wait for qtTranslationsLanguage(). QML is tested by building a small object with createQml() and
 * comparing its properties.
 */
#include "l10n/qt_translations.h"
#include "support/qml_types.h"
#include "l10n/texts.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>


using namespace korvel;

namespace {

// Gives null when the source does not compile or the object cannot be created, after logging why,
// so callers check the result before reading properties. The caller owns the object and has to
// destroy it before the engine.
std::unique_ptr<QObject> createQml(QQmlEngine &engine, const QByteArray &source)
{
    QQmlComponent component(&engine);
    // The source is passed in directly, so nothing has to exist under this URL; it serves as the
    // base for relative imports and as the file name in error messages.
    component.setData(source, QUrl(QStringLiteral("qrc:/tst_texts/View.qml")));
    std::unique_ptr<QObject> object(component.create());
    if (!object)
        qWarning().noquote() << component.errorString();
    return object;
}

// Returns once Qt's own catalogues have followed the switch too, or false when they have not
// within the waiting time. Setting the language alone is enough for tests that read only the
// program's texts.
bool switchTo(const QString &code)
{
    Texts::instance()->setLanguage(code);
    return test::waitUntil([&] { return Texts::instance()->qtTranslationsLanguage() == code; });
}

} // namespace

class TestTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        test::registerQmlTypes();
    }

    void cleanup()
    {
        // Waiting here keeps a load started by one test from finishing in the middle of the next.
        QVERIFY(switchTo(QStringLiteral("en")));
    }

    // QML reads fixed texts by key and composes messages with named
    // arguments, in the language the catalogue is set to.
    void qmlCatalogue_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("one");
        QTest::addColumn<QString>("three");
        QTest::addColumn<QString>("result");
        // The counts 1 and 3 show the plural forms: English, Spanish and French change the noun,
        // while German "Titel" and the Japanese and Chinese counters stay the same.
        QTest::newRow("en") << "en" << "Cancel" << "1 title" << "3 titles" << "2 of 12 titles";
        QTest::newRow("de") << "de" << "Abbrechen" << "1 Titel" << "3 Titel" << "2 von 12 Titeln";
        QTest::newRow("es") << "es" << "Cancelar" << "1 título" << "3 títulos" << "2 de 12 títulos";
        QTest::newRow("fr") << "fr" << "Annuler" << "1 titre" << "3 titres" << "2 sur 12 titres";
        QTest::newRow("ja") << "ja" << "キャンセル" << "1 件" << "3 件" << "2 / 12 件";
        QTest::newRow("zh") << "zh" << "取消" << "1 部作品" << "3 部作品" << "2 / 12 部";
    }
    void qmlCatalogue()
    {
        QFETCH(QString, code);
        QFETCH(QString, cancel);
        QFETCH(QString, one);
        QFETCH(QString, three);
        QFETCH(QString, result);
        Texts::instance()->setLanguage(code);

        QQmlEngine engine;
        // Lets the engine find the modules that are compiled into the program's resources.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        const auto view = createQml(engine, R"(
            import QtQml
            import Korvel
            QtObject {
                property string language: Texts.language
                property string cancel: Texts.text("actionCancel")
                property string one: Texts.format("listsItemCount", {count: 1})
                property string three: Texts.format("listsItemCount", {count: 3})
                property string threeAsDouble: Texts.format("listsItemCount", {count: 6 / 2})
                property string result: Texts.format("libraryResultCount", {shown: 2, total: 12})
                property var catalogue: Texts
            }
        )");
        QVERIFY(view);
        QCOMPARE(view->property("language").toString(), code);
        QCOMPARE(view->property("cancel").toString(), cancel);
        QCOMPARE(view->property("one").toString(), one);
        QCOMPARE(view->property("three").toString(), three);
        // JavaScript may hand over 6 / 2 as a double. The count still has to select the plural
        // form and print as "3", not "3.0".
        QCOMPARE(view->property("threeAsDouble").toString(), three);
        QCOMPARE(view->property("result").toString(), result);
        // QML has to see the very instance that C++ uses; with a second one, setLanguage() called
        // here would not reach the views.
        QCOMPARE(view->property("catalogue").value<QObject *>(), Texts::instance());
    }

    // A shown text follows a language switch without being rebuilt.
    void languageChangeReachesViews()
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        const auto view = createQml(engine, R"(
            import QtQml
            import Korvel
            QtObject {
                property string title: Texts.text("libraryTitle")
                property string count: Texts.format("listsItemCount", {count: 3})
            }
        )");
        QVERIFY(view);
        // The language is not set in this test: English is what cleanup() leaves behind.
        QCOMPARE(view->property("title").toString(), QStringLiteral("My library"));
        const QString englishCount = view->property("count").toString();
        // The spy has to exist before the switch, since it records only signals sent after it was
        // made.
        QSignalSpy changed(Texts::instance(), &Texts::languageChanged);
        Texts::instance()->setLanguage(QStringLiteral("fr"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(view->property("title").toString(), QStringLiteral("Ma bibliothèque"));
        // The composed message has to be evaluated again as well, not only the fixed text: "3
        // titles" becomes "3 titres".
        QVERIFY(view->property("count").toString() != englishCount);
        QCOMPARE(Texts::instance()->localizations().localeName(), QStringLiteral("fr"));

        // The same language again, or one the program does not speak, changes nothing.
        Texts::instance()->setLanguage(QStringLiteral("fr"));
        // The expected warning is registered before the call that causes it, and the test fails if
        // it never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("unsupported interface language")));
        Texts::instance()->setLanguage(QStringLiteral("pt"));
        // Still the one signal from the switch to French, so neither the repeated nor the refused
        // language announced a change.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(Texts::instance()->language(), QStringLiteral("fr"));
    }

    void languageSettingApplies()
    {
        Texts *texts = Texts::instance();
        texts->applyLanguageSetting(AppLanguage::chineseSimplified);
        QCOMPARE(texts->language(), QStringLiteral("zh"));
        // Reads the title through the typed accessor, while the Spanish check below goes through
        // the key, so both ways of reading follow the setting.
        QCOMPARE(texts->localizations().settingsTitle(), QString::fromUtf16(u"设置"));
        texts->applyLanguageSetting(AppLanguage::spanish);
        QCOMPARE(texts->language(), QStringLiteral("es"));
        QCOMPARE(texts->text(QStringLiteral("settingsTitle")), QStringLiteral("Ajustes"));
    }

    void formatFromCpp_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariantMap>("arguments");
        QTest::addColumn<QString>("expected");
        // Inserted values are not searched for placeholders again: the title "{listName}" stays as
        // written although an argument of that name exists. Markup characters are not escaped
        // either.
        QTest::newRow("plain text values")
            << "listEntryRemoved" << QVariantMap{{"title", "{listName}"}, {"listName", "<b>A&B</b>"}}
            << QString::fromUtf16(u"Removed \u201C{listName}\u201D from \u201C<b>A&B</b>\u201D.");
        // The number prints as 1234567, without separators, and int and qint64 arguments are both
        // accepted.
        QTest::newRow("large count without grouping")
            << "backupImported" << QVariantMap{{"added", 1234567}, {"updated", qint64(0)}}
            << "Import complete: 1234567 new, 0 updated.";
        // Zero has a wording of its own and does not print as "0 titles".
        QTest::newRow("zero form") << "listsItemCount" << QVariantMap{{"count", 0}} << "Empty";
        // A double of 1.0 selects the singular and prints as "1".
        QTest::newRow("count as double") << "backupExported" << QVariantMap{{"count", 1.0}} << "Exported 1 title.";
        QTest::newRow("fixed text by format") << "actionSave" << QVariantMap{{"ignored", 1}} << "Save";
        // The text has no place for "build", so that value does not appear in the result.
        QTest::newRow("extra arguments ignored")
            << "aboutTileSubtitle" << QVariantMap{{"version", "1.0.0"}, {"build", "7"}} << "Version 1.0.0";
    }
    void formatFromCpp()
    {
        QFETCH(QString, key);
        QFETCH(QVariantMap, arguments);
        QFETCH(QString, expected);
        QCOMPARE(Texts::instance()->format(key, arguments), expected);
    }

    void misuseIsVisible()
    {
        Texts *texts = Texts::instance();
        // An unknown key comes back as the text itself, so a mistyped key shows up on screen as
        // well as in the log. format() below behaves the same way.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Unknown text key.*noSuchKey")));
        QCOMPARE(texts->text(QStringLiteral("noSuchKey")), QStringLiteral("noSuchKey"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Unknown text key.*noSuchKey")));
        QCOMPARE(texts->format(QStringLiteral("noSuchKey"), {}), QStringLiteral("noSuchKey"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("missing its argument.*title")));
        // A placeholder without a value stays in the text, braces included, and the rest of the
        // sentence is still returned.
        QCOMPARE(texts->format(QStringLiteral("searchAdded"), {}), QString::fromUtf16(u"Added \u201C{title}\u201D."));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is a message")));
        // text() takes no arguments, so for a key that needs them it can only return the pattern
        // unfilled, with a warning.
        QCOMPARE(texts->text(QStringLiteral("ratingValue")), QStringLiteral("{rating} out of 5 stars"));
    }

    // Qt's own catalogues exist for every interface language.
    void qtTranslationsLoad_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("duplicateProperty");
        QTest::newRow("de") << "de" << "Abbrechen" << "Mehrfaches Auftreten eines Eigenschaftsnamens";
        QTest::newRow("en") << "en" << "" << "";
        QTest::newRow("es") << "es" << "Cancelar" << "Nombre de propiedad duplicado";
        QTest::newRow("fr") << "fr" << "Annuler" << QString::fromUtf16(u"Nom de propriété dupliqué");
        QTest::newRow("ja") << "ja" << QString::fromUtf16(u"キャンセル")
                            << QString::fromUtf16(u"プロパティの名前が重複しています");
        QTest::newRow("zh") << "zh" << QString::fromUtf16(u"取消") << QString::fromUtf16(u"重复的属性名称");
    }
    void qtTranslationsLoad()
    {
        QFETCH(QString, code);
        QFETCH(QString, cancel);
        QFETCH(QString, duplicateProperty);
        const QtTranslations::Translators translators =
            QtTranslations::load(code, QtTranslations::directory(), QThread::currentThread());
        // A failed comparison leaves the test function, so the indexing below never runs on a
        // shorter list.
        QCOMPARE(int(translators.size()), 2);
        QCOMPARE(translators[0]->translate("QPlatformTheme", "Cancel"), cancel);
        // The order of the list counts: the first entry answers for Qt's base strings, the second
        // for those of the QML engine.
        QCOMPARE(translators[1]->translate("Object", "Duplicate property name"), duplicateProperty);
    }

    void qtTranslationsMissing()
    {
        QTemporaryDir empty;
        // One warning is expected for each of the two catalogues, so a failure on the first must
        // not stop the attempt at the second.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("qtbase_de")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("qtdeclarative_de")));
        // Failed loads leave no entries behind, not even null ones, so the result is an empty
        // list.
        QVERIFY(QtTranslations::load(QStringLiteral("de"), empty.path(), nullptr).empty());
    }

    // The standard controls speak the interface language, and a switch replaces
    // the previous language's catalogues instead of stacking them.
    void standardControlsFollowLanguage()
    {
        QQmlEngine engine;
        const QByteArray box = R"(
            import QtQuick
            import QtQuick.Controls
            DialogButtonBox {
                property string cancelText
                standardButtons: DialogButtonBox.Cancel
                Component.onCompleted: cancelText = standardButton(DialogButtonBox.Cancel).text
            }
        )";
        // Builds a new box on each call, so the test covers controls created after a switch, not
        // ones already shown. The placeholder text tells a view that failed to build from a button
        // with an empty label.
        const auto cancelText = [&]() -> QString {
            const auto view = createQml(engine, box);
            return view ? view->property("cancelText").toString() : QStringLiteral("<no view>");
        };
        QVERIFY(switchTo(QStringLiteral("de")));
        QCOMPARE(cancelText(), QStringLiteral("Abbrechen"));
        QVERIFY(switchTo(QStringLiteral("ja")));
        QCOMPARE(cancelText(), QString::fromUtf16(u"キャンセル"));
        // Going back to English also shows that the Japanese catalogue was removed; left
        // installed, it would still translate the button.
        QVERIFY(switchTo(QStringLiteral("en")));
        QCOMPARE(cancelText(), QStringLiteral("Cancel"));
    }

    // A quick second switch wins over a slower first load.
    void lastSwitchWins()
    {
        Texts *texts = Texts::instance();
        // Let a load still running from an earlier switch settle first.
        test::waitUntil([&] { return texts->qtTranslationsLanguage() == texts->language(); }, 2000);
        // Runs the event loop a little longer, so that a signal still queued from the earlier load
        // is delivered before recording begins.
        QTest::qWait(50);
        QStringList installedLanguages;
        // Declared after the list that the connected lambda writes to, so the connection is cut
        // before the list is destroyed.
        QObject scope; // the connection ends with this test
        connect(texts, &Texts::qtTranslationsChanged, &scope,
                [&] { installedLanguages << texts->qtTranslationsLanguage(); });
        // No event loop runs between these two calls, so the second switch is requested before
        // this thread can handle any queued result of the first.
        texts->setLanguage(QStringLiteral("de"));
        texts->setLanguage(QStringLiteral("es"));
        QVERIFY(test::waitUntil([&] { return texts->qtTranslationsLanguage() == QLatin1String("es"); }));
        // Gives a late German load time to arrive and be recorded; checking at once could miss it.
        QTest::qWait(50);
        QCOMPARE(texts->qtTranslationsLanguage(), QStringLiteral("es"));
        // Asks the translators installed in the application, so this checks the catalogue really
        // in use and not just the language reported.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
        // The first load may finish before the second switch (then it is
        // installed at once); it must never be installed after the second.
        QVERIFY(!installedLanguages.isEmpty());
        // Accepted recordings are "es" alone or "de" then "es". A late German load would give
        // "es", "de" and fail here; installing Spanish twice fails on the count below.
        QCOMPARE(installedLanguages.last(), QStringLiteral("es"));
        QCOMPARE(installedLanguages.count(QStringLiteral("es")), 1);
    }
};

QTEST_MAIN(TestTexts)
#include "tst_texts.moc"
