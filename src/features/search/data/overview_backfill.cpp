/*
 * Finds library items that lack a description, asks the catalogue for them one after another and
 * writes the finds back in batches. A change seen by the subscription from start() arms the
 * debounce, which spawns run(); that goes through the single flight into pass(), where the work is
 * done. disposed_ is the flag these steps share: once set it stays set, and pass() reads it before
 * each request. The object must be owned by a shared_ptr before start() or run(), since both rely
 * on enable_shared_from_this.
 */
#include "features/search/data/overview_backfill.h"

#include "core/async/task.h"
#include "core/state/state_holder.h"
#include "features/library/domain/library_repository.h"
#include "features/search/domain/media_search_repository.h"

#include <QLoggingCategory>
#include <QMap>

namespace korvel {

namespace {
Q_LOGGING_CATEGORY(lcBackfill, "korvel.backfill")
}

OverviewBackfill::OverviewBackfill(std::shared_ptr<LibraryRepository> library,
                                   std::shared_ptr<MediaDetailsRepository> details, std::shared_ptr<Timers> timers,
                                   Options options)
    : library_(std::move(library))
    , details_(std::move(details))
    , timers_(std::move(timers))
    , options_(options)
    , quiet_(timers_, options.quietTime)
{
}

OverviewBackfill::~OverviewBackfill() = default;

void OverviewBackfill::start()
{
    if (disposed_ || subscription_.isActive())
        return;
    // The callbacks hold weak references only: with a strong one, the subscription this object
    // owns would keep the object itself alive.
    std::weak_ptr<OverviewBackfill> weak = weak_from_this();
    subscription_ = library_->watchAll(StreamHandlers<QList<MediaItem>>{
        [weak](const QList<MediaItem> &) {
            auto self = weak.lock();
            if (!self || self->disposed_)
                return;
            self->quiet_.start([weak] {
                if (auto job = weak.lock(); job && !job->disposed_)
                    spawn(job->run(), "overview backfill");
            });
        },
        {},
        {}});
}

QCoro::Task<void> OverviewBackfill::run()
{
    auto self = shared_from_this();
    co_await pass_.run([self] { return self->pass(); });
}

QCoro::Task<void> OverviewBackfill::dispose()
{
    // Set before the cancels, so that a callback already on its way finds the flag. A running pass
    // is not waited for here.
    disposed_ = true;
    quiet_.cancel();
    subscription_.cancel();
    co_return;
}

QCoro::Task<void> OverviewBackfill::pass()
{
    auto self = shared_from_this();
    QMap<QString, QString> found;
    auto saveFound = [self, &found]() -> QCoro::Task<void> {
        // The batch leaves `found` before the write, so a failed save is not repeated after the
        // catch block below. Its titles are not in missing_ and can be candidates again in a later
        // pass.
        QMap<QString, QString> batch = found;
        found.clear();
        co_await self->library_->saveOverviews(std::move(batch));
    };

    try {
        struct Candidate {
            QString id;
            QString tmdbId;
        };
        QList<Candidate> candidates;
        for (const MediaItem &item : co_await library_->getAll()) {
            if (item.overview || missing_.contains(item.id) || !item.externalIds.contains(ExternalSource::tmdb))
                continue;
            candidates.append({item.id, item.externalIds.value(ExternalSource::tmdb)});
        }

        bool first = true;
        for (const Candidate &candidate : std::as_const(candidates)) {
            if (disposed_)
                co_return;
            if (!first) {
                co_await timers_->sleep(options_.spacing);
                if (disposed_)
                    co_return;
            }
            first = false;
            const std::optional<QString> overview = co_await details_->overview(ExternalSource::tmdb, candidate.tmdbId);
            if (!overview) {
                // An answer without a description is remembered and skipped by later passes; a
                // request that throws does not mark its title, but ends the pass.
                missing_.insert(candidate.id);
                continue;
            }
            found.insert(candidate.id, *overview);
            // With a batch size of 20 and 45 finds, this saves after the 20th and the 40th; the
            // last 5 are saved after the loop.
            if (found.size() >= options_.batchSize)
                co_await saveFound();
        }
        if (!found.isEmpty() && !disposed_)
            co_await saveFound();
        co_return;
    } catch (...) {
        qCDebug(lcBackfill).noquote() << QStringLiteral("Beschreibungen nicht nachgeladen: ")
                                             + describeException(std::current_exception());
    }
    // Reached only after a failure, to save what was found before it. It stands outside the
    // handler because co_await is not allowed inside one.
    if (found.isEmpty() || disposed_)
        co_return;
    try {
        co_await saveFound();
    } catch (...) {
        qCDebug(lcBackfill).noquote() << QStringLiteral("Beschreibungen nicht gespeichert: ")
                                             + describeException(std::current_exception());
    }
}

} // namespace korvel
