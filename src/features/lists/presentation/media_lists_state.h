#pragma once

#include "features/lists/domain/media_list.h"

namespace korvel {

// The lists as the screens see them: favourites first, then by name.
struct MediaListsState {
    bool isLoading = true;
    QList<MediaList> lists;

    // The stored favourites list, or an empty one before the first load.
    MediaList favorites() const;
    QList<MediaList> customLists() const;
    std::optional<MediaList> listById(const QString &id) const;
    QList<MediaList> customListsContaining(const QString &mediaId) const;
    bool isFavorite(const QString &mediaId) const;

    // Lists appear as their count: the observer writes this on every
    // publication, and entries can run into the tens of thousands.
    QString toString() const;
    friend bool operator==(const MediaListsState &, const MediaListsState &) = default;
};

size_t qHash(const MediaListsState &state, size_t seed = 0) noexcept;

} // namespace korvel
