#pragma once

#include "core/storage/broadcast.h"
#include "features/library/domain/media_item.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QUrl>
#include <algorithm>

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
    // Of `covers` that titles let go, those no title uses any more: their
    // files may be deleted now. A cover file can be shared (titles that
    // came with one synced blob name one file), so it goes only with its
    // last title. Here compared with every title's cover.
    virtual QCoro::Task<QList<QUrl>> releaseCovers(QList<QUrl> covers)
    {
        const QList<MediaItem> items = co_await getAll();
        QList<QUrl> released;
        for (const QUrl &cover : std::as_const(covers)) {
            const bool used = std::any_of(items.cbegin(), items.cend(),
                                          [&cover](const MediaItem &item) { return item.cover == cover; });
            if (!used && !released.contains(cover))
                released.append(cover);
        }
        co_return released;
    }
    // Descriptions filled in from the catalogue, for titles that still have
    // none when the batch is written: not recorded for sync.
    virtual QCoro::Task<void> saveOverviews(QMap<QString, QString> overviewById) = 0;
};

} // namespace korvel
