#pragma once

#include "core/async/shared_outcome.h"

#include <QCoroTask>
#include <functional>

namespace korvel {

// Concurrent callers of run() share one running operation and its outcome.
template <class T>
class SingleFlight {
public:
    using Operation = std::function<QCoro::Task<T>()>;

    bool isRunning() const { return current_.has_value(); }

    QCoro::Task<T> run(Operation operation)
    {
        // Copied before the operation starts: one that completes without
        // suspending has already cleared current_ when start() returns.
        std::optional<SharedOutcome<T>> outcome = current_;
        if (!outcome) {
            current_.emplace();
            outcome = current_;
            start(std::move(operation), *outcome);
        }
        if constexpr (std::is_void_v<T>)
            co_await *outcome;
        else
            co_return co_await *outcome;
    }

private:
    QCoro::Task<void> start(Operation operation, SharedOutcome<T> outcome)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await operation();
                current_.reset();
                outcome.resolve();
            } else {
                T value = co_await operation();
                current_.reset();
                outcome.resolve(std::move(value));
            }
        } catch (...) {
            current_.reset();
            outcome.reject(std::current_exception());
        }
    }

    std::optional<SharedOutcome<T>> current_;
};

} // namespace korvel
