/*
 * Feeds a title list or grid with rows and keeps their marks and texts current. setItems() stores
 * the full list in source_, and rebuild() passes it on without the dismissed ids, so hiding or
 * restoring a row never alters the source. Favourite marks are a cached id set, refreshed when the
 * lists cubit reports a change, and data() answers from that set and the shown row. A removal
 * hides the row first, is remembered as pending and then goes to the bloc; it ends when the title
 * leaves the list or when a failure brings the row back.
 */
#include "features/library/presentation/media_item_list_model.h"

#include "core/text/graphemes.h"
#include "features/library/presentation/library_bloc.h"
#include "features/library/presentation/media_labels.h"
#include "features/lists/presentation/media_lists_cubit.h"
#include "core/async/task.h"
#include "l10n/texts.h"

namespace korvel {

namespace {

// Without a cubit the set is empty, so no row is marked.
QSet<QString> favoriteIdsOf(const MediaListsCubit *lists)
{
    QSet<QString> ids;
    if (!lists)
        return ids;
    const MediaList favorites = lists->state().favorites();
    ids.reserve(favorites.entries.size());
    for (const MediaListEntry &entry : favorites.entries)
        ids.insert(entry.mediaId);
    return ids;
}

// The first line of a description, no longer than a description may be: one
// that came by sync or a backup may be a single line of a million characters.
QString firstLine(const QString &text)
{
    // Cutting comes before trimming, so a line ending in "\r\n" loses its "\r" as well. A text
    // that begins with a line break gives an empty string.
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    return truncateGraphemes(end < 0 ? text : text.left(end), MediaItem::maxOverviewLength).trimmed();
}

} // namespace

MediaItemListModel::MediaItemListModel(QObject *parent)
    : KeyedListModel<MediaItem>([](const MediaItem &item) { return item.id; }, parent)
{
    connect(this, &QAbstractItemModel::rowsInserted, this, &MediaItemListModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &MediaItemListModel::countChanged);
    connect(Texts::instance(), &Texts::languageChanged, this, &MediaItemListModel::languageChanged);
}

MediaItemListModel::~MediaItemListModel() = default;

// Made anew for each call from the current localizations. MediaLabels holds just a pointer to
// them, so this is cheap and the result should not be stored across a language switch.
MediaLabels MediaItemListModel::labels() const
{
    return MediaLabels(Texts::instance()->localizations());
}

// The source is replaced first, because both the clean-up and rebuild() read it. itemsChanged()
// comes last, when the rows already match the new list.
void MediaItemListModel::setItems(const MediaItemList &items)
{
    source_ = items;
    // Swiped-away titles that are gone for good are forgotten; those still
    // given stay hidden.
    if (!dismissed_.isEmpty()) {
        QSet<QString> present;
        present.reserve(source_.items.size());
        for (const MediaItem &item : std::as_const(source_.items))
            present.insert(item.id);
        dismissed_.intersect(present);
        // A removal whose title has left the list went through.
        for (auto it = pendingRemovals_.begin(); it != pendingRemovals_.end();)
            it = present.contains(it.key()) ? std::next(it) : pendingRemovals_.erase(it);
    } else {
        // removeFromLibrary() hides an id before it records it, so with nothing hidden an entry
        // left here belongs to a row that was restored in the meantime.
        pendingRemovals_.clear();
    }
    rebuild();
    Q_EMIT itemsChanged();
}

void MediaItemListModel::rebuild()
{
    // With nothing hidden the given list is passed on as it is, with no filtered copy.
    if (dismissed_.isEmpty()) {
        replaceRows(source_.items);
        return;
    }
    QList<MediaItem> shown;
    shown.reserve(source_.items.size());
    for (const MediaItem &item : std::as_const(source_.items)) {
        if (!dismissed_.contains(item.id))
            shown.append(item);
    }
    replaceRows(std::move(shown));
}

QObject *MediaItemListModel::lists() const
{
    return lists_.data();
}

// An object of the wrong type is reported and then treated as null, which detaches the previous
// cubit and clears the marks.
void MediaItemListModel::setLists(QObject *lists)
{
    auto *cubit = qobject_cast<MediaListsCubit *>(lists);
    if (lists && !cubit)
        qWarning("MediaItemListModel: lists is not a MediaListsCubit");
    if (cubit == lists_)
        return;
    // Disconnecting a connection that was never made does nothing, so the first call needs no
    // special case.
    disconnect(listsConnection_);
    lists_ = cubit;
    if (cubit)
        listsConnection_ = connect(cubit, &StateHolder::changed, this, &MediaItemListModel::updateFavorites);
    // Must follow the assignment of lists_, which updateFavorites() reads.
    updateFavorites();
    Q_EMIT listsChanged();
}

QObject *MediaItemListModel::bloc() const
{
    return bloc_.data();
}

void MediaItemListModel::setBloc(QObject *bloc)
{
    auto *libraryBloc = qobject_cast<LibraryBloc *>(bloc);
    if (bloc && !libraryBloc)
        qWarning("MediaItemListModel: bloc is not a LibraryBloc");
    if (libraryBloc == bloc_)
        return;
    disconnect(blocConnection_);
    bloc_ = libraryBloc;
    // Pending entries belong to removals sent to the previous bloc; the new one will not report on
    // them. Titles already hidden stay hidden.
    pendingRemovals_.clear();
    if (libraryBloc)
        blocConnection_ = connect(libraryBloc, &LibraryBloc::removalFailed, this, &MediaItemListModel::libraryRemovalFailed);
    Q_EMIT blocChanged();
}

void MediaItemListModel::updateFavorites()
{
    // The new set is built whole and compared, so a change in some other list of the cubit redraws
    // nothing.
    QSet<QString> next = favoriteIdsOf(lists_);
    if (next == favorites_)
        return;
    // Only the marks whose answer changed are redrawn.
    QSet<QString> flipped = next;
    flipped.unite(favorites_);
    // Union minus intersection: {a, b} becoming {b, c} gives {a, c}. The intersection is taken on
    // a copy because intersect() changes the set it is called on, and next is still needed.
    flipped.subtract(QSet<QString>(next).intersect(favorites_));
    // Stored before any signal, since views answer dataChanged by calling data(), which reads this
    // set.
    favorites_ = std::move(next);
    if (rowCount() == 0)
        return;
    const QList<int> roles{FavoriteRole};
    // Past 16 flipped ids, one signal for the whole range replaces a row lookup and a signal per
    // id.
    if (flipped.size() > 16) {
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), roles);
        return;
    }
    for (const QString &id : std::as_const(flipped)) {
        // A favourite may be hidden or absent from this list; it then has no row to redraw.
        const int row = rowOfKey(id);
        if (row >= 0)
            Q_EMIT dataChanged(index(row), index(row), roles);
    }
}

