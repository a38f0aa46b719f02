#pragma once

#include "core/platform/window_control.h"

#include <QQuickWindow>
#include <QStringList>

namespace korvel::test {

// A window control over a plain window that records what the logic asked of
// it (calls, in order) and reports the window events a test sends.
class FakeWindowControl final : public WindowControl {
    Q_OBJECT
public:
    explicit FakeWindowControl(QQuickWindow *window = nullptr)
        : window_(window)
    {
    }
    QQuickWindow *window() const override { return window_; }
    void prepareToShow(bool titleBarHidden, QSize minimumSize) override;
    void show() override;
    void focus() override { calls << QStringLiteral("focus"); }
    void setTitleBarHidden(bool hidden) override;
    void startDragging() override { calls << QStringLiteral("startDragging"); }
    void startResizing(Qt::Edges edges) override;
    bool isMaximized() const override { return maximized; }
    void maximize() override;
    void unmaximize() override;
    void minimize() override { calls << QStringLiteral("minimize"); }
    bool isFullScreen() const override { return fullScreen; }
    void close() override { calls << QStringLiteral("close"); }
    void setBrightness(bool dark) override;
    QCoro::Task<WindowButtonPlacement> buttonPlacement() override;

    // Sends a window event as the window system would, with the state the
    // event stands for.
    void send(Event event);

    QStringList calls;
    int shows = 0;
    bool maximized = false;
    bool fullScreen = false;
    bool titleBarHidden = false;
    WindowButtonPlacement placement = WindowButtonPlacement::unknown;

private:
    QQuickWindow *window_;
};

} // namespace korvel::test
