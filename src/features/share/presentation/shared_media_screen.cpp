/*
 * Joins two sources for the shared-title screen: a cubit that fetches the title a link names, and
 * the library's bloc, which tells whether that title is already there. setLink() replaces the
 * cubit and starts the fetch. Changes of either source pass through readLibrary(), which keeps the
 * loading flag and item id that add() checks. The display getters read the cubit's current state
 * at each call, so stateChanged has to follow its changes, and they must cope with having no
 * cubit.
 */
#include "features/share/presentation/shared_media_screen.h"

#include "core/async/task.h"
#include "core/di/service_locator.h"
#include "features/library/presentation/library_bloc.h"
#include "features/library/presentation/media_labels.h"
#include "features/search/domain/media_search_repository.h"
#include "features/search/presentation/search_error_message.h"
#include "features/share/presentation/shared_media_cubit.h"
#include "l10n/texts.h"

#include <QJSEngine>
#include <QLoggingCategory>

namespace korvel {

namespace {
Q_LOGGING_CATEGORY(lcSharedScreen, "korvel.share.screen")

const AppLocalizations &texts()
{
    return Texts::instance()->localizations();
}
} // namespace

SharedMediaScreen::SharedMediaScreen(QObject *parent)
    : QObject(parent)
{
    // kindName() and errorText() use the current texts, so a language change alters them without
    // any new state.
    connect(Texts::instance(), &Texts::languageChanged, this, &SharedMediaScreen::stateChanged);
}

SharedMediaScreen::~SharedMediaScreen()
{
    if (cubit_)
        cubit_->close();
}

void SharedMediaScreen::setLink(const QString &link)
{
    if (link == link_)
        return;
    link_ = link;
    // The old cubit goes before the new link is read: a link that does not parse, such as "tv"
    // alone, then leaves none, and phase() answers NotFound instead of showing the earlier title.
    if (cubit_) {
        cubit_->close();
        cubit_.reset();
    }
    const std::optional<ShareLink> parsed = ShareLink::fromTmdbPath(link);
    if (parsed) {
        try {
            cubit_ = std::make_shared<SharedMediaCubit>(serviceLocator().get<MediaDetailsRepository>(), *parsed);
        } catch (const std::exception &error) {
            qCWarning(lcSharedScreen) << "shared-title screen without a catalogue:" << error.what();
        }
    }
    if (cubit_) {
        // The QML engine can claim a parentless object it gets from an invokable method and delete
        // it, while the shared_ptr here still owns it.
        QJSEngine::setObjectOwnership(cubit_.get(), QJSEngine::CppOwnership);
        connect(cubit_.get(), &StateHolder::changed, this, [this] {
            // Comes before the signal, so libraryItemId already fits the new state when QML reads
            // it.
            readLibrary();
            Q_EMIT stateChanged();
        });
        spawn(cubit_->load(), "load shared title");
    }
    Q_EMIT linkChanged();
    // A new cubit has no result yet, so this clears an item id found for the previous link.
    readLibrary();
    Q_EMIT stateChanged();
}

QObject *SharedMediaScreen::libraryBloc() const
{
    return library_.data();
}

void SharedMediaScreen::setLibraryBloc(QObject *bloc)
{
    // An object of another class casts to null and counts as no library.
    auto *library = qobject_cast<LibraryBloc *>(bloc);
    if (library == library_)
        return;
    // Otherwise the former library would go on calling readLibrary().
    disconnect(libraryConnection_);
    library_ = library;
    if (library_)
        libraryConnection_ = connect(library_.data(), &StateHolder::changed, this, &SharedMediaScreen::readLibrary);
    readLibrary();
    // readLibrary() signals only a changed flag or item id; the libraryBloc property has changed
    // in any case.
    Q_EMIT libraryChanged();
}

void SharedMediaScreen::readLibrary()
{
    // No library counts as loading: the empty item id then means "not known yet", and add() stays
    // blocked.
    const bool loading = !library_ || library_->state().isLoading();
    QString itemId;
    if (library_ && cubit_ && cubit_->state().result()) {
        if (std::optional<MediaItem> item = library_->state().itemByExternalId(cubit_->state().result()->externalId))
            itemId = item->id;
    }
    // Library changes that do not touch this title stop here, so QML does not read the properties
    // again for nothing.
    if (loading == libraryLoading_ && itemId == libraryItemId_)
        return;
    libraryLoading_ = loading;
    libraryItemId_ = itemId;
    Q_EMIT libraryChanged();
}

SharedMediaScreen::Phase SharedMediaScreen::phase() const
{
    // A link that names no catalogue title is not found.
    if (!cubit_)
        return Phase::NotFound;
    switch (cubit_->state().kind()) {
    case SharedMediaState::Kind::loading:
        return Phase::Loading;
    case SharedMediaState::Kind::loaded:
        return Phase::Loaded;
    case SharedMediaState::Kind::notFound:
        return Phase::NotFound;
    case SharedMediaState::Kind::failure:
        return Phase::Failure;
    }
    return Phase::Loading;
}

QString SharedMediaScreen::title() const
{
    return cubit_ && cubit_->state().result() ? MediaItem::shownTitle(cubit_->state().result()->title) : QString();
}

bool SharedMediaScreen::isSeries() const
{
    // The fetched result decides once there is one; while loading or after a failure the link's
    // own kind stands in, and without a cubit the answer is false.
    if (cubit_ && cubit_->state().result())
        return cubit_->state().result()->type == MediaType::series;
    return cubit_ && cubit_->link().type() == MediaType::series;
}

QString SharedMediaScreen::kindName() const
{
    return MediaLabels(texts()).mediaTypeName(isSeries() ? MediaType::series : MediaType::movie);
}

int SharedMediaScreen::year() const
{
    return cubit_ && cubit_->state().result() ? cubit_->state().result()->year.value_or(0) : 0;
}

QString SharedMediaScreen::cover() const
{
    if (!cubit_ || !cubit_->state().result() || !cubit_->state().result()->cover)
        return QString();
    return cubit_->state().result()->cover->toString(QUrl::FullyEncoded);
}

QString SharedMediaScreen::overview() const
{
    return cubit_ && cubit_->state().result() ? cubit_->state().result()->overview.value_or(QString()) : QString();
}

QString SharedMediaScreen::errorText() const
{
    if (!cubit_ || !cubit_->state().error())
        return QString();
    return SearchErrorMessage::searchErrorMessage(texts(), *cubit_->state().error());
}

bool SharedMediaScreen::libraryLoading() const
{
    return libraryLoading_;
}

void SharedMediaScreen::retry()
{
    // A link that gave no cubit cannot be retried. A fetch still under way does no harm, as load()
    // drops the answer of the earlier run.
    if (cubit_ && !cubit_->isClosed())
        spawn(cubit_->load(), "load shared title");
}

QString SharedMediaScreen::add()
{
    // The last two checks keep out a title the library already holds, or may turn out to hold once
    // it has loaded.
    if (added_ || !cubit_ || !cubit_->state().result() || !library_ || library_->isClosed() || libraryLoading_
        || !libraryItemId_.isEmpty())
        return QString();
    const SearchResult &result = *cubit_->state().result();
    LibraryItemAdded event;
    event.type = result.type;
    event.title = result.title;
    event.year = result.year;
    event.cover = result.cover;
    event.overview = result.overview;
    // readLibrary() looks titles up by this id, so the library can recognise the title when its
    // link is opened again.
    event.externalIds.insert(result.source, result.externalId);
    // The screen closes after adding; a second press meanwhile adds nothing.
    added_ = true;
    library_->add(std::move(event));
    // The event was filled with copies, so moving it away leaves the result intact for this
    // answer.
    return MediaItem::shownTitle(result.title);
}

} // namespace korvel
