/*
 * Drives one QQuickWindow and turns its focus and state changes into events. With a placement
 * file, the saved place is read at construction, applied by prepareToShow(), and used up by
 * show(), so prepareToShow() has to come first. Later moves and resizes pass through
 * pendingGeometry_ and a short timer before they count as the normal frame, which is written once
 * when the program quits. The window is held weakly, so the methods check it before use and do
 * nothing once it is gone.
 */
#include "services/qt_window_control.h"

#include "services/portal_system_settings.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QGuiApplication>
#include <QScreen>
#include <QLoggingCategory>

namespace korvel {

Q_LOGGING_CATEGORY(lcWindow, "korvel.window")

WindowButtonPlacement buttonPlacementOf(const QString &layout)
{
    // Without a colon the whole text counts as the left side, so "close" alone gives left.
    const qsizetype colon = layout.indexOf(QLatin1Char(':'));
    const QString left = colon < 0 ? layout : layout.left(colon);
    const QString right = colon < 0 ? QString() : layout.mid(colon + 1);
    auto names = [](const QString &side) {
        QStringList result;
        for (const QString &name : side.split(QLatin1Char(','), Qt::SkipEmptyParts))
            result << name.trimmed();
        return result;
    };
    const QStringList leftNames = names(left);
    const QStringList rightNames = names(right);
    // The close button decides before the others are looked at: "minimize:maximize,close" gives
    // right although a button stands on the left.
    if (leftNames.contains(QLatin1String("close")))
        return WindowButtonPlacement::left;
    if (rightNames.contains(QLatin1String("close")))
        return WindowButtonPlacement::right;
    // Maximise is asked on both sides before minimise, so "minimize:maximize" gives right.
    for (const char *other : {"maximize", "minimize"}) {
        if (leftNames.contains(QLatin1String(other)))
            return WindowButtonPlacement::left;
        if (rightNames.contains(QLatin1String(other)))
            return WindowButtonPlacement::right;
    }
    return WindowButtonPlacement::unknown;
}

QtWindowControl::QtWindowControl(QQuickWindow *window, std::shared_ptr<PortalSystemSettings> desktop,
                                 QString placementFile)
    : window_(window)
    , desktop_(std::move(desktop))
    , states_(window ? window->windowStates() : Qt::WindowStates())
    , placementFile_(std::move(placementFile))
{
    if (!window)
        return;
    connect(window, &QWindow::activeChanged, this,
            [this] { Q_EMIT windowEvent(window_ && window_->isActive() ? Event::focus : Event::blur); });
    connect(window, &QWindow::windowStateChanged, this, &QtWindowControl::statesChanged);
    // Without a file no frame is tracked and nothing is written at the end.
    if (placementFile_.isEmpty())
        return;
    left_ = loadWindowPlacement(placementFile_);
    settled_.setSingleShot(true);
    // Each further change starts the 400 ms again, so a drag yields one frame, taken after it has
    // come to rest.
    settled_.setInterval(400);
    connect(&settled_, &QTimer::timeout, this, [this] {
        // The state is looked at again here, as it may have changed since the frame was noted.
        if (window_ && window_->windowStates() == Qt::WindowNoState)
            normalGeometry_ = pendingGeometry_;
    });
    for (auto signal : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        connect(window, signal, this, &QtWindowControl::geometryChanged);
    // Written once at the end, as the window system's restorable state is.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        // A window that never had a settled normal frame writes nothing, which leaves the place
        // saved before in the file.
        if (window_ && normalGeometry_.isValid() && !savePlacement())
            qCWarning(lcWindow) << "The window's place could not be kept for the next start";
    });
}

void QtWindowControl::geometryChanged()
{
    // Frames set while the window is hidden are ignored, which is why prepareToShow() fills
    // normalGeometry_ itself.
    if (!window_ || !window_->isVisible() || window_->windowStates() != Qt::WindowNoState)
        return;
    pendingGeometry_ = window_->geometry();
    settled_.start();
}

bool QtWindowControl::savePlacement() const
{
    if (!window_)
        return false;
    // A maximised window is saved with the frame it goes back to, not the one it fills the screen
    // with. The current frame serves only while no normal one is known.
    const QRect normal = normalGeometry_.isValid() ? normalGeometry_ : window_->geometry();
    return saveWindowPlacement(placementFile_,
                               WindowPlacement{normal, window_->windowStates().testFlag(Qt::WindowMaximized)});
}

void QtWindowControl::statesChanged()
{
    if (!window_)
        return;
    const Qt::WindowStates now = window_->windowStates();
    const Qt::WindowStates before = states_;
    // Stored before the events go out, so a handler that changes the state again is compared with
    // the current one.
    states_ = now;
    // A frame noted just before this change may already be the maximised one, so it must not
    // become the normal frame.
    if (now != Qt::WindowNoState)
        settled_.stop();
    // The flags are compared one by one: going from maximised alone to full screen alone emits
    // unmaximize, then enterFullScreen.
    if (before.testFlag(Qt::WindowMaximized) != now.testFlag(Qt::WindowMaximized))
        Q_EMIT windowEvent(now.testFlag(Qt::WindowMaximized) ? Event::maximize : Event::unmaximize);
    if (before.testFlag(Qt::WindowFullScreen) != now.testFlag(Qt::WindowFullScreen))
        Q_EMIT windowEvent(now.testFlag(Qt::WindowFullScreen) ? Event::enterFullScreen : Event::leaveFullScreen);
}

