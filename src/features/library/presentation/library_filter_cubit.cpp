/*
 * Holds the library screen's filter and its grid or list mode, starting from the stored values. A
 * change is emitted first and then saved through the preferences repository, so the screen does
 * not wait for storage. Both cubits save through storeReporting, which reports a failure and
 * passes it on to the caller.
 */
#include "features/library/presentation/library_filter_cubit.h"

#include "core/async/pending_writes.h"
#include "features/library/domain/library_preferences_repository.h"

#include <QPointer>

namespace korvel {

namespace {
// Stores a value; a failure is reported through the holder's error hook and
// told to the person (a view calling without awaiting would otherwise never
// hear of it), and rethrown to an awaiting caller.
template <class Store>
QCoro::Task<void> storeReporting(QPointer<StateHolder> holder, Store store)
{
    // Lives in the coroutine's frame, so it is held until the store has succeeded or its failure
    // has been reported.
    const PendingWrites::Token pending = PendingWrites::begin();
    try {
        co_await store();
    } catch (...) {
        // The holder may have been destroyed while the store was awaited; the QPointer is then
        // null.
        if (holder)
            holder->reportFailedWrite(std::current_exception());
        throw;
    }
}
} // namespace

// The base is initialized before the member, so the filter is loaded before the pointer is moved
// away.
LibraryFilterCubit::LibraryFilterCubit(std::shared_ptr<LibraryPreferencesRepository> preferences, QObject *parent)
    : Cubit(preferences->loadFilter(), parent)
    , preferences_(std::move(preferences))
{
}

// Bypasses update, so typing starts no store. There is no closed check here; LibraryScreen makes
// it before calling.
void LibraryFilterCubit::setQuery(const QString &query)
{
    LibraryFilter next = state();
    next.query = query;
    emitState(std::move(next));
}

QCoro::Task<void> LibraryFilterCubit::setSort(LibrarySortOrder sort)
{
    LibraryFilter next = state();
    next.sort = sort;
    return update(std::move(next));
}

QCoro::Task<void> LibraryFilterCubit::setStatus(WatchStatusFilter status)
{
    LibraryFilter next = state();
    next.status = status;
    return update(std::move(next));
}

QCoro::Task<void> LibraryFilterCubit::toggleType(MediaType type)
{
    LibraryFilter next = state();
    if (next.types.contains(type))
        next.types.remove(type);
    else
        next.types.insert(type);
    // With only series selected, toggling series empties the set; restoring the current state
    // makes update return without emitting or storing.
    if (next.types.isEmpty())
        next = state();
    return update(std::move(next));
}

QCoro::Task<void> LibraryFilterCubit::resetFilters()
{
    LibraryFilter next;
    next.query = state().query;
    return update(std::move(next));
}

QCoro::Task<void> LibraryFilterCubit::update(LibraryFilter next)
{
    if (isClosed() || next == state())
        co_return;
    emitState(next);
    // The store works on its own copies and does not touch this cubit, which may be gone before it
    // ends.
    auto preferences = preferences_;
    co_await storeReporting(QPointer<StateHolder>(this), [preferences, next] { return preferences->saveFilter(next); });
}

LibraryViewModeCubit::LibraryViewModeCubit(std::shared_ptr<LibraryPreferencesRepository> preferences, QObject *parent)
    : Cubit(preferences->loadViewMode(), parent)
    , preferences_(std::move(preferences))
{
}

QCoro::Task<void> LibraryViewModeCubit::toggle()
{
    if (isClosed())
        co_return;
    // Read from the current state and emitted before the store, so two quick toggles go grid,
    // list, grid.
    const LibraryViewMode next = state() == LibraryViewMode::grid ? LibraryViewMode::list : LibraryViewMode::grid;
    emitState(next);
    auto preferences = preferences_;
    co_await storeReporting(QPointer<StateHolder>(this), [preferences, next] { return preferences->saveViewMode(next); });
}

} // namespace korvel
