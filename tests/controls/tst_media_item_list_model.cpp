#include "controls_fixture.h"
#include "features/library/presentation/media_item_list_model.h"
#include "l10n/texts.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace korvel;
using namespace korvel::test;

namespace {

QStringList shownIds(const MediaItemListModel &model)
{
    QStringList ids;
    for (const MediaItem &item : model.rows())
        ids << item.id;
    return ids;
}

QVariant roleOf(const MediaItemListModel &model, int row, MediaItemListModel::Role role)
{
    return model.data(model.index(row), role);
}

} // namespace

class TestMediaItemListModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { Texts::instance()->setLanguage(QStringLiteral("en")); }

    // A swipe hides the row at once; once the library has removed the title
    // the row is gone for good and the swiped-away set forgets it.
    void swipeRemovalThatSucceeds()
    {
        TitleLibrary library;
        library.addTitles(3);
        MediaItemListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setBloc(library.bloc.get());
        model.setItems(library.bloc->state().items());
        QSignalSpy failed(&model, &MediaItemListModel::removalFailed);

        model.removeFromLibrary(QStringLiteral("t2"));
        QCOMPARE(shownIds(model), (QStringList{"t1", "t3"}));
        QVERIFY(model.isDismissed(QStringLiteral("t2")));

        library.waitForItems(2);
        model.setItems(library.bloc->state().items());
        QCOMPARE(shownIds(model), (QStringList{"t1", "t3"}));
        QVERIFY(!model.isDismissed(QStringLiteral("t2")));
        QTest::qWait(120);
        QCOMPARE(failed.count(), 0);
    }

    // A removal that fails must not look like one that worked: the row
    // comes back where it was and the view is told.
    void swipeRemovalThatFailsBringsTheRowBack()
    {
        TitleLibrary library;
        library.addTitles(3);
        library.flaky->failRemovals = true;
        MediaItemListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setBloc(library.bloc.get());
        model.setItems(library.bloc->state().items());
        QSignalSpy failed(&model, &MediaItemListModel::removalFailed);

        model.removeFromLibrary(QStringLiteral("t2"));
        QCOMPARE(shownIds(model), (QStringList{"t1", "t3"}));

        QVERIFY(failed.wait(2000));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("t2"));
        QCOMPARE(failed.at(0).at(1).toString(), QStringLiteral("Title 2"));
        QCOMPARE(shownIds(model), (QStringList{"t1", "t2", "t3"}));
        QVERIFY(!model.isDismissed(QStringLiteral("t2")));
        QCOMPARE(library.bloc->state().items().size(), 3);
    }

    // A swiped title that is still given stays hidden (its removal may still
    // be on its way) until restored; other updates go through.
    void dismissedRowsStayHiddenWhileGiven()
    {
        MediaItemListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<MediaItem> items{makeTitle("a", "A", 3), makeTitle("b", "B", 2), makeTitle("c", "C", 1)};
        model.setItems(items);
        model.dismiss(QStringLiteral("b"));
        QCOMPARE(shownIds(model), (QStringList{"a", "c"}));

        items[0].title = QStringLiteral("A2");
        items.move(0, 2);
        model.setItems(items);
        QCOMPARE(shownIds(model), (QStringList{"c", "a"}));
        QCOMPARE(roleOf(model, 1, MediaItemListModel::TitleRole).toString(), QStringLiteral("A2"));

        model.restore(QStringLiteral("b"));
        QCOMPARE(shownIds(model), (QStringList{"b", "c", "a"}));
        QCOMPARE(model.count(), 3);
    }

    // Changing one favourite redraws that one mark only.
    void favouriteMarksChangeOneRow()
    {
        TitleLibrary library;
        library.addTitles(4);
        MediaItemListModel model;
        model.setLists(library.lists.get());
        model.setItems(library.bloc->state().items());
        QVERIFY(!roleOf(model, 2, MediaItemListModel::FavoriteRole).toBool());
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        model.toggleFavorite(QStringLiteral("t3"));
        QVERIFY(waitUntil([&] { return roleOf(model, 2, MediaItemListModel::FavoriteRole).toBool(); }));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 2);
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>().row(), 2);
        QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int>{MediaItemListModel::FavoriteRole});
        for (int row : {0, 1, 3})
            QVERIFY(!roleOf(model, row, MediaItemListModel::FavoriteRole).toBool());

        model.toggleFavorite(QStringLiteral("t3"));
        QVERIFY(waitUntil([&] { return !roleOf(model, 2, MediaItemListModel::FavoriteRole).toBool(); }));
    }

    void rowTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<MediaItem>("item");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("watchedOn");
        QTest::addColumn<QString>("stars");

        MediaItem film = makeTitle("m", "Film", 1);
        film.watchedAt = Instant(std::chrono::milliseconds(QDateTime(QDate(2024, 3, 5), QTime(20, 0)).toMSecsSinceEpoch()));
        film.rating = 7;
        QTest::newRow("watched film, en") << "en" << film << "Watched" << "Watched" << "on Mar 5, 2024" << "3.5";
        QTest::newRow("watched film, de") << "de" << film << "Gesehen" << "Gesehen" << "am 5. März 2024" << "3,5";
        MediaItem show = makeTitle("s", "Show", 1, MediaType::series);
        show.progress = WatchProgress{1, 5};
        QTest::newRow("series, en") << "en" << show << "S01 E05" << "S01 E05" << "" << "";
        QTest::newRow("series, es") << "es" << show << "T01 E05" << "T01 E05" << "" << "";
        QTest::newRow("new series") << "en" << makeTitle("n", "New", 1, MediaType::series) << "New"
                                    << "Not started" << "" << "";
        QTest::newRow("new film") << "en" << makeTitle("f", "New", 1) << "New" << "Not watched" << "" << "";
    }

    void rowTexts()
    {
        QFETCH(QString, language);
        QFETCH(MediaItem, item);
        Texts::instance()->setLanguage(language);
        MediaItemListModel model;
        model.setItems({item});
        QTEST(roleOf(model, 0, MediaItemListModel::ProgressBadgeRole).toString(), "badge");
        QTEST(roleOf(model, 0, MediaItemListModel::StatusLineRole).toString(), "status");
        QTEST(roleOf(model, 0, MediaItemListModel::WatchedOnShortRole).toString(), "watchedOn");
        QTEST(roleOf(model, 0, MediaItemListModel::RatingStarsRole).toString(), "stars");
    }

    // Switching the language redraws every row in the new language.
    void languageSwitchRedrawsRows()
    {
        MediaItemListModel model;
        model.setItems({makeTitle("a", "A", 2), makeTitle("b", "B", 1)});
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        Texts::instance()->setLanguage(QStringLiteral("de"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>().row(), 1);
        QCOMPARE(roleOf(model, 0, MediaItemListModel::ProgressBadgeRole).toString(), QStringLiteral("Neu"));
    }

    // Rows and tiles lay out what the model gives: a title of any length
    // (an import, another device) is cut for showing, whole clusters only.
    void titlesAreShownBounded_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        const qsizetype max = MediaItem::maxShownTitleLength;
        QTest::newRow("short") << QStringLiteral("Arrival") << QStringLiteral("Arrival");
        QTest::newRow("at the limit") << QString(max, u'a') << QString(max, u'a');
        QTest::newRow("two million") << QString(2000000, u'a') << QString(max, u'a') + QChar(0x2026);
        // Each "e" with its accent is one character of two code units.
        QTest::newRow("accents stay whole") << QStringLiteral("e\u0301").repeated(max + 1)
                                            << QStringLiteral("e\u0301").repeated(max) + QChar(0x2026);
    }
    void titlesAreShownBounded()
    {
        QFETCH(QString, title);
        MediaItemListModel model;
        model.setItems({makeTitle("a", title, 1)});
        QTEST(roleOf(model, 0, MediaItemListModel::TitleRole).toString(), "shown");
        QTEST(model.get(QStringLiteral("a")).value(QStringLiteral("title")).toString(), "shown");
    }

    void firstOverviewLine()
    {
        MediaItem item = makeTitle("a", "A", 1);
        item.overview = QStringLiteral("First line\nSecond line");
        MediaItemListModel model;
        model.setItems({item});
        QCOMPARE(roleOf(model, 0, MediaItemListModel::OverviewLineRole).toString(), QStringLiteral("First line"));
    }
};

QTEST_MAIN(TestMediaItemListModel)
#include "tst_media_item_list_model.moc"
