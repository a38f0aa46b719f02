#include "core/async/program_end.h"
#include "core/database/app_database.h"
#include "core/di/service_locator.h"
#include "core/state/state_holder.h"
#include "core/storage/app_paths.h"
#include "core/storage/app_reset.h"
#include "core/storage/cover_storage.h"
#include "core/platform/window_control.h"
#include "features/settings/presentation/settings_cubit.h"
#include "features/sync/presentation/sync_cubit.h"
#include "core/async/task.h"
#include "main/app_main.h"
#include "program_fixture.h"
#include "single_instance.h"
#include "support/fake_platform.h"
#include "support/test_support.h"

#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace korvel;
using namespace korvel::test;

namespace {

// Registration numbers of the full program, by registered type. Start-up
// registers only the types that exist, but always in this order.
const QHash<QString, int> &registrationNumbers()
{
    static const QHash<QString, int> numbers{
        {QStringLiteral("korvel::AppReset"), 0},
        {QStringLiteral("korvel::AppVersion"), 1},
        {QStringLiteral("korvel::IdGenerator"), 2},
        {QStringLiteral("QNetworkAccessManager"), 3},
        {QStringLiteral("korvel::CoverStorage"), 4},
        {QStringLiteral("korvel::SettingsRepository"), 5},
        {QStringLiteral("korvel::SettingsCubit"), 6},
        {QStringLiteral("korvel::OnboardingRepository"), 7},
        {QStringLiteral("korvel::OnboardingCubit"), 8},
        {QStringLiteral("korvel::Database"), 9},
        {QStringLiteral("korvel::LibraryRepository"), 10},
        {QStringLiteral("korvel::MediaListRepository"), 11},
        {QStringLiteral("korvel::LibraryPreferencesRepository"), 12},
        {QStringLiteral("korvel::LibraryBloc"), 13},
        {QStringLiteral("korvel::MediaListsCubit"), 14},
        {QStringLiteral("korvel::LibraryViewModeCubit"), 15},
        {QStringLiteral("korvel::LibraryFilterCubit"), 16},
        {QStringLiteral("korvel::MaintenanceStatus"), 17},
        {QStringLiteral("korvel::MaintenanceCubit"), 18},
        {QStringLiteral("korvel::ServeSessionStore"), 19},
        {QStringLiteral("korvel::AccountSessionStore"), 20},
        {QStringLiteral("korvel::ServeClient"), 21},
        {QStringLiteral("korvel::AccountService"), 22},
        {QStringLiteral("korvel::PairingCubit"), 23},
        {QStringLiteral("korvel::DevicesCubit"), 24},
        {QStringLiteral("korvel::SearchPreferencesRepository"), 25},
        {QStringLiteral("korvel::SettingsAwareSearchRepository"), 26},
        {QStringLiteral("korvel::MediaSearchRepository"), 27},
        {QStringLiteral("korvel::MediaDetailsRepository"), 28},
        {QStringLiteral("korvel::SearchBloc"), 29},
        {QStringLiteral("korvel::OverviewBackfill"), 30},
        {QStringLiteral("korvel::BackupFileGateway"), 31},
        {QStringLiteral("korvel::LibraryBackupService"), 32},
        {QStringLiteral("korvel::BackupCubit"), 33},
        {QStringLiteral("korvel::FeedbackRepository"), 34},
        {QStringLiteral("korvel::FeedbackCubit"), 35},
        {QStringLiteral("korvel::SyncEngine"), 36},
        {QStringLiteral("korvel::SyncCubit"), 37},
        {QStringLiteral("korvel::IncomingLinks"), 38},
        {QStringLiteral("korvel::DesktopWindow"), 39},
    };
    return numbers;
}

// Preference stores that open only when the test lets them: the start-up
// waits at the one opened as number `holdAt` (from 1) until release().
class HeldPreferenceStores final : public QObject, public PreferenceStoreFactory {
    Q_OBJECT
public:
    HeldPreferenceStores(std::shared_ptr<PreferenceStoreFactory> stores, int holdAt)
        : stores_(std::move(stores))
        , holdAt_(holdAt)
    {
    }
    QCoro::Task<std::shared_ptr<KeyValueStore>> open(QStringList allowedKeys) override
    {
        if (++opened_ == holdAt_ && !released_) {
            holding_ = true;
            co_await qCoro(this, &HeldPreferenceStores::released);
            holding_ = false;
        }
        co_return co_await stores_->open(std::move(allowedKeys));
    }
    QCoro::Task<void> deleteAll() override { return stores_->deleteAll(); }

