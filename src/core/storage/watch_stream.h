/*
 * Joins a one-time load and a live stream into one ordered feed. It subscribes first and holds
 * that subscription paused, runs the load in a spawned coroutine, hands over the result and then
 * resumes the stream. The flags in the shared Watch tell these steps whether the listener has
 * cancelled or paused in the meantime.
 */
#pragma once

#include "core/async/task.h"
#include "core/state/state_holder.h"
#include "core/storage/broadcast.h"

#include <QCoroTask>

namespace korvel {

// Listens to `changes` and delivers, first, a freshly loaded snapshot and then
// every change in order, including those that arrived while the snapshot was
// loading. Cancelling the returned subscription before the snapshot arrives
// drops it.
template <class T>
Subscription watchStream(Broadcast<T> &changes, std::function<QCoro::Task<T>()> load, StreamHandlers<T> handlers)
{
    struct Watch : Subscription::Control {
        Subscription inner;
        StreamHandlers<T> handlers;
        bool active = true;
        bool loading = true;
        bool paused = false;
        void cancel() override
        {
            active = false;
            inner.cancel();
        }
        void pause() override
        {
            paused = true;
            inner.pause();
        }
        void resume() override
        {
            paused = false;
            // While loading, a resume is just noted in `paused`; letting the stream run now would
            // put changes ahead of the snapshot.
            if (!loading)
                inner.resume();
        }
        bool isActive() const override { return active; }
    };

    auto watch = std::make_shared<Watch>();
    watch->handlers = handlers;
    // Watch owns `inner`, whose handlers lead back to Watch; a strong pointer in them would close
    // a cycle and keep both alive.
    std::weak_ptr<Watch> weak = watch;
    watch->inner = changes.listen(StreamHandlers<T>{
        [weak](const T &value) {
            if (auto w = weak.lock(); w && w->active && w->handlers.onValue)
                w->handlers.onValue(value);
        },
        [weak](const QString &error) {
            if (auto w = weak.lock(); w && w->active && w->handlers.onError)
                w->handlers.onError(error);
        },
        [weak] {
            if (auto w = weak.lock(); w && w->active) {
                w->active = false;
                if (w->handlers.onDone)
                    w->handlers.onDone();
            }
        }});
    watch->inner.pause();

    // No captures: parameters are kept in the coroutine's own frame, while captures would die with
    // the lambda when this function returns, before the load is done.
    auto run = [](std::weak_ptr<Watch> weak, std::function<QCoro::Task<T>()> load) -> QCoro::Task<void> {
        std::optional<T> value;
        QString error;
        bool failed = false;
        try {
            value.emplace(co_await load());
        } catch (...) {
            failed = true;
            error = describeException(std::current_exception());
        }
        auto w = weak.lock();
        if (!w || !w->active)
            co_return;
        if (failed) {
            if (w->handlers.onError)
                w->handlers.onError(error);
        } else if (w->handlers.onValue) {
            w->handlers.onValue(*value);
        }
        w->loading = false;
        // The handler may have cancelled or paused during the call above, so both flags are read
        // again. A failed load gets here too, so changes still follow its error.
        if (w->active && !w->paused)
            w->inner.resume();
    };
    spawn(run(weak, std::move(load)), "watchStream load");
    return Subscription(watch);
}

} // namespace korvel
