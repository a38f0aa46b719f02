#pragma once

#include <QCoroTask>
#include <QObject>
#include <QSize>

class QQuickWindow;

namespace korvel {

// Where the desktop puts the window buttons; unknown when it does not say.
enum class WindowButtonPlacement { unknown, left, right };

// The main window as the host owns it. It stays hidden until show(). Every
// operation acts at once; the window system reports what became of it as
// windowEvent()s.
class WindowControl : public QObject {
    Q_OBJECT
public:
    enum class Event { focus, blur, maximize, unmaximize, enterFullScreen, leaveFullScreen };
    Q_ENUM(Event)

    using QObject::QObject;
    virtual QQuickWindow *window() const = 0;

    // Readies the hidden window: the title bar style, out of full screen,
    // neither maximised nor minimised, and the smallest size it may take.
    virtual void prepareToShow(bool titleBarHidden, QSize minimumSize) = 0;
    virtual void show() = 0;
    virtual void focus() = 0;
    // Without the window system's title bar (and frame), or with it.
    virtual void setTitleBarHidden(bool hidden) = 0;
    // Hands the pointer gesture in progress to the window system to move,
    // or to resize from `edges`.
    virtual void startDragging() = 0;
    virtual void startResizing(Qt::Edges edges) = 0;
    virtual bool isMaximized() const = 0;
    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    virtual void minimize() = 0;
    virtual bool isFullScreen() const = 0;
    virtual void close() = 0;
    // The dark or light appearance of what the window system shows of the
    // window around and behind the program's content.
    virtual void setBrightness(bool dark) = 0;
    // The desktop's side for the window buttons.
    virtual QCoro::Task<WindowButtonPlacement> buttonPlacement() = 0;

Q_SIGNALS:
    void windowEvent(korvel::WindowControl::Event event);
};

} // namespace korvel
