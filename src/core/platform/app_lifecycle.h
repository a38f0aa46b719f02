#pragma once

#include <QObject>

namespace korvel {

// Tells when the application comes back to the foreground: it becomes active
// again after it was active before and then inactive, hidden or suspended.
class AppLifecycle : public QObject {
    Q_OBJECT
public:
    // The one instance, following the GUI application's state when there is
    // one (tests without a GUI emit resumed() themselves).
    static AppLifecycle *instance();

Q_SIGNALS:
    void resumed();

private:
    explicit AppLifecycle(QObject *parent = nullptr);
    Qt::ApplicationState last_ = Qt::ApplicationActive;
    bool wasActive_ = true;
};

} // namespace korvel