    bool holding() const { return holding_; }
    void release()
    {
        released_ = true;
        Q_EMIT released();
    }

Q_SIGNALS:
    void released();

private:
    std::shared_ptr<PreferenceStoreFactory> stores_;
    int holdAt_;
    int opened_ = 0;
    bool holding_ = false;
    bool released_ = false;
};

// Runs appMain and keeps how it ended.
struct StartOutcome {
    bool finished = false;
    bool stopped = false;
    QString failure;
};

QCoro::Task<void> startRecording(PlatformServices platform, QQuickWindow &window, StartOutcome *outcome)
{
    try {
        co_await appMain(std::move(platform), window);
    } catch (const StartupStopped &) {
        outcome->stopped = true;
    } catch (...) {
        outcome->failure = describeException(std::current_exception());
    }
    outcome->finished = true;
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { appShutdown(); }

    void startsShowsWindowAndRegistersInOrder()
    {
        test::TempDataDir dir;
        QQuickWindow window;
        PlatformServices platform = test::fakePlatform();
        auto control = std::make_shared<FakeWindowControl>(&window);
        platform.windowControl = control;
        QVERIFY(!window.isVisible());
        await(appMain(platform, window));
        QCOMPARE(control->shows, 1);
        // The own title bar unless the settings say otherwise, at least 400 x 500.
        QCOMPARE(control->calls.mid(0, 3), (QStringList{QStringLiteral("prepareToShow(hidden, 400x500)"),
                                                        QStringLiteral("show"), QStringLiteral("focus")}));
        QVERIFY(window.isVisible());
        QVERIFY(!window.contentItem()->childItems().isEmpty());

        const QStringList registered = serviceLocator().registrations();
        QVERIFY(registered.contains(QStringLiteral("korvel::Database")));
        int last = -1;
        for (const QString &name : registered) {
            QVERIFY2(registrationNumbers().contains(name), qPrintable("unknown registration " + name));
            const int number = registrationNumbers().value(name);
            QVERIFY2(number > last, qPrintable(name + " registered out of order"));
            last = number;
        }
        QVERIFY(QFile::exists(AppDatabase::defaultDatabasePath()));
        // The sync controller is made and started (signed out it waits for
        // an account), and the root view hands it on.
        QVERIFY(serviceLocator().hasInstance<SyncCubit>());
        QVERIFY(!serviceLocator().get<SyncCubit>()->signedIn());
        QVERIFY(serviceLocator().get<SyncCubit>()->available());
        auto version = await(serviceLocator().getAsync<AppVersion>());
        QCOMPARE(version->version, QStringLiteral("1.2.3"));
    }

    // The keyring may take its time (its session bus, an unlock prompt): the
    // start-up asks it nothing before the first frame, so the window shows
    // while it has not answered, and the stored sign-in and TMDB key are
    // read once the curtain is on screen. Until then neither is taken for
    // missing. The start-up used to wait for both before the window showed.
    void keyringIsAskedOnlyAfterTheFirstFrame()
    {
        test::TempDataDir dir;
        QQuickWindow window;
        PlatformServices platform = test::fakePlatform();
        platform.windowControl = std::make_shared<FakeWindowControl>(&window);
        auto secure = std::static_pointer_cast<FakeSecureStore>(platform.secureStore);
        secure->holdReads();
        std::optional<int> readsAtFirstFrame;
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
            if (!readsAtFirstFrame)
                readsAtFirstFrame = secure->reads;
        });
        StartOutcome outcome;
        spawn(startRecording(platform, window, &outcome));
        QVERIFY2(waitUntil([&] { return outcome.finished; }, 20000), "the start-up waited for the keyring");
        QVERIFY2(outcome.failure.isEmpty(), qPrintable(outcome.failure));
        QVERIFY(window.isVisible());
        QCOMPARE(secure->reads, 0);

