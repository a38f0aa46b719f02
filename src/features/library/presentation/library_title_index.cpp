/*
 * Prepares a title list for repeated filtering and sorting. rebuilt() walks the new titles, takes
 * over or computes their normalised texts, notes which are started and ranks them by title;
 * setItems() puts that result in place of the current index. apply() then collects the positions
 * that pass the filter, sorts these integers and copies the items out at the end. The items, keys,
 * started flags and ranks are parallel: one position means the same title in all of them, so they
 * must be replaced together.
 */
#include "features/library/presentation/library_title_index.h"

#include "core/text/search_query.h"

#include <algorithm>
#include <numeric>

namespace korvel {

namespace {

// MediaLabels::isStarted() applies the same rule; if the two drift apart, the status filter and
// the model's started role disagree about a title.
bool isStarted(const MediaItem &item)
{
    return item.type == MediaType::movie ? item.watchedAt.has_value() : item.progress.has_value();
}

// Descending by an optional number, none after every number.
// Negative: a first; positive: b first; zero: tie.
template <class T>
int compareDescending(const std::optional<T> &a, const std::optional<T> &b)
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
    *this = rebuilt(items);
}

LibraryTitleIndex LibraryTitleIndex::rebuilt(const QList<MediaItem> &items) const
{
    // Maps an id to its position in the current list, which is also its position in keys_. With a
    // repeated id the last position wins; its keys are still taken over only when title and year
    // match.
    QHash<QString, qsizetype> previous;
    previous.reserve(items_.size());
    for (qsizetype i = 0; i < items_.size(); ++i)
        previous.insert(items_.at(i).id, i);

    std::vector<Keys> keys;
    keys.reserve(size_t(items.size()));
    std::vector<bool> started;
    started.reserve(size_t(items.size()));
    for (const MediaItem &item : items) {
        started.push_back(isStarted(item));
        const auto found = previous.constFind(item.id);
        const Keys *known = found != previous.cend() ? &keys_[size_t(*found)] : nullptr;
        if (known && known->title == item.title && known->year == item.year) {
            keys.push_back(*known);
            continue;
        }
        Keys fresh;
        fresh.title = item.title;
        fresh.year = item.year;
        fresh.sortKey = normalizeText(item.title);
        fresh.searchKey =
            normalizeText(item.title + QLatin1Char(' ') + (item.year ? QString::number(*item.year) : QString()));
        keys.push_back(std::move(fresh));
    }

    std::vector<int> byTitle(keys.size());
    std::iota(byTitle.begin(), byTitle.end(), 0);
    std::stable_sort(byTitle.begin(), byTitle.end(),
                     [&keys](int a, int b) { return keys[size_t(a)].sortKey < keys[size_t(b)].sortKey; });
    // Inverts byTitle from "which title is at this position" to "which position has this title".
    // Sort keys c, a, b give byTitle {1, 2, 0} and rank {2, 0, 1}.
    std::vector<int> rank(keys.size());
    for (size_t position = 0; position < byTitle.size(); ++position)
        rank[size_t(byTitle[position])] = int(position);

    LibraryTitleIndex next;
    next.items_ = items;
    next.keys_ = std::move(keys);
    next.started_ = std::move(started);
    next.titleRank_ = std::move(rank);
    // Checked once here so that apply() can skip the sort: what a filter keeps of a sorted list is
    // still sorted.
    next.givenInLastUpdatedOrder_ = std::is_sorted(items.cbegin(), items.cend(), MediaItem::lessByLastUpdate);
    return next;
}

QList<MediaItem> LibraryTitleIndex::apply(const LibraryFilter &filter) const
{
    const SearchQuery search(filter.query);
    std::vector<int> kept;
    kept.reserve(size_t(items_.size()));
    for (qsizetype i = 0; i < items_.size(); ++i) {
        const MediaItem &item = items_.at(i);
        if (!filter.types.contains(item.type))
            continue;
        if (filter.status == WatchStatusFilter::started && !started_[size_t(i)])
            continue;
        if (filter.status == WatchStatusFilter::notStarted && started_[size_t(i)])
            continue;
        if (!search.isEmpty() && !search.matchesNormalized(keys_[size_t(i)].searchKey))
            continue;
        // Positions are added in ascending order, which the stable sort below relies on to leave
        // ties in the given order.
        kept.push_back(int(i));
    }

    // Every comparator ends in the title rank or the given position, so the
    // order is total and equal titles keep the order they were given in.
    const auto rank = [this](int i) { return titleRank_[size_t(i)]; };
    const auto at = [this](int i) -> const MediaItem & { return items_.at(i); };
    switch (filter.sort) {
    case LibrarySortOrder::lastUpdated:
        if (!givenInLastUpdatedOrder_)
            std::stable_sort(kept.begin(), kept.end(),
                             [&](int a, int b) { return MediaItem::lessByLastUpdate(at(a), at(b)); });
        break;
    case LibrarySortOrder::lastAdded:
        std::sort(kept.begin(), kept.end(), [&](int a, int b) {
            if (at(a).addedAt != at(b).addedAt)
                return at(a).addedAt > at(b).addedAt;
            // std::sort does not keep ties in place, so the given position decides between equal
            // dates.
            return a < b;
        });
        break;
    case LibrarySortOrder::title:
        std::sort(kept.begin(), kept.end(), [&](int a, int b) { return rank(a) < rank(b); });
        break;
    case LibrarySortOrder::year:
        std::sort(kept.begin(), kept.end(), [&](int a, int b) {
            // With years 2019, none and 2021 the order is 2021, 2019, none; titles of the same
            // year, or both without one, fall back to the title rank.
            const int order = compareDescending(at(a).year, at(b).year);
            return order != 0 ? order < 0 : rank(a) < rank(b);
        });
        break;
    case LibrarySortOrder::rating:
        std::sort(kept.begin(), kept.end(), [&](int a, int b) {
            const int order = compareDescending(at(a).rating, at(b).rating);
            return order != 0 ? order < 0 : rank(a) < rank(b);
        });
        break;
    }

    QList<MediaItem> result;
    result.reserve(qsizetype(kept.size()));
    for (const int i : kept)
        result.append(items_.at(i));
    return result;
}

} // namespace korvel
