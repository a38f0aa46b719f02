#pragma once

#include "core/time/timers.h"

#include <memory>
#include <vector>

namespace korvel::test {

// Timers that fire only when a test moves time on.
class FakeTimers final : public Timers {
public:
    TimerHandle once(std::chrono::milliseconds delay, std::function<void()> action) override;
    TimerHandle every(std::chrono::milliseconds period, std::function<void()> action) override;

    // Moves time on by `duration`, firing every call that falls due, in time
    // order, with the events each call posts processed in between.
    void advance(std::chrono::milliseconds duration);
    // Scheduled calls still waiting.
    int pending() const;
    std::chrono::milliseconds now() const { return now_; }

private:
    struct Entry;
    TimerHandle add(std::chrono::milliseconds delay, std::chrono::milliseconds period, std::function<void()> action);

    std::chrono::milliseconds now_{0};
    quint64 nextOrder_ = 0;
    std::vector<std::shared_ptr<Entry>> entries_;
};

} // namespace korvel::test
