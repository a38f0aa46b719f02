#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

namespace korvel {

// Runs the action once, `delayMs` after the last trigger().
class Debouncer : public QObject {
    Q_OBJECT
public:
    Debouncer(int delayMs, std::function<void()> action, QObject *parent = nullptr);
    void trigger();
    void cancel();
    bool isPending() const { return timer_.isActive(); }

private:
    QTimer timer_;
    std::function<void()> action_;
};

// Tells whether an answer still belongs to the latest request (switch to the
// latest: answers of older requests are dropped).
class Generation {
public:
    quint64 next() { return ++value_; }
    bool isCurrent(quint64 generation) const { return generation == value_; }
    quint64 current() const { return value_; }

private:
    quint64 value_ = 0;
};

} // namespace korvel
