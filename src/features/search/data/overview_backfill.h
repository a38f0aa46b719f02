#pragma once

#include "core/async/single_flight.h"
#include "core/storage/broadcast.h"
#include "core/time/timers.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <chrono>
#include <memory>

namespace korvel {

class LibraryRepository;
class MediaDetailsRepository;

struct OverviewBackfillOptions {
    // Between the end of one request and the start of the next.
    std::chrono::milliseconds spacing{300};
    // Without library changes before a pass starts.
    std::chrono::milliseconds quietTime{5'000};
    // Descriptions per save.
    int batchSize = 20;
};

// Fills in, quietly and slowly, the descriptions of catalogue titles that
// have none: one request at a time with a pause between requests, saved in
// batches that sync does not record. A title that already has a description
// when a batch is written (typed by hand or arrived by sync meanwhile) keeps
// it. Passes start after the library has been quiet for a while.
class OverviewBackfill final : public std::enable_shared_from_this<OverviewBackfill> {
public:
    using Options = OverviewBackfillOptions;

    OverviewBackfill(std::shared_ptr<LibraryRepository> library, std::shared_ptr<MediaDetailsRepository> details,
                     std::shared_ptr<Timers> timers = Timers::system(), Options options = {});
    ~OverviewBackfill();

    // Listens to the library: each change, once the library has been quiet
    // for `quietTime`, runs a pass (the first comes `quietTime` after start).
    void start();
    // One pass; while one runs, the running pass. Never fails.
    QCoro::Task<void> run();
    // Ends the job for good: no further pass, the running one stops before
    // its next request.
    QCoro::Task<void> dispose();

    bool isStarted() const { return subscription_.isActive(); }
    bool isRunning() const { return pass_.isRunning(); }
    bool isDisposed() const { return disposed_; }
    // Titles the catalogue had no description for in this run of the program.
    const QSet<QString> &missingIds() const { return missing_; }

private:
    QCoro::Task<void> pass();

    std::shared_ptr<LibraryRepository> library_;
    std::shared_ptr<MediaDetailsRepository> details_;
    std::shared_ptr<Timers> timers_;
    Options options_;
    QSet<QString> missing_;
    Subscription subscription_;
    Debounce quiet_;
    SingleFlight<void> pass_;
    bool disposed_ = false;
};

} // namespace korvel
