#pragma once

#include <QSemaphore>
#include <QThreadPool>

namespace korvel::test {

// Keeps every thread of the global pool busy until released: work handed
// to the pool waits, work done on the UI thread does not.
class PoolHold {
public:
    PoolHold()
        : threads_(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < threads_; ++i)
            QThreadPool::globalInstance()->start([this] {
                started_.release();
                release_.acquire();
                ended_.release();
            });
        started_.acquire(threads_);
    }
    ~PoolHold() { release(); }
    PoolHold(const PoolHold &) = delete;
    PoolHold &operator=(const PoolHold &) = delete;

    void release()
    {
        release_.release(threads_);
        ended_.acquire(threads_);
        threads_ = 0;
    }

private:
    int threads_;
    QSemaphore started_;
    QSemaphore release_;
    QSemaphore ended_;
};

} // namespace korvel::test
