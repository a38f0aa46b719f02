#pragma once

#include "support/test_support.h"

#include <QString>
#include <exception>

namespace korvel::test {

struct CapturedFailure {
    std::exception_ptr failure;
};

template <class T>
QCoro::Task<CapturedFailure> captureFailure(QCoro::Task<T> task)
{
    try {
        co_await task;
    } catch (...) {
        co_return CapturedFailure{std::current_exception()};
    }
    co_return CapturedFailure{};
}

// The failure a task ends with, or null when it succeeds. The failure is
// caught inside a coroutine: one that fails before its first suspension
// would otherwise leave QCoro::waitFor waiting forever.
template <class T>
std::exception_ptr failureOf(QCoro::Task<T> &&task)
{
    return await(captureFailure(std::move(task))).failure;
}

template <class T>
QCoro::Task<std::optional<T>> captureValue(QCoro::Task<T> task, std::shared_ptr<std::exception_ptr> failure)
{
    try {
        co_return co_await task;
    } catch (...) {
        *failure = std::current_exception();
    }
    co_return std::nullopt;
}

QString failureText(const std::exception_ptr &failure);

// The task's result; a failure ends the test run loudly instead of leaving
// the nested event loop waiting.
template <class T>
T succeed(QCoro::Task<T> &&task)
{
    auto failure = std::make_shared<std::exception_ptr>();
    std::optional<T> value = await(captureValue(std::move(task), failure));
    if (!value)
        qFatal("unexpected failure: %s", qPrintable(failureText(*failure)));
    return std::move(*value);
}

inline void succeed(QCoro::Task<void> &&task)
{
    const std::exception_ptr failure = failureOf(std::move(task));
    if (failure)
        qFatal("unexpected failure: %s", qPrintable(failureText(failure)));
}

// Whether the failure is an E; `look` sees it when it is.
template <class E, class F>
bool failureIs(const std::exception_ptr &failure, F look)
{
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const E &error) {
        look(error);
        return true;
    } catch (...) {
        return false;
    }
}

template <class E>
bool failureIs(const std::exception_ptr &failure)
{
    return failureIs<E>(failure, [](const E &) {});
}

inline QString failureText(const std::exception_ptr &failure)
{
    if (!failure)
        return QStringLiteral("(no failure)");
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("(not an exception)");
    }
}

} // namespace korvel::test
