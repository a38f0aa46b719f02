/*
 * One single-shot timer is restarted by each trigger(), so a burst ends in one action; cancel()
 * drops the pending run.
 */
#include "core/async/debounce.h"

namespace korvel {

Debouncer::Debouncer(int delayMs, std::function<void()> action, QObject *parent)
    : QObject(parent)
    , action_(std::move(action))
{
    timer_.setSingleShot(true);
    timer_.setInterval(delayMs);
    connect(&timer_, &QTimer::timeout, this, [this] { action_(); });
}

void Debouncer::trigger()
{
    timer_.start();
}

void Debouncer::cancel()
{
    timer_.stop();
}

} // namespace korvel
