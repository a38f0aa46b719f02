#pragma once

#include "features/library/domain/media_item.h"

#include <QHash>
#include <QList>
#include <QString>

namespace korvel {

// One title in one list.
struct MediaListEntry {
    QString mediaId;
    Instant addedAt{};

    QString toString() const;
    friend bool operator==(const MediaListEntry &, const MediaListEntry &) = default;
};

size_t qHash(const MediaListEntry &entry, size_t seed = 0) noexcept;

// A list of titles. The built-in favourites list has the id "favorites", no
// name and no icon of its own.
struct MediaList {
    static const QString favoritesId;

    QString id;
    QString name;
    Instant createdAt{};
    Instant updatedAt{}; // name or icon changed; memberships do not count
    std::optional<QString> emoji;
    QList<MediaListEntry> entries; // newest first as read from the store

    bool isFavorites() const { return id == favoritesId; }
    // The favourites list before the store has delivered it.
    static MediaList favorites(QList<MediaListEntry> entries = {});

    bool contains(const QString &mediaId) const;
    // The entries' titles in entry order; entries without a title are skipped.
    QList<MediaItem> itemsFrom(const QHash<QString, MediaItem> &titlesById) const;

    // Favourites first, then by lower-cased name in code-unit order.
    static int byName(const MediaList &a, const MediaList &b);
    static bool lessByName(const MediaList &a, const MediaList &b) { return byName(a, b) < 0; }

    QString toString() const;
    friend bool operator==(const MediaList &, const MediaList &) = default;
};

size_t qHash(const MediaList &list, size_t seed = 0) noexcept;

} // namespace korvel
