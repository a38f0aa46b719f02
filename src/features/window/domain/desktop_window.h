#pragma once

#include "core/storage/broadcast.h"
#include "features/settings/domain/app_settings.h"

#include <QCoroTask>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace korvel {

// What the window system says of the window. Until it says anything, the
// window counts as focused, neither full screen nor maximised.
struct WindowStatus {
    bool focused = true;
    bool fullScreen = false;
    bool maximized = false;

    QString toString() const;
    friend bool operator==(const WindowStatus &, const WindowStatus &) = default;
};

enum class Brightness { light, dark };

// The program's window: shown by the logic once start-up has wired the
// registry, with the window system's title bar or without it (the root
// view's frame then draws the program's own).
class DesktopWindow {
public:
    virtual ~DesktopWindow() = default;

    // Whether this window can be controlled at all; when not, the frame
    // shows the content alone and the settings offer no title bar choice.
    virtual bool isSupported() const = 0;
    virtual QCoro::Task<void> show(bool customTitleBar) = 0;
    // Hides (true) or restores (false) the window system's title bar.
    virtual QCoro::Task<void> useCustomTitleBar(bool on) = 0;
    // Lets the pointer gesture in progress move the window.
    virtual QCoro::Task<void> startDragging() = 0;
    // ...or resize it from `edges` (a window without the system frame has no
    // border of its own).
    virtual QCoro::Task<void> startResizing(Qt::Edges edges) = 0;
    virtual QCoro::Task<void> toggleMaximize() = 0;
    // The window buttons of the program's own title bar.
    virtual QCoro::Task<void> minimize() = 0;
    virtual QCoro::Task<void> close() = 0;
    virtual QCoro::Task<void> setBrightness(Brightness brightness) = 0;
    // First a freshly read status, then every change.
    virtual Subscription watchStatus(StreamHandlers<WindowStatus> handlers) = 0;
    // The side on which the desktop puts window buttons; none when unknown.
    virtual QCoro::Task<std::optional<WindowButtonSide>> systemButtonSide() = 0;
    virtual void dispose() = 0;
};

} // namespace korvel