void QtWindowControl::prepareToShow(bool titleBarHidden, QSize minimumSize)
{
    if (!window_)
        return;
    setTitleBarHidden(titleBarHidden);
    window_->setWindowStates(Qt::WindowNoState);
    window_->setMinimumSize(minimumSize);
    // Grows each side only as needed: 800x500 with a minimum of 900x400 becomes 900x500.
    window_->resize(window_->size().expandedTo(minimumSize));
    if (left_) {
        QList<QRect> screens;
        // The primary screen goes first because placeOnScreens() falls back to the first entry
        // when the saved frame lies on no screen.
        if (QScreen *primary = QGuiApplication::primaryScreen())
            screens << primary->availableGeometry();
        for (QScreen *screen : QGuiApplication::screens()) {
            if (screen != QGuiApplication::primaryScreen())
                screens << screen->availableGeometry();
        }
        // Kept at once, so a window that is never moved still has a valid frame to save at the
        // end.
        normalGeometry_ = placeOnScreens(left_->geometry, minimumSize, screens);
        window_->setGeometry(normalGeometry_);
    }
}

void QtWindowControl::show()
{
    if (!window_)
        return;
    // Maximised as it was left, the first time only.
    const bool maximized = left_ && left_->maximized;
    // Cleared only after the flag is read; a later prepareToShow() and show() then leave the
    // window where the user has put it.
    left_.reset();
    // Shown in its normal frame first, which it then goes back to.
    window_->show();
    if (maximized)
        window_->showMaximized();
}

void QtWindowControl::focus()
{
    if (window_) {
        window_->raise();
        window_->requestActivate();
    }
}

void QtWindowControl::setTitleBarHidden(bool hidden)
{
    if (!window_ || window_->flags().testFlag(Qt::FramelessWindowHint) == hidden)
        return;
    window_->setFlag(Qt::FramelessWindowHint, hidden);
}

void QtWindowControl::startDragging()
{
    // A refusal is only logged; the caller is not told.
    if (window_ && !window_->startSystemMove())
        qCDebug(lcWindow) << "The window system does not move windows for the program";
}

void QtWindowControl::startResizing(Qt::Edges edges)
{
    if (window_ && !window_->startSystemResize(edges))
        qCDebug(lcWindow) << "The window system does not resize windows for the program";
}

bool QtWindowControl::isMaximized() const
{
    return window_ && window_->windowStates().testFlag(Qt::WindowMaximized);
}

void QtWindowControl::maximize()
{
    if (!window_)
        return;
    // Taken before the request, as the check below needs the old frame to tell whether anything
    // happened.
    const QRect before = window_->geometry();
    window_->showMaximized();
    // Qt reports the new state at once, whether or not a window manager
    // carries it out; without one the frame stays as it was. Then the state
    // goes back, so that what shows (the maximise button) follows the window.
    QTimer::singleShot(1500, this, [this, before] {
        // The window is gone, has left the state meanwhile, or has a new frame: in each case there
        // is nothing to take back.
        if (!window_ || !isMaximized() || window_->geometry() != before)
            return;
        const QScreen *screen = window_->screen();
        // A window that already filled its screen keeps its frame when maximised, so an unchanged
        // frame proves nothing here.
        if (screen && (before == screen->availableGeometry() || before == screen->geometry()))
            return;
        qCDebug(lcWindow) << "The window system did not maximise the window";
        // Only the maximised flag is cleared, others such as full screen stay. The change comes
        // back through statesChanged(), which emits unmaximize.
        window_->setWindowStates(window_->windowStates() & ~Qt::WindowMaximized);
    });
}

void QtWindowControl::unmaximize()
{
    // Clears the full screen state as well, not just the maximised one.
    if (window_)
        window_->showNormal();
}

void QtWindowControl::minimize()
{
    if (window_)
        window_->showMinimized();
}

bool QtWindowControl::isFullScreen() const
{
    return window_ && window_->windowStates().testFlag(Qt::WindowFullScreen);
}

void QtWindowControl::close()
{
    if (window_)
        window_->close();
}

void QtWindowControl::setBrightness(bool dark)
{
    // What shows before the content is drawn, such as while resizing: the
    // surface colours of the program's dark and light themes.
    if (window_)
        window_->setColor(dark ? QColor(0x15, 0x12, 0x18) : QColor(0xfe, 0xf7, 0xff));
}

QCoro::Task<WindowButtonPlacement> QtWindowControl::buttonPlacement()
{
    // This copy keeps the settings alive across the wait, and nothing after it touches a member,
    // so the control may be destroyed meanwhile.
    std::shared_ptr<PortalSystemSettings> desktop = desktop_;
    if (!desktop)
        co_return WindowButtonPlacement::unknown;
    // Whether the signal came or the three seconds ran out is not asked: without a layout by then
    // the answer is unknown.
    if (!desktop->isReady())
        co_await qCoro(desktop.get(), &PortalSystemSettings::ready, std::chrono::seconds(3));
    const std::optional<QString> layout = desktop->buttonLayout();
    co_return layout ? buttonPlacementOf(*layout) : WindowButtonPlacement::unknown;
}

} // namespace korvel
