#include "core/async/pending_writes.h"

#include "core/async/task.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace korvel {

PendingWrites &PendingWrites::instance()
{
    static PendingWrites writes;
    return writes;
}

PendingWrites::Token::Token()
{
    ++instance().count_;
}

PendingWrites::Token::~Token()
{
    if (!active_)
        return;
    PendingWrites &writes = instance();
    if (--writes.count_ == 0)
        Q_EMIT writes.allDone();
}

PendingWrites::Token::Token(Token &&other) noexcept
    : active_(other.active_)
{
    other.active_ = false;
}

PendingWrites::Token &PendingWrites::Token::operator=(Token &&other) noexcept
{
    if (this != &other) {
        if (active_) {
            PendingWrites &writes = instance();
            if (--writes.count_ == 0)
                Q_EMIT writes.allDone();
        }
        active_ = other.active_;
        other.active_ = false;
    }
    return *this;
}

int PendingWrites::count()
{
    return instance().count_;
}

bool PendingWrites::drain(std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    // A write that ends may start the next one (the next queued edit) before
    // the loop notices: look again after every stop.
    while (count() > 0 && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&instance(), &PendingWrites::allDone, &loop, &QEventLoop::quit);
        limit.start(std::max<qint64>(1, deadline.remainingTime()));
        // -1: a quit came during shutdown, and every further exec() would
        // return at once without running anything.
        if (loop.exec() == -1)
            return runEventsUntil([] { return count() == 0; }, deadline);
    }
    return count() == 0;
}

} // namespace korvel
