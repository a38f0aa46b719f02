#pragma once

#include "features/library/domain/media_item.h"

#include <QList>
#include <QSet>
#include <optional>

namespace korvel {

// One catalogue id of a title: which catalogue, and the id there.
struct ExternalRef {
    ExternalSource source = ExternalSource::tmdb;
    QString id;
    friend bool operator==(const ExternalRef &, const ExternalRef &) = default;
};

size_t qHash(const ExternalRef &ref, size_t seed = 0) noexcept;

// What the library screens show: still loading, the titles (most recently
// updated first), or the text of a failed load.
class LibraryState {
public:
    enum class Kind { loading, loaded, failure };

    static LibraryState loading() { return LibraryState(Kind::loading, {}, {}); }
    static LibraryState loaded(QList<MediaItem> items) { return LibraryState(Kind::loaded, std::move(items), {}); }
    static LibraryState failure(QString message) { return LibraryState(Kind::failure, {}, std::move(message)); }

    Kind kind() const { return kind_; }
    bool isLoading() const { return kind_ == Kind::loading; }
    bool isLoaded() const { return kind_ == Kind::loaded; }
    bool isFailure() const { return kind_ == Kind::failure; }

    // The loaded titles; empty in the other states.
    const QList<MediaItem> &items() const { return items_; }
    // The failure's text; empty in the other states.
    const QString &message() const { return message_; }

    std::optional<MediaItem> itemById(const QString &id) const;
    // The first title whose tmdb id is `externalId` (only tmdb is looked at).
    std::optional<MediaItem> itemByExternalId(const QString &externalId) const;
    // Every (catalogue, id) pair of the library: marks search results that
    // are already in it.
    QSet<ExternalRef> externalRefs() const;

    // The loaded form gives the number of titles, not each one: the observer
    // writes this on every publication.
    QString toString() const;

    friend bool operator==(const LibraryState &a, const LibraryState &b)
    {
        return a.kind_ == b.kind_ && a.message_ == b.message_ && a.items_ == b.items_;
    }

private:
    LibraryState(Kind kind, QList<MediaItem> items, QString message)
        : kind_(kind)
        , items_(std::move(items))
        , message_(std::move(message))
    {
    }

    Kind kind_;
    QList<MediaItem> items_;
    QString message_;
};

} // namespace korvel
