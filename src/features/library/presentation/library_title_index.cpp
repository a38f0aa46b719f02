#include "features/library/presentation/library_title_index.h"

#include "core/text/search_query.h"

#include <algorithm>

namespace korvel {

namespace {

bool isStarted(const MediaItem &item)
{
    return item.type == MediaType::movie ? item.watchedAt.has_value() : item.progress.has_value();
}

// Descending by an optional number, none after every number.
// Negative: a first; positive: b first; zero: tie.
int compareDescending(const std::optional<int> &a, const std::optional<int> &b)
{
    if (a == b)
        return 0;
    if (!a)
        return 1;
    if (!b)
        return -1;
    return *a > *b ? -1 : 1;
}

} // namespace

void LibraryTitleIndex::setItems(const QList<MediaItem> &items)
{
    QHash<QString, qsizetype> previous;
    previous.reserve(qsizetype(entries_.size()));
    for (size_t i = 0; i < entries_.size(); ++i)
        previous.insert(entries_[i].item.id, qsizetype(i));

    std::vector<Entry> next;
    next.reserve(size_t(items.size()));
    for (const MediaItem &item : items) {
        Entry entry{item, {}, isStarted(item)};
        const auto found = previous.constFind(item.id);
        const Keys *known = found != previous.cend() ? &entries_[size_t(*found)].keys : nullptr;
        if (known && known->title == item.title && known->year == item.year) {
            entry.keys = *known;
        } else {
            entry.keys.title = item.title;
            entry.keys.year = item.year;
            entry.keys.sortKey = normalizeText(item.title);
            entry.keys.searchKey = normalizeText(item.title + QLatin1Char(' ')
                                                 + (item.year ? QString::number(*item.year) : QString()));
        }
        next.push_back(std::move(entry));
    }
    entries_ = std::move(next);
}

QList<MediaItem> LibraryTitleIndex::apply(const LibraryFilter &filter) const
{
    const SearchQuery search(filter.query);
    std::vector<qsizetype> kept;
    kept.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry &entry = entries_[i];
        if (!filter.types.contains(entry.item.type))
            continue;
        if (filter.status == WatchStatusFilter::started && !entry.started)
            continue;
        if (filter.status == WatchStatusFilter::notStarted && entry.started)
            continue;
        if (!search.isEmpty() && !search.matchesNormalized(entry.keys.searchKey))
            continue;
        kept.push_back(qsizetype(i));
    }

    const auto at = [this](qsizetype i) -> const Entry & { return entries_[size_t(i)]; };
    const auto byTitle = [&](qsizetype a, qsizetype b) { return at(a).keys.sortKey < at(b).keys.sortKey; };
    const auto sortBy = [&](auto less) {
        if (!std::is_sorted(kept.begin(), kept.end(), less))
            std::stable_sort(kept.begin(), kept.end(), less);
    };
    switch (filter.sort) {
    case LibrarySortOrder::lastUpdated:
        sortBy([&](qsizetype a, qsizetype b) { return MediaItem::lessByLastUpdate(at(a).item, at(b).item); });
        break;
    case LibrarySortOrder::lastAdded:
        sortBy([&](qsizetype a, qsizetype b) { return at(a).item.addedAt > at(b).item.addedAt; });
        break;
    case LibrarySortOrder::title:
        sortBy(byTitle);
        break;
    case LibrarySortOrder::year:
        sortBy([&](qsizetype a, qsizetype b) {
            const int order = compareDescending(at(a).item.year, at(b).item.year);
            return order != 0 ? order < 0 : byTitle(a, b);
        });
        break;
    case LibrarySortOrder::rating:
        sortBy([&](qsizetype a, qsizetype b) {
            const int order = compareDescending(at(a).item.rating, at(b).item.rating);
            return order != 0 ? order < 0 : byTitle(a, b);
        });
        break;
    }

    QList<MediaItem> result;
    result.reserve(qsizetype(kept.size()));
    for (const qsizetype i : kept)
        result.append(at(i).item);
    return result;
}

} // namespace korvel
