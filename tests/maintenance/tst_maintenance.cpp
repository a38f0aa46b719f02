/*
 * Runs a maintenance status client against a test server, with a fake clock and a fake preference
 * store, and checks parsing, caching, announcements and label texts. makeStatus() builds clients
 * on fixtures that init() renews, so two clients made in one test share one stored cache, as two
 * runs of an app would. Tests move time with clock->advance(), and the count of GET requests tells
 * whether an answer came from the cache or from the server. The label tests work on fixed times
 * and need neither server nor clock.
 */
#include "features/maintenance/data/http_maintenance_status.h"
#include "features/maintenance/presentation/maintenance_cubit.h"
#include "features/maintenance/presentation/maintenance_labels.h"
#include "l10n/app_localizations.h"
#include "support/fake_platform.h"
#include "support/korvel_test_server.h"
#include "support/test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

using namespace korvel;
using namespace korvel::test;
using namespace std::chrono_literals;

namespace {
// Builds the document the server hands out. Without a window it writes an explicit null instead of
// leaving the key out; the first two rows of parsesTheDocument_data show that the parser takes
// both as no window. cubitStartsFromTheCurrentWindow relies on the default code "host".
QByteArray document(std::optional<std::pair<Instant, Instant>> window, const QString &code = QStringLiteral("host"))
{
    QJsonObject root{{"schema", 1}};
    if (window) {
        root.insert(QStringLiteral("maintenance"),
                    QJsonObject{{"code", code}, {"start", encodeJsonDate(window->first)}, {"end", encodeJsonDate(window->second)}});
    } else {
        root.insert(QStringLiteral("maintenance"), QJsonValue::Null);
    }
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Turns the parser's exception into its message, so that one table can hold good and bad
// documents. An empty result means the text was parsed.
QString parseError(const QByteArray &text)
{
    try {
        MaintenanceStatusFile::parse(text);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}
} // namespace

// Qt Test runs init() before and cleanup() after each data row, so no cache entry, request count
// or clock shift reaches the next row.
class TstMaintenance : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<KorvelTestServer> server;
    std::shared_ptr<QNetworkAccessManager> http;
    // Outlives the single clients, which lets a second makeStatus() find what the first one
    // stored.
    std::shared_ptr<FakePreferenceStoreFactory> preferences;
    // Shared with the clients, so advancing it here moves the time by which they judge their
    // cache.
    std::shared_ptr<FakeClock> clock;

    // Builds a new client on the shared server, store and clock. A second call in one test acts as
    // a restart: the new object knows nothing of the earlier one and has only the preferences to
    // go by.
    std::shared_ptr<HttpMaintenanceStatus> makeStatus()
    {
        HttpMaintenanceStatus::Options options;
        // In the "hang" row of cacheRules no answer comes, so this limit decides how long that
        // check takes.
        options.fetchTimeout = 400ms;
        auto store = await(HttpMaintenanceStatus::createPreferences(*preferences));
        return std::make_shared<HttpMaintenanceStatus>(http, server->maintenanceUrl(), store, clock, options);
    }
    // Counts from init() on, as each row has a new server. A check answered from the cache leaves
    // the number as it is.
    int fetches() const { return server->count("GET", KorvelTestServer::maintenancePath); }

private Q_SLOTS:
    void init()
    {
        server = std::make_unique<KorvelTestServer>();
        // When this fails, Qt Test skips the test function, so no test runs without a server.
        QVERIFY(server->start());
        http = std::make_shared<QNetworkAccessManager>();
        preferences = std::make_shared<FakePreferenceStoreFactory>();
        // Starts at the real time, but the tests build their windows from clock->now(), so the day
        // of the run does not matter.
        clock = std::make_shared<FakeClock>(SystemClock().now());
    }
    void cleanup() { server.reset(); }

    // An empty error means the text must parse, and then an empty code means there must be no
    // window. Rows with an error leave the code empty because it is not looked at.
    void parsesTheDocument_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("code");
        QTest::newRow("no window") << QByteArray("{\"schema\":1,\"maintenance\":null}") << QString() << QString();
        QTest::newRow("absent window") << QByteArray("{\"schema\":1}") << QString() << QString();
        QTest::newRow("schema 2") << QByteArray("{\"schema\":2,\"maintenance\":null}") << "Unbekanntes Format 2" << QString();
        QTest::newRow("schema 1.5") << QByteArray("{\"schema\":1.5}") << "Unbekanntes Format 1.5" << QString();
        // The schema has to be the number 1. The text "1" is refused as well, and since the
        // message prints it without quotes, it reads "Unbekanntes Format 1".
        QTest::newRow("schema text") << QByteArray("{\"schema\":\"1\"}") << "Unbekanntes Format 1" << QString();
        // A window of zero length is an error: the end has to be later than the start, not equal
        // to it.
        QTest::newRow("end equals start")
            << QByteArray("{\"schema\":1,\"maintenance\":{\"code\":\"deploy\",\"start\":\"2030-01-01T10:00:00Z\",\"end\":\"2030-01-01T10:00:00Z\"}}")
            << "Ende liegt vor dem Beginn" << QString();
        // The code is missing here too, but the message names only the start, because a window may
        // come without a code (see the "no code" row).
        QTest::newRow("start missing")
            << QByteArray("{\"schema\":1,\"maintenance\":{\"end\":\"2030-01-01T10:00:00Z\"}}")
            << "Statusdatei ungültig: \"start\" is not a text" << QString();
        QTest::newRow("not an object") << QByteArray("[1]") << "Statusdatei ungültig: the document is not an object" << QString();
        // A strange or missing code does not spoil the document: the window is kept and its code
        // becomes "unknown".
        QTest::newRow("unknown word")
            << QByteArray("{\"schema\":1,\"maintenance\":{\"code\":\"party\",\"start\":\"2030-01-01T10:00:00+02:00\",\"end\":\"2030-01-01T12:00:00+02:00\"}}")
            << QString() << "unknown";
        QTest::newRow("no code")
            << QByteArray("{\"schema\":1,\"maintenance\":{\"start\":\"2030-01-01T10:00:00Z\",\"end\":\"2030-01-01T12:00:00Z\"}}")
            << QString() << "unknown";
        QTest::newRow("migration")
            << QByteArray("{\"schema\":1,\"maintenance\":{\"code\":\"migration\",\"start\":\"2030-01-01T10:00:00Z\",\"end\":\"2030-01-01T12:00:00Z\"}}")
            << QString() << "migration";
    }
    void parsesTheDocument()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QFETCH(QString, code);
        // QCOMPARE leaves the function on a mismatch, so a text that throws unexpectedly never
        // reaches the second parse below, where nothing would catch the exception.
        QCOMPARE(parseError(text), error);
        if (error.isEmpty()) {
            const auto window = MaintenanceStatusFile::parse(text);
            QCOMPARE(window.has_value(), !code.isEmpty());
            if (window)
                QCOMPARE(maintenanceCodeName(window->code), code);
        }
    }

    void offsetsBecomeUtc()
    {
        // The start is given as 10:00 at +02:00, which is 08:00 UTC. The end is already in UTC, so
        // the window runs from 08:00 to 12:00.
        const auto window = MaintenanceStatusFile::parse(
            "{\"schema\":1,\"maintenance\":{\"code\":\"host\",\"start\":\"2030-01-01T10:00:00+02:00\",\"end\":\"2030-01-01T12:00:00Z\"}}");
        QCOMPARE(encodeJsonDate(window->start), QStringLiteral("2030-01-01T08:00:00.000Z"));
        // The window includes its start but not its end, so two windows that touch would never
        // both be active.
        QVERIFY(window->isActiveAt(window->start));
        QVERIFY(!window->isActiveAt(window->end));
    }

    // How long a fetched answer is reused: rows give the document, the time
    // that passes before the second check, and what the second check sees.
    void cacheRules_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("laterSeconds");
        // Counts both checks together: 1 means the second was served from the cache, 2 means it
        // asked the server again.
        QTest::addColumn<int>("fetchesAfter");
        QTest::addColumn<bool>("firstActive");
        QTest::addColumn<bool>("laterActive");
        // An answer without a window holds for 600 s: at 599 s it is reused, at 600 s it is
        // fetched anew. An unreadable document follows the same limit.
        QTest::newRow("no window, 599 s") << "none" << qint64(599) << 1 << false << false;
        QTest::newRow("no window, 600 s") << "none" << qint64(600) << 2 << false << false;
        QTest::newRow("unreadable, 599 s") << "schema2" << qint64(599) << 1 << false << false;
        QTest::newRow("unreadable, 600 s") << "schema2" << qint64(600) << 2 << false << false;
        // Failed requests are remembered too, so a server in trouble is not asked again at every
        // check.
        QTest::newRow("HTTP 500, 599 s") << "status500" << qint64(599) << 1 << false << false;
        QTest::newRow("no answer, 599 s") << "hang" << qint64(599) << 1 << false << false;
        // An active window is kept until its end, well past 600 s. The end is 3 h = 10800 s away,
        // so 10799 s still uses the cache, while 10800 s fetches the same document again and finds
        // its window over.
        QTest::newRow("active, until just before its end") << "active" << qint64(3 * 3600 - 1) << 1 << true << true;
        QTest::newRow("active, at its end") << "active" << qint64(3 * 3600) << 2 << true << false;
        // The window starts 5 min = 300 s from now, and the answer expires at that moment instead
        // of at 600 s. Otherwise the start would go unnoticed for up to five more minutes.
        QTest::newRow("upcoming, before its start") << "upcoming" << qint64(299) << 1 << false << false;
        QTest::newRow("upcoming, at its start") << "upcoming" << qint64(300) << 2 << false << true;
    }
    void cacheRules()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, laterSeconds);
        QFETCH(int, fetchesAfter);
        QFETCH(bool, firstActive);
        QFETCH(bool, laterActive);
        // Taken before the clock is advanced, so the window times and laterSeconds count from the
        // same moment.
        const Instant now = clock->now();
        if (kind == QLatin1String("none"))
            server->setMaintenanceDocument(document(std::nullopt));
        else if (kind == QLatin1String("schema2"))
            server->setMaintenanceDocument("{\"schema\":2}");
        else if (kind == QLatin1String("active"))
            server->setMaintenanceDocument(document(std::pair{now - 1min, now + 3h}));
        else if (kind == QLatin1String("upcoming"))
            server->setMaintenanceDocument(document(std::pair{now + 5min, now + 2h}));
        ServerFault fault;
        // Limits the fault to the status path. It is added only for the two failing kinds, which
        // set no document.
        fault.path = KorvelTestServer::maintenancePath;
        fault.times = -1;
        if (kind == QLatin1String("status500")) {
            fault.status = 500;
            server->addFault(fault);
        } else if (kind == QLatin1String("hang")) {
            fault.kind = ServerFault::Kind::Hang;
            server->addFault(fault);
        }

        auto status = makeStatus();
        // check() gives a window only while it is active, so the "upcoming" rows expect none
        // although the document holds one.
        QCOMPARE(await(status->check()).has_value(), firstActive);
        QCOMPARE(fetches(), 1);
        // From here on the server would answer normally, so a count that stays at 1 shows that the
        // failure itself was cached.
        server->clearFaults();
        clock->advance(std::chrono::seconds(laterSeconds));
        QCOMPARE(await(status->check()).has_value(), laterActive);
        QCOMPARE(fetches(), fetchesAfter);
        status->dispose();
    }

    void cacheSurvivesARestartAndBadCacheIsIgnored()
    {
        const Instant now = clock->now();
        server->setMaintenanceDocument(document(std::pair{now - 1min, now + 3h}));
        auto first = makeStatus();
        QVERIFY(await(first->check()));
        auto second = makeStatus();
        QVERIFY(await(second->check()));
        QCOMPARE(fetches(), 1);

        // Readable JSON of the wrong shape: "maintenance" is a number. The new client has to start
        // without a cache and ask the server, which raises the count from 1 to 2.
        preferences->values->insert(HttpMaintenanceStatus::cacheKey, QStringLiteral("{\"maintenance\":5,\"validUntil\":1}"));
        auto third = makeStatus();
        QVERIFY(!third->cache());
        QVERIFY(await(third->check()));
        QCOMPARE(fetches(), 2);
    }

    void concurrentChecksShareOneFetch()
    {
        // Keeps the first request open while the other checks are made. All three start before the
        // first is awaited, so they have to join the same request.
        server->setDelay(100);
        auto status = makeStatus();
        auto a = status->check();
        auto b = status->check();
        auto c = status->check();
        await(std::move(a));
        await(std::move(b));
        await(std::move(c));
        QCOMPARE(fetches(), 1);
    }

    void reachableServerForgetsTheWindowAndTheNotice()
    {
        const Instant now = clock->now();
        server->setMaintenanceDocument(document(std::pair{now - 1min, now + 3h}, QStringLiteral("deploy")));
        auto status = makeStatus();
        // Created before the check, so it has no notice yet and must learn of the window from a
        // change in the status.
        auto cubit = std::make_shared<MaintenanceCubit>(status);
        QVERIFY(!cubit->hasNotice());
        await(status->check());
        QVERIFY(cubit->hasNotice());
        QCOMPARE(cubit->code(), QStringLiteral("deploy"));
        status->serveReachable();
        QVERIFY(!status->current());
        QVERIFY(!status->cache());
        // The stored entry is removed a little later, so this waits for it, while the values in
        // memory must be gone as soon as serveReachable() returns.
        QVERIFY(waitUntil([&] { return !preferences->values->contains(HttpMaintenanceStatus::cacheKey); }));
        QVERIFY(!cubit->hasNotice());
        cubit->close();
    }

    void aWindowIsAnnouncedOnce()
    {
        const Instant now = clock->now();
        server->setMaintenanceDocument(document(std::pair{now - 1min, now + 3h}));
        auto status = makeStatus();
        auto cubit = std::make_shared<MaintenanceCubit>(status);
        await(status->check());
        QVERIFY(cubit->hasNotice());
        // Awaited because the mark that this window was announced has to be stored before the next
        // client is built.
        await(cubit->notified());
        QVERIFY(!cubit->hasNotice());
        cubit->close();

        // After a restart the same window is not announced again...
        auto restarted = makeStatus();
        auto again = std::make_shared<MaintenanceCubit>(restarted);
        // This window is still active, so only the stored mark can keep the notice away.
        await(restarted->check());
        QVERIFY(!again->hasNotice());
        again->close();

        // ...but a window with another start is.
        preferences->values->remove(HttpMaintenanceStatus::cacheKey);
        // The cached window would have lasted for hours, so its entry had to go first to force a
        // fetch. Only the start differs, by one minute; end and code stay the same.
        server->setMaintenanceDocument(document(std::pair{now - 2min, now + 3h}));
        auto next = makeStatus();
        auto third = std::make_shared<MaintenanceCubit>(next);
        await(next->check());
        QVERIFY(third->hasNotice());
        third->close();
        // A closed holder emits nothing more.
        next->serveReachable();
        // An open cubit would have lost its notice here, as
        // reachableServerForgetsTheWindowAndTheNotice shows.
        QVERIFY(third->hasNotice());
    }

    // All rows are read against the "now" in labels(), 17 December 2026, 09:05.
    void labels_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QString>("expected");
        QTest::newRow("today: time only") << "en" << QDateTime(QDate(2026, 12, 17), QTime(23, 30))
                                          << "Expected to last until 23:30.";
        QTest::newRow("tomorrow: month and day") << "en" << QDateTime(QDate(2026, 12, 18), QTime(1, 0))
                                                 << "Expected to last until Dec 18 01:00.";
        // Day and month match "now" but the year does not, so the date has to appear. A comparison
        // without the year would give the time alone.
        QTest::newRow("same day next year") << "en" << QDateTime(QDate(2027, 12, 17), QTime(10, 0))
                                            << "Expected to last until Dec 17 10:00.";
        // The hour follows the language: 7:45 in Japanese, 07:45 in German.
        QTest::newRow("japanese date") << "ja" << QDateTime(QDate(2026, 12, 18), QTime(7, 45)) << "12月18日 7:45";
        QTest::newRow("german date") << "de" << QDateTime(QDate(2026, 12, 18), QTime(7, 45)) << "18. Dez. 07:45";
    }

    void labels()
    {
        QFETCH(QString, language);
        QFETCH(QDateTime, end);
        QFETCH(QString, expected);
        const QDateTime now(QDate(2026, 12, 17), QTime(9, 5));
        const QString text = MaintenanceLabels::maintenanceUntilText(AppLocalizations::forLanguage(language), end, now);
        // English is compared as a whole; for the other languages only the date part has to occur
        // in the sentence.
        if (language == QLatin1String("en"))
            QCOMPARE(text, expected);
        else
            QVERIFY2(text.contains(expected), qPrintable(text));
    }

    void reasons_data()
    {
        QTest::addColumn<std::optional<QString>>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("deploy") << std::optional<QString>(QStringLiteral("deploy")) << "Korvel is being updated right now.";
        QTest::newRow("host") << std::optional<QString>(QStringLiteral("host"))
                              << "Maintenance work is being carried out on the server.";
        QTest::newRow("migration") << std::optional<QString>(QStringLiteral("migration"))
                                   << "Korvel is moving to a new server.";
        // The capital letter matters: codes are matched by case, so "Deploy" gets the same general
        // sentence as no code at all.
        QTest::newRow("unknown word") << std::optional<QString>(QStringLiteral("Deploy"))
                                      << "Korvel is currently under maintenance.";
        QTest::newRow("none") << std::optional<QString>() << "Korvel is currently under maintenance.";
    }

    void reasons()
    {
        QFETCH(std::optional<QString>, code);
        QFETCH(QString, expected);
        const auto &english = AppLocalizations::forLanguage(QStringLiteral("en"));
        QCOMPARE(MaintenanceLabels::maintenanceReason(english, MaintenanceCodes::parse(code)), expected);
        // The times are arbitrary, as only the beginning is compared: the reason, one space, and
        // the first word of the sentence tested in labels().
        const Maintenance window{MaintenanceCodes::parse(code), instantFromMillis(0), instantFromMillis(1)};
        QVERIFY(MaintenanceLabels::maintenanceText(english, window).startsWith(expected + QLatin1String(" Expected")));
    }

    void cubitStartsFromTheCurrentWindow()
    {
        const Instant now = clock->now();
        server->setMaintenanceDocument(document(std::pair{now - 1min, now + 1h}));
        auto status = makeStatus();
        await(status->check());
        // Created after the check, unlike in the other tests, so it has to read the status's
        // current window itself; no later change would tell it.
        auto cubit = std::make_shared<MaintenanceCubit>(status);
        QVERIFY(cubit->hasNotice());
        QVERIFY(cubit->state().toString().startsWith(QLatin1String("Maintenance(code: MaintenanceCode.host, start: ")));
        cubit->close();
    }
};

// Runs on a QCoreApplication, so nothing here can open a window. The .moc include is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstMaintenance)
#include "tst_maintenance.moc"
