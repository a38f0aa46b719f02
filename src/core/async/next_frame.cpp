/*
 * Waits for a window's next frame, in a callback form and in a coroutine form built on it. A frame
 * swap, the window's destruction and a timeout compete, and the first to arrive settles the wait.
 * The coroutine form carries that result back through its awaiter and resumes from the event loop.
 */
#include "core/async/next_frame.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QQuickWindow>
#include <QTimer>
#include <coroutine>

namespace korvel {

namespace {

// Lives on the UI thread; frameSwapped reaches it queued. Once finished it
// deletes itself, and with it every arrival still queued for it.
class FrameWait final : public QObject {
public:
    // The context becomes the parent, so its destruction deletes the wait and the callback is not
    // called.
    FrameWait(QQuickWindow *window, QObject *context, std::function<void(bool)> done,
              std::chrono::milliseconds timeout)
        : QObject(context)
        , done_(std::move(done))
    {
        connect(window, &QQuickWindow::frameSwapped, this, [this] { finish(true); }, Qt::QueuedConnection);
        connect(window, &QObject::destroyed, this, [this] { finish(false); });
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { finish(false); });
        timer_.start(timeout);
    }

private:
    void finish(bool shown)
    {
        if (!done_)
            return;
        timer_.stop();
        // Emptying the member before the call makes the check above turn away later arrivals, even
        // if the callback runs events.
        std::function<void(bool)> done = std::exchange(done_, nullptr);
        // Deferred, because this runs inside one of the object's own connections.
        deleteLater();
        done(shown);
    }

    QTimer timer_;
    std::function<void(bool)> done_;
};

} // namespace

void afterNextFrame(QQuickWindow *window, QObject *context, std::function<void(bool shown)> done,
                    std::chrono::milliseconds timeout)
{
    Q_ASSERT(window);
    new FrameWait(window, context, std::move(done), timeout);
    // Requests a repaint; an idle window might otherwise swap no frame before the timeout.
    window->update();
}

QCoro::Task<bool> nextFrame(QPointer<QQuickWindow> window, std::chrono::milliseconds timeout)
{
    // The zero sleep still passes through the event loop once.
    if (!window || !window->isExposed()) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return false;
    }
    struct Awaiter {
        QQuickWindow *window;
        std::chrono::milliseconds timeout;
        bool shown = false;

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting)
        {
            // Resumed from the event loop, never from inside the waiter.
            afterNextFrame(window, nullptr, [this, waiting](bool frame) {
                // The awaiter lives in the suspended coroutine's frame, so the result must be
                // stored before the resume is queued.
                shown = frame;
                QTimer::singleShot(0, QCoreApplication::instance(), [waiting] { waiting.resume(); });
            }, timeout);
        }
        bool await_resume() const noexcept { return shown; }
    };
    co_return co_await Awaiter{window.data(), timeout};
}

} // namespace korvel
