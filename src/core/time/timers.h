#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace korvel {

// A scheduled call; cancelled when the handle goes away.
class TimerHandle {
public:
    struct Control {
        virtual ~Control() = default;
        virtual void cancel() = 0;
        virtual bool isActive() const = 0;
    };

    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<Control> control)
        : control_(std::move(control))
    {
    }
    TimerHandle(TimerHandle &&) noexcept = default;
    TimerHandle &operator=(TimerHandle &&other) noexcept
    {
        if (this != &other) {
            cancel();
            control_ = std::move(other.control_);
        }
        return *this;
    }
    TimerHandle(const TimerHandle &) = delete;
    TimerHandle &operator=(const TimerHandle &) = delete;
    ~TimerHandle() { cancel(); }

    void cancel()
    {
        if (control_)
            control_->cancel();
        control_.reset();
    }
    bool isActive() const { return control_ && control_->isActive(); }

private:
    std::shared_ptr<Control> control_;
};

// Timers of the UI thread's event loop, replaceable so that tests can move
// time by hand.
class Timers {
public:
    virtual ~Timers() = default;
    // Calls `action` once, `delay` from now.
    virtual TimerHandle once(std::chrono::milliseconds delay, std::function<void()> action) = 0;
    // Calls `action` every `period`, first one period from now.
    virtual TimerHandle every(std::chrono::milliseconds period, std::function<void()> action) = 0;

    // QTimer on the calling thread.
    static std::shared_ptr<Timers> system();
};

} // namespace korvel
