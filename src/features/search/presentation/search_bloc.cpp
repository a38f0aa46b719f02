/*
 * Runs the search screen's state: events come in through add(), and each outcome leaves as a whole
 * new SearchState. Typed text waits in the debounce before it becomes a search, while retries and
 * kind toggles start at once. Each search takes a new generation number, and after its wait it
 * compares that number to learn whether it is still the newest. Toggling a kind changes the filter
 * and saves it, but asks the catalogue nothing.
 */
#include "features/search/presentation/search_bloc.h"

#include "core/async/task.h"
#include "features/search/domain/media_search_repository.h"
#include "features/search/domain/search_preferences_repository.h"

#include <QPointer>

namespace korvel {

namespace {
// Runs while the base class is built, before the constructor moves the preferences pointer into
// its member.
SearchState initialState(const SearchPreferencesRepository &preferences)
{
    SearchState state;
    QList<MediaType> types = preferences.loadTypes();
    if (!types.isEmpty())
        state.types = types;
    return state;
}
} // namespace

SearchBloc::SearchBloc(std::shared_ptr<SearchPreferencesRepository> preferences,
                       std::shared_ptr<MediaSearchRepository> repository, QUrl serveUrl,
                       std::shared_ptr<Timers> timers, QObject *parent)
    : Cubit<SearchState>(initialState(*preferences), parent)
    , preferences_(std::move(preferences))
    , repository_(std::move(repository))
    , serveUrl_(std::move(serveUrl))
    , debounce_(std::move(timers), debounceDelay)
{
}

SearchBloc::~SearchBloc() = default;

void SearchBloc::onClose()
{
    // A query still waiting in the debounce must not start after closing; the new generation then
    // outdates a search that is already running.
    debounce_.cancel();
    // Answers still on their way are dropped.
    generation_.next();
}

void SearchBloc::add(SearchEvent event)
{
    if (isClosed())
        return;
    if (auto *changed = std::get_if<SearchQueryChanged>(&event)) {
        // The callback may outlive this object, so it holds a guarded pointer and checks it before
        // starting the search.
        QPointer<SearchBloc> self(this);
        debounce_.start([self, query = changed->query] {
            if (self && !self->isClosed())
                spawn(self->search(query), "search");
        });
    } else if (std::holds_alternative<SearchRetried>(event)) {
        // Repeats the last query that was handled, not text still waiting in the debounce. That
        // text keeps its timer and overtakes this run when it fires.
        spawn(search(state().query), "search again");
    } else {
        spawn(toggleType(std::get<SearchTypeToggled>(event).type), "toggle search kind");
    }
}

QCoro::Task<void> SearchBloc::search(QString query)
{
    // Taken before the early exit below, so clearing the field or pasting a share link also
    // outdates a search still on its way.
    const quint64 run = generation_.next();
    running_ = 0;
    const std::optional<ShareLink> link = ShareLink::find(query, serveUrl_);
    if (query.trimmed().isEmpty() || link) {
        SearchState next = state();
        next.query = query;
        next.status = SearchStatus::idle;
        next.results.clear();
        next.sharedLink = link;
        emitState(std::move(next));
        co_return;
    }

    // The earlier results stay in the state while loading, so the list does not go blank between
    // two queries.
    SearchState loading = state();
    loading.query = query;
    loading.status = SearchStatus::loading;
    loading.error.reset();
    loading.sharedLink.reset();
    emitState(std::move(loading));

    running_ = run;
    // The object may be gone when the wait ends. The local repository pointer keeps the repository
    // alive for the call, and the guarded pointer tells whether members may still be touched.
    QPointer<SearchBloc> self(this);
    auto repository = repository_;
    std::optional<QList<SearchResult>> results;
    std::optional<MediaSearchException> failure;
    std::exception_ptr unexpected;
    try {
        results = co_await repository->search(query);
    } catch (const MediaSearchException &error) {
        failure = error;
    } catch (...) {
        unexpected = std::current_exception();
    }
    // Must come before any use of a member: an overtaken run leaves running_ and the state to the
    // newer one.
    if (!self || self->isClosed() || !self->generation_.isCurrent(run))
        co_return;
    running_ = 0;

    // Read again after the wait, so a kind toggled in the meantime is kept.
    SearchState next = state();
    if (results) {
        next.status = SearchStatus::success;
        next.results = std::move(*results);
    } else {
        if (unexpected) {
            // Reported as it is; the screen still leaves the loading state.
            addError(unexpected);
            failure = MediaSearchException(MediaSearchError::unreachable, repository->sourceName());
        }
        next.status = SearchStatus::failure;
        next.error = failure;
        next.results.clear();
    }
    emitState(std::move(next));
}

QCoro::Task<void> SearchBloc::toggleType(MediaType type)
{
    QList<MediaType> types = state().types;
    if (types.contains(type))
        types.removeAll(type);
    else
        types.append(type);
    // The last kind cannot be switched off: with only movies shown, toggling movies leaves an
    // empty list and changes nothing.
    if (types.isEmpty())
        co_return;
    SearchState next = state();
    next.types = types;
    // Shown before it is saved, so the screen does not wait for storage. If saving fails, the
    // error is reported and the new selection stays.
    emitState(std::move(next));
    QPointer<SearchBloc> self(this);
    auto preferences = preferences_;
    try {
        co_await preferences->saveTypes(types);
    } catch (...) {
        if (self)
            self->addError(std::current_exception());
    }
}

} // namespace korvel
