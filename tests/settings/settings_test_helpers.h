#pragma once

#include "support/test_support.h"

namespace korvel::test {

// Runs a task to completion and rethrows its failure.
template <class T>
T run(QCoro::Task<T> &&task)
{
    return await(std::move(task));
}

} // namespace korvel::test
