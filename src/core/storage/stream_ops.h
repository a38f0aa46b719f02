#pragma once

#include "core/storage/broadcast.h"

#include <functional>
#include <memory>

namespace korvel {

// Wraps a handler so that it ignores the first value (a watchStream snapshot).
template <class T>
std::function<void(const T &)> skipFirst(std::function<void(const T &)> handler)
{
    auto seen = std::make_shared<bool>(false);
    return [seen, handler = std::move(handler)](const T &value) {
        if (!*seen) {
            *seen = true;
            return;
        }
        handler(value);
    };
}

// Several subscriptions held as one (a merge of streams into one handler).
class SubscriptionGroup {
public:
    void add(Subscription subscription) { subscriptions_.push_back(std::move(subscription)); }
    void cancel() { subscriptions_.clear(); }
    bool isEmpty() const { return subscriptions_.empty(); }

private:
    std::vector<Subscription> subscriptions_;
};

} // namespace korvel
