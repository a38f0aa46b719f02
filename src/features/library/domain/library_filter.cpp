/*
 * Turns the library screen's choices into text and back, and applies them to a list of titles.
 * Each name function shares its spelling with a FromName partner, which gives nullopt for unknown
 * text and so leaves the fallback to the caller. LibraryFilter::apply() drops titles by kind and
 * watch status, passes the rest to searchMedia() and sorts last, so only titles that survive cost
 * a sort key. The list passed in stays unchanged.
 */
#include "features/library/domain/library_filter.h"

#include "core/text/search_query.h"

#include <algorithm>

namespace korvel {

QString libraryViewModeName(LibraryViewMode mode)
{
    return mode == LibraryViewMode::grid ? QStringLiteral("grid") : QStringLiteral("list");
}

std::optional<LibraryViewMode> libraryViewModeFromName(QStringView name)
{
    if (name == u"list")
        return LibraryViewMode::list;
    if (name == u"grid")
        return LibraryViewMode::grid;
    return std::nullopt;
}

QString watchStatusFilterName(WatchStatusFilter status)
{
    switch (status) {
    case WatchStatusFilter::all: return QStringLiteral("all");
    case WatchStatusFilter::notStarted: return QStringLiteral("notStarted");
    case WatchStatusFilter::started: return QStringLiteral("started");
    }
    return {};
}

std::optional<WatchStatusFilter> watchStatusFilterFromName(QStringView name)
{
    // Compares with the output of watchStatusFilterName(), so the spelling lives in one place. A
    // status missing from this list would be written but never read back.
    for (auto status : {WatchStatusFilter::all, WatchStatusFilter::notStarted, WatchStatusFilter::started}) {
        if (name == watchStatusFilterName(status))
            return status;
    }
    return std::nullopt;
}

QString librarySortOrderName(LibrarySortOrder sort)
{
    switch (sort) {
    case LibrarySortOrder::lastUpdated: return QStringLiteral("lastUpdated");
    case LibrarySortOrder::lastAdded: return QStringLiteral("lastAdded");
    case LibrarySortOrder::title: return QStringLiteral("title");
    case LibrarySortOrder::year: return QStringLiteral("year");
    case LibrarySortOrder::rating: return QStringLiteral("rating");
    }
    return {};
}

std::optional<LibrarySortOrder> librarySortOrderFromName(QStringView name)
{
    // As with the statuses, a new sort order must be added both here and in
    // librarySortOrderName().
    for (auto sort : {LibrarySortOrder::lastUpdated, LibrarySortOrder::lastAdded, LibrarySortOrder::title,
                      LibrarySortOrder::year, LibrarySortOrder::rating}) {
        if (name == librarySortOrderName(sort))
            return sort;
    }
    return std::nullopt;
}

QString toString(LibraryViewMode mode)
{
    return QStringLiteral("LibraryViewMode.") + libraryViewModeName(mode);
}

QString toString(WatchStatusFilter status)
{
    return QStringLiteral("WatchStatusFilter.") + watchStatusFilterName(status);
}

QString toString(LibrarySortOrder sort)
{
    return QStringLiteral("LibrarySortOrder.") + librarySortOrderName(sort);
}

MediaTypeSet::MediaTypeSet(std::initializer_list<MediaType> types)
{
    // Going through insert() drops repeats and keeps the first position: {movie, series, movie}
    // becomes movie, series.
    for (MediaType type : types)
        insert(type);
}

void MediaTypeSet::insert(MediaType type)
{
    // A kind already present keeps its place; only remove() followed by insert() moves it to the
    // end.
    if (!types_.contains(type))
        types_.append(type);
}

bool operator==(const MediaTypeSet &a, const MediaTypeSet &b)
{
    if (a.size() != b.size())
        return false;
    // Neither side holds duplicates, so equal sizes plus this one-way check prove the same set:
    // {series, movie} equals {movie, series}.
    return std::all_of(a.types_.cbegin(), a.types_.cend(), [&b](MediaType type) { return b.contains(type); });
}

namespace {

bool isStarted(const MediaItem &item)
{
    // A movie's progress and a series' watchedAt are ignored here, even when set.
    return item.type == MediaType::movie ? item.watchedAt.has_value() : item.progress.has_value();
}

// Sorting by title compares normalised titles; normalise each once.
struct Keyed {
    QString title;
    MediaItem item;
};

// Takes the list by value so that titles can be moved into the keyed vector and out again instead
// of copied. std::sort is not stable: titles that less treats as equal come out in no promised
// order.
template <class Less>
QList<MediaItem> sortedByKey(QList<MediaItem> items, Less less)
{
    std::vector<Keyed> keyed;
    keyed.reserve(items.size());
    for (MediaItem &item : items) {
        // The key must be built before the item is moved from, since the move may leave item.title
        // empty.
        QString title = normalizeText(item.title);
        keyed.push_back(Keyed{std::move(title), std::move(item)});
    }
    std::sort(keyed.begin(), keyed.end(), less);
    QList<MediaItem> result;
    result.reserve(qsizetype(keyed.size()));
    for (Keyed &k : keyed)
        result.append(std::move(k.item));
    return result;
}

// Descending by an optional number; none after every value; ties by title.
template <class Get>
auto descendingThenTitle(Get get)
{
    // The getter is captured by copy because the comparator outlives this call. Years 2020, none,
    // 2023 sort as 2023, 2020, none.
    return [get](const Keyed &a, const Keyed &b) {
        const auto x = get(a.item);
        const auto y = get(b.item);
        // Two empty optionals are equal and go on to the title comparison. Past this test at most
        // one side is empty, so after the two checks both can be dereferenced.
        if (x != y) {
            if (!x)
                return false;
            if (!y)
                return true;
            return *x > *y;
        }
        return a.title < b.title;
    };
}

} // namespace

QList<MediaItem> LibraryFilter::apply(const QList<MediaItem> &items) const
{
    QList<MediaItem> kept;
    kept.reserve(items.size());
    for (const MediaItem &item : items) {
        // An empty set of kinds lets no title through.
        if (!types.contains(item.type))
            continue;
        if (status == WatchStatusFilter::started && !isStarted(item))
            continue;
        if (status == WatchStatusFilter::notStarted && isStarted(item))
            continue;
        kept.append(item);
    }
    kept = searchMedia(kept, query);

    switch (sort) {
    case LibrarySortOrder::lastUpdated:
        std::sort(kept.begin(), kept.end(), MediaItem::lessByLastUpdate);
        return kept;
    case LibrarySortOrder::lastAdded:
        std::sort(kept.begin(), kept.end(), [](const MediaItem &a, const MediaItem &b) { return a.addedAt > b.addedAt; });
        return kept;
    case LibrarySortOrder::title:
        return sortedByKey(std::move(kept), [](const Keyed &a, const Keyed &b) { return a.title < b.title; });
    case LibrarySortOrder::year:
        return sortedByKey(std::move(kept), descendingThenTitle([](const MediaItem &item) { return item.year; }));
    case LibrarySortOrder::rating:
        return sortedByKey(std::move(kept), descendingThenTitle([](const MediaItem &item) { return item.rating; }));
    }
    // Reached only when sort holds a value outside the enum; the titles are then filtered but not
    // sorted.
    return kept;
}

// Kinds print in insertion order, so two equal filters can give different text. The free
// toString() functions need their full qualification here, because the plain name would find this
// member, which takes no argument.
QString LibraryFilter::toString() const
{
    QStringList kinds;
    for (MediaType type : types.values())
        kinds << ::korvel::toString(type);
    return QStringLiteral("LibraryFilter(query: ") + query + QStringLiteral(", types: {")
           + kinds.join(QStringLiteral(", ")) + QStringLiteral("}, status: ") + ::korvel::toString(status)
           + QStringLiteral(", sort: ") + ::korvel::toString(sort) + QLatin1Char(')');
}

} // namespace korvel
