/*
 * Checks the wording MediaLabels makes from a title: stars, dates, progress, badges, kind and
 * source. Labels are built in the test from the texts of a named language, so no language setting
 * carries over between tests. Two small builders make a series or a film with just the fields that
 * matter, and the data slots pair such items with the expected text. Dates go through the
 * process's time zone, which is set once before the first test.
 */
#include "features/library/presentation/media_labels.h"
#include "l10n/app_localizations.h"

#include <QDateTime>
#include <QTest>

#include <ctime>

using namespace korvel;

namespace {

// Reads date and time as wall-clock time in the process's zone, so it must run after initTestCase
// has set that zone. Qt Test calls the data slots later than initTestCase, so they may use it too.
Instant localInstant(QDate date, QTime time)
{
    return Instant(std::chrono::milliseconds(QDateTime(date, time).toMSecsSinceEpoch()));
}

// Leaving out the progress means a series that was not started; a missing year is a case of its
// own in metaLabel.
MediaItem series(std::optional<int> year, std::optional<WatchProgress> progress = std::nullopt)
{
    MediaItem item;
    item.id = QStringLiteral("s");
    item.type = MediaType::series;
    item.title = QStringLiteral("A series");
    item.year = year;
    item.progress = progress;
    return item;
}

// Without a date the film counts as unwatched.
MediaItem movie(std::optional<Instant> watchedAt = std::nullopt)
{
    MediaItem item;
    item.id = QStringLiteral("m");
    item.type = MediaType::movie;
    item.title = QStringLiteral("A film");
    item.watchedAt = watchedAt;
    return item;
}

} // namespace

