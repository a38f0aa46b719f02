#include "core/time/timers.h"

#include "core/async/shared_outcome.h"

#include <QPointer>
#include <QTimer>

namespace korvel {

namespace {

class QtTimer final : public Subscription::Control {
public:
    QtTimer(std::chrono::milliseconds delay, std::function<void()> action)
        : timer_(new QTimer)
        , action_(std::move(action))
    {
        timer_->setSingleShot(true);
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_.data(), &QTimer::timeout, timer_.data(), [this] {
            // The action may cancel or drop this very timer: keep it alive
            // and mark it done before running it.
            auto action = std::move(action_);
            active_ = false;
            if (action)
                action();
        });
        timer_->start(delay);
    }
    ~QtTimer() override { cancel(); }

    void cancel() override
    {
        active_ = false;
        action_ = nullptr;
        if (timer_) {
            timer_->stop();
            timer_->deleteLater();
            timer_.clear();
        }
    }
    void pause() override {}
    void resume() override {}
    bool isActive() const override { return active_; }

private:
    QPointer<QTimer> timer_;
    std::function<void()> action_;
    bool active_ = true;
};

class QtTimers final : public Timers {
public:
    Subscription schedule(std::chrono::milliseconds delay, std::function<void()> action) override
    {
        return Subscription(std::make_shared<QtTimer>(delay, std::move(action)));
    }
};

} // namespace

QCoro::Task<void> Timers::sleep(std::chrono::milliseconds delay)
{
    SharedOutcome<void> done;
    Subscription timer = schedule(delay, [done]() mutable { done.resolve(); });
    co_await done;
}

std::shared_ptr<Timers> Timers::system()
{
    static const auto timers = std::make_shared<QtTimers>();
    return timers;
}

} // namespace korvel
