#pragma once

#include <QObject>

class QQuickWindow;

namespace korvel {

// The main window as the host owns it. It stays hidden until show().
class WindowControl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QQuickWindow *window() const = 0;
    virtual void show() = 0;
    virtual void focus() = 0;
};

} // namespace korvel
