/*
 * Supplies the Qt-backed platform services and gathers them, with those of other files, into one
 * PlatformServices for the main window. The small sources ask Qt afresh at each call and keep no
 * copy of the answer. Restarting takes two steps joined by a process-wide flag: a request sets it
 * and ends the event loop, and startAgainIfAsked() later launches the new process.
 */
#include "services/qt_services.h"

#include "core/widgets/quick_file_picker.h"
#include "services/portal_file_picker.h"
#include "services/qt_file_selector.h"
#include "services/qt_incoming_links.h"
#include "services/qt_preference_store.h"
#include "services/qt_secure_store.h"
#include "core/qr/camera_module.h"
#include "services/portal_system_settings.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QProcess>
#include <QSysInfo>
#include <QScreen>

namespace korvel {

QCoro::Task<AppVersion> QtAppVersionSource::read()
{
    co_return AppVersion{QCoreApplication::applicationVersion(), QStringLiteral(KORVEL_BUILD_NUMBER)};
}

QStringList QtDeviceInfo::preferredLanguages() const
{
    return QLocale::system().uiLanguages();
}

QString QtDeviceInfo::platformDisplayName() const
{
    // Qt gives the kernel name in lower case; one not matched here, such as "freebsd", gets the
    // base class's answer.
    const QString kernel = QSysInfo::kernelType();
    if (kernel == QLatin1String("linux"))
        return QStringLiteral("Linux");
    if (kernel == QLatin1String("darwin"))
        return QStringLiteral("macOS");
    if (kernel == QLatin1String("winnt"))
        return QStringLiteral("Windows");
    return DeviceInfo::platformDisplayName();
}

bool QtUrlOpener::open(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

QtScreenGeometry::QtScreenGeometry(QQuickWindow *window)
    : window_(window)
{
}

QRect QtScreenGeometry::availableGeometry() const
{
    // Without a window the primary screen stands in; with no screen at all the result is an empty
    // rectangle.
    QScreen *screen = window_ ? window_->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

namespace {
bool &restartRequested()
{
    static bool requested = false;
    return requested;
}
} // namespace

void QtProgramRestart::restart()
{
    // Set before the loop is told to end, so that code running after it finds the request.
    restartRequested() = true;
    QCoreApplication::exit(0);
}

bool QtProgramRestart::requested()
{
    return restartRequested();
}

void QtProgramRestart::startAgainIfAsked()
{
    if (!restartRequested())
        return;
    // Needs the application object still alive for its path and arguments. The program path is cut
    // off because startDetached() puts it in front itself: "korvel a b" passes on "a b".
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1)))
        qCritical() << "Korvel could not start again; start it by hand.";
}

PlatformServices buildPlatformServices(QQuickWindow &window)
{
    PlatformServices services;
    services.incomingLinks = std::make_shared<QtIncomingLinkSource>(QCoreApplication::arguments().mid(1));
    services.deviceInfo = std::make_shared<QtDeviceInfo>();
    // The desktop's file dialog where it has one, else ours in the window.
    auto desktop = std::make_shared<PortalSystemSettings>();
    // Turns null when the window is destroyed, so the picker's callback never returns a dangling
    // pointer.
    const QPointer<QQuickWindow> dialogWindow(&window);
    auto ownDialog = std::make_shared<QuickFilePicker>([dialogWindow]() -> QQuickWindow * { return dialogWindow; });
    services.filePicker = std::make_shared<PortalFilePicker>([desktop] { return desktop->bus(); }, ownDialog, &window);
    // Wraps the picker set just above, so that one must be assigned first.
    services.fileSelector = std::make_shared<QtFileSelector>(services.filePicker);
    services.secureStore = std::make_shared<QtKeychainSecureStore>();
    services.qrScanner = std::make_shared<ModuleCamera>([](CameraModule &module) { return module.systemCamera(); });
    services.appVersion = std::make_shared<QtAppVersionSource>();
    services.screenGeometry = std::make_shared<QtScreenGeometry>(&window);
    services.preferences = std::make_shared<QtPreferenceStoreFactory>();
    services.urlOpener = std::make_shared<QtUrlOpener>();
    services.windowControl = std::make_shared<QtWindowControl>(&window, desktop, windowPlacementFile());
    services.systemSettings = desktop;
    services.programRestart = std::make_shared<QtProgramRestart>();
    return services;
}

} // namespace korvel
