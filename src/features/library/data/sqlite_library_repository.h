#pragma once

#include "core/database/database.h"
#include "features/library/domain/library_repository.h"

#include <memory>

namespace korvel {

// Text for a bound parameter: a null QString would bind as SQL NULL, but an
// empty text is stored as ''.

class RepositoryDisposedError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Titles in media_items, their catalogue ids in media_external_ids. Each
// write is one transaction; after its commit the whole library is reloaded
// and published, but only while someone listens.
class SqliteLibraryRepository final : public LibraryRepository,
                                      public std::enable_shared_from_this<SqliteLibraryRepository> {
public:
    explicit SqliteLibraryRepository(std::shared_ptr<Database> database);
    ~SqliteLibraryRepository() override;

    Subscription watchAll(StreamHandlers<QList<MediaItem>> handlers) override;
    QCoro::Task<QList<MediaItem>> getAll() override;
    QCoro::Task<void> save(MediaItem item) override;
    QCoro::Task<void> saveAll(QList<MediaItem> items) override;
    QCoro::Task<void> replaceAll(QList<MediaItem> items) override;
    QCoro::Task<void> remove(QString id) override;
    // Compared by file name with every title's cover; the synced-cover map
    // forgets what is released.
    QCoro::Task<QList<QUrl>> releaseCovers(QList<QUrl> covers) override;
    QCoro::Task<void> saveOverviews(QMap<QString, QString> overviewById) override;

    // Reloads and publishes when someone listens; the sync engine calls this
    // after applying remote records.
    QCoro::Task<void> notifyChanged();
    // Closes the change stream; nothing may be written afterwards.
    QCoro::Task<void> dispose();
    bool isDisposed() const { return disposed_; }
    bool hasListeners() const { return changes_.hasListener(); }

    // Transaction-level operations: plain functions for a job body that
    // already holds the connection inside the caller's transaction.
    static std::optional<MediaItem> readItem(SqlConnection &connection, const QString &id);
    static void writeItem(SqlConnection &connection, const MediaItem &item);
    // Every title, most recently updated first. Titles equal to those of
    // `previous` are shared with it; an unchanged library gives `previous`.
    static QList<MediaItem> readAll(SqlConnection &connection, const QList<MediaItem> &previous = {});
    // Deletes every title (their memberships go with them), then writes `items`.
    static void replaceAllItems(SqlConnection &connection, const QList<MediaItem> &items);

    // The database it writes to, for callers that write titles together with
    // other tables in one transaction (then calling notifyChanged()). Throws
    // once the repository is disposed.
    const std::shared_ptr<Database> &database() const;

private:
    QCoro::Task<void> write(std::function<void(SqlConnection &)> body);
    // getAll() that remembers the list it gives to listeners.
    QCoro::Task<QList<MediaItem>> loadForListeners();
    void ensureOpen() const;

    std::shared_ptr<Database> database_;
    Broadcast<QList<MediaItem>> changes_;
    // The last list given to listeners: new loads share what is unchanged.
    QList<MediaItem> published_;
    bool disposed_ = false;
};

} // namespace korvel