        QVERIFY(waitUntil([&] { return readsAtFirstFrame.has_value() && secure->waitingReads() >= 2; }, 20000));
        QCOMPARE(*readsAtFirstFrame, 0);
        const auto settings = serviceLocator().get<SettingsCubit>();
        const auto sync = serviceLocator().get<SyncCubit>();
        QVERIFY(settings->isCredentialPending());
        QVERIFY(!sync->signInRead());
        secure->releaseReads();
        QVERIFY(waitUntil([&] { return !settings->isCredentialPending() && sync->signInRead(); }, 20000));
    }

    // The program is told to quit while its start-up waits for a step (the
    // preferences before the database opens, or after it): the shutdown lets
    // the step end, the start-up stops there, and nothing is left
    // registered, shown or open. It used to go on inside the shutdown's
    // waits and meet the root view already released.
    void quitWhileStartingStopsTheStartUp_data()
    {
        QTest::addColumn<int>("holdAt");
        QTest::newRow("before the database opens") << 1;
        QTest::newRow("after the database opened") << 4;
    }
    void quitWhileStartingStopsTheStartUp()
    {
        QFETCH(int, holdAt);
        test::TempDataDir dir;
        QQuickWindow window;
        PlatformServices platform = test::fakePlatform();
        auto control = std::make_shared<FakeWindowControl>(&window);
        platform.windowControl = control;
        auto held = std::make_shared<HeldPreferenceStores>(platform.preferences, holdAt);
        platform.preferences = held;
        StartOutcome outcome;
        spawn(startRecording(platform, window, &outcome));
        QVERIFY(waitUntil([&] { return held->holding() || outcome.finished; }, 20000));
        QVERIFY2(!outcome.finished, qPrintable(outcome.failure));
        QCOMPARE(serviceLocator().isRegistered<Database>(), holdAt > 2);

        // The event loop has ended; the held step ends while the program
        // shuts down.
        QTimer::singleShot(0, held.get(), [held] { held->release(); });
        appShutdown();
        QVERIFY2(outcome.finished, "the start-up was still under way after the shutdown");
        QVERIFY2(outcome.stopped, qPrintable(outcome.failure));
        QVERIFY(serviceLocator().registrations().isEmpty());
        QCOMPARE(control->shows, 0);
        QVERIFY(!window.isVisible());
        QVERIFY(window.contentItem()->childItems().isEmpty());
        if (holdAt > 2) {
            QCOMPARE(storedText(AppDatabase::defaultDatabasePath(), "PRAGMA integrity_check"),
                     std::optional<QString>(QStringLiteral("ok")));
        }
    }

    // A person (or the session) quits at any moment of the start-up: before
    // the database opens, during the cover sweep, before and after the first
    // frame. The program ends normally, and the library is as it was. A
    // quit right after the start used to crash now and then (the start-up
    // went on inside the shutdown).
    void quitAtAnyMomentOfTheStartUpEndsCleanly_data()
    {
        QTest::addColumn<QByteArray>("moment");
        QTest::addColumn<int>("unusedCovers");
        QTest::newRow("as soon as later starts can hand over") << QByteArray() << 0;
        QTest::newRow("registry being filled") << QByteArray("Filling the registry") << 0;
        QTest::newRow("cover sweep") << QByteArray("Clearing unused cover files") << 3000;
        QTest::newRow("root view loading") << QByteArray("Loading the root view") << 0;
        QTest::newRow("before the first frame") << QByteArray("Root view mounted") << 0;
        QTest::newRow("at the first frame") << QByteArray("First frame") << 0;
    }
    void quitAtAnyMomentOfTheStartUpEndsCleanly()
    {
#ifdef Q_OS_UNIX
        QFETCH(QByteArray, moment);
        QFETCH(int, unusedCovers);
        test::TempDataDir dir;
        const QString covers = FileCoverStorage::defaultCoversDirectory();
        QVERIFY(QDir().mkpath(covers));
        const QString cover = QDir(covers).filePath(QStringLiteral("m-1-1700000000000001.jpg"));
        {
            QFile file(cover);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("picture");
        }
        for (int i = 0; i < unusedCovers; ++i) {
            QFile file(QDir(covers).filePath(QStringLiteral("gone-%1.jpg").arg(1700000000000000 + i)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        seedMovie(QStringLiteral("m-1"), QUrl::fromLocalFile(cover).toString());
        {
            QFile preferences(AppPaths::preferencesFile());
            QVERIFY(preferences.open(QIODevice::WriteOnly));
            preferences.write("[General]\napp.themeMode=dark\n");
        }
        const QByteArray preferencesBefore = fileBytes(AppPaths::preferencesFile());
        const QString database = AppDatabase::defaultDatabasePath();

        QProcess program;
        QVERIFY(startProgram(program, dir.path(), {},
                             {{QStringLiteral("QT_LOGGING_RULES"),
                               QStringLiteral("korvel.startup.debug=true;korvel.host.debug=true")}}));
        if (moment.isEmpty()) {
            QVERIFY2(waitForListener(AppPaths::dataDirectory(), 30000), collectErrors(program).constData());
        } else {
            QVERIFY2(waitUntil([&] { return collectErrors(program).contains(moment) || program.state() != QProcess::Running; },
                               30000),
                     collectErrors(program).constData());
        }
        QCOMPARE(program.state(), QProcess::Running);
        program.terminate();
        const bool finished = program.waitForFinished(30000);
        if (!finished)
            killProgram(program);
        const QByteArray said = collectErrors(program);
        QVERIFY2(finished, said.constData());
        QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0, said.constData());
        QVERIFY2(!said.contains("Start-up failed"), said.constData());

        // The library as it was.
        QCOMPARE(storedText(database, "PRAGMA integrity_check"), std::optional<QString>(QStringLiteral("ok")));
        QCOMPARE(storedText(database, "SELECT cover FROM media_items WHERE id = 'm-1'"),
                 std::optional<QString>(QUrl::fromLocalFile(cover).toString()));
        QVERIFY(QFile::exists(cover));
        QCOMPARE(fileBytes(AppPaths::preferencesFile()), preferencesBefore);
        QVERIFY(!QFile::exists(database + QStringLiteral("-journal")));
        QVERIFY(!QFile::exists(PendingWipe::markerPath()));
        // And free for the next start.
        QVERIFY(!QFile::exists(SingleInstance::channelNotePath(AppPaths::dataDirectory())));
#else
        QSKIP("termination signals are a Unix matter");
#endif
    }

    void failedStartKeepsWindowHiddenAndFileUntouched()
    {
        test::TempDataDir dir;
        const QString path = AppDatabase::defaultDatabasePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("not a database").repeated(100));
        }
        const QByteArray before = fileHash(path);
        QQuickWindow window;
        PlatformServices platform = test::fakePlatform();
        auto control = std::make_shared<FakeWindowControl>(&window);
        platform.windowControl = control;
        QVERIFY_THROWS_EXCEPTION(SqlError, await(appMain(platform, window)));
        QCOMPARE(control->shows, 0);
        QVERIFY(!window.isVisible());
        QCOMPARE(fileHash(path), before);
    }

    void failingPreferenceStoreStopsStart()
    {
        test::TempDataDir dir;
        QQuickWindow window;
        PlatformServices platform = test::fakePlatform();
        std::static_pointer_cast<test::FakePreferenceStoreFactory>(platform.preferences)->failOpen = true;
        auto control = std::make_shared<FakeWindowControl>(&window);
        platform.windowControl = control;
        QVERIFY_THROWS_EXCEPTION(PreferenceStoreError, await(appMain(platform, window)));
        QCOMPARE(control->shows, 0);
        QVERIFY(!window.isVisible());
    }

    void programExitsWithErrorWhenTheDatabaseIsUnusable()
    {
        test::TempDataDir dir;
        const QString path = AppDatabase::defaultDatabasePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("garbage").repeated(1000));
        }
        const QByteArray before = fileHash(path);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KORVEL_DATA_DIR"), dir.path());
        program.setProcessEnvironment(env);
        program.start(hostProgram(), {});
        QVERIFY2(program.waitForStarted(5000), qPrintable(program.errorString()));
        QVERIFY2(program.waitForFinished(20000), "the program kept running after a failed start");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY(program.exitCode() != 0);
        QVERIFY(program.readAllStandardError().contains("file is not a database"));
        QCOMPARE(fileHash(path), before);
    }

    // The camera (Qt Multimedia and its audio libraries), libheif with its
    // codecs and Qt's image format plug-ins are loaded when something needs
    // them: none of them by the first frame on an empty library.
    void firstFrameLoadsNothingItDoesNotShow()
    {
#ifndef __GLIBC__
        QSKIP("the dynamic loader's trace is glibc's");
#else
        test::TempDataDir dir;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KORVEL_DATA_DIR"), dir.path());
        env.insert(QStringLiteral("KORVEL_BENCH_FIRST_FRAME"), QStringLiteral("1"));
        // The loader's trace of every library it maps, on the error output,
        // merged in order with the first-frame line.
        env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(hostProgram(), {});
        QVERIFY(program.waitForStarted(5000));
        QStringList loaded;
        bool firstFrame = false;
        while (!firstFrame && (program.canReadLine() || program.waitForReadyRead(20000))) {
            while (program.canReadLine()) {
                const QByteArray line = program.readLine();
                if (line.startsWith("first-frame")) {
                    firstFrame = true;
                    break;
                }
                if (const qsizetype at = line.indexOf("file="); at >= 0 && line.contains("generating link map"))
                    loaded << QString::fromLocal8Bit(line.mid(at + 5, line.indexOf(' ', at) - at - 5));
            }
        }
        QVERIFY2(program.waitForFinished(20000), "the program did not quit after its first frame");
        QVERIFY(firstFrame);
        // The trace works: the program's own library is in it.
        QVERIFY(std::any_of(loaded.cbegin(), loaded.cend(), [](const QString &file) { return file.contains(QLatin1String("libApp")); }));
        for (const QString &file : std::as_const(loaded)) {
            for (const char *unwanted : {"libQt6Multimedia", "KorvelCamera", "libpulse", "libheif", "/imageformats/"})
                QVERIFY2(!file.contains(QLatin1String(unwanted)), qPrintable(file));
        }
#endif
    }

    // Screen captures show the wipe's report as a real wipe does, made on
    // first use; a place that no wipe reports stops the capture before it
    // starts.
    void screenCapturesShowTheWipeReport_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("status");
        QTest::newRow("places left") << "wipeReport:database,coverCache" << 0;
        QTest::newRow("everything deleted") << "wipeReport:" << 0;
        QTest::newRow("unknown place") << "wipeReport:garden" << 2;
    }

    void screenCapturesShowTheWipeReport()
    {
        QFETCH(QString, steps);
        QFETCH(int, status);
        test::TempDataDir dir;
        const QString picture = dir.filePath(QStringLiteral("report.png"));
        QProcess program;
        QVERIFY(startProgram(program, dir.path(), {},
                             {{QStringLiteral("KORVEL_SCREENSHOT"), picture},
                              {QStringLiteral("KORVEL_SCREENSHOT_STEPS"), steps}}));
        const bool finished = program.waitForFinished(60000);
        if (!finished)
            killProgram(program);
        QVERIFY2(finished, "the program did not end");
        QVERIFY2(program.exitCode() == status, collectErrors(program).constData());
        QCOMPARE(QFile::exists(picture), status == 0);
    }

    void programQuitsWhenItsWindowCloses()
    {
        // Start the real program, then ask it to quit the way a window
        // manager's close does (SIGTERM is not that; use the offscreen
        // platform and check that it runs and stops cleanly on request).
        test::TempDataDir dir;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KORVEL_DATA_DIR"), dir.path());
        env.insert(QStringLiteral("KORVEL_QUIT_AFTER_START"), QStringLiteral("1"));
        program.setProcessEnvironment(env);
        program.start(hostProgram(), {});
        QVERIFY(program.waitForStarted(5000));
        QVERIFY2(program.waitForFinished(20000), "the program did not quit when its window closed");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(QFile::exists(dir.path() + QStringLiteral("/data/korvel.db")));
    }
};

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
