/*
 * Turns a wait into the `slow` flag: a load that begins clears the flag and arms the timer, and
 * the timer running out sets it.
 */
#include "core/widgets/slow_load.h"

#include <QTimerEvent>

#include <algorithm>

namespace korvel {

SlowLoad::SlowLoad(QObject *parent)
    : QObject(parent)
{
}

void SlowLoad::setLoading(bool loading)
{
    if (loading_ == loading)
        return;
    loading_ = loading;
    if (loading)
        restart();
    else
        timer_.stop();
    emit loadingChanged();
}

void SlowLoad::setInterval(int interval)
{
    if (interval_ == interval)
        return;
    // A wait already running keeps its old length; the new one counts from the next restart().
    interval_ = interval;
    emit intervalChanged();
}

void SlowLoad::restart()
{
    setSlow(false);
    if (loading_)
        timer_.start(std::max(0, interval_), Qt::CoarseTimer, this);
}

void SlowLoad::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != timer_.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    // A QBasicTimer repeats until stopped.
    timer_.stop();
    setSlow(true);
}

void SlowLoad::setSlow(bool slow)
{
    if (slow_ == slow)
        return;
    slow_ = slow;
    emit slowChanged();
}

} // namespace korvel
