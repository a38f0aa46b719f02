#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace korvel::bench {

// The UI thread's stalls: a 1 ms timer notes the gaps between its ticks.
// A gap is the wall time the thread did not get back to its event loop; on a
// busy machine much of it is waiting for a processor, so the thread's own
// processor time in the gap is noted too (the work that held it up).
class StallMeter : public QObject {
public:
    StallMeter()
    {
        clock_.start();
        ticker_.setTimerType(Qt::PreciseTimer);
        ticker_.setInterval(1);
        connect(&ticker_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.nsecsElapsed();
            const qint64 cpu = threadCpuNanos();
            if (last_ > 0) {
                const qint64 gap = now - last_;
                const qint64 work = cpu - lastCpu_;
                worst_ = std::max(worst_, gap);
                worstWork_ = std::max(worstWork_, work);
                if (gap > 8'000'000)
                    ++over8_;
                if (work > 8'000'000)
                    ++workOver8_;
                // With --trace-stalls: where each long gap lies on the
                // monotonic clock, to line it up with a profiler's samples.
                if (gap > 4'000'000)
                    gaps_.push_back({monotonicNanos() - gap, monotonicNanos(), work});
                if (trace_ && gap > 4'000'000)
                    std::fprintf(stderr, "stall %.3f..%.3f s: gap %.2f ms, work %.2f ms\n",
                                 double(monotonicNanos() - gap) / 1e9, double(monotonicNanos()) / 1e9,
                                 double(gap) / 1e6, double(work) / 1e6);
            }
            last_ = now;
            lastCpu_ = cpu;
        });
        ticker_.start();
    }
    // Forgets what was noted so far; the next gap starts now.
    void reset()
    {
        worst_ = 0;
        worstWork_ = 0;
        over8_ = 0;
        workOver8_ = 0;
        gaps_.clear();
        last_ = clock_.nsecsElapsed();
        lastCpu_ = threadCpuNanos();
    }
    void setTrace(bool trace) { trace_ = trace; }
    struct Gap {
        qint64 from = 0;
        qint64 to = 0;
        qint64 work = 0;
    };
    const std::vector<Gap> &gaps() const { return gaps_; }
    double worstMs() const { return double(worst_) / 1e6; }
    double worstWorkMs() const { return double(worstWork_) / 1e6; }
    int over8() const { return over8_; }
    int workOver8() const { return workOver8_; }

private:
    static qint64 monotonicNanos()
    {
        timespec spec{};
        clock_gettime(CLOCK_MONOTONIC, &spec);
        return qint64(spec.tv_sec) * 1'000'000'000 + spec.tv_nsec;
    }
    static qint64 threadCpuNanos()
    {
        timespec spec{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spec);
        return qint64(spec.tv_sec) * 1'000'000'000 + spec.tv_nsec;
    }

    QTimer ticker_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 lastCpu_ = 0;
    qint64 worst_ = 0;
    qint64 worstWork_ = 0;
    int over8_ = 0;
    int workOver8_ = 0;
    bool trace_ = false;
    std::vector<Gap> gaps_;
};

} // namespace korvel::bench
