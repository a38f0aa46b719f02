/*
 * Turns the lists and the library's titles into finished cards for a grid, and works out the
 * grid's measurements. Changes of the lists, the query and the language run rebuild directly; a
 * library change first renews the lookup by id that rebuild counts titles and picks covers with.
 * rebuild makes all cards anew, stores the figures that the getters read and then emits one
 * changed signal. The card model only hands out what rebuild prepared.
 */
#include "features/lists/presentation/media_lists_overview.h"

#include "core/async/task.h"
#include "core/text/search_query.h"
#include "features/library/presentation/library_bloc.h"
#include "features/lists/presentation/media_list_labels.h"
#include "features/lists/presentation/media_lists_cubit.h"
#include "l10n/texts.h"

#include <QVariantMap>
#include <cmath>

namespace korvel {

int ListCardLayout::columns(qreal width)
{
    // One gap is added because n tiles have n - 1 gaps between them. A width of 1000 gives 980 /
    // 232 = 4.2, so 5 columns. Rounding up keeps tiles at 220 or narrower, until the limit of 8
    // lets them grow on widths above 1876.
    const int columns = int(std::ceil((width - 2 * sidePadding + gap) / (targetTile + gap)));
    return std::clamp(columns, 2, 8);
}

qreal ListCardLayout::tileWidth(qreal width, int columns)
{
    // Guards the division against a column count of zero or less.
    columns = std::max(1, columns);
    // Width 1000 with 5 columns gives (1000 - 32 - 48) / 5 = 184. A width of 0 would give a
    // negative tile, so it is held at 0.
    return std::max<qreal>(0, (width - 2 * sidePadding - (columns - 1) * gap) / columns);
}

qreal ListCardLayout::tileHeight(qreal width, int columns)
{
    // A tile 184 wide has a collage 138 high and is 202 high in all.
    return tileWidth(width, columns) * 3 / 4 + captionHeight;
}

QVariant ListCardModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ListCard &card = rowAt(index.row());
    switch (role) {
    case IdRole:
        return card.id;
    case Qt::DisplayRole:
    case NameRole:
        return card.name;
    case EmojiRole:
        return card.emoji;
    case IsFavoritesRole:
        return card.isFavorites;
    case ItemCountRole:
        return card.itemCount;
    case CountTextRole:
        return card.countText;
    case AccessibleNameRole:
        return card.accessibleName;
    case CoversRole: {
        // Each cover goes out as a map, so QML reads it by the keys uri and isSeries.
        QVariantList covers;
        covers.reserve(card.covers.size());
        for (const CollageCover &cover : card.covers)
            covers.append(QVariantMap{{QStringLiteral("uri"), cover.uri}, {QStringLiteral("isSeries"), cover.isSeries}});
        return covers;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> ListCardModel::roleNames() const
{
    // Delegates bind to these names, so renaming one breaks the QML that uses it. The id is listId
    // because `id` has its own meaning in QML.
    return {{IdRole, "listId"},
            {NameRole, "name"},
            {EmojiRole, "emoji"},
            {IsFavoritesRole, "isFavorites"},
            {ItemCountRole, "itemCount"},
            {CoversRole, "covers"},
            {CountTextRole, "countText"},
            {AccessibleNameRole, "accessibleName"}};
}

MediaListsOverview::MediaListsOverview(QObject *parent)
    : QObject(parent)
{
    // Translated names and counts are stored in the cards as text, so a new language needs new
    // cards, not just a signal.
    connect(Texts::instance(), &Texts::languageChanged, this, &MediaListsOverview::rebuild);
}

MediaListsOverview::~MediaListsOverview() = default;

QObject *MediaListsOverview::lists() const
{
    return lists_.data();
}

void MediaListsOverview::setLists(QObject *lists)
{
    auto *cubit = qobject_cast<MediaListsCubit *>(lists);
    if (lists && !cubit)
        qWarning("MediaListsOverview: lists is not a MediaListsCubit");
    if (cubit == lists_)
        return;
    disconnect(listsConnection_);
    lists_ = cubit;
    if (cubit)
        listsConnection_ = connect(cubit, &StateHolder::changed, this, &MediaListsOverview::rebuild);
    Q_EMIT listsChanged();
    // With a null holder this falls back to a default state, which still yields the favourites
    // card.
    rebuild();
}

QObject *MediaListsOverview::library() const
{
    return library_.data();
}

void MediaListsOverview::setLibrary(QObject *library)
{
    auto *bloc = qobject_cast<LibraryBloc *>(library);
    if (library && !bloc)
        qWarning("MediaListsOverview: library is not a LibraryBloc");
    if (bloc == library_)
        return;
    disconnect(libraryConnection_);
    library_ = bloc;
    if (bloc)
        libraryConnection_ = connect(bloc, &StateHolder::changed, this, &MediaListsOverview::libraryStateChanged);
    Q_EMIT libraryChanged();
    libraryStateChanged();
}

void MediaListsOverview::setQuery(const QString &query)
{
    if (query == query_)
        return;
    query_ = query;
    Q_EMIT queryChanged();
    rebuild();
}

bool MediaListsOverview::searchFieldShown(int listCount, const QString &query)
{
    // The count is the one before filtering. With 5 lists the field shows only while a query is
    // typed, so narrowing the cards can't take the field away.
    return listCount >= searchThreshold || !SearchQuery(query).isEmpty();
}

bool MediaListsOverview::searchShown() const
{
    return searchFieldShown(listCount_, query_);
}

bool MediaListsOverview::emptyHintShown() const
{
    // Without custom lists the only possible card is the favourites one. If the query hides it,
    // noMatches applies instead of the hint, and while loading it isn't yet known whether custom
    // lists exist.
    return cards_.rowCount() > 0 && !hasCustomLists_ && !loading_;
}

void MediaListsOverview::create(const QString &emoji, const QString &name)
{
    if (!lists_ || lists_->isClosed())
        return;
    // The values are passed as parameters because a coroutine copies those into its frame;
    // captures would die with the temporary lambda at the first suspension. The wrapper also drops
    // the created list, leaving a task without a result.
    spawn([](QPointer<MediaListsCubit> lists, std::optional<QString> emoji, QString name) -> QCoro::Task<void> {
        co_await lists->create(std::move(emoji), std::move(name));
    }(lists_, emoji.isEmpty() ? std::nullopt : std::optional(emoji), name),
          "create list");
}

void MediaListsOverview::libraryStateChanged()
{
    QList<MediaItem> titles = library_ ? library_->state().items() : QList<MediaItem>();
    // Edits of other kinds publish the same list again.
    if (titles.isSharedWith(titles_) && !titles.isEmpty())
        return;
    titles_ = std::move(titles);
    titlesById_.clear();
    titlesById_.reserve(titles_.size());
    // If two titles shared an id, the later one would win.
    for (const MediaItem &item : std::as_const(titles_))
        titlesById_.insert(item.id, item);
    rebuild();
}

void MediaListsOverview::rebuild()
{
    const MediaListsState state = lists_ ? lists_->state() : MediaListsState{};
    const AppLocalizations &texts = Texts::instance()->localizations();
    const SearchQuery search(query_);

    QList<MediaList> lists;
    lists.reserve(state.lists.size() + 1);
    // Favourites come first wherever they stand in the state, and are present even when the state
    // holds none; the extra reserved place is for that case.
    lists.append(state.favorites());
    const QList<MediaList> custom = state.customLists();
    lists.append(custom);

    QList<ListCard> cards;
    cards.reserve(lists.size());
    for (const MediaList &list : std::as_const(lists)) {
        ListCard card;
        card.id = list.id;
        card.name = MediaListLabels::listName(texts, list);
        // Matches the name as shown, so favourites are found by their translated name.
        if (!search.isEmpty() && !search.matches(card.name))
            continue;
        card.emoji = list.emoji.value_or(QString());
        card.isFavorites = list.isFavorites();
        for (const MediaListEntry &entry : list.entries) {
            // Entries whose title the library lacks are neither counted nor pictured: 6 entries
            // with 1 unknown give a count of 5.
            const auto found = titlesById_.constFind(entry.mediaId);
            if (found == titlesById_.constEnd())
                continue;
            ++card.itemCount;
            // A title without a cover still takes one of the four places, with an empty uri.
            if (card.covers.size() < 4)
                card.covers.append({found->cover ? found->cover->toString() : QString(), found->type == MediaType::series});
        }
        card.countText = texts.listsItemCount(card.itemCount);
        card.accessibleName = card.name + QStringLiteral(", ") + card.countText;
        cards.append(std::move(card));
    }
    // Rows and figures are all in place before changed is emitted, so handlers read one consistent
    // result. listCount_ includes lists the query hid.
    cards_.replaceRows(std::move(cards));
    listCount_ = int(lists.size());
    loading_ = state.isLoading;
    hasCustomLists_ = !custom.isEmpty();
    Q_EMIT changed();
}

} // namespace korvel
