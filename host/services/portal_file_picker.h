#pragma once

#include "core/platform/file_picker.h"

#include <QDBusConnection>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QWindow;

namespace korvel {

// The desktop's own file dialog through the file chooser portal
// (org.freedesktop.portal.FileChooser), with the fallback picker where the
// desktop has none: no bus yet, no portal, or a portal that fails the call.
// Whether the portal is there is asked once, at the first dialog, without
// waiting for longer than `probeTimeout`; nothing at start-up waits for it.
// The desktop's save dialog asks itself before it replaces a file.
class PortalFilePicker final : public FilePicker {
public:
    // The bus to ask; none while there is none (yet).
    using BusProvider = std::function<std::optional<QDBusConnection>()>;

    PortalFilePicker(BusProvider bus, std::shared_ptr<FilePicker> fallback, QWindow *window = nullptr,
                     std::chrono::milliseconds probeTimeout = std::chrono::seconds(5));

    QCoro::Task<std::optional<QString>> choose(FileRequest request) override;

    // The last dialog was the desktop's own.
    bool usedPortal() const { return usedPortal_; }

private:
    QCoro::Task<bool> portalAvailable(QDBusConnection bus);
    // None when the portal failed to show a dialog or went away with it open
    // (the fallback is used then); closed by the person: no path.
    QCoro::Task<std::optional<std::optional<QString>>> askPortal(QDBusConnection bus, FileRequest request);

    BusProvider bus_;
    std::shared_ptr<FilePicker> fallback_;
    QPointer<QWindow> window_;
    std::chrono::milliseconds probeTimeout_;
    std::optional<bool> available_;
    bool usedPortal_ = false;
    int requests_ = 0;
};

} // namespace korvel
