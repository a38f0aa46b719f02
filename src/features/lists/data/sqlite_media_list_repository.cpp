/*
 * Stores lists and their memberships in SQLite and publishes the full, sorted set of lists after
 * each write. The public write methods pack their SQL into a body for write(), which runs it in
 * one transaction and then calls notifyChanged(); that reloads through getAll() and feeds the
 * result to changes_, the stream behind watchAll(). The static functions work on a connection
 * handed to them and touch no member, so they also fit into a caller's own transaction. Setting
 * disposed_ makes later calls of write() throw and stops publishing.
 */
#include "features/lists/data/sqlite_media_list_repository.h"

#include "core/storage/watch_stream.h"
#include "features/library/data/sqlite_library_repository.h"

#include <QHash>
#include <algorithm>

namespace korvel {

SqliteMediaListRepository::SqliteMediaListRepository(std::shared_ptr<Database> database)
    : database_(std::move(database))
{
}

SqliteMediaListRepository::~SqliteMediaListRepository() = default;

// Called by write() and database(); inside the write() coroutine the exception reaches whoever
// awaits the task.
void SqliteMediaListRepository::ensureOpen() const
{
    if (disposed_)
        throw RepositoryDisposedError("the list repository was disposed");
}

Subscription SqliteMediaListRepository::watchAll(StreamHandlers<QList<MediaList>> handlers)
{
    // Held weakly so that a subscription's loader does not keep the repository alive.
    std::weak_ptr<SqliteMediaListRepository> weak = weak_from_this();
    SqliteMediaListRepository *self = this;
    return watchStream<QList<MediaList>>(
        changes_,
        [weak, self]() -> QCoro::Task<QList<MediaList>> {
            if (auto strong = weak.lock())
                return strong->getAll();
            return self->getAll();
        },
        std::move(handlers));
}

// The result's entries are empty even when memberships are stored. Write it back with writeList():
// writeListWithEntries() would take the empty list literally and delete them all.
std::optional<MediaList> SqliteMediaListRepository::readList(SqlConnection &connection, const QString &id)
{
    auto row = connection.prepare("SELECT id, name, emoji, created_at, updated_at FROM media_lists WHERE id = ?");
    row.bind(1, id);
    if (!row.step())
        return std::nullopt;
    MediaList list;
    list.id = row.text(0);
    if (!list.isFavorites()) {
        list.name = row.text(1);
        list.emoji = row.optionalText(2);
    }
    list.createdAt = instantFromMillis(row.integer(3));
    list.updatedAt = instantFromMillis(row.integer(4));
    return list;
}

void SqliteMediaListRepository::writeList(SqlConnection &connection, const MediaList &list)
{
    // The favourites list has no name or icon of its own, whatever it holds.
    const QString id = list.id;
    const QString name = list.isFavorites() ? QStringLiteral("") : list.name;
    const std::optional<QString> emoji = list.isFavorites() ? std::nullopt : list.emoji;
    {
        auto update = connection.prepare(
            "UPDATE media_lists SET name = ?, emoji = ?, created_at = ?, updated_at = ? WHERE id = ?");
        update.bindAll(name, emoji, toMillis(list.createdAt), toMillis(list.updatedAt), id);
        update.run();
    }
    // No row matched the id, so the list is new. SQLite counts matched rows as changed even when
    // the values are the same, so saving an unchanged list does not end up here.
    if (connection.changes() == 0) {
        auto insert = connection.prepare(
            "INSERT INTO media_lists (id, name, emoji, created_at, updated_at) VALUES (?, ?, ?, ?, ?)");
        insert.bindAll(id, name, emoji, toMillis(list.createdAt), toMillis(list.updatedAt));
        insert.run();
    }
}

void SqliteMediaListRepository::insertEntry(SqlConnection &connection, const QString &listId, const MediaListEntry &entry)
{
    // Selecting from media_items yields no row for an unknown title, so nothing is inserted and no
    // error is raised. The placeholders run list, time, title, which is why the title's id is
    // bound last.
    auto insert = connection.prepare(
        "INSERT OR IGNORE INTO media_list_entries (list_id, media_id, added_at) SELECT ?, id, ? FROM media_items WHERE id = ?");
    insert.bindAll(listId, toMillis(entry.addedAt), entry.mediaId);
    insert.run();
}

void SqliteMediaListRepository::writeListWithEntries(SqlConnection &connection, const MediaList &list)
{
    // The list's row goes first so that it exists before memberships refer to it. Clearing the old
    // ones next makes entries the whole truth: stored {a, b} with entries {b, c} ends as {b, c},
    // with b taking the addedAt given here.
    writeList(connection, list);
    {
        auto clear = connection.prepare("DELETE FROM media_list_entries WHERE list_id = ?");
        clear.bind(1, list.id);
        clear.run();
    }
    for (const MediaListEntry &entry : list.entries)
        insertEntry(connection, list.id, entry);
}

QList<MediaList> SqliteMediaListRepository::readAll(SqlConnection &connection)
{
    // Reads all memberships once and groups them by list, instead of one query per list. Since the
    // rows arrive newest first, appending keeps each group in that order.
    QHash<QString, QList<MediaListEntry>> entriesByList;
    {
        auto rows = connection.prepare("SELECT list_id, media_id, added_at FROM media_list_entries ORDER BY added_at DESC");
        while (rows.step())
            entriesByList[rows.text(0)].append(MediaListEntry{rows.text(1), instantFromMillis(rows.integer(2))});
    }
    QList<MediaList> lists;
    auto rows = connection.prepare("SELECT id, name, emoji, created_at, updated_at FROM media_lists");
    while (rows.step()) {
        MediaList list;
        list.id = rows.text(0);
        if (!list.isFavorites()) {
            list.name = rows.text(1);
            list.emoji = rows.optionalText(2);
        }
        list.createdAt = instantFromMillis(rows.integer(3));
        list.updatedAt = instantFromMillis(rows.integer(4));
        if (auto found = entriesByList.find(list.id); found != entriesByList.end())
            list.entries = std::move(found.value());
        lists.append(std::move(list));
    }
    // Stable, so lists whose names compare equal keep the order in which the query returned them.
    std::stable_sort(lists.begin(), lists.end(), MediaList::lessByName);
    return lists;
}

QCoro::Task<QList<MediaList>> SqliteMediaListRepository::getAll()
{
    // Keeps a shared repository alive until the read has finished, even if its last owner lets go
    // during the wait.
    auto keep = weak_from_this().lock();
    co_return co_await database_->read([](SqlConnection &connection) { return readAll(connection); });
}

QCoro::Task<void> SqliteMediaListRepository::notifyChanged()
{
    auto keep = weak_from_this().lock();
    // Without listeners the reload would be wasted work, so it is skipped.
    if (disposed_ || !changes_.hasListener())
        co_return;
    QList<MediaList> lists = co_await getAll();
    // Checked again because dispose() may have run, and closed the stream, while the lists were
    // loading.
    if (!disposed_)
        changes_.add(lists);
}

// Takes the body by value because the coroutine can outlive the caller's frame; for the same
// reason the callers move their arguments into the lambda. If the transaction throws,
// notifyChanged() is not reached and nothing is published.
QCoro::Task<void> SqliteMediaListRepository::write(std::function<void(SqlConnection &)> body)
{
    ensureOpen();
    auto keep = weak_from_this().lock();
    co_await database_->transaction(std::move(body));
    co_await notifyChanged();
}

QCoro::Task<void> SqliteMediaListRepository::save(MediaList list)
{
    return saveAll(QList<MediaList>{std::move(list)});
}

QCoro::Task<void> SqliteMediaListRepository::saveAll(QList<MediaList> lists)
{
    // One body for the whole batch: either every list is stored or none, and listeners get one
    // update instead of one per list.
    return write([lists = std::move(lists)](SqlConnection &connection) {
        for (const MediaList &list : lists)
            writeListWithEntries(connection, list);
    });
}

QCoro::Task<void> SqliteMediaListRepository::saveDetails(MediaList list)
{
    return write([list = std::move(list)](SqlConnection &connection) { writeList(connection, list); });
}

void SqliteMediaListRepository::replaceAllLists(SqlConnection &connection, const QList<MediaList> &lists)
{
    connection.prepare("DELETE FROM media_lists").run();
    for (const MediaList &list : lists)
        writeListWithEntries(connection, list);
    // Only takes effect when `lists` held no favourites. The times of 0 match
    // MediaList::favorites().
    connection.prepare("INSERT OR IGNORE INTO media_lists (id, name, created_at, updated_at) VALUES ('favorites', '', 0, 0)")
        .run();
}

const std::shared_ptr<Database> &SqliteMediaListRepository::database() const
{
    ensureOpen();
    return database_;
}

QCoro::Task<void> SqliteMediaListRepository::replaceAll(QList<MediaList> lists)
{
    return write([lists = std::move(lists)](SqlConnection &connection) { replaceAllLists(connection, lists); });
}

QCoro::Task<void> SqliteMediaListRepository::remove(QString id)
{
    // Answers with a finished task before write() is reached: no transaction, no reload and no
    // check for disposal.
    if (id == MediaList::favoritesId)
        return []() -> QCoro::Task<void> { co_return; }();
    return write([id = std::move(id)](SqlConnection &connection) {
        auto statement = connection.prepare("DELETE FROM media_lists WHERE id = ?");
        statement.bind(1, id);
        statement.run();
    });
}

QCoro::Task<void> SqliteMediaListRepository::addEntry(QString listId, MediaListEntry entry)
{
    return write([listId = std::move(listId), entry = std::move(entry)](SqlConnection &connection) {
        insertEntry(connection, listId, entry);
    });
}

QCoro::Task<void> SqliteMediaListRepository::removeEntry(QString listId, QString mediaId)
{
    // A pair that is not stored deletes nothing, yet the write still commits and publishes.
    return write([listId = std::move(listId), mediaId = std::move(mediaId)](SqlConnection &connection) {
        auto statement = connection.prepare("DELETE FROM media_list_entries WHERE list_id = ? AND media_id = ?");
        statement.bindAll(listId, mediaId);
        statement.run();
    });
}

QCoro::Task<void> SqliteMediaListRepository::dispose()
{
    // Set before the stream closes, so a reload still under way sees it and does not publish. The
    // database itself stays open.
    disposed_ = true;
    changes_.close();
    co_return;
}

} // namespace korvel
