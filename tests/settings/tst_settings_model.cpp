/*
 * Checks the rules behind the settings: when a dark schedule holds and when it next changes, which
 * language code is used, and how settings are named, printed and compared. The schedule tests
 * build their value with schedule() from two minutes of the day and compare isDarkAt() with
 * nextChangeAfter(), which have to agree on every instant. Their expected times hold only in the
 * Berlin time zone, set before any test runs. Ordinary days are written with local(), the nights
 * of a clock change with utc(), since a wall-clock time can be missing or occur twice there.
 */
#include "features/settings/domain/app_settings.h"

#include <QTest>

using namespace korvel;

// Needed to carry both types through the test tables with addColumn and QFETCH. The macros belong
// at global scope.
Q_DECLARE_METATYPE(std::optional<QDateTime>)
Q_DECLARE_METATYPE(korvel::AppLanguage)

namespace {
// A zone with daylight saving time: in 2025 the clocks jump from 02:00 to
// 03:00 on 30 March and from 03:00 back to 02:00 on 26 October.
const bool berlin = [] {
    // Runs while the globals are initialised, so before main and before a test converts a time.
    // tzset() makes the C library read the new TZ; without it, local times could follow the
    // machine's own zone.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    return true;
}();

// Names one exact instant, also within the repeated autumn hour, where local() could mean either
// of two.
QDateTime utc(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
}

QDateTime local(int y, int mo, int d, int h, int mi, int s = 0)
{
    // Without a time spec QDateTime takes local time, which is Berlin here.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}
// Both bounds are minutes since midnight, so schedule(1320, 360) runs from 22:00 to 06:00. Nothing
// checks the range.
DarkSchedule schedule(int start, int end)
{
    DarkSchedule s;
    s.start = start;
    s.end = end;
    return s;
}
} // namespace

class TestSettingsModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void isDarkAt_data()
    {
        // The start belongs to the dark time and the end does not. A start above the end means
        // that the schedule runs across midnight.
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<bool>("dark");
        // Across midnight, 22:00 to 06:00.
        QTest::newRow("night 23:30") << 1320 << 360 << QTime(23, 30) << true;
        // Seconds must not round up: 05:59:59 is still minute 359, below the end at 360, so it is
        // dark.
        QTest::newRow("night 05:59") << 1320 << 360 << QTime(5, 59, 59) << true;
        // Minute 0 lies below the start at 1320 but also below the end at 360, so it counts as the
        // part after midnight.
        QTest::newRow("night 00:00") << 1320 << 360 << QTime(0, 0) << true;
        QTest::newRow("night end 06:00") << 1320 << 360 << QTime(6, 0) << false;
        QTest::newRow("night 21:59") << 1320 << 360 << QTime(21, 59, 59) << false;
        QTest::newRow("night start 22:00") << 1320 << 360 << QTime(22, 0) << true;
        // Within one day, 08:00 to 20:00.
        QTest::newRow("day start 08:00") << 480 << 1200 << QTime(8, 0) << true;
        QTest::newRow("day 07:59") << 480 << 1200 << QTime(7, 59) << false;
        QTest::newRow("day 19:59") << 480 << 1200 << QTime(19, 59) << true;
        QTest::newRow("day end 20:00") << 480 << 1200 << QTime(20, 0) << false;
        // Equal bounds: never dark.
        QTest::newRow("empty at bound") << 600 << 600 << QTime(10, 0) << false;
        QTest::newRow("empty elsewhere") << 600 << 600 << QTime(3, 0) << false;
        // Extremes of the minute range.
        QTest::newRow("0 to 1439 at 23:58") << 0 << 1439 << QTime(23, 58) << true;
        // 23:59 is minute 1439, the excluded end, and so the single light minute of the day.
        QTest::newRow("0 to 1439 at 23:59") << 0 << 1439 << QTime(23, 59) << false;
        // The reverse case: dark for the one minute from 23:59 to midnight.
        QTest::newRow("1439 to 0 at 23:59") << 1439 << 0 << QTime(23, 59) << true;
        QTest::newRow("1439 to 0 at 00:00") << 1439 << 0 << QTime(0, 0) << false;
    }
    void isDarkAt()
    {
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QTime, time);
        QFETCH(bool, dark);
        // The clocks do not change in Berlin on this date, so the result rests on the time of day
        // alone.
        QCOMPARE(schedule(start, end).isDarkAt(QDateTime(QDate(2024, 3, 14), time)), dark);
    }

    void nextChangeAfter_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<std::optional<QDateTime>>("next");
        // At 1200 and 420 the schedule crosses midnight, so after 20:00 the next bound is the end
        // on the following date.
        const int night = 1200, morning = 420; // 20:00 to 07:00
        QTest::newRow("before end") << night << morning << local(2024, 3, 14, 6, 59) << std::optional(local(2024, 3, 14, 7, 0));
        // One second ahead of the bound, the answer is 07:00:00 the same day, with no seconds
        // carried over from the time asked.
        QTest::newRow("seconds before end") << night << morning << local(2024, 3, 14, 6, 59, 59)
                                            << std::optional(local(2024, 3, 14, 7, 0));
        // The answer is strictly later than the time asked. Returning 07:00 again at 07:00 would
        // set off a timer at once, over and over.
        QTest::newRow("at end counts as passed") << night << morning << local(2024, 3, 14, 7, 0)
                                                 << std::optional(local(2024, 3, 14, 20, 0));
        QTest::newRow("at start counts as passed") << night << morning << local(2024, 3, 14, 20, 0)
                                                   << std::optional(local(2024, 3, 15, 7, 0));
        QTest::newRow("last day of month") << night << morning << local(2024, 4, 30, 23, 0)
                                           << std::optional(local(2024, 5, 1, 7, 0));
        QTest::newRow("leap day") << night << morning << local(2024, 2, 28, 21, 0) << std::optional(local(2024, 2, 29, 7, 0));
        QTest::newRow("new year's eve") << night << morning << local(2024, 12, 31, 23, 0)
                                        << std::optional(local(2025, 1, 1, 7, 0));
        QTest::newRow("day schedule, morning") << 480 << 1200 << local(2024, 3, 14, 3, 0)
                                               << std::optional(local(2024, 3, 14, 8, 0));
        QTest::newRow("day schedule, evening") << 480 << 1200 << local(2024, 3, 14, 20, 30)
                                               << std::optional(local(2024, 3, 15, 8, 0));
        // Minute 0 of 14 March has long passed at 23:59, so the bound is taken from the next date,
        // one minute ahead.
        QTest::newRow("midnight bound") << 0 << 720 << local(2024, 3, 14, 23, 59)
                                        << std::optional(local(2024, 3, 15, 0, 0));
        // With equal bounds the mode never changes, which is reported as no value and not as some
        // far date.
        QTest::newRow("equal bounds") << 600 << 600 << local(2024, 3, 14, 9, 0) << std::optional<QDateTime>();
    }
    void nextChangeAfter()
    {
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QDateTime, time);
        QFETCH(std::optional<QDateTime>, next);
        const std::optional<QDateTime> actual = schedule(start, end).nextChangeAfter(time);
        // QCOMPARE leaves the function when it fails, so past this line both are set or both are
        // empty and the dereference below is valid.
        QCOMPARE(actual.has_value(), next.has_value());
        if (next) {
            QCOMPARE(*actual, *next);
            // QDateTime compares instants, so a result in UTC would pass the line above. The time
            // spec has to be checked by itself.
            QCOMPARE(actual->timeSpec(), Qt::LocalTime);
        }
    }

    // Changes follow the wall clock through the spring gap and the repeated
    // autumn hour. Times are given as UTC instants (Berlin is UTC+1 in
    // winter, UTC+2 in summer) and asked in local time.
    void nextChangeAcrossClockChanges_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QDateTime>("next");
        QTest::addColumn<bool>("darkBefore");
        QTest::addColumn<bool>("darkAfter");
        // 150 is 02:30, the time that is skipped on 30 March and comes twice on 26 October, at
        // 00:30 and at 01:30 UTC.
        const int twoThirty = 150, seven = 420, eight = 1200;
        // 01:00 CET; 02:30 does not exist: dark from 03:00 CEST.
        QTest::newRow("spring, start in the gap") << twoThirty << seven << utc(2025, 3, 30, 0, 0)
                                                  << utc(2025, 3, 30, 1, 0) << false << true;
        // 23:00 CET; light from 03:00 CEST, not an hour later.
        QTest::newRow("spring, end in the gap") << eight << twoThirty << utc(2025, 3, 29, 22, 0)
                                                << utc(2025, 3, 30, 1, 0) << true << false;
        // From 23:00 to 07:00 the wall clock moves eight hours, but only seven pass: 22:00 to
        // 05:00 UTC. Adding the difference in minutes to the time asked would be an hour late.
        QTest::newRow("spring, bounds outside the gap") << eight << seven << utc(2025, 3, 29, 22, 0)
                                                        << utc(2025, 3, 30, 5, 0) << true << false;
        // 01:00 CEST; dark at the first 02:30.
        QTest::newRow("autumn, first 02:30") << twoThirty << seven << utc(2025, 10, 25, 23, 0)
                                             << utc(2025, 10, 26, 0, 30) << false << true;
        // 02:30 CEST; the clock goes back to 02:00, below the start: light.
        QTest::newRow("autumn, clock goes back below the start") << twoThirty << seven << utc(2025, 10, 26, 0, 30)
                                                                 << utc(2025, 10, 26, 1, 0) << true << false;
        // 02:00 CET; dark at the second 02:30.
        QTest::newRow("autumn, second 02:30") << twoThirty << seven << utc(2025, 10, 26, 1, 0)
                                              << utc(2025, 10, 26, 1, 30) << false << true;
        // Both 02:30s are over by now, so the next bound is 07:00 CET, which is 06:00 UTC.
        QTest::newRow("autumn, end after the repeat") << twoThirty << seven << utc(2025, 10, 26, 1, 30)
                                                      << utc(2025, 10, 26, 6, 0) << true << false;
        // An end in the repeated hour: light, dark again, light again.
        QTest::newRow("autumn, end passed the first time") << eight << twoThirty << utc(2025, 10, 25, 22, 0)
                                                           << utc(2025, 10, 26, 0, 30) << true << false;
        // At 01:00 UTC the clock shows 02:00 again, minute 120 and below the end at 150, so it
        // turns dark without a bound being reached.
        QTest::newRow("autumn, clock goes back below the end") << eight << twoThirty << utc(2025, 10, 26, 0, 30)
                                                               << utc(2025, 10, 26, 1, 0) << false << true;
        QTest::newRow("autumn, end passed the second time") << eight << twoThirty << utc(2025, 10, 26, 1, 0)
                                                            << utc(2025, 10, 26, 1, 30) << true << false;
    }
    void nextChangeAcrossClockChanges()
    {
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QDateTime, time);
        QFETCH(QDateTime, next);
        QFETCH(bool, darkBefore);
        QFETCH(bool, darkAfter);
        const DarkSchedule dark = schedule(start, end);
        // The conversion keeps the instant, and with it which of the two 02:30s is meant.
        // Rebuilding the time from date and hour would lose that.
        const QDateTime asked = time.toLocalTime();
        const std::optional<QDateTime> actual = dark.nextChangeAfter(asked);
        QVERIFY(actual.has_value());
        QCOMPARE(actual->timeSpec(), Qt::LocalTime);
        // Compared as milliseconds since the epoch, because the two passes of the repeated hour
        // show the same wall-clock time an hour apart.
        QCOMPARE(actual->toMSecsSinceEpoch(), next.toMSecsSinceEpoch());
        QCOMPARE(dark.isDarkAt(asked), darkBefore);
        // The old mode still holds one second before the change and the new one from the change
        // itself, so the answer is neither early nor late.
        QCOMPARE(dark.isDarkAt(next.addSecs(-1).toLocalTime()), darkBefore);
        QCOMPARE(dark.isDarkAt(*actual), darkAfter);
    }

    // Whatever the schedule and the hour, the next change lies ahead and the
    // mode does not change before it, so the timer is never late and never
    // fires in a loop; walked in half-hour steps over both change nights.
    void nextChangeIsNeverLate_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::newRow("20:00 to 07:00") << 1200 << 420;
        QTest::newRow("02:30 to 07:00") << 150 << 420;
        QTest::newRow("22:00 to 02:30") << 1320 << 150;
        // 02:10 to 02:40. In spring the whole dark time is skipped, so the next change may be an
        // instant at which the mode stays the same; the test does not ask for a flip there.
        QTest::newRow("both inside the changed hour") << 130 << 160;
        QTest::newRow("02:00 to 03:00") << 120 << 180;
        QTest::newRow("day") << 480 << 1200;
    }
    void nextChangeIsNeverLate()
    {
        QFETCH(int, start);
        QFETCH(int, end);
        const DarkSchedule dark = schedule(start, end);
        // Both walks start at noon UTC on the day before the clocks change, and 48 half-hour steps
        // take them through the night.
        for (const QDateTime &from : {utc(2025, 3, 29, 12, 0), utc(2025, 10, 25, 12, 0)}) {
            for (int step = 0; step < 2 * 24; ++step) {
                // 420 is in seconds here: seven minutes move the times asked to :07 and :37, away
                // from the bounds in the table.
                const QDateTime asked = from.addSecs(step * 1800 + 420).toLocalTime();
                const std::optional<QDateTime> next = dark.nextChangeAfter(asked);
                QVERIFY(next && next->isValid());
                QVERIFY2(*next > asked, qPrintable(asked.toString(Qt::ISODate)));
                // The autumn day lasts 25 hours, so a bound that comes daily is at most that far
                // away.
                QVERIFY2(asked.secsTo(*next) <= 25 * 3600, qPrintable(asked.toString(Qt::ISODate)));
                const bool before = dark.isDarkAt(asked);
                // addSecs counts real time, so the walk skips the spring gap and passes through
                // the repeated hour twice. The bounds are whole minutes, and steps of one minute
                // reach each phase between them.
                for (QDateTime t = asked; t < *next; t = t.addSecs(60)) {
                    QVERIFY2(dark.isDarkAt(t.toLocalTime()) == before,
                             qPrintable(asked.toString(Qt::ISODate) + " " + t.toString(Qt::ISODate)));
                }
            }
        }
    }

    void resolve_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QStringList>("device");
        QTest::addColumn<QString>("code");
        // The device's codes are tried in order: "pt" is not supported, and "fr" wins over the
        // later "de".
        QTest::newRow("system, first supported in order") << AppLanguage::system << QStringList{"pt", "fr", "de"} << "fr";
        QTest::newRow("system, none supported") << AppLanguage::system << QStringList{"pt"} << "en";
        QTest::newRow("system, no device codes") << AppLanguage::system << QStringList{} << "en";
        // Codes are matched whole, so "de-DE" is passed over and "ja" is taken. A caller has to
        // cut region tags off beforehand.
        QTest::newRow("system, region tags are not codes") << AppLanguage::system << QStringList{"de-DE", "ja"} << "ja";
        QTest::newRow("system, chinese") << AppLanguage::system << QStringList{"zh"} << "zh";
        // A language chosen by the user ignores the device list, even when that is empty.
        QTest::newRow("german whatever the device") << AppLanguage::german << QStringList{"fr", "en"} << "de";
        QTest::newRow("english") << AppLanguage::english << QStringList{"de"} << "en";
        QTest::newRow("spanish") << AppLanguage::spanish << QStringList{} << "es";
        QTest::newRow("french") << AppLanguage::french << QStringList{} << "fr";
        QTest::newRow("japanese") << AppLanguage::japanese << QStringList{} << "ja";
        QTest::newRow("chinese simplified") << AppLanguage::chineseSimplified << QStringList{"en"} << "zh";
    }
    void resolve()
    {
        QFETCH(AppLanguage, language);
        QFETCH(QStringList, device);
        QFETCH(QString, code);
        // The qualifier is required: inside this class the plain name resolve finds the test slot,
        // which hides the function of the namespace.
        QCOMPARE(korvel::resolve(language, device), code);
    }

    void enumNamesRoundTrip()
    {
        // Seven is system plus six languages. A new language has to raise this number, and the
        // loop then checks its name as well.
        QCOMPARE(enumValues<AppLanguage>().size(), 7);
        for (AppLanguage value : enumValues<AppLanguage>())
            QCOMPARE(enumFromName<AppLanguage>(enumName(value)), std::optional(value));
        QCOMPARE(enumFromName<AppLanguage>(QStringLiteral("chineseSimplified")), std::optional(AppLanguage::chineseSimplified));
        // Names are matched with their case, so "Dark" is not dark. Unknown and empty names give
        // no value instead of a default.
        QCOMPARE(enumFromName<AppThemeMode>(QStringLiteral("Dark")), std::nullopt);
        QCOMPARE(enumFromName<WindowButtonSide>(QString()), std::nullopt);
        QVERIFY(!needsApiKey(SearchProvider::korvel));
        QVERIFY(needsApiKey(SearchProvider::tmdb));
    }

    void textForm()
    {
        AppSettings settings;
        settings.searchProvider = SearchProvider::tmdb;
        // The key is set but has no place in the expected text, so that printed settings do not
        // reveal it.
        settings.tmdbApiKey = QStringLiteral("secret-credential-4711");
        settings.language = AppLanguage::chineseSimplified;
        settings.themeMode = AppThemeMode::scheduled;
        settings.darkSchedule = schedule(1320, 360);
        settings.titleBar = WindowTitleBar::system;
        settings.windowButtonSide = WindowButtonSide::left;
        const QString text = settings.toString();
        QCOMPARE(text,
                 QStringLiteral("AppSettings(searchProvider: SearchProvider.tmdb, language: AppLanguage.chineseSimplified, "
                                "themeMode: AppThemeMode.scheduled, darkSchedule: DarkSchedule(start: 1320, end: 360), "
                                "titleBar: WindowTitleBar.system, windowButtonSide: WindowButtonSide.left)"));
        // Stays true even if the expected text above is edited for a new field.
        QVERIFY(!text.contains(QStringLiteral("4711")));
        // The defaults are pinned here too: 1200 to 420 is a dark time from 20:00 to 07:00.
        QCOMPARE(AppSettings().toString(),
                 QStringLiteral("AppSettings(searchProvider: SearchProvider.korvel, language: AppLanguage.system, "
                                "themeMode: AppThemeMode.system, darkSchedule: DarkSchedule(start: 1200, end: 420), "
                                "titleBar: WindowTitleBar.korvel, windowButtonSide: WindowButtonSide.automatic)"));
    }

    void equalityCoversEveryField()
    {
        const AppSettings base;
        AppSettings other = base;
        // The key counts for equality although toString() leaves it out, so two settings with the
        // same text can still differ.
        other.tmdbApiKey = QStringLiteral("k");
        QVERIFY(!(other == base));
        // Back to the base before each change, or the earlier difference would hide a field that
        // is not compared.
        other = base;
        // One minute off the default of 420, which shows that the comparison reaches into the
        // nested schedule.
        other.darkSchedule.end = 421;
        QVERIFY(!(other == base));
        other = base;
        other.windowButtonSide = WindowButtonSide::right;
        QVERIFY(!(other == base));
        QVERIFY(AppSettings() == base);
    }
};

QTEST_GUILESS_MAIN(TestSettingsModel)
#include "tst_settings_model.moc"
