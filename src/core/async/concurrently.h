#pragma once

#include <QCoroTask>
#include <exception>
#include <memory>
#include <vector>

namespace korvel {

// Awaits `work(i)` for every i in [0, count), with at most `width` of them
// running at once (many small file writes overlap their waits for the
// disk). After the first failure no further work starts; the failure is
// passed on once the running ones have ended.
template <class F>
QCoro::Task<void> forEachConcurrently(qsizetype count, int width, F work)
{
    struct Progress {
        qsizetype next = 0;
        std::exception_ptr error;
    };
    auto progress = std::make_shared<Progress>();
    auto lane = [](std::shared_ptr<Progress> progress, qsizetype count, F *work) -> QCoro::Task<void> {
        while (!progress->error) {
            const qsizetype index = progress->next++;
            if (index >= count)
                break;
            try {
                co_await (*work)(index);
            } catch (...) {
                if (!progress->error)
                    progress->error = std::current_exception();
            }
        }
    };
    std::vector<QCoro::Task<void>> lanes;
    for (int i = 0; i < width && i < count; ++i)
        lanes.push_back(lane(progress, count, &work));
    for (QCoro::Task<void> &running : lanes)
        co_await std::move(running);
    if (progress->error)
        std::rethrow_exception(progress->error);
}

} // namespace korvel
