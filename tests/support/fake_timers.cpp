/*
 * A manual clock that runs scheduled calls only inside advance(). Both once() and every() go
 * through add(), which keeps an entry in the list and gives it to the returned handle; cancelling
 * only marks the entry, and advance() later drops it.
 */
#include "support/fake_timers.h"

#include <QCoreApplication>
#include <algorithm>

namespace korvel::test {

struct FakeTimers::Entry final : TimerHandle::Control {
    std::chrono::milliseconds due{0};
    std::chrono::milliseconds period{0}; // zero: once
    quint64 order = 0;
    std::function<void()> action;
    bool active = true;

    void cancel() override
    {
        active = false;
        action = nullptr;
    }
    bool isActive() const override { return active; }
};

TimerHandle FakeTimers::add(std::chrono::milliseconds delay, std::chrono::milliseconds period,
                            std::function<void()> action)
{
    auto entry = std::make_shared<Entry>();
    entry->due = now_ + delay;
    entry->period = period;
    // The rising number makes calls due at the same moment fire in the order they were added.
    entry->order = ++nextOrder_;
    entry->action = std::move(action);
    entries_.push_back(entry);
    return TimerHandle(entry);
}

TimerHandle FakeTimers::once(std::chrono::milliseconds delay, std::function<void()> action)
{
    return add(delay, std::chrono::milliseconds(0), std::move(action));
}

TimerHandle FakeTimers::every(std::chrono::milliseconds period, std::function<void()> action)
{
    return add(period, period, std::move(action));
}

void FakeTimers::advance(std::chrono::milliseconds duration)
{
    const std::chrono::milliseconds end = now_ + duration;
    // The list is searched afresh each round because an action may add or cancel timers. With
    // every(10) and once(25), advance(30) fires at 10, 20, 25 and 30, since a call due exactly at
    // the end still runs.
    for (;;) {
        std::erase_if(entries_, [](const std::shared_ptr<Entry> &entry) { return !entry->active; });
        auto next = std::min_element(entries_.begin(), entries_.end(), [](const auto &a, const auto &b) {
            return a->due != b->due ? a->due < b->due : a->order < b->order;
        });
        if (next == entries_.end() || (*next)->due > end)
            break;
        // The copy is needed because an action that adds a timer can reallocate the list and
        // invalidate `next`.
        std::shared_ptr<Entry> entry = *next;
        // Time moves before the action runs, so a timer it starts is measured from this due time.
        now_ = entry->due;
        if (entry->period.count() > 0) {
            entry->due += entry->period;
        } else {
            entry->active = false;
        }
        // An action may cancel its own timer, which clears `entry->action`; the copy keeps the
        // running function alive.
        const std::function<void()> action = entry->action;
        if (action)
            action();
        QCoreApplication::processEvents();
    }
    now_ = end;
}

int FakeTimers::pending() const
{
    // Cancelled entries can stay listed until the next advance(), so only active ones count.
    return int(std::count_if(entries_.begin(), entries_.end(), [](const auto &entry) { return entry->active; }));
}

} // namespace korvel::test
