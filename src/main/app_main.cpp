#include "main/app_main.h"

#include "app/app_bloc_observer.h"
#include "app/korvel_app_state.h"
#include "core/async/next_frame.h"
#include "core/async/pending_writes.h"
#include "core/async/program_end.h"
#include "core/async/task.h"
#include "app/system_appearance.h"
#include "core/di/injection.h"
#include "core/database/app_database.h"
#include "core/di/service_locator.h"
#include "features/settings/presentation/settings_cubit.h"
#include "features/window/domain/desktop_window.h"
#include "core/qr/code_scanner.h"
#include "core/storage/cover_cache_manager.h"
#include "core/storage/cover_storage.h"
#include "core/storage/durable_file.h"
#include "core/storage/unused_cover_files.h"
#include "core/widgets/button_labels.h"
#include "core/widgets/cover_image_provider.h"
#include "core/widgets/frame_incubation.h"
#include "core/widgets/snack_bars.h"
#include "core/widgets/view_actions.h"
#include "features/library/presentation/create_local_media.h"
#include "features/sync/presentation/sync_cubit.h"
#include "features/search/data/overview_backfill.h"
#include "l10n/texts.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QDir>
#include <QLoggingCategory>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

void qml_register_types_Korvel();

namespace korvel {

namespace {
// The steps of the start-up, for measuring it and for quitting at each one
// (QT_LOGGING_RULES=korvel.startup.debug=true).
Q_LOGGING_CATEGORY(lcStartup, "korvel.startup")

std::unique_ptr<QQmlEngine> &engineSlot()
{
    static std::unique_ptr<QQmlEngine> engine;
    return engine;
}

QPointer<QQuickItem> &rootSlot()
{
    static QPointer<QQuickItem> root;
    return root;
}

std::unique_ptr<QQmlComponent> &rootComponentSlot()
{
    static std::unique_ptr<QQmlComponent> component;
    return component;
}

void registerTypesOnce()
{
    static bool typesRegistered = false;
    if (!typesRegistered) {
        qml_register_types_Korvel();
        typesRegistered = true;
    }
}

QCoro::Task<void> rootViewLoaded()
{
    QPointer<QQmlComponent> component = rootComponentSlot().get();
    while (component && component->isLoading()) {
        co_await qCoro(component.data(), &QQmlComponent::statusChanged);
        // The shutdown releases the component.
        stopIfProgramEnding();
    }
    if (!component)
        throw StartupStopped();
    if (component->isError())
        throw std::runtime_error(component->errorString().toStdString());
}

// How many start-ups are still under way; the shutdown lets each reach its
// next step, where it stops.
int &startupsRunning()
{
    static int running = 0;
    return running;
}

struct StartupRunning {
    StartupRunning() { ++startupsRunning(); }
    ~StartupRunning() { --startupsRunning(); }
    StartupRunning(const StartupRunning &) = delete;
    StartupRunning &operator=(const StartupRunning &) = delete;
};

void mountRootView(QQuickWindow &window)
{
    auto &engine = engineSlot();
    QQmlComponent *component = rootComponentSlot().get();
    // Views built asynchronously (a cover's shimmer) are built in the time
    // each frame leaves over.
    engine->setIncubationController(new FrameIncubation(&window, engine.get()));
    // Covers decode off the UI thread; the engine owns the provider.
    engine->addImageProvider(QLatin1StringView(CoverImageProvider::providerId),
                             new CoverImageProvider(FileCoverStorage::defaultCoversDirectory(), &CoverCacheManager::instance()));
    // Compiling the root view imported the controls, so their theme is there
    // to change before the first button is made.
    useMixedCaseButtonLabels(*engine);
    // Placed in the window before it completes, so the curtain starts on screen.
    QObject *root = component->beginCreate(engine->rootContext());
    if (!root)
        throw std::runtime_error(component->errorString().toStdString());
    auto *item = qobject_cast<QQuickItem *>(root);
    if (!item) {
        delete root;
        throw std::runtime_error("root view is not an item");
    }
    item->setParent(window.contentItem());
    item->setParentItem(window.contentItem());
    rootSlot() = item;
    component->completeCreate();
    if (component->isError())
        throw std::runtime_error(component->errorString().toStdString());
    rootComponentSlot().reset();
}

// A library that can only be read is said so at once, in a snack bar that
// stays until dismissed.
void tellWhenReadOnly(QQmlEngine &engine)
{
    ServiceLocator &registry = serviceLocator();
    if (!registry.isRegistered<Database>() || !registry.get<Database>()->isReadOnly())
        return;
    auto *snackBars = engine.singletonInstance<SnackBars *>(qmlTypeId("Korvel", 1, 0, "SnackBars"));
    if (!snackBars)
        return;
    const AppLocalizations &texts = Texts::instance()->localizations();
    snackBars->show(texts.storageReadOnlyNotice(QDir::toNativeSeparators(AppDatabase::defaultDatabasePath())),
                    texts.actionHide(), [] {});
}
// Once the first frame (the curtain alone) is on screen: what may wait for
// the session bus or the keyring, and the background work. Sync runs by
// itself from here on.
QCoro::Task<void> startBehindTheCurtain(QPointer<QQuickWindow> window)
{
    co_await nextFrame(window);
    if (programEnding())
        co_return;
    ServiceLocator &registry = serviceLocator();
    if (registry.isRegistered<SettingsCubit>())
        spawn(registry.get<SettingsCubit>()->readCredential(), "reading the TMDB key");
    if (registry.isRegistered<SyncCubit>())
        spawn(registry.get<SyncCubit>()->start(), "starting sync");
    if (registry.isRegistered<OverviewBackfill>())
        registry.get<OverviewBackfill>()->start();
}
} // namespace

void preloadRootView()
{
    registerTypesOnce();
    auto &engine = engineSlot();
    engine = std::make_unique<QQmlEngine>();
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    rootComponentSlot() = std::make_unique<QQmlComponent>(
        engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Korvel/KorvelApp.qml")), QQmlComponent::Asynchronous);
}

QCoro::Task<void> appMain(PlatformServices platform, QQuickWindow &window)
{
    const StartupRunning running;
    setProgramEnding(false);
    if (!rootComponentSlot())
        preloadRootView();
    setGlobalStateObserver(std::make_shared<AppBlocObserver>());
    SystemAppearance::install(platform.systemSettings);
    KorvelAppState::installDeviceInfo(platform.deviceInfo);
    ViewActions::installUrlOpener(platform.urlOpener);
    KorvelAppState::installProgramRestart(platform.programRestart);
    KorvelAppState::installWipe([platform]() -> QCoro::Task<QStringList> {
        QStringList notWiped;
        for (AppDataLocation location : co_await wipeAllData(platform))
            notWiped << appDataLocationName(location);
        co_return notWiped;
    });
    CreateLocalMedia::installFileSelector(platform.fileSelector);
    CodeScanner::installCamera(platform.qrScanner);
    // A wipe that was cut short is finished before anything opens its data.
    std::optional<std::set<AppDataLocation>> finishedWipe;
    try {
        finishedWipe = co_await finishPendingWipe(platform);
    } catch (...) {
        qWarning().noquote() << "The interrupted data wipe was not finished:" << describeException(std::current_exception());
        finishedWipe = allAppDataLocations();
    }
    // After every awaited step: once the program is ending, the start-up
    // stops there and touches nothing the shutdown releases.
    stopIfProgramEnding();
    qCDebug(lcStartup) << "Filling the registry";
    co_await configureDependencies(platform);
    stopIfProgramEnding();
    // Before anything stores a cover again: files of an import or a sync
    // download that the end of the program cut short.
    if (serviceLocator().isRegistered<Database>()) {
        qCDebug(lcStartup) << "Clearing unused cover files";
        try {
            co_await clearUnusedCoverFiles(serviceLocator().get<Database>(), FileCoverStorage::defaultCoversDirectory());
        } catch (...) {
            qWarning().noquote() << "Unused cover files were not cleared:" << describeException(std::current_exception());
        }
        stopIfProgramEnding();
    }
    // Before the window shows: its first frame is the root view's.
    qCDebug(lcStartup) << "Loading the root view";
    co_await rootViewLoaded();
    {
        ServiceLocator &registry = serviceLocator();
        const bool customTitleBar = registry.get<SettingsCubit>()->state().titleBar == WindowTitleBar::korvel;
        spawn(registry.get<DesktopWindow>()->show(customTitleBar), "show window");
    }
    mountRootView(window);
    qCDebug(lcStartup) << "Root view mounted";
    tellWhenReadOnly(*engineSlot());
    if (finishedWipe) {
        // Said like the report of a wipe that ran through.
        if (KorvelAppState *state = KorvelAppState::of(rootSlot().data())) {
            QStringList notWiped;
            for (AppDataLocation location : *finishedWipe)
                notWiped << appDataLocationName(location);
            Q_EMIT state->restarted(notWiped, QString(), false);
        }
    }
    spawn(startBehindTheCurtain(&window), "starting behind the curtain");
}

void appShutdown()
{
    // A start-up still under way stops at its next step; it gets the event
    // loop back to reach it, so that what its current step made is released
    // by the start-up itself and not left half registered.
    setProgramEnding(true);
    if (startupsRunning() > 0
        && !runEventsUntil([] { return startupsRunning() == 0; }, QDeadlineTimer(std::chrono::seconds(5))))
        qWarning().noquote() << "Shutdown: the start-up did not stop within 5 s";
    // The event loop has ended; changes still being written get it back
    // until they are stored.
    if (!PendingWrites::drain(std::chrono::seconds(10)))
        qWarning().noquote() << "Shutdown: changes still being written after 10 s";
    // The views go before the engine that runs their bindings and animations.
    delete rootSlot().data();
    rootComponentSlot().reset();
    engineSlot().reset();
    // The wipe holds the platform services; they go with the program, not
    // with the static objects after it.
    KorvelAppState::installWipe({});
    KorvelAppState::installProgramRestart(nullptr);
    try {
        runBlocking(serviceLocator().reset());
    } catch (...) {
        qWarning().noquote() << "Shutdown failed:" << describeException(std::current_exception());
    }
    // A write the end of the program cut short (an export of a large
    // library) leaves no temporary file behind.
    removeUnfinishedTemporaryFiles();
}

} // namespace korvel
