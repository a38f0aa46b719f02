#pragma once

#include <QCoroTask>
#include <QPointer>
#include <chrono>
#include <functional>

class QObject;
class QQuickWindow;

namespace korvel {

// Calls `done` once, on the UI thread, when `window` has shown the frame that
// follows now (true), or after `timeout`, or when the window goes away
// (false). Nothing is called once `context` is gone. A threaded render loop
// sends frameSwapped from its own thread, several times per wait and after
// the wait has ended: every arrival after the first is dropped here, so no
// waiter is ever touched after it finished.
void afterNextFrame(QQuickWindow *window, QObject *context, std::function<void(bool shown)> done,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

// Resumes once the window has shown the frame that follows now; without a
// shown window there is no frame to wait for, only the pending events. True
// when a frame was shown.
QCoro::Task<bool> nextFrame(QPointer<QQuickWindow> window,
                            std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

} // namespace korvel
