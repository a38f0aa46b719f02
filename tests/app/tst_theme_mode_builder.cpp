/*
 * Drives ThemeModeBuilder over a fake clock and checks two results together: whether the theme is
 * dark now, and how many milliseconds are left until the builder's next switch. A data table
 * covers the calculation with a fresh builder per row. The other clock tests move the time under a
 * living builder, then let its timer fire, call resumed() or call update(). The last test leaves
 * the clock alone and changes the desktop's dark setting instead.
 */
#include "app/theme_mode_builder.h"
#include "app_fixtures.h"
#include "support/test_support.h"

#include <QSignalSpy>
#include <QtTest>
#include <ctime>

using namespace korvel;
using namespace std::chrono_literals;

namespace {
// The QDateTime is in local time, so these instants depend on the zone set in initTestCase(),
// which QtTest runs before the data functions. Days 15 and 16 are the two sides of the midnight
// that the night schedule crosses.
Instant at(int day, int hour, int minute, int second = 0, int millis = 0)
{
    return fromDateTime(QDateTime(QDate(2026, 1, day), QTime(hour, minute, second, millis)));
}

// Both ends are minutes since midnight: schedule(20, 0, 7, 0) gives {1200, 420}. A start greater
// than the end means a period that runs past midnight.
DarkSchedule schedule(int startHour, int startMinute, int endHour, int endMinute)
{
    return DarkSchedule{startHour * 60 + startMinute, endHour * 60 + endMinute};
}

// Stands in the timerMs column for an empty interval. It is negative so that it can't be mistaken
// for a real wait, not even one of zero.
constexpr qint64 noTimer = -1;
} // namespace

class ThemeModeBuilderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Wall-clock tables need a zone without daylight saving.
        qputenv("TZ", "UTC");
        // The C library keeps its own copy of the zone; tzset() makes it take over the TZ value
        // just written.
        tzset();
    }

    void modeAndTimer_data()
    {
        QTest::addColumn<AppThemeMode>("mode");
        QTest::addColumn<DarkSchedule>("darkSchedule");
        QTest::addColumn<Instant>("now");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<qint64>("timerMs");

        const DarkSchedule night = schedule(20, 0, 7, 0);
        // One hour to midnight and seven after it make the eight hours.
        QTest::newRow("night 23:00 dark until 07:00") << AppThemeMode::scheduled << night << at(15, 23, 0) << true
                                                      << qint64(8 * 3600 * 1000);
        QTest::newRow("night at midnight") << AppThemeMode::scheduled << night << at(16, 0, 0) << true
                                           << qint64(7 * 3600 * 1000);
        // With the next row this fixes the end of the period: 06:59 is still dark, 07:00 is
        // already light.
        QTest::newRow("night 06:59 dark one minute more") << AppThemeMode::scheduled << night << at(16, 6, 59) << true
                                                          << qint64(60 * 1000);
        QTest::newRow("night 07:00 light until 20:00") << AppThemeMode::scheduled << night << at(16, 7, 0) << false
                                                       << qint64(13 * 3600 * 1000);
        // The wait is counted in milliseconds, not whole minutes: 20:00:00.000 less 19:59:59.250
        // is 750.
        QTest::newRow("night 19:59:59.250 rounds up") << AppThemeMode::scheduled << night << at(15, 19, 59, 59, 250)
                                                      << false << qint64(750);
        QTest::newRow("night 20:00 dark") << AppThemeMode::scheduled << night << at(15, 20, 0) << true
                                          << qint64(11 * 3600 * 1000);
        QTest::newRow("day period 13:00 inside") << AppThemeMode::scheduled << schedule(9, 0, 17, 30) << at(15, 13, 0)
                                                 << true << qint64(4 * 3600 * 1000 + 30 * 60 * 1000);
        // Today's start has passed, so the wait runs to 09:00 on the 16th: two hours to midnight
        // plus nine.
        QTest::newRow("day period 22:00 after, next start tomorrow")
            << AppThemeMode::scheduled << schedule(9, 0, 17, 30) << at(15, 22, 0) << false
            << qint64(11 * 3600 * 1000);
        // Equal start and end mean no dark time at all, not a whole day of it, even at the very
        // minute both name.
        QTest::newRow("empty period never dark, no timer")
            << AppThemeMode::scheduled << schedule(8, 0, 8, 0) << at(15, 8, 0) << false << noTimer;
        // The fixed modes get a schedule that would say the opposite at the given time: 23:00 lies
        // inside the night, 12:00 in the next row outside it.
        QTest::newRow("light") << AppThemeMode::light << night << at(15, 23, 0) << false << noTimer;
        QTest::newRow("dark") << AppThemeMode::dark << night << at(15, 12, 0) << true << noTimer;
        QTest::newRow("system follows the desktop (light)") << AppThemeMode::system << night << at(15, 23, 0) << false
                                                            << noTimer;
    }

    void modeAndTimer()
    {
        QFETCH(AppThemeMode, mode);
        QFETCH(DarkSchedule, darkSchedule);
        QFETCH(Instant, now);
        QFETCH(bool, dark);
        QFETCH(qint64, timerMs);
        auto clock = std::make_shared<test::FakeClock>(now);
        ThemeModeBuilder builder(mode, darkSchedule, clock);
        // Read straight after construction, with no event loop in between, so the constructor
        // itself has to evaluate the mode and start the timer.
        QCOMPARE(builder.isDark(), dark);
        const auto interval = builder.pendingSwitchInterval();
        QCOMPARE(interval ? interval->count() : noTimer, timerMs);
    }

    void timerSwitchesAtTheScheduledTime()
    {
        auto clock = std::make_shared<test::FakeClock>(at(16, 6, 59, 59, 900));
        ThemeModeBuilder builder(AppThemeMode::scheduled, schedule(20, 0, 7, 0), clock);
        QVERIFY(builder.isDark());
        QCOMPARE(builder.pendingSwitchInterval(), std::optional(100ms));
        QSignalSpy darkChanged(&builder, &ThemeModeBuilder::darkChanged);
        // The clock is moved before the wait, so that the builder finds 07:00 reached when its
        // timer fires after about 100 real milliseconds.
        clock->set(at(16, 7, 0));
        QVERIFY(darkChanged.wait(2000));
        QVERIFY(!builder.isDark());
        // The next switch is the evening's start.
        QCOMPARE(builder.pendingSwitchInterval(), std::optional<std::chrono::milliseconds>(13h));
    }

    void resumingAfterASwitchEvaluatesAtOnce()
    {
        auto clock = std::make_shared<test::FakeClock>(at(15, 18, 0));
        ThemeModeBuilder builder(AppThemeMode::scheduled, schedule(20, 0, 7, 0), clock);
        QVERIFY(!builder.isDark());
        // The machine slept through 20:00; the timer has not fired yet.
        clock->set(at(15, 21, 30));
        // Created after the clock's jump, so the single signal counted below comes from resumed().
        QSignalSpy built(&builder, &ThemeModeBuilder::built);
        builder.resumed();
        QCOMPARE(built.count(), 1);
        QVERIFY(builder.isDark());
        // From 21:30 it is two and a half hours to midnight and seven more to 07:00.
        QCOMPARE(builder.pendingSwitchInterval(), std::optional<std::chrono::milliseconds>(9h + 30min));
    }

    void updateWithEqualValuesKeepsModeAndTimer()
    {
        auto clock = std::make_shared<test::FakeClock>(at(15, 18, 0));
        ThemeModeBuilder builder(AppThemeMode::scheduled, schedule(20, 0, 7, 0), clock);
        QSignalSpy built(&builder, &ThemeModeBuilder::built);
        clock->set(at(15, 19, 0));
        builder.update(AppThemeMode::scheduled, schedule(20, 0, 7, 0));
        QCOMPARE(built.count(), 0);
        // Still the two hours from 18:00 to 20:00. A timer started again at 19:00 would show one
        // hour.
        QCOMPARE(builder.pendingSwitchInterval(), std::optional<std::chrono::milliseconds>(2h));

        // At 19:00 the new start of 18:30 has already passed, so this update turns dark at once
        // and the next switch is 07:00, twelve hours away.
        builder.update(AppThemeMode::scheduled, schedule(18, 30, 7, 0));
        QCOMPARE(built.count(), 1);
        QVERIFY(builder.isDark());
        QCOMPARE(builder.pendingSwitchInterval(), std::optional<std::chrono::milliseconds>(12h));

        // Leaving the schedule cancels its timer.
        builder.update(AppThemeMode::light, schedule(18, 30, 7, 0));
        QVERIFY(!builder.isDark());
        QCOMPARE(builder.pendingSwitchInterval(), std::nullopt);
    }

    void systemModeFollowsTheDesktop()
    {
        test::InstalledSystemSettings desktop;
        ThemeModeBuilder builder(AppThemeMode::system, DarkSchedule{}, std::make_shared<test::FakeClock>());
        QVERIFY(!builder.isDark());
        QSignalSpy darkChanged(&builder, &ThemeModeBuilder::darkChanged);
        desktop->setDarkMode(true);
        // Checked without waiting: the desktop's change has to reach the builder within the
        // setDarkMode() call.
        QCOMPARE(darkChanged.count(), 1);
        QVERIFY(builder.isDark());

        // A fixed mode ignores the desktop.
        builder.update(AppThemeMode::light, DarkSchedule{});
        desktop->setDarkMode(false);
        desktop->setDarkMode(true);
        // The desktop was toggled off and on again, so it ends dark; a builder still listening to
        // it would be dark too.
        QVERIFY(!builder.isDark());
    }
};

QTEST_GUILESS_MAIN(ThemeModeBuilderTest)
#include "tst_theme_mode_builder.moc"