class TestMediaLabels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Far from UTC, so a date taken from the wrong clock shows the
        // wrong day.
        qputenv("TZ", "Pacific/Kiritimati");
        // Makes the C library take up the new TZ value; a zone it had read earlier could otherwise
        // stay in use.
        tzset();
    }

    void perLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("stars");
        QTest::addColumn<QString>("ratingLabel");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("shortProgress");
        QTest::addColumn<QString>("longProgress");
        QTest::addColumn<QString>("watchedOn");

        // The rows describe the same values: a rating of 7, March 5, 2024, and season 1, episode
        // 5. Differences between them are purely those of language, such as the decimal comma and
        // the "T" in Spanish.
        QTest::newRow("en") << "en" << "3.5" << "3.5 out of 5 stars" << "Mar 5, 2024" << "S01 E05"
                            << "Season 1 · Episode 5" << "Watched on Mar 5, 2024";
        QTest::newRow("de") << "de" << "3,5" << "3,5 von 5 Sternen" << "5. März 2024" << "S01 E05"
                            << "Staffel 1 · Episode 5" << "Gesehen am 5. März 2024";
        QTest::newRow("es") << "es" << "3,5" << "3,5 de 5 estrellas" << "5 mar 2024" << "T01 E05"
                            << "Temporada 1 · Episodio 5" << "Vista el 5 mar 2024";
        QTest::newRow("fr") << "fr" << "3,5" << "3,5 sur 5 étoiles" << "5 mars 2024" << "S01 E05"
                            << "Saison 1 · Épisode 5" << "Vu le 5 mars 2024";
        QTest::newRow("ja") << "ja" << "3.5" << "5つ星中3.5" << "2024年3月5日" << "S01 E05"
                            << "シーズン1 · エピソード5" << "2024年3月5日に視聴";
        QTest::newRow("zh") << "zh" << "3.5" << "3.5 / 5 星" << "2024年3月5日" << "S01 E05"
                            << "第 1 季 · 第 5 集" << "观看于 2024年3月5日";
    }

    void perLanguage()
    {
        QFETCH(QString, language);
        const MediaLabels labels(AppLocalizations::forLanguage(language));

        QTEST(labels.ratingStars(7), "stars");
        QTEST(labels.ratingLabel(7), "ratingLabel");
        QTEST(labels.formatDate(QDate(2024, 3, 5)), "date");
        QTEST(labels.shortProgress({1, 5}), "shortProgress");
        QTEST(labels.longProgress({1, 5}), "longProgress");
        // For a film with a date, the description is the whole "watched on" sentence with the
        // formatted date inside.
        QTEST(labels.progressDescription(movie(localInstant(QDate(2024, 3, 5), QTime(12, 0)))), "watchedOn");
        // The badge of a started series is its short progress, so the same column serves both
        // checks.
        QTEST(labels.progressBadge(series(2019, WatchProgress{1, 5})), "shortProgress");
        // Whole stars have no decimals.
        QCOMPARE(labels.ratingStars(8), QStringLiteral("4"));
        // A rating of 1 is half a star. Swapping the 3 of "3.5" or "3,5" for a 0 gives the
        // expected text with the language's own decimal mark.
        QCOMPARE(labels.ratingStars(1), labels.ratingStars(7).replace(u'3', u'0'));
    }

    void englishTexts()
    {
        const MediaLabels labels(AppLocalizations::forLanguage(u"en"));
        QCOMPARE(labels.mediaTypeName(MediaType::series), QStringLiteral("Series"));
        QCOMPARE(labels.mediaTypeName(MediaType::movie), QStringLiteral("Movie"));
        QCOMPARE(labels.metaLabel(series(2019)), QStringLiteral("2019 · Series"));
        // Without a year the separator goes as well, leaving no " · " at the front.
        QCOMPARE(labels.metaLabel(series(std::nullopt)), QStringLiteral("Series"));
        QCOMPARE(labels.ratingLabel(std::nullopt), QStringLiteral("Not rated yet"));
        QCOMPARE(labels.ratingLabel(10), QStringLiteral("5 out of 5 stars"));
        // Two digits are the least width, not the most: 5 becomes 05 elsewhere, while 123 stays
        // whole.
        QCOMPARE(labels.shortProgress({12, 123}), QStringLiteral("S12 E123"));
        // As stored, whatever the number.
        QCOMPARE(labels.shortProgress({3000000000, -1}), QStringLiteral("S3000000000 E-1"));
        // The ends of the 64-bit range show that the numbers are not narrowed on the way to the
        // text.
        QCOMPARE(labels.longProgress({std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()}),
                 QStringLiteral("Season 9223372036854775807 · Episode -9223372036854775808"));
        // A film and a series without progress have different sentences, though their badge is the
        // same "New".
        QCOMPARE(labels.progressDescription(movie()), QStringLiteral("Not watched yet"));
        QCOMPARE(labels.progressDescription(series(2019)), QStringLiteral("Not started yet"));
        QCOMPARE(labels.progressDescription(series(2019, WatchProgress{2, 10})),
                 QStringLiteral("Season 2 · Episode 10"));
    }

    void germanKindInMetaLabel()
    {
        const MediaLabels labels(AppLocalizations::forLanguage(u"de"));
        QCOMPARE(labels.metaLabel(series(2019)), QStringLiteral("2019 · Serie"));
    }

    void badges_data()
    {
        QTest::addColumn<MediaItem>("item");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<bool>("started");

        const Instant watched = localInstant(QDate(2024, 3, 5), QTime(12, 0));
        QTest::newRow("series with progress") << series(2019, WatchProgress{1, 5}) << "S01 E05" << true;
        QTest::newRow("series without progress") << series(2019) << "New" << false;
        QTest::newRow("watched film") << movie(watched) << "Watched" << true;
        QTest::newRow("unwatched film") << movie() << "New" << false;
        // The kind decides which field counts. A film is started by its watched date, so progress
        // on it changes nothing; the series with a date below is the mirror case.
        MediaItem filmWithProgress = movie();
        filmWithProgress.progress = WatchProgress{1, 1};
        QTest::newRow("film ignores progress") << filmWithProgress << "New" << false;
        MediaItem seriesWithDate = series(2019);
        seriesWithDate.watchedAt = watched;
        QTest::newRow("series ignores watched date") << seriesWithDate << "New" << false;
    }

    void badges()
    {
        QFETCH(MediaItem, item);
        const MediaLabels labels(AppLocalizations::forLanguage(u"en"));
        QTEST(labels.progressBadge(item), "badge");
        // Static, as it needs no texts. It must agree with the badge: "New" goes with false in
        // these rows.
        QTEST(MediaLabels::isStarted(item), "started");
    }

    void sources_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<ExternalIds>("ids");
        QTest::addColumn<QString>("label");

        QTest::newRow("tmdb") << "de" << ExternalIds{{ExternalSource::tmdb, "1399"}} << "TMDB";
        QTest::newRow("tvdb") << "de" << ExternalIds{{ExternalSource::tvdb, "81189"}} << "TheTVDB";
        // The tvdb id is written first on purpose of the check: TMDB is chosen by rank, not by the
        // order of writing.
        QTest::newRow("both, tmdb first") << "en"
                                          << ExternalIds{{ExternalSource::tvdb, "81189"}, {ExternalSource::tmdb, "1"}}
                                          << "TMDB";
        // A title without catalogue ids gets a translated label, whereas the catalogue names above
        // stay the same under German.
        QTest::newRow("local, en") << "en" << ExternalIds{} << "Custom entry";
        QTest::newRow("local, de") << "de" << ExternalIds{} << "Eigener Eintrag";
    }

    void sources()
    {
        QFETCH(QString, language);
        QFETCH(ExternalIds, ids);
        MediaItem item = movie();
        item.externalIds = ids;
        QTEST(MediaLabels(AppLocalizations::forLanguage(language)).sourceLabel(item), "label");
    }

    // The day shown is the local calendar day of the instant, late evening
    // and early morning alike.
    void datesUseTheLocalDay_data()
    {
        QTest::addColumn<QTime>("time");
        // The zone is 14 hours ahead of UTC, so 00:05 on March 5 is still 10:05 on March 4 in UTC.
        // A day taken from UTC would show March 4 here.
        QTest::newRow("just after midnight") << QTime(0, 5);
        QTest::newRow("late evening") << QTime(23, 55);
    }

    void datesUseTheLocalDay()
    {
        QFETCH(QTime, time);
        const MediaLabels labels(AppLocalizations::forLanguage(u"en"));
        QCOMPARE(labels.formatDate(localInstant(QDate(2024, 3, 5), time)), QStringLiteral("Mar 5, 2024"));
        // The short form puts "on" before an already formatted date, so it takes over the local
        // day from formatDate.
        QCOMPARE(labels.texts().watchedOnShort(labels.formatDate(localInstant(QDate(2024, 3, 5), time))),
                 QStringLiteral("on Mar 5, 2024"));
    }
};

// Text and dates need no window system, so a core application is enough.
QTEST_GUILESS_MAIN(TestMediaLabels)
#include "tst_media_labels.moc"
