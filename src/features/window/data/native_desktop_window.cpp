/*
 * Passes window commands to a shared WindowControl and turns its events into a stream of
 * WindowStatus values. Events and the snapshot taken for a watcher both write status_, so each
 * builds on what the other last learned. Without a control the commands finish without effect and
 * the status keeps its defaults. dispose() ends the event connection and the stream, and the
 * destructor runs it as well.
 */
#include "features/window/data/native_desktop_window.h"

#include "core/storage/watch_stream.h"

namespace korvel {

NativeDesktopWindow::NativeDesktopWindow(std::shared_ptr<WindowControl> control)
    : control_(std::move(control))
{
    // The control is both sender and context object, and being shared it may outlive this window.
    // The disconnect in dispose() is what keeps the lambda from using a dead this.
    if (control_)
        listener_ = QObject::connect(control_.get(), &WindowControl::windowEvent, control_.get(),
                                     [this](WindowControl::Event event) { onWindowEvent(event); });
}

NativeDesktopWindow::~NativeDesktopWindow()
{
    dispose();
}

void NativeDesktopWindow::onWindowEvent(WindowControl::Event event)
{
    // Each event changes one flag; the copy carries over the other two.
    WindowStatus next = status_;
    switch (event) {
    case WindowControl::Event::focus:
        next.focused = true;
        break;
    case WindowControl::Event::blur:
        next.focused = false;
        break;
    case WindowControl::Event::maximize:
        next.maximized = true;
        break;
    case WindowControl::Event::unmaximize:
        next.maximized = false;
        break;
    case WindowControl::Event::enterFullScreen:
        next.fullScreen = true;
        break;
    case WindowControl::Event::leaveFullScreen:
        next.fullScreen = false;
        break;
    }
    // Stored before it is published, so status() already agrees with the value a watcher receives.
    status_ = next;
    statuses_.add(next);
}

QCoro::Task<void> NativeDesktopWindow::show(bool customTitleBar)
{
    if (!control_)
        co_return;
    // The window keeps the frame the host gave it; only its state is reset,
    // so a window left maximised or in full screen opens normal.
    control_->prepareToShow(customTitleBar, minimumSize);
    control_->show();
    control_->focus();
}

QCoro::Task<void> NativeDesktopWindow::useCustomTitleBar(bool on)
{
    if (control_)
        control_->setTitleBarHidden(on);
    // Nothing here waits; the co_return is what makes this function a coroutine and gives the
    // caller a task.
    co_return;
}

QCoro::Task<void> NativeDesktopWindow::startDragging()
{
    if (control_)
        control_->startDragging();
    co_return;
}

QCoro::Task<void> NativeDesktopWindow::startResizing(Qt::Edges edges)
{
    if (control_)
        control_->startResizing(edges);
    co_return;
}

QCoro::Task<void> NativeDesktopWindow::toggleMaximize()
{
    if (!control_)
        co_return;
    // Asks the control rather than status_, which changes only with an event or a snapshot.
    if (control_->isMaximized())
        control_->unmaximize();
    else
        control_->maximize();
}

QCoro::Task<void> NativeDesktopWindow::minimize()
{
    if (control_)
        control_->minimize();
    co_return;
}

QCoro::Task<void> NativeDesktopWindow::close()
{
    if (control_)
        control_->close();
    co_return;
}

QCoro::Task<void> NativeDesktopWindow::setBrightness(Brightness brightness)
{
    if (control_)
        control_->setBrightness(brightness == Brightness::dark);
    co_return;
}

Subscription NativeDesktopWindow::watchStatus(StreamHandlers<WindowStatus> handlers)
{
    // The snapshot reads what the window system says now; focus is only
    // known from its events.
    auto load = [this]() -> QCoro::Task<WindowStatus> {
        WindowStatus fresh = status_;
        if (control_) {
            fresh.maximized = control_->isMaximized();
            fresh.fullScreen = control_->isFullScreen();
        }
        // Kept for the next event to build on: if the window was already maximised, a later blur
        // reports focused false with maximized true.
        status_ = fresh;
        co_return fresh;
    };
    return watchStream<WindowStatus>(statuses_, load, std::move(handlers));
}

QCoro::Task<std::optional<WindowButtonSide>> NativeDesktopWindow::systemButtonSide()
{
    if (!control_)
        co_return std::nullopt;
    // Kept alive while the desktop is asked; the window may be disposed meanwhile.
    std::shared_ptr<WindowControl> control = control_;
    switch (co_await control->buttonPlacement()) {
    case WindowButtonPlacement::left:
        co_return WindowButtonSide::left;
    case WindowButtonPlacement::right:
        co_return WindowButtonSide::right;
    case WindowButtonPlacement::unknown:
        // An unknown placement ends as nullopt, the same answer as without a control.
        break;
    }
    co_return std::nullopt;
}

void NativeDesktopWindow::dispose()
{
    if (listener_)
        QObject::disconnect(listener_);
    // Emptied so that a second call, such as the destructor's after an explicit dispose(), skips
    // the disconnect.
    listener_ = {};
    statuses_.close();
}

} // namespace korvel