void MediaItemListModel::languageChanged()
{
    // Without a role list dataChanged means every role, which is needed because many of them
    // return translated or localised text.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

// The id is recorded even when no row has it; the next setItems() drops it if the new list does
// not contain it either.
void MediaItemListModel::dismiss(const QString &id)
{
    if (dismissed_.contains(id))
        return;
    dismissed_.insert(id);
    rebuild();
}

void MediaItemListModel::restore(const QString &id)
{
    if (dismissed_.remove(id))
        rebuild();
}

// The title is looked up in the bloc's state, not in the rows, and an id unknown there leaves the
// model untouched.
void MediaItemListModel::removeFromLibrary(const QString &id)
{
    if (!bloc_ || bloc_->isClosed()) {
        qWarning("MediaItemListModel: no library to remove from");
        return;
    }
    const std::optional<MediaItem> item = bloc_->state().itemById(id);
    if (!item)
        return;
    // Hiding and recording come before add(), so a failure reported while add() still runs finds
    // its entry. The title is kept because the failure message needs it.
    dismiss(id);
    pendingRemovals_.insert(id, MediaItem::shownTitle(item->title));
    bloc_->add(LibraryItemRemoved{id});
}

void MediaItemListModel::libraryRemovalFailed(const QString &id)
{
    // Failures of removals that this model did not send have no entry here and are ignored.
    const auto pending = pendingRemovals_.constFind(id);
    if (pending == pendingRemovals_.cend())
        return;
    // Copied before the erase, which destroys the stored value. The row is restored before the
    // signal, so a handler of removalFailed() already finds it.
    const QString title = pending.value();
    pendingRemovals_.erase(pending);
    restore(id);
    Q_EMIT removalFailed(id, title);
}

// The mark is not flipped here: it changes when the cubit's state does, through updateFavorites().
void MediaItemListModel::toggleFavorite(const QString &id)
{
    if (!lists_ || lists_->isClosed())
        return;
    // The cubit reports a failed write itself; the mark keeps showing the
    // stored answer either way.
    spawn(lists_->toggleFavorite(id), "toggle favourite");
}

// Looks among the shown rows, so a dismissed title gives an empty map although source_ still has
// it.
QVariantMap MediaItemListModel::get(const QString &id) const
{
    const int row = rowOfKey(id);
    if (row < 0)
        return {};
    const MediaItem &item = rowAt(row);
    return {{QStringLiteral("id"), item.id},
            {QStringLiteral("title"), MediaItem::shownTitle(item.title)},
            {QStringLiteral("isSeries"), item.type == MediaType::series}};
}

QVariant MediaItemListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    const MediaItem &item = rowAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return MediaItem::shownTitle(item.title);
    case IdRole:
        return item.id;
    case IsSeriesRole:
        return item.type == MediaType::series;
    case YearRole:
        // A missing year is an invalid QVariant, undefined in QML, whereas a missing rating below
        // is 0.
        return item.year ? QVariant(*item.year) : QVariant();
    case CoverRole:
        return item.cover ? item.cover->toString() : QString();
    case OverviewLineRole:
        return item.overview ? firstLine(*item.overview) : QString();
    case RatingRole:
        return item.rating.value_or(0);
    case RatingStarsRole:
        return item.rating ? labels().ratingStars(*item.rating) : QString();
    case RatingLabelRole:
        return labels().ratingLabel(item.rating);
    case MetaLabelRole:
        return labels().metaLabel(item);
    case ProgressBadgeRole:
        return labels().progressBadge(item);
    case StartedRole:
        return MediaLabels::isStarted(item);
    case WatchedRole:
        // Checks the type too: a series carrying a watched date does not count as watched, nor
        // does a film carrying a progress have one in the next role.
        return item.type == MediaType::movie && item.watchedAt.has_value();
    case HasProgressRole:
        return item.type == MediaType::series && item.progress.has_value();
    case ShortProgressRole:
        return item.progress ? labels().shortProgress(*item.progress) : QString();
    case StatusLineRole: {
        // One labels object serves both the texts and the progress of this role.
        const MediaLabels texts = labels();
        if (item.type == MediaType::movie)
            return item.watchedAt ? texts.texts().progressWatched() : texts.texts().progressNotWatched();
        return item.progress ? texts.shortProgress(*item.progress) : texts.texts().progressNotStarted();
    }
    case WatchedOnShortRole:
        if (item.type == MediaType::movie && item.watchedAt) {
            const MediaLabels texts = labels();
            return texts.texts().watchedOnShort(texts.formatDate(*item.watchedAt));
        }
        return QString();
    case FavoriteRole:
        return favorites_.contains(item.id);
    default:
        return {};
    }
}

// These names are what delegates bind to; renaming one breaks the QML that reads it. A new role
// needs an entry here as well as a case in data().
QHash<int, QByteArray> MediaItemListModel::roleNames() const
{
    return {
        {IdRole, "itemId"},
        {TitleRole, "title"},
        {IsSeriesRole, "isSeries"},
        {YearRole, "year"},
        {CoverRole, "cover"},
        {OverviewLineRole, "overviewLine"},
        {RatingRole, "rating"},
        {RatingStarsRole, "ratingStars"},
        {RatingLabelRole, "ratingLabel"},
        {MetaLabelRole, "metaLabel"},
        {ProgressBadgeRole, "progressBadge"},
        {StartedRole, "started"},
        {WatchedRole, "watched"},
        {HasProgressRole, "hasProgress"},
        {ShortProgressRole, "shortProgress"},
        {StatusLineRole, "statusLine"},
        {WatchedOnShortRole, "watchedOnShort"},
        {FavoriteRole, "favorite"},
    };
}

} // namespace korvel
