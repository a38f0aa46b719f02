/*
 * Joins one stored list with the library's titles and keeps the result ready for bindings. A
 * change of the lists holder or of the id runs readList, a library change runs
 * libraryStateChanged, and both go on to refresh when they find something new; a query change goes
 * there directly. The actions never alter the cached list themselves: they hand a task to the
 * cubit, and the outcome comes back through its changed signal.
 */
#include "features/lists/presentation/media_list_detail.h"

#include "core/async/task.h"
#include "core/widgets/snack_bars.h"
#include "features/library/presentation/library_bloc.h"
#include "features/lists/presentation/media_list_labels.h"
#include "features/lists/presentation/media_lists_cubit.h"
#include "l10n/texts.h"

#include <QQmlEngine>

namespace korvel {

MediaListDetail::MediaListDetail(QObject *parent)
    : QObject(parent)
{
    // The favourites list's shown name depends on the language, so bindings must read it again
    // though the list itself is the same.
    connect(Texts::instance(), &Texts::languageChanged, this, &MediaListDetail::listChanged);
}

MediaListDetail::~MediaListDetail() = default;

QObject *MediaListDetail::lists() const
{
    return lists_.data();
}

void MediaListDetail::setLists(QObject *lists)
{
    // An object of another type casts to null, so after the warning it acts like null and detaches
    // the former holder.
    auto *cubit = qobject_cast<MediaListsCubit *>(lists);
    if (lists && !cubit)
        qWarning("MediaListDetail: lists is not a MediaListsCubit");
    if (cubit == lists_)
        return;
    // Without this the former holder's changes would still run readList.
    disconnect(listsConnection_);
    lists_ = cubit;
    if (cubit)
        listsConnection_ = connect(cubit, &StateHolder::changed, this, &MediaListDetail::readList);
    Q_EMIT listsChanged();
    // The connection reports later changes only, so the current state is read here.
    readList();
}

QObject *MediaListDetail::library() const
{
    return library_.data();
}

void MediaListDetail::setLibrary(QObject *library)
{
    auto *bloc = qobject_cast<LibraryBloc *>(library);
    if (library && !bloc)
        qWarning("MediaListDetail: library is not a LibraryBloc");
    if (bloc == library_)
        return;
    disconnect(libraryConnection_);
    library_ = bloc;
    if (bloc)
        libraryConnection_ = connect(bloc, &StateHolder::changed, this, &MediaListDetail::libraryStateChanged);
    Q_EMIT libraryChanged();
    libraryStateChanged();
}

void MediaListDetail::setListId(const QString &id)
{
    if (id == listId_)
        return;
    listId_ = id;
    Q_EMIT listIdChanged();
    readList();
}

void MediaListDetail::setQuery(const QString &query)
{
    if (query == query_)
        return;
    query_ = query;
    Q_EMIT queryChanged();
    refresh();
}

QString MediaListDetail::displayName() const
{
    return list_ ? MediaListLabels::listName(Texts::instance()->localizations(), *list_) : QString();
}

bool MediaListDetail::searchFieldShown(int titleCount, const QString &query)
{
    // With 9 titles and a blank query there is no field; with 9 titles and "a" typed it stays, so
    // the query can still be cleared.
    return titleCount >= searchThreshold || !query.trimmed().isEmpty();
}

void MediaListDetail::libraryStateChanged()
{
    QList<MediaItem> titles = library_ ? library_->state().items() : QList<MediaItem>();
    // Compares buffers, not contents, so it costs the same for a library of any size. The copy
    // kept in libraryTitles_ holds the old buffer alive, so its address can't be reused by other
    // titles. Empty lists skip the shortcut.
    if (titles.isSharedWith(libraryTitles_) && !titles.isEmpty())
        return;
    libraryTitles_ = std::move(titles);
    titlesById_.clear();
    titlesById_.reserve(libraryTitles_.size());
    for (const MediaItem &item : std::as_const(libraryTitles_))
        titlesById_.insert(item.id, item);
    refresh();
}

void MediaListDetail::readList()
{
    std::optional<MediaList> next;
    if (lists_ && !listId_.isEmpty()) {
        const MediaListsState &state = lists_->state();
        // Favourites always resolve, if need be to the default list; a custom list missing from
        // the state gives nullopt, and so found turns false.
        next = listId_ == MediaList::favoritesId ? std::optional(state.favorites()) : state.listById(listId_);
    }
    if (next == list_)
        return;
    // A change of entries alone leaves id, name and icon equal, so only titlesChanged may follow.
    // This has to be worked out before next is moved from.
    const bool headerChanged = !next || !list_ || next->id != list_->id || next->name != list_->name
                               || next->emoji != list_->emoji;
    list_ = std::move(next);
    if (headerChanged)
        Q_EMIT listChanged();
    refresh();
}

void MediaListDetail::refresh()
{
    QList<MediaItem> titles = list_ ? list_->itemsFrom(titlesById_) : QList<MediaItem>();
    QList<MediaItem> filtered = querying() ? searchMedia(titles, query_) : titles;
    // Compares contents, so library edits that don't touch this list's titles cause no signal.
    if (titles == titles_.items && filtered == filtered_.items)
        return;
    titles_ = MediaItemList(std::move(titles));
    filtered_ = MediaItemList(std::move(filtered));
    Q_EMIT titlesChanged();
}

void MediaListDetail::removeFromList(const QString &mediaId)
{
    if (!lists_ || lists_->isClosed() || !list_)
        return;
    const auto entry = std::find_if(list_->entries.cbegin(), list_->entries.cend(),
                                    [&](const MediaListEntry &e) { return e.mediaId == mediaId; });
    if (entry == list_->entries.cend())
        return;
    // Copies are taken before the write starts: its publication makes readList replace list_,
    // which would leave the iterator dangling.
    const MediaListEntry removed = *entry;
    const QString listId = list_->id;
    const QString title = MediaItem::shownTitle(titlesById_.value(mediaId).title);
    const QString listName = displayName();
    spawn(lists_->setMembership(listId, mediaId, false), "remove from list");

    // An object that belongs to no QML engine gets no snack bar; the removal stands, without an
    // undo offer.
    QQmlEngine *engine = qmlEngine(this);
    auto *snackBars = engine ? engine->singletonInstance<SnackBars *>(qmlTypeId("Korvel", 1, 0, "SnackBars")) : nullptr;
    if (!snackBars)
        return;
    const AppLocalizations &texts = Texts::instance()->localizations();
    // The undo outlives this screen: it holds the lists state holder and the
    // entry, not the screen.
    QPointer<MediaListsCubit> cubit = lists_;
    // Undo goes through restoreEntry because setMembership would stamp the entry with the current
    // time.
    snackBars->show(texts.listEntryRemoved(title, listName), texts.actionUndo(), std::function<void()>([cubit, listId, removed] {
        if (cubit && !cubit->isClosed())
            spawn(cubit->restoreEntry(listId, removed), "undo removal from list");
    }));
}

void MediaListDetail::edit(const QString &emoji, const QString &name)
{
    if (!lists_ || lists_->isClosed() || !list_ || list_->isFavorites())
        return;
    // An empty emoji becomes nullopt, the form in which a list has no icon; emoji() maps it back
    // to an empty string.
    std::optional<QString> icon;
    if (!emoji.isEmpty())
        icon = emoji;
    spawn(lists_->edit(list_->id, icon, name), "edit list");
}

void MediaListDetail::deleteList()
{
    if (!lists_ || lists_->isClosed() || !list_ || list_->isFavorites())
        return;
    // list_ is left alone here; it is cleared when the state without this list reaches readList.
    spawn(lists_->deleteList(list_->id), "delete list");
}

} // namespace korvel
