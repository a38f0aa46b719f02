#include "core/async/task.h"

#include "core/state/state_holder.h"

namespace korvel {

Q_LOGGING_CATEGORY(lcAsync, "korvel.async")

namespace {
QCoro::Task<void> guarded(QCoro::Task<void> task, const char *what)
{
    try {
        co_await task;
    } catch (...) {
        qCDebug(lcAsync).noquote() << what << "failed:" << describeException(std::current_exception());
    }
}
} // namespace

void spawn(QCoro::Task<void> task, const char *what)
{
    // The frame lives on until the coroutine finishes, even though the
    // returned handle is dropped here.
    (void)guarded(std::move(task), what);
}

} // namespace korvel
