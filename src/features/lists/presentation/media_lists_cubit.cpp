/*
 * Mirrors the stored lists into the state and sends changes to the repository. Once start has
 * subscribed, each publication replaces the whole state, and no write method emits a state itself.
 * The writes pass their repository task through reporting. edit and toggleFavorite decide from the
 * current state, so they depend on the lists having been published first.
 */
#include "features/lists/presentation/media_lists_cubit.h"

#include "core/async/pending_writes.h"
#include "core/id/id_generator.h"
#include "features/lists/domain/media_list_repository.h"

#include <QPointer>

namespace korvel {

MediaListsCubit::MediaListsCubit(std::shared_ptr<MediaListRepository> repository, std::shared_ptr<IdGenerator> ids,
                                 std::shared_ptr<Clock> clock, QObject *parent)
    : Cubit(MediaListsState{}, parent)
    , repository_(std::move(repository))
    , ids_(std::move(ids))
    , clock_(std::move(clock))
{
}

MediaListsCubit::~MediaListsCubit() = default;

void MediaListsCubit::start()
{
    if (isClosed() || subscription_.isActive())
        return;
    subscription_ = repository_->watchAll(StreamHandlers<QList<MediaList>>{
        [this](const QList<MediaList> &lists) { emitState(MediaListsState{false, lists}); },
        [this](const QString &error) { addError(error); },
        {}});
}

void MediaListsCubit::onClose()
{
    // The handlers capture this, so they must not outlive the open cubit.
    subscription_.cancel();
}

QCoro::Task<void> MediaListsCubit::reporting(QCoro::Task<void> write)
{
    // The cubit may be destroyed while the write is awaited, so it is checked before the failure
    // is reported.
    QPointer<MediaListsCubit> self(this);
    // Lives in the coroutine's frame, so the write counts as pending until it succeeds or fails.
    const PendingWrites::Token pending = PendingWrites::begin();
    try {
        co_await std::move(write);
    } catch (...) {
        if (self)
            self->reportFailedWrite(std::current_exception());
        // Rethrown so that callers stop too: create then returns no list.
        throw;
    }
}

QCoro::Task<MediaList> MediaListsCubit::create(std::optional<QString> emoji, QString name)
{
    // One clock reading serves both times, so a new list starts with createdAt equal to updatedAt.
    const Instant now = clock_->now();
    MediaList list;
    list.id = ids_->generate();
    list.name = name.trimmed();
    list.emoji = std::move(emoji);
    list.createdAt = now;
    list.updatedAt = now;
    co_await reporting(repository_->save(list));
    co_return list;
}

QCoro::Task<void> MediaListsCubit::edit(QString id, std::optional<QString> emoji, QString name)
{
    // Works on a copy, so the state stays unchanged until the repository publishes. An unknown id
    // or the favourites list ends the task without a write or an error.
    std::optional<MediaList> list = state().listById(id);
    if (!list || list->isFavorites())
        co_return;
    list->name = name.trimmed();
    list->emoji = std::move(emoji);
    list->updatedAt = clock_->now();
    // Only the list's own row: memberships written since the last
    // publication must survive a rename.
    co_await reporting(repository_->saveDetails(*list));
}

QCoro::Task<void> MediaListsCubit::deleteList(QString id)
{
    co_await reporting(repository_->remove(id));
}

QCoro::Task<void> MediaListsCubit::setMembership(QString listId, QString mediaId, bool member)
{
    if (member)
        co_await reporting(repository_->addEntry(listId, MediaListEntry{mediaId, clock_->now()}));
    else
        co_await reporting(repository_->removeEntry(listId, mediaId));
}

QCoro::Task<void> MediaListsCubit::restoreEntry(QString listId, MediaListEntry entry)
{
    co_await reporting(repository_->addEntry(listId, entry));
}

QCoro::Task<void> MediaListsCubit::toggleFavorite(QString mediaId)
{
    // The direction comes from the published state: a title that is a favourite now gives false,
    // and so removeEntry.
    const bool member = !state().isFavorite(mediaId);
    co_await setMembership(MediaList::favoritesId, mediaId, member);
}

} // namespace korvel
