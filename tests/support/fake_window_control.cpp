/*
 * Records window requests as text in `calls` and mirrors the resulting state in plain flags,
 * touching a real window only to set its minimum size and show it. Maximizing and unmaximizing
 * pass through send(), the same path a test uses to imitate the window system, so both update the
 * flag and emit the event.
 */
#include "support/fake_window_control.h"

namespace korvel::test {

void FakeWindowControl::prepareToShow(bool hidden, QSize minimumSize)
{
    // A hidden title bar with a minimum of 800 by 600 is recorded as "prepareToShow(hidden,
    // 800x600)".
    calls << QStringLiteral("prepareToShow(%1, %2x%3)")
                 .arg(hidden ? QStringLiteral("hidden") : QStringLiteral("normal"))
                 .arg(minimumSize.width())
                 .arg(minimumSize.height());
    titleBarHidden = hidden;
    maximized = false;
    fullScreen = false;
    // The window is optional; without one the call is still recorded.
    if (window_)
        window_->setMinimumSize(minimumSize);
}

void FakeWindowControl::show()
{
    calls << QStringLiteral("show");
    ++shows;
    if (window_)
        window_->show();
}

void FakeWindowControl::setTitleBarHidden(bool hidden)
{
    calls << (hidden ? QStringLiteral("titleBar(hidden)") : QStringLiteral("titleBar(normal)"));
    titleBarHidden = hidden;
}

void FakeWindowControl::startResizing(Qt::Edges edges)
{
    // Edges are logged as their combined flag value: top (1) with left (2) gives
    // "startResizing(3)".
    calls << QStringLiteral("startResizing(%1)").arg(int(edges));
}

void FakeWindowControl::maximize()
{
    calls << QStringLiteral("maximize");
    send(Event::maximize);
}

void FakeWindowControl::unmaximize()
{
    calls << QStringLiteral("unmaximize");
    send(Event::unmaximize);
}

void FakeWindowControl::setBrightness(bool dark)
{
    calls << (dark ? QStringLiteral("brightness(dark)") : QStringLiteral("brightness(light)"));
}

QCoro::Task<WindowButtonPlacement> FakeWindowControl::buttonPlacement()
{
    co_return placement;
}

// Adds nothing to `calls`, so events sent by a test stay apart from requests made by the logic.
void FakeWindowControl::send(Event event)
{
    switch (event) {
    case Event::maximize:
        maximized = true;
        break;
    case Event::unmaximize:
        maximized = false;
        break;
    case Event::enterFullScreen:
        fullScreen = true;
        break;
    case Event::leaveFullScreen:
        fullScreen = false;
        break;
    case Event::focus:
    case Event::blur:
        break;
    }
    // Emitted after the flags change, so a directly connected slot that asks isMaximized() or
    // isFullScreen() sees the new state.
    Q_EMIT windowEvent(event);
}

} // namespace korvel::test
