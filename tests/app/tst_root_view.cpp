/*
 * Loads the real root QML view in a window and checks what is kept, rebuilt or shown when settings
 * change, a wipe runs, maintenance is announced, keys are pressed or a link arrives. Free helpers
 * evaluate QML in the root's context and reach its navigator, while fakes and small coroutines
 * play the maintenance source, the program restart and the wipe. The tests share process-wide
 * state: the service locator, the Texts language and the handlers installed on KorvelAppState.
 * Services a test adds for the root are therefore registered before the view loads, and polling
 * checks follow changes that take several turns of the event loop.
 */
#include "app/korvel_app_state.h"
#include "app_fixtures.h"
#include "core/di/injection.h"
#include "core/di/service_locator.h"
#include "core/platform/program_restart.h"
#include "features/maintenance/presentation/maintenance_cubit.h"
#include "features/share/data/incoming_links.h"
#include "services/qt_incoming_links.h"
#include "features/settings/presentation/settings_cubit.h"
#include "l10n/texts.h"
#include "support/fake_platform.h"
#include "support/test_support.h"

#include <QQmlContext>
#include <QQmlExpression>
#include <QSignalSpy>
#include <QtTest>

using namespace korvel;

namespace {
const QUrl rootView(QStringLiteral("qrc:/qt/qml/Korvel/KorvelApp.qml"));

// Runs a QML expression with the item as scope object, in the context the item was created in, so
// names like navigator and Theme resolve as they do in the root's own code. An expression that
// throws yields an invalid QVariant, which converts to null, false or an empty string; the warning
// then tells the cause.
QVariant evaluate(QQuickItem *scope, const QString &expression)
{
    QQmlExpression expr(qmlContext(scope), scope, expression);
    const QVariant value = expr.evaluate();
    if (expr.hasError())
        qWarning().noquote() << expr.error().toString();
    return value;
}

// Needs a non-null app. The result is null while the root has no navigator, which tests use to
// recognise the time before the home screen and the time during a wipe.
QQuickItem *navigatorOf(QQuickItem *app)
{
    return app->property("navigator").value<QQuickItem *>();
}

// The -1 keeps "no navigator" apart from an empty stack (0), so polls can write
// depthOf(navigatorOf(app)) without a null check of their own.
int depthOf(QQuickItem *navigator)
{
    return navigator ? navigator->property("depth").toInt() : -1;
}

// The root view once its home screen is there (it comes after the first
// frame, behind the curtain).
QQuickItem *loadRoot(test::QuickWindow &view)
{
    QQuickItem *app = view.loadUrl(rootView);
    // The wait runs the event loop, which is what lets the home screen be built at all. Depth 1
    // means the home screen alone; a failed load or five seconds without it gives null, so callers
    // check the result before using it.
    if (!app || !QTest::qWaitFor([app] { return depthOf(navigatorOf(app)) == 1; }, 5000))
        return nullptr;
    return app;
}

// Pushes a screen onto the root's navigator and returns it.
QQuickItem *pushScreen(QQuickItem *app, const QString &name)
{
    // The page is created with the navigator as its parent, and push() hands back the pushed item.
    // The name lands inside a double-quoted QML string within a single-quoted script string, so it
    // must contain neither kind of quote. The push transition may still be running on return;
    // callers that send keys next wait for the navigator's busy to clear.
    const QVariant pushed = evaluate(
        app, QStringLiteral("navigator.push(Qt.createQmlObject('import QtQuick.Controls; Page { objectName: \"%1\" }', "
                            "navigator))")
                 .arg(name));
    return pushed.value<QQuickItem *>();
}

// A maintenance source a test drives by hand.
class ScriptedMaintenance final : public MaintenanceStatus {
public:
    std::optional<Maintenance> current() const override { return current_; }
    Broadcast<std::optional<Maintenance>> &changes() override { return changes_; }
    QCoro::Task<std::optional<Maintenance>> check() override { co_return current_; }
    void serveReachable() override { set(std::nullopt); }
    // Only the start is compared, so a window with the same start but another code or end counts
    // as already told. While notified is empty the comparison is false, so the first window is
    // new.
    bool wasNotified(const Maintenance &maintenance) const override { return notified == maintenance.start; }
    // The argument is taken by value, so the coroutine holds its own copy and does not depend on
    // the caller's object.
    QCoro::Task<void> markNotified(Maintenance maintenance) override
    {
        notified = maintenance.start;
        co_return;
    }
    void set(std::optional<Maintenance> value)
    {
        // Stored before it is broadcast, so a listener that calls current() in response sees the
        // value it was just told about.
        current_ = value;
        changes_.add(value);
    }

