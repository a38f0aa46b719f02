/*
 * Joins the search state, the library and the current language into what the search view shows. A
 * change in any of the three runs refresh(), which rebuilds the rows, hands them to the model and
 * then announces the change. The getters compute their answers from the bloc's state and the model
 * when asked, so they hold no copies that could go stale. User input goes the other way, as events
 * to the search bloc or, for adding a hit, to the library bloc.
 */
#include "features/search/presentation/search_screen.h"

#include "core/di/service_locator.h"
#include "features/library/presentation/library_bloc.h"
#include "features/library/presentation/media_labels.h"
#include "features/search/presentation/search_bloc.h"
#include "features/search/presentation/search_error_message.h"
#include "l10n/texts.h"

#include <QJSEngine>
#include <QLoggingCategory>
#include <QSet>

namespace korvel {

namespace {
Q_LOGGING_CATEGORY(lcSearchScreen, "korvel.search.screen")

const AppLocalizations &texts()
{
    return Texts::instance()->localizations();
}
} // namespace

SearchScreen::SearchScreen(QObject *parent)
    : QObject(parent)
    , model_(new SearchResultListModel(this))
{
    try {
        bloc_ = serviceLocator().get<SearchBloc>();
    } catch (const std::exception &error) {
        // Only a program that was not wired up gets here.
        qCWarning(lcSearchScreen) << "search screen without its state holder:" << error.what();
        // The pointer stays null and nothing is connected, which is why the methods below check it
        // first.
        return;
    }
    // The shared pointer owns the bloc. Without this, the QML engine could claim an object without
    // a parent that reaches script code, and delete it a second time.
    QJSEngine::setObjectOwnership(bloc_.get(), QJSEngine::CppOwnership);
    connect(bloc_.get(), &StateHolder::changed, this, &SearchScreen::refresh);
    // The rows hold translated text in their meta line, so a new language has to rebuild them.
    connect(Texts::instance(), &Texts::languageChanged, this, &SearchScreen::refresh);
    refresh();
}

SearchScreen::~SearchScreen()
{
    // Closing cancels waiting input and outdates a running search, even if something else still
    // holds the bloc.
    if (bloc_)
        bloc_->close();
}

QObject *SearchScreen::libraryBloc() const
{
    return library_.data();
}

void SearchScreen::setLibraryBloc(QObject *bloc)
{
    // Null and objects of another type both become null here, which detaches the screen from its
    // library.
    auto *library = qobject_cast<LibraryBloc *>(bloc);
    if (library == library_)
        return;
    // Otherwise the former library would go on clearing the pending adds and refreshing this
    // screen.
    disconnect(libraryConnection_);
    library_ = library;
    // These ids were sent to the former library and say nothing about the new one.
    adding_.clear();
    if (library_) {
        libraryConnection_ = connect(library_.data(), &StateHolder::changed, this, [this] {
            // The library published: adds made so far are in it (or failed).
            adding_.clear();
            refresh();
        });
    }
    Q_EMIT libraryBlocChanged();
    refresh();
}

void SearchScreen::refresh()
{
    if (!bloc_)
        return;
    const SearchState &state = bloc_->state();
    const QList<SearchResult> visible = state.visibleResults();

    // Which hits the library holds: one pass over the library for the few
    // hits on show.
    QSet<QString> inLibrary;
    if (library_ && !visible.isEmpty()) {
        QSet<QString> wanted;
        for (const SearchResult &result : visible)
            wanted.insert(result.externalId);
        for (const MediaItem &item : library_->state().items()) {
            // Items without a TMDB id give an empty string and are skipped, so a hit with an empty
            // id is never marked.
            const QString id = item.externalIds.value(ExternalSource::tmdb);
            if (!id.isEmpty() && wanted.contains(id))
                inLibrary.insert(id);
        }
    }

    const MediaLabels labels(texts());
    QList<SearchResultRow> rows;
    rows.reserve(visible.size());
    for (const SearchResult &result : visible) {
        QString meta = labels.mediaTypeName(result.type);
        if (result.year)
            meta += QStringLiteral(" · ") + QString::number(*result.year);
        rows.append(SearchResultRow{result, inLibrary.contains(result.externalId), meta});
    }
    // The rows go in before the signal, because panel() and resultCount() read the model when the
    // view reacts.
    model_->replaceRows(std::move(rows));
    Q_EMIT stateChanged();
}

QString SearchScreen::query() const
{
    return bloc_ ? bloc_->state().query : QString();
}

SearchScreen::Panel SearchScreen::panel() const
{
    if (!bloc_)
        return Panel::Idle;
    const SearchState &state = bloc_->state();
    // Checked before the status, since a query with a share link leaves the status idle and would
    // show the idle panel.
    if (state.sharedLink)
        return Panel::SharedLink;
    switch (state.status) {
    case SearchStatus::idle:
        return Panel::Idle;
    case SearchStatus::failure:
        return Panel::Failure;
    case SearchStatus::loading:
        // The hits of the previous query stay on show while the next answer is awaited.
        return Panel::Results;
    case SearchStatus::success:
        // Counts the rows after filtering: five movies found with only series selected gives
        // NoResults.
        return model_->rowCount() > 0 ? Panel::Results : Panel::NoResults;
    }
    return Panel::Idle;
}

bool SearchScreen::loading() const
{
    return bloc_ && bloc_->state().status == SearchStatus::loading;
}

QString SearchScreen::errorText() const
{
    if (!bloc_ || !bloc_->state().error)
        return QString();
    return SearchErrorMessage::searchErrorMessage(texts(), *bloc_->state().error);
}

bool SearchScreen::settingsMendFailure() const
{
    if (!bloc_ || !bloc_->state().error)
        return false;
    const MediaSearchError error = bloc_->state().error->error();
    return error == MediaSearchError::missingApiKey || error == MediaSearchError::invalidApiKey;
}

QString SearchScreen::noResultsMessage() const
{
    if (!bloc_)
        return QString();
    const SearchState &state = bloc_->state();
    // The unfiltered hits tell the two cases apart: none at all means nothing was found, some
    // means the filter hides them.
    if (state.results.isEmpty())
        return texts().searchNothingFound(state.query.trimmed());
    return texts().searchAllFiltered();
}

QString SearchScreen::sharedLinkPath() const
{
    return bloc_ && bloc_->state().sharedLink ? bloc_->state().sharedLink->tmdbPath() : QString();
}

bool SearchScreen::seriesShown() const
{
    // Without a bloc both kinds count as shown, so narrowed() is false.
    return !bloc_ || bloc_->state().types.contains(MediaType::series);
}

bool SearchScreen::moviesShown() const
{
    return !bloc_ || bloc_->state().types.contains(MediaType::movie);
}

void SearchScreen::setQuery(const QString &text)
{
    if (bloc_)
        bloc_->add(SearchQueryChanged{text});
}

void SearchScreen::retry()
{
    if (bloc_)
        bloc_->add(SearchRetried{});
}

void SearchScreen::toggleSeries()
{
    if (bloc_)
        bloc_->add(SearchTypeToggled{MediaType::series});
}

void SearchScreen::toggleMovies()
{
    if (bloc_)
        bloc_->add(SearchTypeToggled{MediaType::movie});
}

QString SearchScreen::add(int row)
{
    if (!library_ || library_->isClosed() || row < 0 || row >= model_->rowCount())
        return QString();
    const SearchResultRow &hit = model_->rowAt(row);
    // A second tap before the library has published the first add would add
    // the title twice.
    if (hit.inLibrary || adding_.contains(hit.result.externalId))
        return QString();
    // Noted before the event is sent, because the library's next change clears the set. Noted
    // afterwards, an id could miss that clearing and block a later add.
    adding_.insert(hit.result.externalId);
    const SearchResult &result = hit.result;
    LibraryItemAdded event;
    event.type = result.type;
    event.title = result.title;
    event.year = result.year;
    event.cover = result.cover;
    event.overview = result.overview;
    event.externalIds.insert(result.source, result.externalId);
    // For the message that says it was added.
    const QString title = MediaItem::shownTitle(result.title);
    library_->add(std::move(event));
    return title;
}

} // namespace korvel
