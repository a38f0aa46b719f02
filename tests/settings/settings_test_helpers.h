#pragma once

#include "support/test_support.h"

#include <exception>
#include <memory>
#include <optional>

namespace korvel::test {

// QCoro::waitFor never returns when the task throws (its nested loop is never
// quit). These run the task to completion and rethrow its failure.
namespace detail {
template <class T>
QCoro::Task<std::optional<T>> catching(QCoro::Task<T> task, std::shared_ptr<std::exception_ptr> error)
{
    try {
        co_return co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
        co_return std::nullopt;
    }
}
inline QCoro::Task<bool> catchingVoid(QCoro::Task<void> task, std::shared_ptr<std::exception_ptr> error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return true;
}
} // namespace detail

template <class T>
T run(QCoro::Task<T> &&task)
{
    auto error = std::make_shared<std::exception_ptr>();
    std::optional<T> result = QCoro::waitFor(detail::catching(std::move(task), error));
    if (*error)
        std::rethrow_exception(*error);
    return std::move(*result);
}

inline void run(QCoro::Task<void> &&task)
{
    auto error = std::make_shared<std::exception_ptr>();
    QCoro::waitFor(detail::catchingVoid(std::move(task), error));
    if (*error)
        std::rethrow_exception(*error);
}

} // namespace korvel::test
