#include "core/async/task.h"

#include "core/state/state_holder.h"

#include <QCoreApplication>
#include <QTimer>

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

bool runEventsUntil(const std::function<bool()> &finished, QDeadlineTimer deadline)
{
    // Wakes the wait below when the time is up.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &limit, [] {});
    if (!deadline.isForever())
        limit.start(std::max<qint64>(1, deadline.remainingTime()));
    // processEvents() does not look at the quit flag that exec() obeys.
    while (!finished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return finished();
}

} // namespace korvel
