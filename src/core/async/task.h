#pragma once

#include <QCoroTask>
#include <QDebug>
#include <QLoggingCategory>

namespace korvel {

Q_DECLARE_LOGGING_CATEGORY(lcAsync)

// Starts a task nobody awaits; a failure is logged instead of vanishing.
void spawn(QCoro::Task<void> task, const char *what = "task");

} // namespace korvel

#include <QDeadlineTimer>
#include <QEventLoop>
#include <exception>
#include <functional>
#include <optional>

namespace korvel {

// Runs this thread's events until `finished()` holds or `deadline` passes;
// true when finished. Unlike QEventLoop::exec() alone it goes on after
// QCoreApplication::exit(), which ends every running loop and makes each
// later exec() return at once until the main loop runs again: a quit that
// arrives during shutdown would otherwise cut the shutdown's waits short and
// leave its work half done.
bool runEventsUntil(const std::function<bool()> &finished, QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));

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
    // Ended by a quit, not by the task.
    if (!done)
        runEventsUntil([&done] { return done; });
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

} // namespace korvel
