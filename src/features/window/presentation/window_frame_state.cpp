/*
 * Combines three inputs into what the window frame shows: the settings copy in shown_, the
 * window's status_ and the desktop's button side in systemSide_. Each setter compares the derived
 * values before and after its change and emits a signal only for those that differ. Commands to
 * the window are spawned as tasks, so callers don't wait for them. Without a supported window the
 * settings and the dark flag are still followed, but nothing is sent.
 */
#include "features/window/presentation/window_frame_state.h"

#include "core/async/task.h"
#include "core/di/service_locator.h"
#include "features/settings/presentation/settings_cubit.h"

namespace korvel {

WindowFrameState::WindowFrameState(QObject *parent)
    : QObject(parent)
{
    ServiceLocator &registry = serviceLocator();
    if (registry.isRegistered<DesktopWindow>()) {
        // A window that cannot be made is logged and leaves window_ null; supported() is then
        // false and the frame carries on without it.
        try {
            window_ = registry.get<DesktopWindow>();
        } catch (...) {
            qWarning().noquote() << "Window frame without window control:" << describeException(std::current_exception());
        }
    }
    if (!supported())
        return;
    // The callback holds a guarded pointer, so a status arriving after this object is gone is
    // dropped.
    QPointer<WindowFrameState> self(this);
    statuses_ = window_->watchStatus(StreamHandlers<WindowStatus>{[self](const WindowStatus &status) {
        if (self)
            self->setStatus(status);
    }});
    spawn(askSystemButtonSide(), "window button side");
}

WindowFrameState::~WindowFrameState()
{
    statuses_.cancel();
}

QCoro::Task<void> WindowFrameState::askSystemButtonSide()
{
    QPointer<WindowFrameState> self(this);
    // The local copy keeps the window alive across the wait, when this object and its window_ may
    // go away; self is checked before any member is touched again.
    const std::shared_ptr<DesktopWindow> window = window_;
    const std::optional<WindowButtonSide> side = co_await window->systemButtonSide();
    if (!self || !side)
        co_return;
    // The side in effect changes only under the automatic setting: an answer of left replaces the
    // default right and is signalled, while an answer of right changes nothing visible.
    const WindowButtonSide before = buttonSide();
    systemSide_ = side;
    if (buttonSide() != before)
        Q_EMIT buttonSideChanged();
}

QObject *WindowFrameState::settingsObject() const
{
    return settings_.get();
}

void WindowFrameState::setSettings(QObject *settings)
{
    // Null and objects of another type both give null here, which detaches the current holder and
    // returns to default settings.
    auto *cubit = qobject_cast<SettingsCubit *>(settings);
    if (cubit == settings_.get())
        return;
    if (settings_)
        disconnect(settings_.get(), nullptr, this, nullptr);
    const AppSettings before = shown_;
    settings_.reset();
    // The registry owns the holder; the frame only follows it.
    if (cubit) {
        // Aliasing an empty shared_ptr gives a pointer without ownership: get() returns the cubit,
        // but releasing it deletes nothing.
        settings_ = std::shared_ptr<SettingsCubit>(std::shared_ptr<SettingsCubit>(), cubit);
        connect(cubit, &StateHolder::changed, this, &WindowFrameState::settingsStateChanged);
        shown_ = cubit->state();
    } else {
        shown_ = AppSettings();
    }
    Q_EMIT settingsChanged();
    if (supported())
        spawn(window_->useCustomTitleBar(shown_.titleBar == WindowTitleBar::korvel), "title bar");
    emitSelected(before);
}

void WindowFrameState::settingsStateChanged()
{
    if (!settings_)
        return;
    const AppSettings before = shown_;
    shown_ = settings_->state();
    // customTitleBar is announced through settingsChanged, so that signal is needed here although
    // the holder is the same.
    if (shown_.titleBar != before.titleBar) {
        Q_EMIT settingsChanged();
        if (supported())
            spawn(window_->useCustomTitleBar(shown_.titleBar == WindowTitleBar::korvel), "title bar");
    }
    emitSelected(before);
}

void WindowFrameState::emitSelected(const AppSettings &before)
{
    AppSettings now = shown_;
    // Combines the old setting with the current full-screen state, so a difference can come only
    // from the settings.
    const bool shownBefore = supported() && before.titleBar == WindowTitleBar::korvel && !status_.fullScreen;
    if (shownBefore != titleBarShown())
        Q_EMIT titleBarShownChanged();
    // Resolves automatic as buttonSide() does. Going from automatic on a left-sided desktop to an
    // explicit left therefore emits nothing.
    const auto sideOf = [this](WindowButtonSide side) {
        return side == WindowButtonSide::automatic ? systemSide_.value_or(WindowButtonSide::right) : side;
    };
    if (sideOf(before.windowButtonSide) != sideOf(now.windowButtonSide))
        Q_EMIT buttonSideChanged();
}

bool WindowFrameState::customTitleBar() const
{
    return supported() && shown_.titleBar == WindowTitleBar::korvel;
}

WindowButtonSide WindowFrameState::buttonSide() const
{
    if (shown_.windowButtonSide != WindowButtonSide::automatic)
        return shown_.windowButtonSide;
    return systemSide_.value_or(WindowButtonSide::right);
}

void WindowFrameState::setDark(bool dark)
{
    if (dark_ != dark) {
        dark_ = dark;
        Q_EMIT darkChanged();
    }
    if (!supported())
        return;
    const Brightness brightness = dark ? Brightness::dark : Brightness::light;
    // Compared with what was last sent, not with dark_: sentBrightness_ starts empty, so a first
    // setDark(false) still reaches the window although dark_ was already false.
    if (sentBrightness_ == brightness)
        return;
    sentBrightness_ = brightness;
    spawn(window_->setBrightness(brightness), "window brightness");
}

void WindowFrameState::setStatus(const WindowStatus &status)
{
    if (status == status_)
        return;
    // Taken before status_ is replaced: with the custom title bar on, entering full screen turns
    // this from true to false and emits the second signal.
    const bool shownBefore = titleBarShown();
    status_ = status;
    Q_EMIT statusChanged();
    if (shownBefore != titleBarShown())
        Q_EMIT titleBarShownChanged();
}

void WindowFrameState::startDragging()
{
    if (supported())
        spawn(window_->startDragging(), "window drag");
}

void WindowFrameState::startResizing(int edges)
{
    // The edges arrive as an int of combined flags; TopEdge (1) with LeftEdge (2) makes 3, the top
    // left corner.
    if (supported())
        spawn(window_->startResizing(Qt::Edges(edges)), "window resize");
}

void WindowFrameState::toggleMaximize()
{
    if (supported())
        spawn(window_->toggleMaximize(), "window maximise");
}

void WindowFrameState::minimize()
{
    if (supported())
        spawn(window_->minimize(), "window minimise");
}

void WindowFrameState::close()
{
    if (supported())
        spawn(window_->close(), "window close");
}

} // namespace korvel
