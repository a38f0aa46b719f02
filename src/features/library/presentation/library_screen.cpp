/*
 * Connects the library's state holders to the view. A loaded list goes from libraryChanged to
 * startIndexing, is indexed and filtered on the thread pool, and comes back through indexed, which
 * updates the titles and the phase. Filter changes go out to the filter cubit and return through
 * filterStateChanged, which filters the current index again. The pool works on copies and shared
 * constant data, while the members change only in the screen's own methods.
 */
#include "features/library/presentation/library_screen.h"

#include "core/async/release_off_thread.h"
#include "core/async/task.h"
#include "core/di/service_locator.h"
#include "features/library/presentation/library_bloc.h"
#include "features/library/presentation/library_filter_cubit.h"
#include "features/lists/presentation/media_lists_cubit.h"

#include <QJSEngine>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>

namespace korvel {

namespace {

Q_LOGGING_CATEGORY(lcLibraryScreen, "korvel.library.screen")

// QML reads the holders through properties and never owns them.
void keepOwnership(QObject *holder)
{
    if (holder)
        QJSEngine::setObjectOwnership(holder, QJSEngine::CppOwnership);
}

} // namespace

LibraryScreen::LibraryScreen(QObject *parent)
    : QObject(parent)
{
    try {
        ServiceLocator &registry = serviceLocator();
        library_ = registry.get<LibraryBloc>();
        lists_ = registry.get<MediaListsCubit>();
        viewMode_ = registry.get<LibraryViewModeCubit>();
        filterHolder_ = registry.get<LibraryFilterCubit>();
    } catch (const std::exception &error) {
        // Only a program that was not wired up gets here; the screen stays
        // loading rather than taking the view down.
        qCWarning(lcLibraryScreen) << "library screen without state holders:" << error.what();
        library_.reset();
        lists_.reset();
        viewMode_.reset();
        filterHolder_.reset();
        return;
    }
    for (QObject *holder : {static_cast<QObject *>(library_.get()), static_cast<QObject *>(lists_.get()),
                            static_cast<QObject *>(viewMode_.get()), static_cast<QObject *>(filterHolder_.get())})
        keepOwnership(holder);

    // The filter must be copied before libraryChanged runs, since indexing takes it along.
    // Connecting before the library and lists are started keeps an early publication from being
    // missed, and the call at the end picks up the state the library already has.
    filter_ = filterHolder_->state();
    connect(&indexing_, &QFutureWatcherBase::finished, this, &LibraryScreen::indexed);
    connect(library_.get(), &StateHolder::changed, this, &LibraryScreen::libraryChanged);
    connect(filterHolder_.get(), &StateHolder::changed, this, &LibraryScreen::filterStateChanged);
    library_->add(LibraryStarted{});
    lists_->start();
    libraryChanged();
}

// The holders are null when the constructor could not get them.
LibraryScreen::~LibraryScreen()
{
    if (library_)
        library_->close();
    if (lists_)
        lists_->close();
    if (viewMode_)
        viewMode_->close();
    if (filterHolder_)
        filterHolder_->close();
}

QObject *LibraryScreen::libraryBloc() const
{
    return library_.get();
}

QObject *LibraryScreen::listsCubit() const
{
    return lists_.get();
}

QObject *LibraryScreen::viewModeCubit() const
{
    return viewMode_.get();
}

QObject *LibraryScreen::filterCubit() const
{
    return filterHolder_.get();
}

void LibraryScreen::libraryChanged()
{
    const LibraryState &state = library_->state();
    switch (state.kind()) {
    case LibraryState::Kind::loading:
        showPhase(Phase::Loading, {});
        break;
    case LibraryState::Kind::failure:
        // The titles of the last list stay behind the message; the next
        // list replaces them.
        showPhase(Phase::Failure, state.message());
        break;
    case LibraryState::Kind::loaded:
        // The phase follows once the list is indexed, with its titles.
        startIndexing(state.items());
        break;
    }
}

// Runs one job at a time and remembers just the newest list. If B and C arrive while A is being
// indexed, C replaces B, and C is started when A is done.
void LibraryScreen::startIndexing(QList<MediaItem> items)
{
    if (indexing_.isRunning()) {
        waiting_ = std::move(items);
        return;
    }
    // indexed moves the list out of waiting_, which leaves the optional set. Without this reset
    // the next indexed call would take it for another waiting list and start over.
    waiting_.reset();
    // Captures by value and not `this`, so the job may outlast the screen. The filter travels with
    // the result so that indexed can tell whether it has changed since.
    indexing_.setFuture(QtConcurrent::run(
        [base = index_, items = std::move(items), filter = filter_]() -> Indexed {
            auto index = std::make_shared<const LibraryTitleIndex>(base->rebuilt(items));
            QList<MediaItem> titles = index->apply(filter);
            return {std::move(index), filter, std::move(titles)};
        }));
}

void LibraryScreen::indexed()
{
    Indexed result = indexing_.result();
    // The index it replaces holds keys of every title: freed on the pool.
    releaseOffThread(std::exchange(index_, std::move(result.index)));
    if (waiting_) {
        // A newer list came meanwhile: this one is never shown.
        startIndexing(*std::move(waiting_));
        return;
    }
    // The pool's titles fit only the filter it was given. If the query went from "al" to "ali"
    // meanwhile, the new index is filtered again here.
    if (result.filter == filter_) {
        titles_ = MediaItemList(std::move(result.titles));
        Q_EMIT titlesChanged();
    } else {
        refilter();
    }
    // The library may have failed while the pool was working; the failure message then stays.
    // Empty means a library without titles: with 12 titles and a filter that matches none, the
    // phase is Titles and shownCount is 0.
    if (library_->state().isLoaded())
        showPhase(index_->isEmpty() ? Phase::Empty : Phase::Titles, {});
}

// Phase and message share one signal, so both are set before it is sent. Callers pass an empty
// message for phases other than Failure, which clears the old text.
void LibraryScreen::showPhase(Phase phase, const QString &message)
{
    if (phase == phase_ && message == failureMessage_)
        return;
    phase_ = phase;
    failureMessage_ = message;
    Q_EMIT phaseChanged();
}

void LibraryScreen::filterStateChanged()
{
    LibraryFilter next = filterHolder_->state();
    if (next == filter_)
        return;
    // Set before the signal, because the filter properties read this copy and not the cubit.
    filter_ = std::move(next);
    Q_EMIT filterChanged();
    refilter();
}

void LibraryScreen::refilter()
{
    titles_ = MediaItemList(index_->apply(filter_));
    Q_EMIT titlesChanged();
}

void LibraryScreen::setQuery(const QString &query)
{
    if (filterHolder_ && !filterHolder_->isClosed())
        filterHolder_->setQuery(query);
}

void LibraryScreen::toggleType(Kind kind)
{
    // The task is not awaited here; storeReporting has already reported a failed store by the time
    // the task fails.
    if (filterHolder_ && !filterHolder_->isClosed())
        spawn(filterHolder_->toggleType(kind == Kind::Series ? MediaType::series : MediaType::movie), "toggle kind");
}

void LibraryScreen::setStatus(Status status)
{
    // Converts by position: Started is 2 and becomes WatchStatusFilter(2). A value inserted in one
    // enum alone would shift the mapping here and in status().
    if (filterHolder_ && !filterHolder_->isClosed())
        spawn(filterHolder_->setStatus(WatchStatusFilter(status)), "set status filter");
}

void LibraryScreen::setSort(Sort sort)
{
    // Also by position, as is sort() in the other direction.
    if (filterHolder_ && !filterHolder_->isClosed())
        spawn(filterHolder_->setSort(LibrarySortOrder(sort)), "set sort order");
}

void LibraryScreen::resetFilters()
{
    if (filterHolder_ && !filterHolder_->isClosed())
        spawn(filterHolder_->resetFilters(), "reset filters");
}

} // namespace korvel
