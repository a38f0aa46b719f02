/*
 * Keeps a result, or an exception, in a shared state that copies of the object and their awaiters
 * point to. Awaiting before completion queues the coroutine's handle; awaiting afterwards
 * continues without suspending. The first resolve() or reject() settles the state and resumes the
 * queued waiters. Nothing is locked, so all of this belongs on one thread.
 */
#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace korvel {

// A result that many coroutines can await; each waiter gets a copy. Used by
// single-flight operations (a QCoro::Task can be awaited only once).
template <class T>
class SharedOutcome {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct State {
        std::optional<Stored> value;
        std::exception_ptr error;
        bool done = false;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    SharedOutcome()
        : state_(std::make_shared<State>())
    {
    }

    bool isDone() const { return state_->done; }

    template <class... A>
    void resolve(A &&...value)
    {
        if (state_->done)
            return;
        if constexpr (std::is_void_v<T>)
            state_->value.emplace();
        else
            state_->value.emplace(std::forward<A>(value)...);
        finish();
    }

    void reject(std::exception_ptr error)
    {
        if (state_->done)
            return;
        state_->error = std::move(error);
        finish();
    }

    struct Awaiter {
        // Shared ownership keeps the result alive for a waiter that outlasts the SharedOutcome it
        // awaited.
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        T await_resume() const
        {
            if (state->error)
                std::rethrow_exception(state->error);
            if constexpr (!std::is_void_v<T>)
                return *state->value;
        }
    };

    Awaiter operator co_await() const { return Awaiter{state_}; }

private:
    // Resumes the waiters inside the resolve() or reject() call, in the order they queued. The
    // done flag comes first, so a resumed waiter that awaits again does not suspend. The local
    // copy of the state keeps it alive if a waiter destroys this object.
    void finish()
    {
        state_->done = true;
        auto keep = state_;
        auto waiters = std::move(keep->waiters);
        for (auto handle : waiters)
            handle.resume();
    }

    std::shared_ptr<State> state_;
};

} // namespace korvel
