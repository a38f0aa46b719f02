#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent>
#include <exception>
#include <optional>
#include <type_traits>

namespace korvel {

// Runs `work` on the thread pool and resumes the caller on its own thread
// with the result, or with the exception `work` threw (QtConcurrent alone
// passes on only QException). For blocking work that must stay off the UI
// thread: parsing, encoding, file and image work.
template <class F>
auto offThread(F work) -> QCoro::Task<std::invoke_result_t<F>>
{
    using R = std::invoke_result_t<F>;
    struct Outcome {
        std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> value{};
        std::exception_ptr error;
    };
    Outcome outcome = co_await QtConcurrent::run([work = std::move(work)]() mutable {
        Outcome result;
        try {
            if constexpr (std::is_void_v<R>) {
                work();
                result.value = true;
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
