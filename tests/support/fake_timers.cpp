#include "support/fake_timers.h"

namespace korvel::test {

Subscription FakeTimers::schedule(std::chrono::milliseconds delay, std::function<void()> action)
{
    auto entry = std::make_shared<Entry>();
    entry->due = now_ + std::max(delay, std::chrono::milliseconds(0));
    entry->order = ++order_;
    entry->action = std::move(action);
    entries_.append(entry);
    return Subscription(entry);
}

std::shared_ptr<FakeTimers::Entry> FakeTimers::earliest(std::chrono::milliseconds limit) const
{
    std::shared_ptr<Entry> best;
    for (const std::weak_ptr<Entry> &weak : entries_) {
        auto entry = weak.lock();
        if (!entry || !entry->active || entry->due > limit)
            continue;
        if (!best || entry->due < best->due || (entry->due == best->due && entry->order < best->order))
            best = entry;
    }
    return best;
}

bool FakeTimers::fireNext()
{
    auto entry = earliest(std::chrono::milliseconds::max());
    if (!entry)
        return false;
    now_ = std::max(now_, entry->due);
    auto action = std::move(entry->action);
    entry->active = false;
    entries_.removeIf([](const std::weak_ptr<Entry> &weak) {
        auto e = weak.lock();
        return !e || !e->active;
    });
    if (action)
        action();
    return true;
}

void FakeTimers::advance(std::chrono::milliseconds by)
{
    const auto target = now_ + by;
    while (auto entry = earliest(target)) {
        (void)entry;
        fireNext();
    }
    now_ = target;
}

int FakeTimers::pendingCount() const
{
    int count = 0;
    for (const std::weak_ptr<Entry> &weak : entries_) {
        auto entry = weak.lock();
        if (entry && entry->active)
            ++count;
    }
    return count;
}

std::chrono::milliseconds FakeTimers::nextDue() const
{
    auto entry = earliest(std::chrono::milliseconds::max());
    return entry ? entry->due : std::chrono::milliseconds(-1);
}

} // namespace korvel::test
