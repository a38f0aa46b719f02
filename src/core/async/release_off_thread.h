#pragma once

#include <QThreadPool>
#include <type_traits>
#include <utility>

namespace korvel {

// Lets go of `value` on the thread pool: freeing ten thousand titles takes
// the UI thread milliseconds. For values that no other thread writes and
// whose destruction touches nothing of the UI thread.
template <class T>
void releaseOffThread(T &&value)
{
    using Held = std::decay_t<T>;
    QThreadPool::globalInstance()->start([held = Held(std::forward<T>(value))]() mutable { held = Held(); });
}

} // namespace korvel
