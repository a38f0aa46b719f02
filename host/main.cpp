#include "main_window.h"
#include "quit_signals.h"
#include "screenshot.h"
#include "services/qt_incoming_links.h"
#include "services/qt_services.h"
#include "services/session_bus_probe.h"
#include "single_instance.h"
#include "startup_probe.h"
#include "startup_error.h"

#include "main/app_main.h"
#include "main/startup_failure.h"
#include "app/theme_mode_builder.h"
#include "core/async/program_end.h"
#include "core/di/service_locator.h"
#include "core/platform/system_settings.h"
#include "features/settings/presentation/settings_cubit.h"
#include "core/state/state_holder.h"
#include "core/storage/app_paths.h"

#include <QElapsedTimer>
#include <QFontDatabase>
#include <QImageReader>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickStyle>
#include <QThreadPool>
#include <QTimer>
#include <cstdio>

Q_LOGGING_CATEGORY(lcHost, "korvel.host")

namespace {
// The error window's appearance: the program's own theme setting when the
// settings were read before the start failed, else the desktop's.
bool startupErrorDark(const korvel::PlatformServices &services)
{
    try {
        korvel::ServiceLocator &registry = korvel::serviceLocator();
        if (registry.isRegistered<korvel::SettingsCubit>()) {
            const korvel::AppSettings settings = registry.get<korvel::SettingsCubit>()->state();
            return korvel::ThemeModeBuilder(settings.themeMode, settings.darkSchedule).isDark();
        }
    } catch (...) {
        // The settings are what failed: the desktop decides.
    }
    return services.systemSettings && services.systemSettings->darkMode();
}
} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    QGuiApplication::setOrganizationName(QStringLiteral("Korvel"));
    QGuiApplication::setApplicationName(QStringLiteral("korvel"));
    QGuiApplication::setApplicationVersion(QStringLiteral(KORVEL_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("korvel"));

    // First of all, before the display, the database or the session bus: a
    // second start on the same data folder hands its arguments to the
    // running program and ends.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    korvel::SingleInstance instance(korvel::AppPaths::dataDirectory());
    const korvel::SingleInstance::Role role = instance.claim(arguments);
    switch (role) {
    case korvel::SingleInstance::Role::handedOver:
        return 0;
    case korvel::SingleInstance::Role::failed:
        std::fprintf(stderr, "%s\n", qPrintable(instance.errorString()));
        return 1;
    case korvel::SingleInstance::Role::heldElsewhere:
    case korvel::SingleInstance::Role::lockUnusable: {
        // Told in a window, as a start from the desktop has no terminal;
        // nothing of the folder is opened.
        std::fprintf(stderr, "%s\n", qPrintable(instance.errorString()));
        korvel::hideSilentSessionBus(std::chrono::milliseconds(1000));
        QGuiApplication app(argc, argv);
        QQuickStyle::setStyle(QStringLiteral("Material"));
        const korvel::StartupFailureText text = role == korvel::SingleInstance::Role::lockUnusable
                                                    ? korvel::describeLockUnusable(instance.lockProblem())
                                                    : korvel::describeLibraryInUse();
        qCCritical(lcHost).noquote() << text.message;
        korvel::showStartupError(text.title, text.message);
        return 1;
    }
    case korvel::SingleInstance::Role::primary:
        break;
    }

    // The toolkit's accessibility bridge would wait for good on a session bus
    // that never answers; asked before the first thread starts.
    if (korvel::hideSilentSessionBus(std::chrono::milliseconds(1000)))
        std::fprintf(stderr, "The session bus does not answer; Korvel starts without it\n");

    // The file dialogs are the desktop's (through its portal) or our own in
    // Qt Quick: no widgets.
    QGuiApplication app(argc, argv);
    // The controls' style asks for the default font while the root view's
    // files load on the engine's thread: the font database (fontconfig reads
    // its configuration, milliseconds) is filled meanwhile on another thread.
    QThreadPool::globalInstance()->start([] { QFontDatabase::families(); });
    QQuickStyle::setStyle(QStringLiteral("Material"));
    korvel::preloadRootView();
    app.setQuitOnLastWindowClosed(true);
    korvel::quitOnTerminationSignals();

    korvel::MainWindow window;
    if (!instance.listen())
        qCWarning(lcHost).noquote() << "Later starts cannot hand over:" << instance.errorString();
    QObject::connect(&instance, &korvel::SingleInstance::argumentsReceived, &window,
                     [&window](const QStringList &handed) {
                         qCInfo(lcHost) << "Another start handed over" << handed.size() << "arguments";
                         korvel::bringToFront(window);
                     });
    korvel::probeStartupForBench(window);
    korvel::PlatformServices services = korvel::buildPlatformServices(window);
    if (auto camera = korvel::screenshotCamera())
        services.qrScanner = std::move(camera);
    if (auto keyring = korvel::screenshotKeyring())
        services.secureStore = std::move(keyring);
    // Links a later start handed over go where the links of this start went.
    if (auto links = std::dynamic_pointer_cast<korvel::QtIncomingLinkSource>(services.incomingLinks))
        QObject::connect(&instance, &korvel::SingleInstance::argumentsReceived, links.get(),
                         &korvel::QtIncomingLinkSource::receiveArguments);
    // For measuring start-up (QT_LOGGING_RULES=korvel.host.debug=true).
    // Single shot: the render thread may send the signal again before the
    // first one is delivered here.
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [&sinceStart] { qCDebug(lcHost) << "First frame" << sinceStart.elapsed() << "ms after start"; },
        Qt::SingleShotConnection);

    // The first picture Qt Quick reads itself (a symbol given by its file or
    // data address) has every image format plug-in loaded, with the
    // libraries behind them: tens of milliseconds, which would fall into one
    // of the curtain's frames while the library screen is built behind it.
    // Loaded on another thread once the first frame, which needs none of
    // them, is out (posted: after everyone has heard of that frame).
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [&window] {
            QMetaObject::invokeMethod(
                &window, [] { QThreadPool::globalInstance()->start([] { QImageReader::supportedImageFormats(); }); },
                Qt::QueuedConnection);
        },
        Qt::SingleShotConnection);

    int status = 0;
    bool failed = false;
    auto start = [&]() -> QCoro::Task<void> {
        try {
            co_await korvel::appMain(services, window);
            korvel::captureScreenWhenReady(window);
            // bench/bench_startup times the start to the first frame of the
            // mounted root view.
            if (qEnvironmentVariableIsSet("KORVEL_BENCH_FIRST_FRAME")) {
                QObject::connect(
                    &window, &QQuickWindow::frameSwapped, &window,
                    [&window] {
                        std::fputs("first-frame\n", stdout);
                        std::fflush(stdout);
                        window.close();
                    },
                    Qt::SingleShotConnection);
                window.update();
            }
            // Automated checks start the program and close its window again.
            if (qEnvironmentVariableIsSet("KORVEL_QUIT_AFTER_START"))
                QTimer::singleShot(200, &window, [&window] { window.close(); });
        } catch (const korvel::StartupStopped &) {
            // Asked to quit while starting: the shutdown has it from here.
            qCDebug(lcHost) << "Start-up stopped: the program is ending";
        } catch (...) {
            if (korvel::programEnding()) {
                // Nobody is left to read a window: the program is ending.
                qCWarning(lcHost).noquote() << "Start-up failed while the program ended:"
                                            << korvel::describeException(std::current_exception());
                co_return;
            }
            failed = true;
            qCCritical(lcHost).noquote() << "Start-up failed:" << korvel::describeException(std::current_exception());
            const korvel::StartupFailureText text = korvel::describeStartupFailure(std::current_exception());
            qCCritical(lcHost).noquote() << text.message;
            korvel::showStartupError(text.title, text.message, startupErrorDark(services));
            QCoreApplication::exit(1);
        }
    };
    auto task = start();
    if (!failed || !task.isReady())
        status = app.exec();
    if (failed)
        status = 1;
    korvel::endOnTerminationSignalsDuringShutdown(status);
    korvel::appShutdown();
    // Only after the shutdown: the new instance finds the database closed.
    korvel::QtProgramRestart::startAgainIfAsked();
    return status;
}
