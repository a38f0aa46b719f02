/*
 * Answers questions about one snapshot of the lists by scanning them in order. Results are copies,
 * so callers may keep or alter them while the state is replaced. The favourites list is told apart
 * by its own check, and the state need not contain one.
 */
#include "features/lists/presentation/media_lists_state.h"

namespace korvel {

MediaList MediaListsState::favorites() const
{
    for (const MediaList &list : lists) {
        if (list.isFavorites())
            return list;
    }
    // Callers get a usable list even before favourites have been stored.
    return MediaList::favorites();
}

QList<MediaList> MediaListsState::customLists() const
{
    QList<MediaList> custom;
    for (const MediaList &list : lists) {
        if (!list.isFavorites())
            custom.append(list);
    }
    return custom;
}

std::optional<MediaList> MediaListsState::listById(const QString &id) const
{
    for (const MediaList &list : lists) {
        if (list.id == id)
            return list;
    }
    // There is no fallback here: the favourites id also gives nullopt when the state has no such
    // list.
    return std::nullopt;
}

QList<MediaList> MediaListsState::customListsContaining(const QString &mediaId) const
{
    QList<MediaList> containing;
    for (const MediaList &list : lists) {
        if (!list.isFavorites() && list.contains(mediaId))
            containing.append(list);
    }
    return containing;
}

bool MediaListsState::isFavorite(const QString &mediaId) const
{
    for (const MediaList &list : lists) {
        // The first favourites list decides; later lists aren't looked at.
        if (list.isFavorites())
            return list.contains(mediaId);
    }
    return false;
}

QString MediaListsState::toString() const
{
    // Gives the number of lists, not their contents, as in "[2 lists]".
    return QStringLiteral("MediaListsState(isLoading: %1, lists: [%2 lists])")
        .arg(isLoading ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(lists.size());
}

size_t qHash(const MediaListsState &state, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, state.isLoading);
    // Each list is mixed into the running seed, so the order of the lists affects the hash.
    for (const MediaList &list : state.lists)
        seed = combine(seed, qHash(list));
    return seed;
}

} // namespace korvel
