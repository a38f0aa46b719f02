// The interface language orders the program's faces: a Japanese or Chinese
// line draws its digits, Latin letters and punctuation with the same face as
// its kana and Han; the views already shown change with the language.
#include "l10n/interface_font.h"
#include "l10n/texts.h"
#include "support/qml_types.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>

using namespace korvel;

namespace {

// The faces that draw `text` with the application font.
QStringList facesOf(const QString &text)
{
    // The text is laid out for real because the font asked for and the faces used can differ: Qt
    // falls back to another face for characters the first one lacks. Glyph runs exist only once
    // the layout has a line.
    QTextLayout layout(text, QGuiApplication::font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList faces;
    // A run holds glyphs of one face, so a line of mixed script can give several runs. Each face
    // is listed once, in the order it first appears.
    for (const QGlyphRun &run : layout.glyphRuns()) {
        const QString face = run.rawFont().familyName();
        if (!faces.contains(face))
            faces << face;
    }
    return faces;
}

} // namespace

class TestInterfaceFont : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::registerQmlTypes(); }
    // Runs after each test and each data row, so a language set by one does not carry over into
    // the next.
    void cleanup() { Texts::instance()->setLanguage(QStringLiteral("en")); }

    void oneFacePerLine_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("face");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("ja") << "ja" << "Noto Sans CJK JP" << QStringList{"2023 · シリーズ", "2008 · 映画", "S01 E05 · 視聴済み"};
        QTest::newRow("zh") << "zh" << "Noto Sans CJK SC" << QStringList{"2023 · 剧集", "2008 · 电影"};
    }
    void oneFacePerLine()
    {
        QFETCH(QString, language);
        QFETCH(QString, face);
        QFETCH(QStringList, lines);
        // Without the face the text would be drawn with a substitute and the comparison would fail
        // whatever the language did. The skip covers this row alone.
        if (!QFontDatabase::hasFamily(face))
            QSKIP("The CJK faces are not installed (scripts/setup installs them)");
        Texts::instance()->setLanguage(language);
        QCOMPARE(interfaceFontFamilies(language).first(), face);
        for (const QString &line : lines)
            QCOMPARE(facesOf(line), QStringList{face});
    }

    void otherLanguagesKeepTheDesktopFace()
    {
        const QStringList desktop = interfaceFontFamilies(QStringLiteral("en"));
        // Whole lists are compared, so the fallbacks and their order have to match as well.
        for (const char *language : {"de", "es", "fr"})
            QCOMPARE(interfaceFontFamilies(QString::fromLatin1(language)), desktop);
        QVERIFY(interfaceFontFamilies(QStringLiteral("ja")) != desktop);
    }

    // A view shown before the switch changes its face with the language,
    // keeping its size.
    void shownViewsFollowTheLanguage()
    {
        if (!QFontDatabase::hasFamily(QStringLiteral("Noto Sans CJK JP")))
            QSKIP("The CJK faces are not installed (scripts/setup installs them)");
        QQmlEngine engine;
        QQuickWindow window;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nText { text: \"2023 · シリーズ\"; font.pixelSize: 13 }", QUrl());
        // The window's content item becomes only the visual parent, so this pointer stays the
        // owner. Declared last, it is destroyed before the window and the engine.
        std::unique_ptr<QQuickItem> text(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY(text);
        text->setParentItem(window.contentItem());
        // Rules out a desktop whose own face is already the Japanese one, where the check after
        // the switch would prove nothing.
        QVERIFY(text->property("font").value<QFont>().family() != QLatin1String("Noto Sans CJK JP"));

        Texts::instance()->setLanguage(QStringLiteral("ja"));
        const QFont font = text->property("font").value<QFont>();
        // value(0) gives an empty string for an empty list, so a font without families fails the
        // comparison instead of asserting.
        QCOMPARE(font.families().value(0), QStringLiteral("Noto Sans CJK JP"));
        QCOMPARE(font.pixelSize(), 13);

        Texts::instance()->setLanguage(QStringLiteral("en"));
        QVERIFY(text->property("font").value<QFont>().families().value(0) != QLatin1String("Noto Sans CJK JP"));
    }
};

QTEST_MAIN(TestInterfaceFont)
#include "tst_interface_font.moc"
