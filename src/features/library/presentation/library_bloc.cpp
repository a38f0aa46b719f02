/*
 * Turns library events into repository writes and the repository's stream of titles into states.
 * The first event, LibraryStarted, subscribes to the stream; each list it delivers is sorted if
 * need be and emitted as the loaded state. The other events go through handle and change, which
 * write to the repository and emit no state themselves: a stored change shows once the stream
 * delivers it. Edits start from a copy of the title in the current state, so a title the state
 * does not have is not edited. A change that carries a ticket is answered with that ticket, as
 * stored or as failed.
 */
#include "features/library/presentation/library_bloc.h"

#include "core/async/pending_writes.h"
#include "core/async/release_off_thread.h"
#include "core/id/id_generator.h"
#include "core/storage/cover_storage.h"
#include "core/text/graphemes.h"
#include "features/library/domain/library_repository.h"

#include <QPointer>
#include <algorithm>
#include <limits>

namespace korvel {

LibraryBloc::LibraryBloc(std::shared_ptr<LibraryRepository> repository, std::shared_ptr<IdGenerator> ids,
                         std::shared_ptr<CoverStorage> covers, std::shared_ptr<Clock> clock, QObject *parent)
    : Bloc(LibraryState::loading(), EventTransformer::Sequential, parent)
    , repository_(std::move(repository))
    , ids_(std::move(ids))
    , covers_(std::move(covers))
    , clock_(std::move(clock))
{
}

LibraryBloc::~LibraryBloc() = default;

namespace {

// Returns 0 for events without a ticket; newTicket counts from 1, so 0 is free to mean that nobody
// waits for an answer.
quint64 ticketOf(const LibraryEvent &event)
{
    if (const auto *created = std::get_if<LibraryLocalItemCreated>(&event))
        return created->ticket;
    if (const auto *note = std::get_if<LibraryNoteChanged>(&event))
        return note->ticket;
    if (const auto *overview = std::get_if<LibraryOverviewChanged>(&event))
        return overview->ticket;
    return 0;
}

} // namespace

// The stream's handlers hold a plain `this`, so the subscription ends with the bloc.
void LibraryBloc::onClose()
{
    subscription_.cancel();
}

void LibraryBloc::start()
{
    subscription_ = repository_->watchAll(StreamHandlers<QList<MediaItem>>{
        [this](const QList<MediaItem> &items) { publish(items); },
        [this](const QString &error) { emitState(LibraryState::failure(error)); },
        {}});
}

void LibraryBloc::publish(const QList<MediaItem> &items)
{
    // Held across emitState, which replaces the state's list. Only if this is then the last
    // reference does isDetached below hold; otherwise just the reference is dropped here.
    QList<MediaItem> previous = state().items();
    // The repository already delivers this order; then the list is shared,
    // not copied.
    if (std::is_sorted(items.cbegin(), items.cend(), MediaItem::lessByLastUpdate)) {
        emitState(LibraryState::loaded(items));
    } else {
        QList<MediaItem> sorted = items;
        std::sort(sorted.begin(), sorted.end(), MediaItem::lessByLastUpdate);
        emitState(LibraryState::loaded(std::move(sorted)));
    }
    // Freeing ten thousand titles takes milliseconds: when nobody else holds
    // the replaced list, let a pool thread do it.
    if (previous.size() > 256 && previous.isDetached())
        releaseOffThread(std::move(previous));
}

QCoro::Task<void> LibraryBloc::save(MediaItem item)
{
    // The coroutine's own reference: it keeps the repository alive until the write is done, even
    // if the bloc is destroyed meanwhile.
    auto repository = repository_;
    co_await repository->save(std::move(item));
}

QCoro::Task<void> LibraryBloc::handle(LibraryEvent event)
{
    if (std::holds_alternative<LibraryStarted>(event)) {
        start();
        co_return;
    }
    // Every other event is a change the person made: finished before the
    // program ends, and told when it fails (the state stays as stored).
    const PendingWrites::Token pending = PendingWrites::begin();
    // Turns null if the bloc is destroyed during the await; nothing is then signalled.
    const QPointer<LibraryBloc> self(this);
    // Read now, because the event is moved from in the next step.
    const quint64 ticket = ticketOf(event);
    try {
        co_await change(std::move(event));
    } catch (...) {
        if (self) {
            if (ticket)
                Q_EMIT self->changeFailed(ticket);
            self->reportFailedWrite(std::current_exception());
        }
        co_return;
    }
    // Also reached when there was nothing to write, such as a note equal to the stored one, so
    // whoever holds the ticket still gets an answer.
    if (self && ticket)
        Q_EMIT self->changeStored(ticket);
}

quint64 LibraryBloc::newTicket()
{
    static quint64 last = 0;
    return ++last;
}

QCoro::Task<void> LibraryBloc::change(LibraryEvent event)
{
    if (auto *added = std::get_if<LibraryItemAdded>(&event)) {
        co_await itemAdded(std::move(*added));
        co_return;
    }
    if (auto *created = std::get_if<LibraryLocalItemCreated>(&event)) {
        co_await localItemCreated(std::move(*created));
        co_return;
    }
    if (auto *removed = std::get_if<LibraryItemRemoved>(&event)) {
        co_await itemRemoved(std::move(*removed));
        co_return;
    }
    // The edit is worked out from the state before anything is awaited, and no value means no
    // write.
    if (std::optional<MediaItem> item = edited(event, clock_->now()))
        co_await save(std::move(*item));
}

QCoro::Task<void> LibraryBloc::itemAdded(LibraryItemAdded event)
{
    const Instant now = clock_->now();
    MediaItem item;
    item.id = ids_->generate();
    item.type = event.type;
    item.title = event.title;
    item.year = event.year;
    item.cover = event.cover;
    item.overview = MediaItem::cleanOverview(event.overview);
    item.externalIds = event.externalIds;
    item.addedAt = now;
    item.updatedAt = now;
    co_await save(std::move(item));
}

// Stores the cover, then the title, and undoes the first when the second fails. The repository and
// the cover storage are copied up front, so the steps after an await do not need the bloc.
QCoro::Task<void> LibraryBloc::localItemCreated(LibraryLocalItemCreated event)
{
    const Instant now = clock_->now();
    auto repository = repository_;
    auto covers = covers_;
    MediaItem item;
    item.id = ids_->generate();
    std::optional<QUrl> storedCover;
    // A catch block cannot contain co_await, so the failure is kept here and the cover is removed
    // after the block.
    std::exception_ptr failure;
    try {
        if (event.coverBytes) {
            // The file first: a title never points at a cover that failed.
            storedCover = co_await covers->store(*event.coverBytes, event.coverExtension.value_or(QStringLiteral(".jpg")),
                                                 item.id);
            item.cover = storedCover;
        }
        item.type = event.type;
        item.title = event.title;
        item.overview = MediaItem::cleanOverview(event.overview);
        item.progress = event.progress;
        if (event.watched)
            item.watchedAt = now;
        item.addedAt = now;
        item.updatedAt = now;
        co_await repository->save(std::move(item));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // No title points at it: the cover file goes again.
        if (storedCover) {
            // An error while removing the file is dropped, so the caller gets the failure that
            // caused the removal.
            try {
                co_await covers->remove(*storedCover);
            } catch (...) {
            }
        }
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> LibraryBloc::itemRemoved(LibraryItemRemoved event)
{
    // Copies: after the first await `this` is touched only through `self`.
    auto repository = repository_;
    auto covers = covers_;
    const QPointer<LibraryBloc> self(this);
    std::optional<QUrl> cover;
    // Looked up before the removal, as the title may have left the state afterwards.
    if (const std::optional<MediaItem> item = state().itemById(event.id))
        cover = item->cover;
    try {
        co_await repository->remove(event.id);
    } catch (...) {
        // Views that hid the title already show it again.
        if (self && !self->isClosed())
            Q_EMIT self->removalFailed(event.id);
        // Passed on to handle, which reports the failed write.
        throw;
    }
    if (!cover)
        co_return;
    // Caught here, apart from the removal, so that a failed cleanup does not reach handle as a
    // failed change.
    try {
        // Another title may share the file.
        for (const QUrl &unused : co_await repository->releaseCovers({*cover}))
            co_await covers->remove(unused);
    } catch (...) {
        // The title is gone as asked; a cover file left behind is only logged.
        if (self)
            self->addError(std::current_exception());
    }
}

// Returns the title as it should be stored, with a new update time, or nothing when the title is
// unknown or the event changes nothing. It writes nothing itself.
std::optional<MediaItem> LibraryBloc::edited(const LibraryEvent &event, Instant now) const
{
    const auto current = [this](const QString &id) { return state().itemById(id); };

    if (const auto *e = std::get_if<LibraryProgressChanged>(&event)) {
        std::optional<MediaItem> item = current(e->id);
        if (!item)
            return std::nullopt;
        // Always written, even unchanged: it moves the title to the top.
        item->progress = e->progress;
        item->updatedAt = now;
        return item;
    }
    if (const auto *e = std::get_if<LibraryNextEpisodeWatched>(&event)) {
        std::optional<MediaItem> item = current(e->id);
        // At the largest episode number, adding one would overflow a signed integer, which is
        // undefined behaviour.
        if (!item || (item->progress && item->progress->episode == std::numeric_limits<qint64>::max()))
            return std::nullopt;
        // Season 2 episode 5 becomes season 2 episode 6; the season never advances by itself. A
        // title without progress starts at season 1 episode 1.
        item->progress = item->progress ? WatchProgress{item->progress->season, item->progress->episode + 1}
                                        : WatchProgress{1, 1};
        item->updatedAt = now;
        return item;
    }
    if (const auto *e = std::get_if<LibraryWatchedChanged>(&event)) {
        std::optional<MediaItem> item = current(e->id);
        // Marking a watched title as watched again keeps its first time.
        if (!item || item->watchedAt.has_value() == e->watched)
            return std::nullopt;
        item->watchedAt = e->watched ? std::optional<Instant>(now) : std::nullopt;
        item->updatedAt = now;
        return item;
    }
    if (const auto *e = std::get_if<LibraryRatingChanged>(&event)) {
        // Clamped before the comparison: 0 becomes 1 and 14 becomes 10, so 14 on a title rated 10
        // writes nothing. No value clears the rating.
        const std::optional<int> rating = e->rating ? std::optional<int>(std::clamp(*e->rating, 1, 10)) : std::nullopt;
        std::optional<MediaItem> item = current(e->id);
        if (!item || item->rating == rating)
            return std::nullopt;
        item->rating = rating;
        item->updatedAt = now;
        return item;
    }
    if (const auto *e = std::get_if<LibraryNoteChanged>(&event)) {
        std::optional<QString> note;
        std::optional<MediaItem> item = current(e->id);
        // A note of nothing but whitespace leaves `note` without a value, which clears the stored
        // one.
        const QString trimmed = e->note.trimmed();
        if (!trimmed.isEmpty()) {
            note = trimmed;
            // size() counts UTF-16 units, of which a text has at least as many as graphemes, so a
            // text within the limit here needs no grapheme count.
            if (trimmed.size() > maxNoteLength) {
                // A note that came longer (from a backup or another device)
                // is edited whole: it may get shorter, never cut to the limit.
                const qsizetype stored = item && item->note ? graphemeCount(*item->note) : 0;
                // If the limit were 100 and the stored note had 130 graphemes, a new text of 150
                // would be cut to 130 and one of 120 kept whole.
                note = truncateGraphemes(trimmed, std::max(maxNoteLength, stored));
            }
        }
        if (!item || item->note == note)
            return std::nullopt;
        item->note = note;
        item->updatedAt = now;
        return item;
    }
    if (const auto *e = std::get_if<LibraryOverviewChanged>(&event)) {
        // Cleaned before the comparison, so a text that differs only in what the cleaning takes
        // away is not written.
        const std::optional<QString> overview = MediaItem::cleanOverview(e->overview);
        std::optional<MediaItem> item = current(e->id);
        if (!item || item->overview == overview)
            return std::nullopt;
        item->overview = overview;
        item->updatedAt = now;
        return item;
    }
    return std::nullopt;
}

} // namespace korvel
