#pragma once

#include "features/settings/domain/app_settings.h"
#include "features/window/domain/desktop_window.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace korvel {

class SettingsCubit;

// What the window frame shows around the application: the program's own
// title bar (when the settings ask for it and the window is not in full
// screen), with the window's focus and maximised state and the side of the
// window buttons. It takes the DesktopWindow from the registry when it is
// made, follows the window's status, hides or restores the window system's
// title bar whenever the setting changes, and gives the window the light or
// dark appearance of the theme (once per change).
class WindowFrameState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The app-wide SettingsCubit (the root state hands it on).
    Q_PROPERTY(QObject *settings READ settingsObject WRITE setSettings NOTIFY settingsChanged)
    // The theme's brightness.
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(bool supported READ supported CONSTANT)
    // The program draws the title bar: the window has no system frame.
    Q_PROPERTY(bool customTitleBar READ customTitleBar NOTIFY settingsChanged)
    Q_PROPERTY(bool titleBarShown READ titleBarShown NOTIFY titleBarShownChanged)
    Q_PROPERTY(bool focused READ focused NOTIFY statusChanged)
    Q_PROPERTY(bool maximized READ maximized NOTIFY statusChanged)
    Q_PROPERTY(bool fullScreen READ fullScreen NOTIFY statusChanged)
    Q_PROPERTY(bool buttonsOnLeft READ buttonsOnLeft NOTIFY buttonSideChanged)
    Q_PROPERTY(int titleBarHeight READ barHeight CONSTANT)
public:
    // The toolkit's values the frame's views use, under this type's name: the
    // first `Qt.` enumeration a view reads builds all of that namespace's
    // enumerations, some milliseconds the first frame would wait for.
    enum Edge { LeftEdge = Qt::LeftEdge, TopEdge = Qt::TopEdge, RightEdge = Qt::RightEdge, BottomEdge = Qt::BottomEdge };
    Q_ENUM(Edge)
    enum Cursor {
        SizeHorCursor = Qt::SizeHorCursor,
        SizeVerCursor = Qt::SizeVerCursor,
        SizeFDiagCursor = Qt::SizeFDiagCursor,
        SizeBDiagCursor = Qt::SizeBDiagCursor
    };
    Q_ENUM(Cursor)
    enum Focus { NoFocus = Qt::NoFocus };
    Q_ENUM(Focus)

    static constexpr int titleBarHeight = 28;
    int barHeight() const { return titleBarHeight; }

    explicit WindowFrameState(QObject *parent = nullptr);
    ~WindowFrameState() override;

    QObject *settingsObject() const;
    void setSettings(QObject *settings);
    bool dark() const { return dark_; }
    void setDark(bool dark);
    bool supported() const { return window_ && window_->isSupported(); }
    bool customTitleBar() const;
    bool titleBarShown() const { return customTitleBar() && !status_.fullScreen; }
    bool focused() const { return status_.focused; }
    bool maximized() const { return status_.maximized; }
    bool fullScreen() const { return status_.fullScreen; }
    bool buttonsOnLeft() const { return buttonSide() == WindowButtonSide::left; }
    // The setting, where automatic means the desktop's side (right while
    // that is not known).
    WindowButtonSide buttonSide() const;

    Q_INVOKABLE void startDragging();
    Q_INVOKABLE void startResizing(int edges);
    Q_INVOKABLE void toggleMaximize();
    Q_INVOKABLE void minimize();
    Q_INVOKABLE void close();

Q_SIGNALS:
    void settingsChanged();
    void darkChanged();
    void titleBarShownChanged();
    void statusChanged();
    void buttonSideChanged();

private:
    void settingsStateChanged();
    void setStatus(const WindowStatus &status);
    void emitSelected(const AppSettings &before);
    QCoro::Task<void> askSystemButtonSide();

    std::shared_ptr<DesktopWindow> window_;
    Subscription statuses_;
    WindowStatus status_;
    std::optional<WindowButtonSide> systemSide_;
    std::optional<Brightness> sentBrightness_;
    std::shared_ptr<SettingsCubit> settings_;
    AppSettings shown_;
    bool dark_ = false;
};

} // namespace korvel
