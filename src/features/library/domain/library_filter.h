#pragma once

#include "features/library/domain/media_item.h"

#include <QList>
#include <QString>

namespace korvel {

enum class LibraryViewMode { list, grid };
enum class WatchStatusFilter { all, notStarted, started };
enum class LibrarySortOrder { lastUpdated, lastAdded, title, year, rating };

QString libraryViewModeName(LibraryViewMode mode);
std::optional<LibraryViewMode> libraryViewModeFromName(QStringView name);
QString watchStatusFilterName(WatchStatusFilter status);
std::optional<WatchStatusFilter> watchStatusFilterFromName(QStringView name);
QString librarySortOrderName(LibrarySortOrder sort);
std::optional<LibrarySortOrder> librarySortOrderFromName(QStringView name);

// Text forms "LibraryViewMode.list", "WatchStatusFilter.all", "LibrarySortOrder.title".
QString toString(LibraryViewMode mode);
QString toString(WatchStatusFilter status);
QString toString(LibrarySortOrder sort);

// A set of title kinds that remembers the order in which kinds were added:
// that order is the one stored. Equality ignores it.
class MediaTypeSet {
public:
    MediaTypeSet() = default;
    MediaTypeSet(std::initializer_list<MediaType> types);

    static MediaTypeSet both() { return {MediaType::series, MediaType::movie}; }

    bool contains(MediaType type) const { return types_.contains(type); }
    qsizetype size() const { return types_.size(); }
    bool isEmpty() const { return types_.isEmpty(); }
    // In insertion order.
    const QList<MediaType> &values() const { return types_; }
    void insert(MediaType type);
    void remove(MediaType type) { types_.removeAll(type); }

    friend bool operator==(const MediaTypeSet &a, const MediaTypeSet &b);

private:
    QList<MediaType> types_;
};

// What the library screen shows: query, kinds, watch status and sort order.
struct LibraryFilter {
    QString query;
    MediaTypeSet types = MediaTypeSet::both();
    WatchStatusFilter status = WatchStatusFilter::all;
    LibrarySortOrder sort = LibrarySortOrder::lastUpdated;

    // A kind deselected or a status chosen.
    bool hasActiveFilters() const { return types.size() <= 1 || status != WatchStatusFilter::all; }
    bool isCustomized() const { return hasActiveFilters() || sort != LibrarySortOrder::lastUpdated; }
    bool narrowsResults() const { return hasActiveFilters() || !query.trimmed().isEmpty(); }

    // The titles that pass, in this filter's sort order.
    QList<MediaItem> apply(const QList<MediaItem> &items) const;

    QString toString() const;
    friend bool operator==(const LibraryFilter &, const LibraryFilter &) = default;
};

} // namespace korvel
