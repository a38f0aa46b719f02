#pragma once

#include "features/library/domain/library_filter.h"
#include "features/library/domain/media_item.h"

#include <QHash>
#include <QList>
#include <QString>
#include <vector>

namespace korvel {

// The loaded titles with the normalised texts that filtering and sorting
// compare, computed once per title: a search keystroke or a new sort order
// then only compares prepared keys. A new publication reuses the keys of
// every title whose title and year did not change, so an edit costs one
// normalisation, not ten thousand.
//
// apply() gives what LibraryFilter::apply gives; titles that compare equal
// keep the order they were given in (the library's last-updated order).
class LibraryTitleIndex {
public:
    LibraryTitleIndex() = default;

    // Takes a new list of titles (in the library's order).
    void setItems(const QList<MediaItem> &items);
    // The index of a new list of titles, reusing what this one prepared.
    // Reads this index only, so it may run on another thread while this one
    // is read elsewhere.
    LibraryTitleIndex rebuilt(const QList<MediaItem> &items) const;

    qsizetype size() const { return items_.size(); }
    bool isEmpty() const { return items_.isEmpty(); }

    // The titles that pass `filter`, in its sort order.
    QList<MediaItem> apply(const LibraryFilter &filter) const;

private:
    struct Keys {
        QString title;
        std::optional<qint64> year;
        // normalizeText(title): what sorting by title compares.
        QString sortKey;
        // normalizeText(title + " " + year): what a query is matched against.
        QString searchKey;
    };

    // The titles as given (shared with the library's list, not copied).
    QList<MediaItem> items_;
    std::vector<Keys> keys_;
    std::vector<bool> started_;
    // Position of each title in title order (equal titles in the given
    // order): sorting by title, year or rating then compares integers.
    std::vector<int> titleRank_;
    bool givenInLastUpdatedOrder_ = true;
};

} // namespace korvel
