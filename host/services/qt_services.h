#pragma once

#include "core/platform/app_version.h"
#include "core/platform/device_info.h"
#include "core/platform/platform_services.h"
#include "core/platform/program_restart.h"
#include "core/platform/screen_geometry.h"
#include "core/platform/url_opener.h"
#include "services/qt_window_control.h"

#include <QPointer>
#include <QQuickWindow>

namespace korvel {

class QtAppVersionSource final : public AppVersionSource {
public:
    QCoro::Task<AppVersion> read() override;
};

class QtDeviceInfo final : public DeviceInfo {
public:
    QStringList preferredLanguages() const override;
    QString platformDisplayName() const override;
};

class QtUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl &url) override;
};

class QtScreenGeometry final : public ScreenGeometry {
public:
    explicit QtScreenGeometry(QQuickWindow *window);
    QRect availableGeometry() const override;

private:
    QPointer<QQuickWindow> window_;
};

// Ends the event loop; once main() has shut the logic down it starts the
// program again with the same arguments (startAgainIfAsked).
class QtProgramRestart final : public ProgramRestart {
public:
    void restart() override;
    static bool requested();
    // Starts the new instance when a restart was asked for.
    static void startAgainIfAsked();
};

// Builds the services in their fixed order for the given main window.
PlatformServices buildPlatformServices(QQuickWindow &window);

} // namespace korvel
