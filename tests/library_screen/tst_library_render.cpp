// Renders the library screen's panels in the six languages, at the narrowest
// window (400 px) and a wide one (1280 px), in light and dark, writes the
// pictures to library-renders/ beside the test for a look, and checks the
// geometry: nothing reaches outside the window, no label is cut, no laid-out
// neighbours overlap.
#include "app/theme.h"
#include "features/library/presentation/library_screen.h"
#include "features/lists/presentation/media_lists_cubit.h"
#include "l10n/texts.h"
#include "screen_fixture.h"
#include "support/geometry_check.h"

#include <QDir>
#include <QtTest>

using namespace korvel;
using namespace korvel::test;

namespace {

// Texts that cut on purpose when they run out of room: a row's title after
// two lines, its meta and overview lines, the result count, the overlay's
// title after two lines.
bool mayElide(const QQuickItem *item)
{
    static const QStringList elides{QStringLiteral("rowTitle"), QStringLiteral("rowMeta"), QStringLiteral("rowOverview"),
                                    QStringLiteral("resultCount"), QStringLiteral("overlayTitle"),
                                    QStringLiteral("coverPlaceholderLabel")};
    return elides.contains(item->objectName());
}

QList<MediaItem> sampleLibrary()
{
    QList<MediaItem> items;
    const auto add = [&items](const QString &id, const QString &title, MediaType type, int year) -> MediaItem & {
        MediaItem item = makeTitle(id, title, 1'700'000'000'000 - qint64(items.size()) * 1000, type);
        item.year = year;
        items.append(item);
        return items.last();
    };
    MediaItem &series = add(QStringLiteral("s1"), QStringLiteral("Northern Lights"), MediaType::series, 2019);
    series.progress = WatchProgress{12, 104};
    series.rating = 7;
    series.overview = QStringLiteral("A lighthouse keeper on a remote island keeps a record of every ship.");
    MediaItem &film = add(QStringLiteral("m1"), QStringLiteral("The Paper Garden"), MediaType::movie, 2021);
    film.watchedAt = instantFromMillis(1'709'640'000'000);
    film.rating = 10;
    add(QStringLiteral("s2"), QStringLiteral("進撃の巨人 The Final Season 完結編（後編）特別編集版"), MediaType::series, 2023)
        .progress = WatchProgress{1, 2};
    add(QStringLiteral("m2"), QStringLiteral("Über den Wolken"), MediaType::movie, 2016);
    add(QStringLiteral("m3"), QStringLiteral("A Long Way Down the River, and Then a Very Long Way Back Up Again"),
        MediaType::movie, 2008);
    return items;
}

} // namespace

class LibraryRenderTest : public QObject {
    Q_OBJECT

    QDir output_;
    std::unique_ptr<LibraryRegistry> registry_;
    std::unique_ptr<ScreenWindow> view_;

    LibraryScreen *screen() const { return view_->page()->property("screen").value<LibraryScreen *>(); }

    // Grabs the window to <tag>-<panel>.png and checks the items under
    // `root` against `frame` (the window's content when not given).
    void look(const QString &panel, QQuickItem *root, QQuickItem *frame = nullptr)
    {
        view_->settle(400);
        const QImage image = view_->grab();
        QVERIFY(!image.isNull());
        QVERIFY(image.save(output_.filePath(QString::fromLatin1(QTest::currentDataTag()) + QLatin1Char('-') + panel
                                            + QStringLiteral(".png"))));
        QVERIFY2(root, qPrintable(panel));
        const QStringList problems = geometryProblems(root, frame ? frame : view_->window().contentItem(), mayElide);
        QVERIFY2(problems.isEmpty(), qPrintable(panel + QLatin1Char('\n') + problems.join(QLatin1Char('\n'))));
    }

private Q_SLOTS:
    void initTestCase()
    {
        output_ = QDir(QCoreApplication::applicationDirPath());
        QVERIFY(output_.mkpath(QStringLiteral("library-renders")));
        QVERIFY(output_.cd(QStringLiteral("library-renders")));
    }

    void cleanup()
    {
        view_.reset();
        registry_.reset();
        Theme::instance()->setDark(false);
        Texts::instance()->setLanguage(QStringLiteral("en"));
    }

    void panels_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        for (const char *language : {"de", "en", "es", "fr", "ja", "zh"}) {
            for (const int width : {400, 1280}) {
                const bool dark = width == 1280;
                QTest::addRow("%s-%d", language, width) << QString::fromLatin1(language) << width << dark;
            }
        }
    }

    void panels()
    {
        QFETCH(QString, language);
        QFETCH(int, width);
        QFETCH(bool, dark);
        Texts::instance()->setLanguage(language);
        Theme::instance()->setDark(dark);
        registry_ = std::make_unique<LibraryRegistry>();
        registry_->seed(sampleLibrary());
        view_ = std::make_unique<ScreenWindow>(width, 720);
        QVERIFY(waitUntil([this] { return screen()->phase() == LibraryScreen::Phase::Titles; }));
        auto *lists = qobject_cast<MediaListsCubit *>(screen()->listsCubit());
        QVERIFY(lists);
        QVERIFY(waitUntil([lists] { return !lists->state().isLoading; }));
        await(lists->toggleFavorite(QStringLiteral("s1")));
        QQuickItem *page = view_->page();

        // Rows with a filter on: the result line and its reset button.
        screen()->setStatus(LibraryScreen::Status::Started);
        look(QStringLiteral("list"), page);

        // The filter sheet over it.
        QVERIFY(view_->click(view_->item(QStringLiteral("filterButton"))));
        QObject *sheet = view_->find(QStringLiteral("libraryFilterSheet"));
        QVERIFY(waitUntil([sheet] { return sheet->property("opened").toBool(); }));
        look(QStringLiteral("filter"), sheet->property("contentItem").value<QQuickItem *>());
        QMetaObject::invokeMethod(sheet, "close");
        QVERIFY(waitUntil([sheet] { return !sheet->property("visible").toBool(); }));
        // The pointer leaves the filter button, and with it its tool tip.
        QTest::mouseMove(&view_->window(), QPoint(8, 700));

        // Nothing passes: the panel with its outlined reset button.
        screen()->setQuery(QStringLiteral("zzz"));
        view_->settle(400);
        QQuickItem *reset = view_->item(QStringLiteral("noMatchesReset"));
        QVERIFY(reset && reset->isVisible());
        look(QStringLiteral("nomatch"), page);
        screen()->resetFilters();
        screen()->setQuery(QString());

        // The grid with a tile's overlay open.
        QVERIFY(view_->click(view_->item(QStringLiteral("viewModeButton"))));
        QQuickItem *grid = nullptr;
        QVERIFY(waitUntil([this, &grid] {
            grid = view_->item(QStringLiteral("libraryGrid"));
            return grid && grid->isVisible();
        }));
        grid->setProperty("selectedId", QStringLiteral("s1"));
        look(QStringLiteral("grid"), page);
        QQuickItem *details = view_->item(QStringLiteral("overlayDetails"));
        QVERIFY(details && details->isVisible());
        QVERIFY(details->height() <= 32.5);
    }
};

QTEST_MAIN(LibraryRenderTest)
#include "tst_library_render.moc"
