#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <optional>
#include <type_traits>

namespace korvel {

// Runs `work` on the global thread pool and resumes the caller on its own
// thread with the result, or with the exception `work` threw, as it was
// (QFuture passes on only QException subclasses).
template <class F>
auto runOffThread(F work) -> QCoro::Task<std::invoke_result_t<F>>
{
    using R = std::invoke_result_t<F>;
    using Stored = std::conditional_t<std::is_void_v<R>, bool, R>;
    struct Outcome {
        std::optional<Stored> value;
        std::exception_ptr error;
    };
    Outcome outcome = co_await QtConcurrent::run([work = std::move(work)]() mutable {
        Outcome result;
        try {
            if constexpr (std::is_void_v<R>) {
                work();
                result.value.emplace(true);
            } else {
                result.value.emplace(work());
            }
        } catch (...) {
            result.error = std::current_exception();
        }
        return result;
    });
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<R>)
        co_return std::move(*outcome.value);
}

} // namespace korvel
