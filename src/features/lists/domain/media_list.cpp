/*
 * Gives lists and memberships their ordering, lookup, hashing and text form. These are plain
 * values without access to the store: the repository fills them and sorts with byName(), while
 * presentation code asks contains() about single titles.
 */
#include "features/lists/domain/media_list.h"

#include "core/json/json_date.h"

namespace korvel {

// The same id is spelled out in the SQL of SqliteMediaListRepository::replaceAllLists(); the two
// must stay equal.
const QString MediaList::favoritesId = QStringLiteral("favorites");

QString MediaListEntry::toString() const
{
    return QStringLiteral("MediaListEntry(mediaId: ") + mediaId + QStringLiteral(", addedAt: ") + encodeJsonDate(addedAt)
           + QLatin1Char(')');
}

size_t qHash(const MediaListEntry &entry, size_t seed) noexcept
{
    return qHashMulti(seed, entry.mediaId, entry.addedAt.time_since_epoch().count());
}

MediaList MediaList::favorites(QList<MediaListEntry> entries)
{
    MediaList list;
    list.id = favoritesId;
    list.createdAt = instantFromMillis(0);
    list.updatedAt = instantFromMillis(0);
    list.entries = std::move(entries);
    return list;
}

bool MediaList::contains(const QString &mediaId) const
{
    return std::any_of(entries.cbegin(), entries.cend(), [&mediaId](const MediaListEntry &e) { return e.mediaId == mediaId; });
}

// The result can be shorter than entries: with entries a, b, c and titles for a and c only, it is
// a, c. Indexes into the two lists therefore need not match.
QList<MediaItem> MediaList::itemsFrom(const QHash<QString, MediaItem> &titlesById) const
{
    QList<MediaItem> items;
    items.reserve(entries.size());
    for (const MediaListEntry &entry : entries) {
        const auto found = titlesById.constFind(entry.mediaId);
        if (found != titlesById.cend())
            items.append(found.value());
    }
    return items;
}

int MediaList::byName(const MediaList &a, const MediaList &b)
{
    // Exactly one of the two is the favourites list, and it wins whatever the names are. Otherwise
    // names decide: "apple" comes before "Zebra" because case is folded first, but "éclair" comes
    // after "zoo" because é has a higher code unit than z.
    if (a.isFavorites() != b.isFavorites())
        return a.isFavorites() ? -1 : 1;
    return QString::compare(a.name.toLower(), b.name.toLower(), Qt::CaseSensitive);
}

QString MediaList::toString() const
{
    QStringList items;
    for (const MediaListEntry &entry : entries)
        items << entry.toString();
    return QStringLiteral("MediaList(id: ") + id + QStringLiteral(", name: ") + name + QStringLiteral(", createdAt: ")
           + encodeJsonDate(createdAt) + QStringLiteral(", updatedAt: ") + encodeJsonDate(updatedAt)
           + QStringLiteral(", emoji: ") + (emoji ? *emoji : QStringLiteral("null")) + QStringLiteral(", entries: [")
           + items.join(QStringLiteral(", ")) + QStringLiteral("])");
}

size_t qHash(const MediaList &list, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, list.id);
    seed = combine(seed, list.name);
    seed = combine(seed, list.createdAt.time_since_epoch().count());
    seed = combine(seed, list.updatedAt.time_since_epoch().count());
    // A missing and an empty emoji hash alike although == tells them apart. That is allowed: equal
    // lists still get equal hashes.
    seed = combine(seed, list.emoji.value_or(QString()));
    // The order of the entries counts here, as it does in ==.
    for (const MediaListEntry &entry : list.entries)
        seed = combine(seed, qHash(entry));
    return seed;
}

} // namespace korvel
