#pragma once

#include "core/storage/broadcast.h"
#include "features/library/domain/media_item.h"

#include <QCoroTask>
#include <QList>
#include <QMap>

namespace korvel {

// The one store of titles. Every write completes after its change is
// committed and published to the listeners of watchAll().
class LibraryRepository {
public:
    virtual ~LibraryRepository() = default;

    // Every listener first gets a freshly loaded list, then one list per
    // later change, most recently updated first.
    virtual Subscription watchAll(StreamHandlers<QList<MediaItem>> handlers) = 0;
    virtual QCoro::Task<QList<MediaItem>> getAll() = 0;
    virtual QCoro::Task<void> save(MediaItem item) = 0;
    virtual QCoro::Task<void> saveAll(QList<MediaItem> items) = 0;
    virtual QCoro::Task<void> replaceAll(QList<MediaItem> items) = 0;
    virtual QCoro::Task<void> remove(QString id) = 0;
    // Descriptions filled in from the catalogue, for titles that still have
    // none when the batch is written: not recorded for sync.
    virtual QCoro::Task<void> saveOverviews(QMap<QString, QString> overviewById) = 0;
};

} // namespace korvel
