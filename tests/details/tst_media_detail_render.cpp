// Renders the title details screen in light and dark, English and Japanese,
// with long, right-to-left and CJK texts, writes the pictures to
// details-renders/ beside the test for a look, and checks the geometry: no
// control pokes out of the column, no laid-out neighbours overlap and no
// text is cut where it should wrap.
#include "details_fixture.h"

#include "l10n/texts.h"
#include "support/geometry_check.h"

#include <QDir>
#include <QQuickItem>
#include <QtTest>

using namespace korvel;
using namespace korvel::test;

namespace {

// Texts that elide on purpose when they run out of room.
bool mayElide(const QQuickItem *item)
{
    // Matched by objectName, so renaming either label in the UI makes it count as text that must
    // not be cut. An item with any other name, or none, gets false.
    return item->objectName() == QLatin1String("chipLabel") || item->objectName() == QLatin1String("stepperLabel");
}

// Only the title and the overview follow the language. The note is the same in both, so English
// rows also lay out Arabic and Japanese text.
MediaItem longSeries(bool japanese)
{
    MediaItem item = makeSeries(QStringLiteral("s"),
                                japanese ? QStringLiteral("進撃の巨人 The Final Season 完結編（後編）特別編集版 — "
                                                          "劇場公開記念ディレクターズ・カット完全収録エディション")
                                         : QStringLiteral("The Extraordinarily Long-Winded Chronicles of Somebody Who "
                                                          "Never Learned When to Stop Talking: Director's Extended Cut"),
                                WatchProgress{12, 104});
    item.year = 2013;
    item.rating = 7;
    item.externalIds.insert(ExternalSource::tmdb, QStringLiteral("tv/1429"));
    item.overview = japanese ? QStringLiteral("巨人がすべてを支配する世界。巨人の餌と化した人類は、巨大な壁を築き、"
                                              "壁外への自由と引き換えに侵略を防いでいた。だが、名ばかりの平和は"
                                              "壁を越える大巨人の出現により、脆くも崩れ、人類の悲劇が始まる。")
                             : QStringLiteral("Several hundred years ago, humans were nearly exterminated by titans. "
                                              "Titans are typically several stories tall, seem to have no "
                                              "intelligence, devour human beings and, worst of all, seem to do it "
                                              "for the pleasure rather than as a food source.");
    // One field covers three wrapping cases: a right-to-left opening, an address with no spaces to
    // break at, and a forced line break before the Japanese line.
    item.note = QStringLiteral("ملاحظة: شاهدت الحلقات مع الأصدقاء، والنهاية كانت رائعة جدًا. "
                               "Mixed with English and a very long unbroken address "
                               "https://example.org/aVeryLongUnbrokenPathSegmentThatMustWrapSomewhereInsteadOfRunningOff"
                               "\n二行目：日本語のメモ。");
    return item;
}

} // namespace

// Qt Test calls initTestCase once, then render once per row of render_data, then cleanupTestCase.
// If initTestCase fails, no row runs.
class TitleDetailsRenderTest : public QObject {
    Q_OBJECT

    QDir output_;

private Q_SLOTS:
    void initTestCase()
    {
        // The base is the folder of the test binary, not the working directory. mkpath also
        // succeeds when the folder exists, and it must come before cd, which fails on a missing
        // one.
        output_ = QDir(QCoreApplication::applicationDirPath());
        QVERIFY(output_.mkpath(QStringLiteral("details-renders")));
        QVERIFY(output_.cd(QStringLiteral("details-renders")));
    }

    // The language sits in a shared instance and outlives a row, so the last row would otherwise
    // leave its own behind.
    void cleanupTestCase() { Texts::instance()->setLanguage(QStringLiteral("en")); }

    void render_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("series");
        QTest::addColumn<int>("width");
        // The row name becomes the picture's file name, so it must be unique and valid as one.
        QTest::newRow("series-en-light") << "en" << false << true << 420;
        QTest::newRow("series-en-dark") << "en" << true << true << 420;
        QTest::newRow("series-ja-light") << "ja" << false << true << 420;
        QTest::newRow("series-ja-dark") << "ja" << true << true << 420;
        QTest::newRow("film-en-light") << "en" << false << false << 420;
        QTest::newRow("film-ja-dark") << "ja" << true << false << 420;
        QTest::newRow("series-en-wide") << "en" << false << true << 1100;
        QTest::newRow("narrow-ja-light") << "ja" << false << true << 320;
    }

    void render()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        QFETCH(bool, series);
        QFETCH(int, width);
        Texts::instance()->setLanguage(language);
        const bool japanese = language == QLatin1String("ja");

        DetailsLibrary library;
        MediaItem item = longSeries(japanese);
        // Film rows drop the progress, links, note and rating, so they lay out the column with
        // those optional fields empty. The long title and overview stay.
        if (!series) {
            item.type = MediaType::movie;
            item.progress.reset();
            // A fixed instant instead of the current time keeps the picture from changing with the
            // day of the run.
            item.watchedAt = instantFromMillis(1'709'640'000'000);
            item.externalIds = {};
            item.note.reset();
            item.rating.reset();
        }
        library.put(item);
        await(library.lists->toggleFavorite(item.id));
        const QStringList names{japanese ? QStringLiteral("週末に観るもの") : QStringLiteral("Weekend"),
                                QStringLiteral("A list whose name is as long as sixty characters allow it"),
                                QStringLiteral("قائمة المفضلة")};
        for (const QString &name : names) {
            // Only the first list gets an icon, so rows with and without one are both present. The
            // choice compares names, so a later list named like the first would get the icon too.
            const MediaList list = await(library.lists->create(name == names.first() ? std::optional<QString>(QStringLiteral("🍿")) : std::nullopt, name));
            await(library.lists->setMembership(list.id, item.id, true));
        }

        DetailsScreen screen(QSize(width, 900), dark);
        screen.open(item.id, library);
        QQuickItem *scroller = screen.find(QStringLiteral("detailsScroller"));
        QVERIFY(scroller);
        // Expand the description, then make the window tall enough to show
        // the whole column in one picture.
        if (QQuickItem *toggle = screen.find(QStringLiteral("expandableToggle")))
            screen.click(toggle);
        // The content height is read below, and a reading taken during the animation would make
        // the window too short.
        QTest::qWait(400); // the text opens over 200 ms
        screen.settle();
        const int header = int(scroller->mapToScene(QPointF(0, 0)).y());
        // Rounding up and adding 1 covers the fraction that int() cuts from the header. With a
        // header of 56.5 and content of 1310.4, 1366.9 is needed and 56 + 1311 + 1 = 1368 is
        // given.
        screen.view.resize(width, header + int(std::ceil(scroller->property("contentHeight").toReal())) + 1);
        scroller->setProperty("contentY", 0);
        screen.settle();

        // The picture is saved before the geometry check, so a row that fails there still leaves
        // one to look at.
        const QImage image = screen.grab();
        QVERIFY(!image.isNull());
        const QString file = output_.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".png"));
        QVERIFY(image.save(file));

        auto *content = qvariant_cast<QQuickItem *>(scroller->property("contentItem"));
        QStringList problems;
        // Problems from every child are gathered first, so one failure message lists them all, one
        // per line.
        for (QQuickItem *child : content->childItems())
            problems << geometryProblems(child, scroller, mayElide);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TitleDetailsRenderTest)
#include "tst_media_detail_render.moc"
