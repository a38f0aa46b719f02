#include "services/qt_window_control.h"

#include "services/portal_system_settings.h"

#include <QCoroSignal>
#include <QLoggingCategory>

namespace korvel {

Q_LOGGING_CATEGORY(lcWindow, "korvel.window")

WindowButtonPlacement buttonPlacementOf(const QString &layout)
{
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
    if (leftNames.contains(QLatin1String("close")))
        return WindowButtonPlacement::left;
    if (rightNames.contains(QLatin1String("close")))
        return WindowButtonPlacement::right;
    for (const char *other : {"maximize", "minimize"}) {
        if (leftNames.contains(QLatin1String(other)))
            return WindowButtonPlacement::left;
        if (rightNames.contains(QLatin1String(other)))
            return WindowButtonPlacement::right;
    }
    return WindowButtonPlacement::unknown;
}

QtWindowControl::QtWindowControl(QQuickWindow *window, std::shared_ptr<PortalSystemSettings> desktop)
    : window_(window)
    , desktop_(std::move(desktop))
    , states_(window ? window->windowStates() : Qt::WindowStates())
{
    if (!window)
        return;
    connect(window, &QWindow::activeChanged, this,
            [this] { Q_EMIT windowEvent(window_ && window_->isActive() ? Event::focus : Event::blur); });
    connect(window, &QWindow::windowStateChanged, this, &QtWindowControl::statesChanged);
}

void QtWindowControl::statesChanged()
{
    if (!window_)
        return;
    const Qt::WindowStates now = window_->windowStates();
    const Qt::WindowStates before = states_;
    states_ = now;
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
    window_->resize(window_->size().expandedTo(minimumSize));
}

void QtWindowControl::show()
{
    if (window_)
        window_->show();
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
    if (window_)
        window_->showMaximized();
}

void QtWindowControl::unmaximize()
{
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
    std::shared_ptr<PortalSystemSettings> desktop = desktop_;
    if (!desktop)
        co_return WindowButtonPlacement::unknown;
    if (!desktop->isReady())
        co_await qCoro(desktop.get(), &PortalSystemSettings::ready, std::chrono::seconds(3));
    const std::optional<QString> layout = desktop->buttonLayout();
    co_return layout ? buttonPlacementOf(*layout) : WindowButtonPlacement::unknown;
}

} // namespace korvel