    // Public so a test can read which window was marked; it stays empty until markNotified() runs,
    // and set(std::nullopt) does not clear it.
    std::optional<Instant> notified;

private:
    std::optional<Maintenance> current_;
    Broadcast<std::optional<Maintenance>> changes_;
};

// Has to run before the root is loaded, so that the root finds the cubit in the registry. The
// cubit is made on first request from the returned source, which the lambda's copy of the pointer
// keeps alive; a test drives the dialog by calling set() on that same source.
std::shared_ptr<ScriptedMaintenance> registerMaintenance()
{
    auto status = std::make_shared<ScriptedMaintenance>();
    serviceLocator().registerLazySingleton<MaintenanceCubit>(
        [status] { return std::make_shared<MaintenanceCubit>(status); },
        [](MaintenanceCubit &cubit) -> QCoro::Task<void> {
            // The registry runs this when it disposes of the cubit, so it is closed rather than
            // merely released.
            cubit.close();
            co_return;
        });
    return status;
}

// False both when the dialog has not been created and when it exists but is hidden. It is handled
// as a QObject because a Qt Quick popup is not an item.
bool dialogShown(test::QuickWindow &view)
{
    QObject *dialog = view.find(QStringLiteral("maintenanceDialog"));
    return dialog && dialog->property("visible").toBool();
}

// Counts the requests instead of ending the process, so the test program lives on to check them.
class CountingRestart final : public ProgramRestart {
public:
    void restart() override { ++count; }
    int count = 0;
};

// A wipe whose registry could not be filled again after the covers failed.
QCoro::Task<QStringList> brokenWipe()
{
    // The reset empties the registry and nothing is put back, so no settings are registered when
    // the error is thrown. The error carries the places left over, here the covers, which the
    // restartRequired signal then names.
    co_await serviceLocator().reset();
    throw RegistryResetError("cannot register", {AppDataLocation::covers});
}

// The registry is refilled before the coroutine ends, because the root rebuilds from the settings
// found there. The empty list means that nothing was left undeleted, which leads to the snack bar
// instead of the report dialog.
QCoro::Task<QStringList> completeWipe()
{
    co_await serviceLocator().reset();
    test::registerSettings();
    co_return QStringList{};
}

// Carries the window and items into the wipe and brings back what it saw. The test sets app and
// view first, and the probe must outlive the wipe, which holds a plain pointer to it. QPointer
// turns null when its item is destroyed, so a destroyed screen can be told from a hidden one; an
// oldScreen left unset counts as gone.
struct WipeProbe {
    QPointer<QQuickItem> app;
    QPointer<QQuickItem> oldScreen;
    test::QuickWindow *view = nullptr;
    bool sawClosedCurtain = false;
    // What the closed curtain says under its progress circle.
    QString curtainText;
    bool sawNoNavigator = false;
    bool oldScreenGone = false;
    // The settings the wipe registered, kept so a test can check by address that the rebuilt root
    // uses this instance and not the one from before.
    std::shared_ptr<SettingsCubit> newSettings;
};

// A wipe that looks at the window while it runs, then refills the registry.
QCoro::Task<QStringList> probingWipe(WipeProbe *probe, bool fail)
{
    // The window is looked at before the registry is reset: by this point the curtain must be
    // closed and the old screens destroyed, so that nothing on screen still uses services about to
    // disappear.
    probe->sawClosedCurtain = probe->view->findItem(QStringLiteral("closedCurtain")) != nullptr;
    if (QQuickItem *text = probe->view->findItem(QStringLiteral("closedCurtainText")); text && text->isVisible())
        probe->curtainText = text->property("text").toString();
    probe->sawNoNavigator = navigatorOf(probe->app) == nullptr;
    probe->oldScreenGone = probe->oldScreen.isNull();
    co_await serviceLocator().reset();
    // Refilled even when the wipe is going to fail, so the root can rebuild afterwards. That is
    // the difference from brokenWipe(), which leaves nothing to build on.
    probe->newSettings = test::registerSettings();
    if (fail)
        throw std::runtime_error("wipe failed");
    // The returned names are the places that could not be deleted; the report shows this one as
    // "Cached covers".
    co_return QStringList{QStringLiteral("coverCache")};
}
} // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so tests start
// with fresh settings and need no fixed order among themselves.
class RootViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        settings_ = test::registerSettings();
        // Texts is one object for the whole process and an earlier test may have left it in
        // another language, while the expected strings here are mostly English.
        Texts::instance()->setLanguage(QStringLiteral("en"));
    }

    void cleanup()
    {
        // The fixture's own reference goes first, so it does not keep the cubit alive past the
        // registry reset.
        settings_.reset();
        KorvelAppState::installDeviceInfo(nullptr);
        test::resetRegistry();
    }

    // The first frame shows the curtain alone; the library screen is built
    // behind it afterwards.
    void theCurtainShowsBeforeTheHomeScreen()
    {
        // Declared before the view so that it is in place when the root reads the desktop's
        // appearance and is destroyed only after the view.
        test::InstalledSystemSettings desktop;
        test::QuickWindow view;
        // Loaded directly and not through loadRoot(), which would wait until the state checked
        // here, a root without a navigator, is over.
        QQuickItem *app = view.loadUrl(rootView);
        QVERIFY(app);
        QVERIFY(!navigatorOf(app));
        QVERIFY(!view.findItem(QStringLiteral("libraryPage")));
        QVERIFY(view.findItem(QStringLiteral("curtain")));
        // Nor is the wipe report made before a wipe has something to say.
        QVERIFY(!view.find(QStringLiteral("wipeReport")));

        QTRY_VERIFY(navigatorOf(app));
        QQuickItem *navigator = navigatorOf(app);
        QCOMPARE(depthOf(navigator), 1);
        QCOMPARE(navigator->property("currentItem").value<QQuickItem *>(), view.findItem(QStringLiteral("libraryPage")));
        // The home screen exists by now but the curtain has not opened yet, so it was built out of
        // sight.
        QVERIFY(!app->property("curtainOpen").toBool());
    }

    void languageAndThemeChangesKeepTheScreens()
    {
        test::InstalledSystemSettings desktop;
        test::QuickWindow view;
        QQuickItem *app = loadRoot(view);
        QVERIFY(app);
        auto *state = app->property("rootState").value<KorvelAppState *>();
        QVERIFY(state);
        // Compared by address: the root works on the registered cubit itself, not on a copy or a
        // second instance.
        QCOMPARE(state->settingsObject(), settings_.get());
        QQuickItem *navigator = navigatorOf(app);
        QVERIFY(navigator);
        // The second screen is the witness: had a settings change rebuilt the navigator, this
        // pointer would be null and the depth back at 1.
        QPointer<QQuickItem> second = pushScreen(app, QStringLiteral("second"));
        QVERIFY(second);
        QCOMPARE(depthOf(navigator), 2);
        QCOMPARE(evaluate(app, QStringLiteral("Material.theme === Material.Light")).toBool(), true);

        // The count runs on through the test: language makes it 1, theme mode 2 and the dark
        // schedule 3, so a setting that signalled twice or not at all would show at the next
        // check.
        QSignalSpy rebuilds(state, &KorvelAppState::appearanceChanged);
        test::await(settings_->setLanguage(AppLanguage::japanese));
        QCOMPARE(rebuilds.count(), 1);
        QCOMPARE(Texts::instance()->language(), QStringLiteral("ja"));
        QCOMPARE(navigatorOf(app), navigator);
        QCOMPARE(depthOf(navigator), 2);
        QVERIFY(second);

        test::await(settings_->setThemeMode(AppThemeMode::dark));
        QCOMPARE(rebuilds.count(), 2);
        QVERIFY(state->isDark());
        QCOMPARE(evaluate(app, QStringLiteral("Theme.dark")).toBool(), true);
        QCOMPARE(evaluate(app, QStringLiteral("Material.theme === Material.Dark")).toBool(), true);
        QCOMPARE(navigatorOf(app), navigator);
        QVERIFY(second);

        DarkSchedule schedule;
        schedule.start = 21 * 60;
        // The theme mode is fixed to dark here, yet a new schedule still signals, taking the count
        // from 2 to 3.
        test::await(settings_->setDarkSchedule(schedule));
        QCOMPARE(rebuilds.count(), 3);

        // Settings the root does not build from leave it alone.
        test::await(settings_->setSearchProvider(SearchProvider::tmdb));
        test::await(settings_->setTitleBar(WindowTitleBar::system));
        test::await(settings_->setTmdbApiKey(QStringLiteral("key")));
        QCOMPARE(rebuilds.count(), 3);
        QCOMPARE(Texts::instance()->language(), QStringLiteral("ja"));

        // Back to the desktop's appearance.
        test::await(settings_->setThemeMode(AppThemeMode::system));
        QVERIFY(!state->isDark());
        QCOMPARE(evaluate(app, QStringLiteral("Theme.dark")).toBool(), false);
        // Checked without polling afterwards: with the mode set to system, the desktop's change
        // has to reach Theme within this call.
        desktop->setDarkMode(true);
        QCOMPARE(evaluate(app, QStringLiteral("Theme.dark")).toBool(), true);
    }

    void maintenanceIsAnnouncedOnceOverTheCurrentScreen()
    {
        auto status = registerMaintenance();
        test::InstalledSystemSettings desktop;
        test::QuickWindow view;
        QQuickItem *app = loadRoot(view);
        QVERIFY(app);
        QVERIFY(app->property("rootState").value<KorvelAppState *>()->maintenance());
        // A dialog that would wrongly appear needs time to do so; without settling, the check for
        // its absence would pass too early.
        view.settle();
        QVERIFY(!dialogShown(view));

        // The window began 60,000 ms ago and ends three hours after its start, so the present lies
        // inside it, with about 2 hours 59 minutes left.
        const Instant start = instantFromMillis(QDateTime::currentMSecsSinceEpoch() - 60'000);
        const Maintenance window{MaintenanceCode::deploy, start, start + std::chrono::hours(3)};
        status->set(window);
        QTRY_VERIFY(dialogShown(view));
        QObject *dialog = view.find(QStringLiteral("maintenanceDialog"));
        QCOMPARE(dialog->property("reason").toString(), QStringLiteral("Korvel is being updated right now."));
        // Only the fixed beginning is compared, since the rest depends on the time of the run.
        QVERIFY(dialog->property("until").toString().startsWith(QLatin1String("Expected to last until ")));
        QCOMPARE(status->notified, std::optional<Instant>(start));

        QMetaObject::invokeMethod(dialog, "close");
        QTRY_VERIFY(!dialogShown(view));
        // The same window again (another outage) stays quiet; a new one is told.
        status->set(std::nullopt);
        // Still quiet because the source's notified value equals this window's start; the
        // std::nullopt in between did not erase it.
        status->set(window);
        view.settle();
        QVERIFY(!dialogShown(view));
        // One minute later than the first start, which was one minute before the test's clock
        // reading, so this window has also begun. The different start is what makes wasNotified()
        // answer false.
        const Maintenance next{MaintenanceCode::host, start + std::chrono::minutes(1), start + std::chrono::hours(4)};
        status->set(next);
        QTRY_VERIFY(dialogShown(view));
        QCOMPARE(status->notified, std::optional<Instant>(next.start));
    }

    void systemLanguage_data()
    {
        QTest::addColumn<QStringList>("device");
        QTest::addColumn<QString>("language");
        // The rows show the choice: the first device language that is supported wins, judged by
        // its language part. pt-BR is passed over and fr-FR gives fr; zh-Hans-CN gives zh; de-AT
        // comes before en-US and gives de. With no match, or an empty list, the result is en.
        QTest::newRow("Portuguese then French") << QStringList{"pt-BR", "fr-FR"} << "fr";
        QTest::newRow("none supported") << QStringList{"pt-PT", "it"} << "en";
        QTest::newRow("no preferred language") << QStringList{} << "en";
        QTest::newRow("script subtag") << QStringList{"zh-Hans-CN"} << "zh";
        QTest::newRow("German first") << QStringList{"de-AT", "en-US"} << "de";
    }

    void systemLanguage()
    {
        QFETCH(QStringList, device);
        QFETCH(QString, language);
        auto deviceInfo = std::make_shared<test::FakeDeviceInfo>();
        deviceInfo->languages = device;
        // Installed before the state is made, so the state sees this device from the start. No
        // view is needed, as the language depends only on the device and the registered settings.
        KorvelAppState::installDeviceInfo(deviceInfo);
        KorvelAppState state;
        QCOMPARE(state.language(), language);
        // A fixed language wins over the device.
        test::await(settings_->setLanguage(AppLanguage::spanish));
        QCOMPARE(state.language(), QStringLiteral("es"));
    }

    void restartRebuildsEverythingWithTheNextGeneration()
    {
        test::InstalledSystemSettings desktop;
        test::QuickWindow view;
        QQuickItem *app = loadRoot(view);
        QVERIFY(app);
        auto *state = app->property("rootState").value<KorvelAppState *>();
        // Kept as a QPointer to prove that the old navigator is destroyed and not reused for the
        // next generation.
        QPointer<QQuickItem> oldNavigator = navigatorOf(app);
        WipeProbe probe;
        probe.app = app;
        probe.view = &view;
        probe.oldScreen = pushScreen(app, QStringLiteral("settingsScreen"));
        QVERIFY(probe.oldScreen);
        // Waits until the opening curtain has finished, so that the closed curtain the probe finds
        // can only come from the wipe.
        QTRY_VERIFY_WITH_TIMEOUT(app->property("curtainOpen").toBool(), 4000);
        QVERIFY(!view.findItem(QStringLiteral("closedCurtain")));

        QSignalSpy restarted(state, &KorvelAppState::restarted);
        // The lambda refers to the local probe, which is fine because await() returns only once
        // the whole restart, wipe included, is over.
        test::await(state->restart([&probe] { return probingWipe(&probe, false); }));

        QVERIFY(probe.sawClosedCurtain);
        QCOMPARE(probe.curtainText, QStringLiteral("Delete all data"));
        QVERIFY(probe.sawNoNavigator);
        QVERIFY(probe.oldScreenGone);
        // The generation starts at 0 and goes up by one with a rebuild, so one wipe makes it 1.
        QCOMPARE(state->generation(), 1);
        QVERIFY(!state->isWiping());
        QTRY_VERIFY(!view.findItem(QStringLiteral("closedCurtain")));
        QTRY_VERIFY(oldNavigator.isNull());
        // The new screens come behind the new curtain.
        QTRY_COMPARE(depthOf(navigatorOf(app)), 1);
        // A new curtain plays for the new generation.
        QVERIFY(!app->property("curtainOpen").toBool());
        // The tree reads the new registry's instances.
        QCOMPARE(state->settingsObject(), probe.newSettings.get());
        QCOMPARE(restarted.count(), 1);
        // The signal passes on the list the wipe returned, unchanged.
        QCOMPARE(restarted.at(0).at(0).toStringList(), QStringList{QStringLiteral("coverCache")});

        // And builds from them.
        QSignalSpy rebuilds(state, &KorvelAppState::appearanceChanged);
        // Set through the new cubit; settings_ still points to the one from before the wipe, which
        // the root no longer follows.
        test::await(probe.newSettings->setThemeMode(AppThemeMode::dark));
        QCOMPARE(rebuilds.count(), 1);
        QVERIFY(state->isDark());
    }

    // German chosen on an English system: after the wipe the texts follow
    // the fresh settings (the system's English) at once, and a language
    // chosen afterwards takes effect.
    void aWipeSpeaksTheLanguageOfTheFreshSettings()
    {
        auto deviceInfo = std::make_shared<test::FakeDeviceInfo>();
        deviceInfo->languages = QStringList{QStringLiteral("en-GB")};
        KorvelAppState::installDeviceInfo(deviceInfo);
        test::await(settings_->setLanguage(AppLanguage::german));
        test::QuickWindow view;
        QQuickItem *app = loadRoot(view);
        QVERIFY(app);
        auto *state = app->property("rootState").value<KorvelAppState *>();
        QCOMPARE(Texts::instance()->language(), QStringLiteral("de"));

        test::await(state->restart(completeWipe));
        QCOMPARE(state->language(), QStringLiteral("en"));
        QCOMPARE(Texts::instance()->language(), QStringLiteral("en"));
        QTRY_COMPARE(evaluate(app, QStringLiteral("SnackBars.message")).toString(), QStringLiteral("All data has been deleted."));

        auto fresh = serviceLocator().get<SettingsCubit>();
        // English is already in effect through the device, so this choice changes nothing visible.
        // The French one after it shows that Texts follows the fresh settings.
        test::await(fresh->setLanguage(AppLanguage::english));
        QCOMPARE(Texts::instance()->language(), QStringLiteral("en"));
        test::await(fresh->setLanguage(AppLanguage::french));
        QCOMPARE(Texts::instance()->language(), QStringLiteral("fr"));
        QCOMPARE(evaluate(app, QStringLiteral("Texts.text(\"wipeDone\")")).toString(),
                 QStringLiteral("Toutes les données ont été supprimées."));
    }

    // A wipe that fails (the library cannot be written, say) still rebuilds,
    // and its report says that nothing is known to be deleted.
    void failedWipeStillRebuilds()
    {
        test::QuickWindow view;
        QQuickItem *app = loadRoot(view);
        QVERIFY(app);
        auto *state = app->property("rootState").value<KorvelAppState *>();
        WipeProbe probe;
        probe.app = app;
        probe.view = &view;
        QSignalSpy restarted(state, &KorvelAppState::restarted);
        // The wipe's exception travels through restart() to whoever awaits it, yet the root has
        // moved on to the next generation by then.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 test::await(state->restart([&probe] { return probingWipe(&probe, true); })));
        QCOMPARE(state->generation(), 1);
        QVERIFY(!state->isWiping());
        QTRY_VERIFY(navigatorOf(app));
        QTRY_VERIFY(!view.findItem(QStringLiteral("closedCurtain")));
        QTRY_COMPARE(restarted.count(), 1);
        // A plain exception does not say what is left, so all five places are named, whereas
        // RegistryResetError brings its own list.
        QCOMPARE(restarted.at(0).at(0).toStringList(),
                 (QStringList{QStringLiteral("database"), QStringLiteral("covers"), QStringLiteral("coverCache"),
                              QStringLiteral("preferences"), QStringLiteral("secureStorage")}));
    }

    void theReportFollowsTheRebuild()
    {
        test::QuickWindow view;
        QQuickItem *app = loadRoot(view);
        QVERIFY(app);
        auto *state = app->property("rootState").value<KorvelAppState *>();
        WipeProbe probe;
        probe.app = app;
        probe.view = &view;
        // Not everything was deleted: a dialog with the places left.
        test::await(state->restart([&probe] { return probingWipe(&probe, false); }));
        // Looked up without polling, since the report has to exist once restart() is done; only
        // its appearance may take longer.
        QObject *dialog = view.find(QStringLiteral("wipeReportDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("visible").toBool());
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("Not everything was deleted"));
        QCOMPARE(view.find(QStringLiteral("wipeReportMessage"))->property("text").toString(),
                 QStringLiteral("The following couldn’t be deleted:\n• Cached covers\n\nRestart the app and try again."));
        // The first report is closed before the second wipe, so the snack bar checked below
        // belongs to the complete wipe alone.
        QMetaObject::invokeMethod(dialog, "accept");
        QTRY_VERIFY(!dialog->property("visible").toBool());

        // Everything deleted: a snack bar says so.
        test::await(state->restart(completeWipe));
        QTRY_COMPARE(evaluate(app, QStringLiteral("SnackBars.message")).toString(), QStringLiteral("All data has been deleted."));
    }

    // With a render thread (xcb) frameSwapped arrives several times per frame
    // wait, some of it after the wait is over; a waiter touched then crashed
    // the program after the wipe. Run under Xvfb as well (see CMakeLists).
    void repeatedWipesOnARenderingWindow()
    {
        test::QuickWindow view(1024, 720);
        QQuickItem *app = loadRoot(view);
        QVERIFY(app);
        auto *state = app->property("rootState").value<KorvelAppState *>();
        for (int round = 1; round <= 40; ++round) {
            // Dark and light in turn: the theme's colour animations keep the
            // window drawing frames while the wipe waits for one.
            test::await(serviceLocator().get<SettingsCubit>()->setThemeMode(round % 2 ? AppThemeMode::dark
                                                                                        : AppThemeMode::light));
            // A new spy in each round, so a count of 1 speaks for that round only.
            QSignalSpy restarted(state, &KorvelAppState::restarted);
            test::await(state->restart(completeWipe));
            QCOMPARE(restarted.count(), 1);
            // Each round adds one generation to the initial 0, so after round 7 the generation is
            // 7; a skipped or doubled rebuild would break the match.
            QCOMPARE(state->generation(), round);
            QTRY_VERIFY(navigatorOf(app));
            // Let late frames of this round arrive before the next one.
            QTest::qWait(30);
        }
        QTRY_VERIFY(!view.findItem(QStringLiteral("closedCurtain")));
    }

    void aBrokenRegistryKeepsTheCurtainAndAsksForARestart()
    {
        auto restart = std::make_shared<CountingRestart>();
        // Installed before the report can ask for a restart, and taken out again at the end of
        // this test because cleanup() does not touch it.
        KorvelAppState::installProgramRestart(restart);
        test::QuickWindow view;
        QQuickItem *app = loadRoot(view);
        QVERIFY(app);
        auto *state = app->property("rootState").value<KorvelAppState *>();
        QSignalSpy required(state, &KorvelAppState::restartRequired);
        QSignalSpy restarted(state, &KorvelAppState::restarted);

        test::await(state->restart(brokenWipe));
        // Nothing is built on that registry: the closed curtain stays.
        QVERIFY(state->isWiping());
        // Still 0, because the generation advances only with a rebuild and none took place.
        QCOMPARE(state->generation(), 0);
        QVERIFY(!navigatorOf(app));
        QVERIFY(view.findItem(QStringLiteral("closedCurtain")));
        QCOMPARE(required.count(), 1);
        QCOMPARE(required.at(0).at(0).toStringList(), QStringList{QStringLiteral("covers")});

        // The report says what is left; its button starts the program afresh.
        QObject *dialog = view.find(QStringLiteral("wipeReportDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("visible").toBool());
        QVERIFY(view.find(QStringLiteral("wipeReportMessage"))->property("text").toString().contains(QStringLiteral("• Custom covers")));
        // Showing the report must not restart anything by itself; the count may rise only after
        // the button is pressed.
        QCOMPARE(restart->count, 0);
        QMetaObject::invokeMethod(dialog, "accept");
        QTRY_COMPARE(restart->count, 1);
        QCOMPARE(restarted.count(), 0);
        KorvelAppState::installProgramRestart(nullptr);
        // The wipe left the registry without settings; they are put back before the view goes out
        // of scope and cleanup() runs.
        test::registerSettings();
    }

    // The keys of every screen: back, the search field, the settings, full
    // screen and quit.
    void desktopKeysWorkOnEveryScreen()
    {
        test::QuickWindow view(1024, 720);
        QQuickItem *app = loadRoot(view);
        QVERIFY(app);
        view.window().requestActivate();
        // The keys go through the window's shortcuts, which need it to be active.
        QVERIFY(QTest::qWaitForWindowActive(&view.window()));
        QQuickItem *navigator = navigatorOf(app);
        QVERIFY(navigator);
        QTRY_VERIFY_WITH_TIMEOUT(app->property("curtainOpen").toBool(), 4000);
        // A push or pop animates and the navigator is busy meanwhile. Waiting here lets the depth
        // be checked, and the next key be sent, on a navigator at rest.
        auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QTest::keyClick(&view.window(), Qt::Key(key), modifiers);
            QTRY_VERIFY(!navigator->property("busy").toBool());
        };

        // Back: the screen's own close() where it has one, else a pop.
        const QVariant closing = evaluate(app, QStringLiteral(
            "navigator.push(Qt.createQmlObject('import QtQuick.Controls; Page { objectName: \"closing\"; "
            "property int closes: 0; function close() { closes++; StackView.view.pop() } }', navigator))"));
        auto *closingScreen = closing.value<QQuickItem *>();
        QVERIFY(closingScreen);
        QPointer<QQuickItem> plain = pushScreen(app, QStringLiteral("plain"));
        QTRY_VERIFY(!navigator->property("busy").toBool());
        // Home, "closing" and "plain" make three. Escape pops "plain", which has no close(),
        // leaving 2; Alt+Left then goes through the close() of "closing", which pops itself,
        // leaving 1.
        QCOMPARE(depthOf(navigator), 3);
        press(Qt::Key_Escape);
        QCOMPARE(depthOf(navigator), 2);
        press(Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(depthOf(navigator), 1);
        // Nothing below the home screen.
        press(Qt::Key_Escape);
        QCOMPARE(depthOf(navigator), 1);

        // A modal dialog keeps its Escape: it closes, the screen stays.
        const QVariant searching = evaluate(app, QStringLiteral(
            "navigator.push(Qt.createQmlObject('import QtQuick; import QtQuick.Controls; import Korvel; Page { "
            "objectName: \"searching\"; SearchField { objectName: \"field\"; hint: \"Find\"; y: 100; width: 300 } "
            "Dialog { objectName: \"dialog\"; modal: true; closePolicy: Popup.CloseOnEscape } }', navigator))"));
        auto *screen = searching.value<QQuickItem *>();
        QVERIFY(screen);
        QTRY_VERIFY(!navigator->property("busy").toBool());
        QObject *dialog = view.find(QStringLiteral("dialog"));
        QVERIFY(dialog);
        QMetaObject::invokeMethod(dialog, "open");
        // Polled on opened, not visible, so the dialog has finished its opening transition before
        // Escape is sent.
        QTRY_VERIFY(dialog->property("opened").toBool());
        press(Qt::Key_Escape);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QCOMPARE(depthOf(navigator), 2);

        // Ctrl+F puts the keyboard in the screen's search field; clearing it
        // with the × leaves the keyboard there.
        auto *field = view.findItem(QStringLiteral("field"));
        QVERIFY(field);
        auto *input = field->property("input").value<QQuickItem *>();
        // Shows that the field does not take the keyboard by itself, so the focus found after
        // Ctrl+F is due to the shortcut.
        QVERIFY(!input->hasActiveFocus());
        press(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(input->hasActiveFocus());
        for (Qt::Key key : {Qt::Key_D, Qt::Key_U, Qt::Key_N, Qt::Key_E})
            QTest::keyClick(&view.window(), key);
        QCOMPARE(field->property("text").toString(), QStringLiteral("dune"));
        auto *clear = view.findItem(QStringLiteral("clearSearch"));
        QVERIFY(clear && clear->isVisible());
        QVERIFY(view.click(clear));
        QTRY_COMPARE(field->property("text").toString(), QString());
        QVERIFY(input->hasActiveFocus());

        // Ctrl+, goes back to the settings when a screen above them shows,
        // and does nothing on the settings themselves.
        QVERIFY(pushScreen(app, QStringLiteral("settingsPage")));
        // These pages are empty and carry only an object name, which is enough for Ctrl+, to
        // recognise the settings. With home and "searching" below them the depth is 4, and going
        // back to "settingsPage" makes it 3.
        QVERIFY(pushScreen(app, QStringLiteral("aboutPage")));
        QTRY_VERIFY(!navigator->property("busy").toBool());
        QCOMPARE(depthOf(navigator), 4);
        press(Qt::Key_Comma, Qt::ControlModifier);
        QCOMPARE(depthOf(navigator), 3);
        QCOMPARE(navigator->property("currentItem").value<QObject *>()->objectName(), QStringLiteral("settingsPage"));
        press(Qt::Key_Comma, Qt::ControlModifier);
        QCOMPARE(depthOf(navigator), 3);
        press(Qt::Key_Escape);
        QCOMPARE(depthOf(navigator), 2);

        // F11 switches full screen on and off.
        QCOMPARE(view.window().visibility(), QWindow::Windowed);
        press(Qt::Key_F11);
        // The window system may apply the change some time after the key, so the visibility is
        // polled.
        QTRY_COMPARE(view.window().visibility(), QWindow::FullScreen);
        press(Qt::Key_F11);
        QTRY_COMPARE(view.window().visibility(), QWindow::Windowed);

        // Ctrl+Q closes the window, which ends the program.
        press(Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY(!view.window().isVisible());
    }

    // Ctrl+Q quits from the first frame on: before the screens behind the
    // curtain exist (they bring the other keys), it used to do nothing.
    void quitKeyWorksBeforeTheScreensExist()
    {
        test::QuickWindow view(1024, 720);
        // The window is made active before the root is loaded, so the key can be sent right after
        // the load, while the navigator is still null.
        view.window().requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&view.window()));
        QQuickItem *app = view.loadUrl(rootView);
        QVERIFY(app);
        QCOMPARE(navigatorOf(app), nullptr);
        QTest::keyClick(&view.window(), Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY(!view.window().isVisible());
    }

    // Ctrl+Q quits while a dialog shows, which holds back the window's other
    // shortcuts: it used to do nothing then.
    void quitKeyWorksOverEveryDialog_data()
    {
        // A row holds the name of a dialog's QML file without its suffix and the call that opens
        // it. The empty call belongs to the dialog that opens by itself.
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("opening");
        QTest::newRow("tour offer") << "GuideOfferDialog" << "";
        QTest::newRow("remove confirmation") << "ConfirmationDialog" << "open()";
        QTest::newRow("note editor, nothing typed") << "TextEditorDialog" << "open()";
        QTest::newRow("wipe") << "WipeDataDialog" << "ask(false)";
        QTest::newRow("import mode") << "ImportModeDialog" << "ask()";
    }
    void quitKeyWorksOverEveryDialog()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, opening);
        test::QuickWindow view(1024, 720);
        QQuickItem *app = loadRoot(view);
        QVERIFY(app);
        view.window().requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&view.window()));
        QTRY_VERIFY_WITH_TIMEOUT(app->property("curtainOpen").toBool(), 4000);
        // The current screen becomes the parent of the dialog, so it shows over that screen as it
        // would in use.
        const QVariant made = evaluate(app, QStringLiteral("Qt.createComponent('%1.qml').createObject(navigator.currentItem)")
                                                .arg(dialog));
        QObject *shown = made.value<QObject *>();
        QVERIFY(shown);
        if (!opening.isEmpty()) {
            // For "ask(false)" this makes the function (function(d) { d.ask(false) }), which is
            // then called with the dialog as d. An empty call is skipped above because "d." alone
            // would not parse.
            QJSValue open = view.engine().evaluate(QStringLiteral("(function(d) { d.%1 })").arg(opening));
            open.call({view.engine().newQObject(shown)});
        }
        QTRY_VERIFY(shown->property("opened").toBool());
        QTest::keyClick(&view.window(), Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY(!view.window().isVisible());
    }

    // Where a screen holds something typed, Ctrl+Q asks first: "Keep
    // editing" keeps the window and the text, "Discard" quits. Nothing typed,
    // it quits at once.
    void quitKeyAsksBeforeTypedTextIsLost()
    {
        test::QuickWindow view(1024, 720);
        QQuickItem *app = loadRoot(view);
        QVERIFY(app);
        view.window().requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&view.window()));
        QTRY_VERIFY_WITH_TIMEOUT(app->property("curtainOpen").toBool(), 4000);
        QQuickItem *navigator = navigatorOf(app);
        const QVariant pushed = evaluate(app, QStringLiteral(
            "navigator.push(LibraryRoute.url('CreateLocalMediaPage'), {suggestedTitle: ''})"));
        auto *entry = pushed.value<QQuickItem *>();
        QVERIFY(entry);
        QTRY_VERIFY(!navigator->property("busy").toBool());
        // No field is clicked first: the page has to put the keyboard into its text field on
        // opening, or hasInput would stay false.
        for (Qt::Key key : {Qt::Key_D, Qt::Key_U, Qt::Key_N, Qt::Key_E})
            QTest::keyClick(&view.window(), key);
        QVERIFY(entry->property("hasInput").toBool());
        // Looks the question up afresh at each call, because it may not exist before the first
        // Ctrl+Q, and counts it only while fully open.
        const auto question = [&]() -> QObject * {
            QObject *asking = view.find(QStringLiteral("discardQuestion"));
            return asking && asking->property("opened").toBool() ? asking : nullptr;
        };

        QTest::keyClick(&view.window(), Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY(question());
        QVERIFY(view.window().isVisible());
        QVERIFY(view.click(view.findItem(QStringLiteral("confirmCancel"))));
        QTRY_VERIFY(!question());
        // A quit that came late would need a moment to show; a poll for the visible window would
        // pass at once and prove nothing.
        QTest::qWait(100);
        QVERIFY(view.window().isVisible());
        QVERIFY(entry->property("hasInput").toBool());

        // Asked a second time, to show that "Keep editing" did not use up the question or the
        // typed text.
        QTest::keyClick(&view.window(), Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY(question());
        QVERIFY(view.click(view.findItem(QStringLiteral("confirmAccept"))));
        QTRY_VERIFY(!view.window().isVisible());
    }

    // A link given to the first start opens over the home screen, however
    // long the home screen takes to be made.
    void aFirstStartsLinkOpensOverTheHomeScreen()
    {
        // The link is handed over in a list of strings, as program arguments would be, and
        // registered before the view loads so that it is already waiting when the home screen is
        // built.
        auto source = std::make_shared<QtIncomingLinkSource>(QStringList{QStringLiteral("korvel://share/tv/1399")});
        serviceLocator().registerLazySingleton<IncomingLinks>(
            [source] { return std::make_shared<PlatformIncomingLinks>(source); });
        test::QuickWindow view;
        QQuickItem *app = view.loadUrl(rootView);
        QVERIFY(app);
        // loadRoot() would not do here: it waits to see depth 1, which may have passed to 2 before
        // its poll looks. Home plus the page for the link make 2.
        QTRY_VERIFY_WITH_TIMEOUT(navigatorOf(app) && depthOf(navigatorOf(app)) == 2, 20000);
        QQuickItem *navigator = navigatorOf(app);
        auto *shown = navigator->property("currentItem").value<QQuickItem *>();
        QVERIFY(shown);
        QCOMPARE(shown->objectName(), QStringLiteral("sharedMediaPage"));
        QCOMPARE(shown->property("link").toString(), QStringLiteral("tv/1399"));
    }

    void rootStateIsFoundFromAScreen()
    {
        test::QuickWindow view;
        QQuickItem *app = loadRoot(view);
        QVERIFY(app);
        QQuickItem *screen = pushScreen(app, QStringLiteral("screen"));
        QVERIFY(screen);
        QCOMPARE(KorvelAppState::of(screen), app->property("rootState").value<KorvelAppState *>());
        // An item with no parent and no QML context has no way to the root, and the lookup must
        // then answer null.
        QQuickItem loose;
        QCOMPARE(KorvelAppState::of(&loose), nullptr);
    }

private:
    // The cubit registered by init(). After a wipe it is the old generation's, so tests then take
    // the current one from the service locator or the probe.
    std::shared_ptr<SettingsCubit> settings_;
};

// Supplies main() with a Qt application and runs the slots. The moc include after it is needed
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(RootViewTest)
#include "tst_root_view.moc"
