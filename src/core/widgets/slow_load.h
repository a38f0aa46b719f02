#pragma once

#include <QBasicTimer>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace korvel {

// Says when a load has taken a while: `slow` turns on once `loading` has
// held for `interval` ms, and off when a new load starts (`loading` turning
// on, or `restart()` while it is on). It stays on after the load ends, for
// whatever fades out after it.
//
// A timer of the event loop: a QML Timer runs on the animation clock, and
// its start and stop cost a tile of a quickly scrolled grid more than the
// rest of its work for a new cover.
class SlowLoad : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading WRITE setLoading NOTIFY loadingChanged)
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(bool slow READ slow NOTIFY slowChanged)

public:
    explicit SlowLoad(QObject *parent = nullptr);

    bool loading() const { return loading_; }
    void setLoading(bool loading);
    int interval() const { return interval_; }
    void setInterval(int interval);
    bool slow() const { return slow_; }

    // A new load while one is on: its wait starts again.
    Q_INVOKABLE void restart();

signals:
    void loadingChanged();
    void intervalChanged();
    void slowChanged();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void setSlow(bool slow);

    QBasicTimer timer_;
    int interval_ = 300;
    bool loading_ = false;
    bool slow_ = false;
};

} // namespace korvel
