#pragma once

#include "core/platform/window_control.h"

#include <QPointer>
#include <QQuickWindow>
#include <memory>

namespace korvel {

class PortalSystemSettings;

// Where a GNOME-style button layout ("appmenu:minimize,maximize,close",
// buttons before the colon on the left) puts the window buttons: the side of
// the close button, else of any other window button; unknown without one.
WindowButtonPlacement buttonPlacementOf(const QString &layout);

// The main window through Qt: the title bar is the window system's frame,
// switched with Qt::FramelessWindowHint; moving and resizing are handed to
// the window system; focus and state changes of the window become events.
class QtWindowControl final : public WindowControl {
    Q_OBJECT
public:
    // `desktop` tells where the desktop puts window buttons; may be null.
    explicit QtWindowControl(QQuickWindow *window, std::shared_ptr<PortalSystemSettings> desktop = {});

    QQuickWindow *window() const override { return window_; }
    void prepareToShow(bool titleBarHidden, QSize minimumSize) override;
    void show() override;
    void focus() override;
    void setTitleBarHidden(bool hidden) override;
    void startDragging() override;
    void startResizing(Qt::Edges edges) override;
    bool isMaximized() const override;
    void maximize() override;
    void unmaximize() override;
    void minimize() override;
    bool isFullScreen() const override;
    void close() override;
    void setBrightness(bool dark) override;
    QCoro::Task<WindowButtonPlacement> buttonPlacement() override;

private:
    void statesChanged();

    QPointer<QQuickWindow> window_;
    std::shared_ptr<PortalSystemSettings> desktop_;
    Qt::WindowStates states_;
};

} // namespace korvel
