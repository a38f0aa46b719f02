#pragma once

#include "core/time/timers.h"

#include <QList>
#include <chrono>
#include <functional>
#include <memory>

namespace korvel::test {

// Timers on a virtual clock: nothing fires until advance() moves the clock
// past a timer's due time. Timers due at the same time fire in the order they
// were scheduled.
class FakeTimers final : public Timers {
public:
    Subscription schedule(std::chrono::milliseconds delay, std::function<void()> action) override;

    // Moves the clock forward, firing every timer that falls due on the way
    // (also those scheduled by timers that fire), each at its own due time.
    void advance(std::chrono::milliseconds by);
    // Fires the next pending timer (moving the clock to it); false when none.
    bool fireNext();

    std::chrono::milliseconds now() const { return now_; }
    int pendingCount() const;
    // Due time of the earliest pending timer, or -1 ms when none.
    std::chrono::milliseconds nextDue() const;

private:
    struct Entry : Subscription::Control {
        std::chrono::milliseconds due{0};
        quint64 order = 0;
        std::function<void()> action;
        bool active = true;
        void cancel() override
        {
            active = false;
            action = nullptr;
        }
        void pause() override {}
        void resume() override {}
        bool isActive() const override { return active; }
    };

    std::shared_ptr<Entry> earliest(std::chrono::milliseconds limit) const;

    QList<std::weak_ptr<Entry>> entries_;
    std::chrono::milliseconds now_{0};
    quint64 order_ = 0;
};

} // namespace korvel::test
