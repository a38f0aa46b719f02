#pragma once

#include "core/state/cubit.h"

#include <QCoroTask>
#include <QPointer>
#include <deque>

namespace korvel {

// A state holder fed with event values. Events are handled one at a time in
// arrival order, so two quick edits never overwrite each other. A handler that
// throws reports the error to the observer and the next event goes on.
template <class E, class S>
class Bloc : public Cubit<S> {
public:
    using Event = E;

    explicit Bloc(S initial, QObject *parent = nullptr)
        : Cubit<S>(std::move(initial), parent)
    {
    }

    void add(E event)
    {
        if (this->isClosed())
            return;
        queue_.push_back(std::move(event));
        if (!running_)
            drain();
    }

    bool isProcessing() const { return running_; }

protected:
    virtual QCoro::Task<void> handle(E event) = 0;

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

    std::deque<E> queue_;
    bool running_ = false;
};

} // namespace korvel
