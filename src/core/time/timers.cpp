/*
 * Implements the timers on QTimer. One-shot and repeating calls share one control class and differ
 * only in its repeat flag; the returned handle owns the control, so dropping the handle stops the
 * timer.
 */
#include "core/time/timers.h"

#include <QTimer>

namespace korvel {

namespace {

class QtTimerControl final : public TimerHandle::Control {
public:
    QtTimerControl(std::chrono::milliseconds interval, bool repeat, std::function<void()> action)
        : action_(std::move(action))
    {
        timer_.setSingleShot(!repeat);
        timer_.setTimerType(Qt::CoarseTimer);
        timer_.setInterval(interval);
        // cancel() clears action_, which would destroy the function while it runs; the local copy
        // keeps it and its captures alive until the call returns.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // The action may cancel this very timer; keep it callable.
            const std::function<void()> action = action_;
            if (action)
                action();
        });
        timer_.start();
    }

    void cancel() override
    {
        timer_.stop();
        action_ = nullptr;
    }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
    std::function<void()> action_;
};

class QtTimers final : public Timers {
public:
    TimerHandle once(std::chrono::milliseconds delay, std::function<void()> action) override
    {
        return TimerHandle(std::make_shared<QtTimerControl>(delay, false, std::move(action)));
    }
    TimerHandle every(std::chrono::milliseconds period, std::function<void()> action) override
    {
        return TimerHandle(std::make_shared<QtTimerControl>(period, true, std::move(action)));
    }
};

} // namespace

std::shared_ptr<Timers> Timers::system()
{
    // One stateless instance serves all callers; each QTimer belongs to the thread that schedules
    // it, which needs a running event loop.
    static const std::shared_ptr<Timers> timers = std::make_shared<QtTimers>();
    return timers;
}

} // namespace korvel
