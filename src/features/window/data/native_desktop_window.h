#pragma once

#include "core/platform/window_control.h"
#include "features/window/domain/desktop_window.h"

#include <QMetaObject>
#include <QSize>
#include <memory>

namespace korvel {

// The desktop window over the host's window control. It follows the window
// system's events from construction until dispose(). Without a window
// control (a program wired for tests) it is not supported and does nothing.
class NativeDesktopWindow final : public DesktopWindow {
public:
    static constexpr QSize minimumSize{400, 500};

    explicit NativeDesktopWindow(std::shared_ptr<WindowControl> control);
    ~NativeDesktopWindow() override;

    bool isSupported() const override { return control_ != nullptr; }
    QCoro::Task<void> show(bool customTitleBar) override;
    QCoro::Task<void> useCustomTitleBar(bool on) override;
    QCoro::Task<void> startDragging() override;
    QCoro::Task<void> startResizing(Qt::Edges edges) override;
    QCoro::Task<void> toggleMaximize() override;
    QCoro::Task<void> minimize() override;
    QCoro::Task<void> close() override;
    QCoro::Task<void> setBrightness(Brightness brightness) override;
    Subscription watchStatus(StreamHandlers<WindowStatus> handlers) override;
    QCoro::Task<std::optional<WindowButtonSide>> systemButtonSide() override;
    void dispose() override;

    const WindowStatus &status() const { return status_; }

private:
    void onWindowEvent(WindowControl::Event event);

    std::shared_ptr<WindowControl> control_;
    Broadcast<WindowStatus> statuses_;
    WindowStatus status_;
    QMetaObject::Connection listener_;
};

} // namespace korvel
