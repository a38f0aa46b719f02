#pragma once

#include "core/database/database.h"
#include "features/lists/domain/media_list_repository.h"

#include <memory>

namespace korvel {

// Lists in media_lists, memberships in media_list_entries. Each write is one
// transaction; after its commit all lists are reloaded and published, but
// only while someone listens.
class SqliteMediaListRepository final : public MediaListRepository,
                                        public std::enable_shared_from_this<SqliteMediaListRepository> {
public:
    explicit SqliteMediaListRepository(std::shared_ptr<Database> database);
    ~SqliteMediaListRepository() override;

    Subscription watchAll(StreamHandlers<QList<MediaList>> handlers) override;
    QCoro::Task<QList<MediaList>> getAll() override;
    QCoro::Task<void> save(MediaList list) override;
    QCoro::Task<void> saveAll(QList<MediaList> lists) override;
    QCoro::Task<void> saveDetails(MediaList list) override;
    QCoro::Task<void> replaceAll(QList<MediaList> lists) override;
    QCoro::Task<void> remove(QString id) override;
    QCoro::Task<void> addEntry(QString listId, MediaListEntry entry) override;
    QCoro::Task<void> removeEntry(QString listId, QString mediaId) override;

    QCoro::Task<void> notifyChanged();
    QCoro::Task<void> dispose();
    bool isDisposed() const { return disposed_; }
    bool hasListeners() const { return changes_.hasListener(); }

    // Transaction-level operations for job bodies inside the caller's
    // transaction; none of them publishes.
    // The list's own row, without entries; none when there is no such row.
    static std::optional<MediaList> readList(SqlConnection &connection, const QString &id);
    // Upserts the list's own row; memberships are not touched.
    static void writeList(SqlConnection &connection, const MediaList &list);
    // The row, then memberships replaced by the list's entries.
    static void writeListWithEntries(SqlConnection &connection, const MediaList &list);
    // INSERT OR IGNORE of one membership; dropped when the title is not stored.
    static void insertEntry(SqlConnection &connection, const QString &listId, const MediaListEntry &entry);
    static QList<MediaList> readAll(SqlConnection &connection);
    // Deletes every list, writes `lists` with their entries and makes sure
    // the favourites list exists.
    static void replaceAllLists(SqlConnection &connection, const QList<MediaList> &lists);

    // The database it writes to (see SqliteLibraryRepository::database()).
    const std::shared_ptr<Database> &database() const;

private:
    QCoro::Task<void> write(std::function<void(SqlConnection &)> body);
    void ensureOpen() const;

    std::shared_ptr<Database> database_;
    Broadcast<QList<MediaList>> changes_;
    bool disposed_ = false;
};

} // namespace korvel
