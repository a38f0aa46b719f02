#pragma once

#include "core/storage/broadcast.h"

#include <QCoroTask>
#include <chrono>
#include <functional>
#include <memory>

namespace korvel {

// One-shot timers behind an interface, so that code that waits (debounces,
// spacing between requests) can be driven by a fake in tests. Timers fire on
// the thread that scheduled them.
class Timers {
public:
    virtual ~Timers() = default;

    // Runs `action` once after `delay`, unless the returned subscription is
    // cancelled or destroyed first.
    virtual Subscription schedule(std::chrono::milliseconds delay, std::function<void()> action) = 0;

    // Completes after `delay`.
    QCoro::Task<void> sleep(std::chrono::milliseconds delay);

    // QTimer on the calling thread's event loop.
    static std::shared_ptr<Timers> system();
};

// A timer that can be re-armed: each start() replaces the pending run (the
// last of a burst wins, `delay` after it).
class Debounce {
public:
    Debounce(std::shared_ptr<Timers> timers, std::chrono::milliseconds delay)
        : timers_(std::move(timers))
        , delay_(delay)
    {
    }

    void start(std::function<void()> action) { pending_ = timers_->schedule(delay_, std::move(action)); }
    void cancel() { pending_.cancel(); }
    bool isPending() const { return pending_.isActive(); }

private:
    std::shared_ptr<Timers> timers_;
    std::chrono::milliseconds delay_;
    Subscription pending_;
};

} // namespace korvel
