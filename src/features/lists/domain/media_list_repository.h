#pragma once

#include "core/storage/broadcast.h"
#include "features/lists/domain/media_list.h"

#include <QCoroTask>

namespace korvel {

// The store of lists and their memberships. Every write completes after its
// change is committed and published to the listeners of watchAll().
class MediaListRepository {
public:
    virtual ~MediaListRepository() = default;

    // Favourites first, then by name; every listener first gets a fresh load.
    virtual Subscription watchAll(StreamHandlers<QList<MediaList>> handlers) = 0;
    virtual QCoro::Task<QList<MediaList>> getAll() = 0;
    // Upserts the list and makes its memberships exactly its entries.
    virtual QCoro::Task<void> save(MediaList list) = 0;
    virtual QCoro::Task<void> saveAll(QList<MediaList> lists) = 0;
    // Upserts only the list's own row (name, icon, times): memberships stay
    // as stored, including ones a caller has not seen yet.
    virtual QCoro::Task<void> saveDetails(MediaList list) = 0;
    virtual QCoro::Task<void> replaceAll(QList<MediaList> lists) = 0;
    // Does nothing at all for the favourites list.
    virtual QCoro::Task<void> remove(QString id) = 0;
    // A title already in the list keeps its earlier addedAt.
    virtual QCoro::Task<void> addEntry(QString listId, MediaListEntry entry) = 0;
    virtual QCoro::Task<void> removeEntry(QString listId, QString mediaId) = 0;
};

} // namespace korvel
