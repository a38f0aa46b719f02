#pragma once

#include "core/platform/window_control.h"
#include "services/window_placement.h"

#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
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
    // With a `placementFile` the window opens where it was left (size,
    // position, maximised), and its place is written there when the program
    // ends.
    explicit QtWindowControl(QQuickWindow *window, std::shared_ptr<PortalSystemSettings> desktop = {},
                             QString placementFile = {});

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

    // Writes where the window is now to the placement file.
    bool savePlacement() const;

private:
    void statesChanged();
    void geometryChanged();

    QPointer<QQuickWindow> window_;
    std::shared_ptr<PortalSystemSettings> desktop_;
    Qt::WindowStates states_;
    QString placementFile_;
    // Where the window was left, until it opens there.
    std::optional<WindowPlacement> left_;
    // The window's frame when last neither maximised nor full screen; a
    // change counts once it has held a moment, since the window system may
    // report the frame of a maximised window before its state.
    QRect normalGeometry_;
    QRect pendingGeometry_;
    QTimer settled_;
};

} // namespace korvel
