#pragma once

#include <QCoroTask>
#include <QDebug>
#include <QLoggingCategory>

namespace korvel {

Q_DECLARE_LOGGING_CATEGORY(lcAsync)

// Starts a task nobody awaits; a failure is logged instead of vanishing.
void spawn(QCoro::Task<void> task, const char *what = "task");

} // namespace korvel

#include <QEventLoop>
#include <exception>
#include <optional>

namespace korvel {

// Runs a task to completion in a nested event loop and returns its result or
// rethrows its exception. For tests and shutdown only, never on a UI path.
template <class T>
T runBlocking(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    auto runner = [](QCoro::Task<T> task, QEventLoop *loop, bool *done, std::exception_ptr *error,
                     decltype(result) *result) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                result->emplace(true);
            } else {
                result->emplace(co_await task);
            }
        } catch (...) {
            *error = std::current_exception();
        }
        *done = true;
        loop->quit();
    };
    auto running = runner(std::move(task), &loop, &done, &error, &result);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

} // namespace korvel
