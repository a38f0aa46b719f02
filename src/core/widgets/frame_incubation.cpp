#include "core/widgets/frame_incubation.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace korvel {

FrameIncubation::FrameIncubation(QQuickWindow *window, QObject *parent)
    : QObject(parent)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const qreal rate = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60;
    frameMs_ = std::max(1, int(std::floor(1000 / rate)));
    sliceMs_ = std::max(1, frameMs_ / 3);
    // Queued: after the frame is done (the threaded render loop swaps on its
    // own thread).
    connect(window, &QQuickWindow::frameSwapped, this, &FrameIncubation::slice, Qt::QueuedConnection);
}

void FrameIncubation::incubatingObjectCountChanged(int count)
{
    // The first slice as soon as the event loop is free.
    if (count > 0 && !idle_.isActive())
        idle_.start(0, this);
}

void FrameIncubation::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != idle_.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    slice();
}

void FrameIncubation::slice()
{
    if (incubatingObjectCount() == 0) {
        idle_.stop();
        return;
    }
    incubateFor(sliceMs_);
    // The next after the next frame, or after a frame's time without one.
    if (incubatingObjectCount() > 0)
        idle_.start(frameMs_, this);
    else
        idle_.stop();
}

} // namespace korvel
