#pragma once

#include "core/state/cubit.h"

#include <QCoroTask>
#include <QPointer>
#include <deque>

namespace korvel {

enum class EventTransformer {
    // One event at a time, in arrival order (edits never overwrite each other).
    Sequential,
    // Every event starts at once; older runs become stale (search as you type).
    Restartable,
};

// A state holder fed with event values. A handler that throws reports the
// error to the observer and the next event goes on.
template <class E, class S>
class Bloc : public Cubit<S> {
public:
    using Event = E;

    explicit Bloc(S initial, EventTransformer transformer = EventTransformer::Sequential, QObject *parent = nullptr)
        : Cubit<S>(std::move(initial), parent)
        , transformer_(transformer)
    {
    }

    void add(E event)
    {
        if (this->isClosed())
            return;
        if (transformer_ == EventTransformer::Restartable) {
            runRestartable(std::move(event));
            return;
        }
        queue_.push_back(std::move(event));
        if (!running_)
            drain();
    }

    bool isProcessing() const { return running_ || active_ > 0; }

protected:
    virtual QCoro::Task<void> handle(E event) = 0;

    // In restartable handlers: read once at the start of handle(), then emit
    // only while isCurrentRun(run) holds.
    quint64 currentRun() const { return generation_; }
    bool isCurrentRun(quint64 run) const { return run == generation_ && !this->isClosed(); }

private:
    QCoro::Task<void> drain()
    {
        running_ = true;
        QPointer<QObject> alive(this);
        while (!queue_.empty()) {
            E next = std::move(queue_.front());
            queue_.pop_front();
            try {
                co_await handle(std::move(next));
            } catch (...) {
                if (!alive)
                    co_return;
                this->addError(std::current_exception());
            }
            if (!alive)
                co_return;
            if (this->isClosed()) {
                queue_.clear();
                break;
            }
        }
        running_ = false;
    }

    QCoro::Task<void> runRestartable(E event)
    {
        ++generation_;
        ++active_;
        QPointer<QObject> alive(this);
        try {
            co_await handle(std::move(event));
        } catch (...) {
            if (!alive)
                co_return;
            this->addError(std::current_exception());
        }
        if (alive)
            --active_;
    }

    EventTransformer transformer_;
    std::deque<E> queue_;
    bool running_ = false;
    quint64 generation_ = 0;
    int active_ = 0;
};

} // namespace korvel
