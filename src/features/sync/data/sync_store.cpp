/*
 * Keeps the sync bookkeeping in three SQLite tables: an outbox of records to push, a key and value
 * table for state, and a map between blob hashes and cover addresses. Functions that take a
 * connection hold SQL and leave the transaction to the caller, while the coroutines wrap such
 * calls or their own statements in a database job. pendingChanges reads a batch and removePending
 * takes those same rows back, matching on their time. Refused covers share sync_state with the
 * cursor and account, so emptying that table drops them too.
 */
#include "features/sync/data/sync_store.h"

#include "features/sync/domain/sync_record.h"

#include <QCryptographicHash>

namespace korvel {

namespace {
const QString userIdKey = QStringLiteral("user_id");
const QString cursorKey = QStringLiteral("cursor");
const QString lastSyncedKey = QStringLiteral("last_synced_at");
// Present once the outbox holds only edits made here (see SyncStateSnapshot).
const QString pendingAreEditsKey = QStringLiteral("pending_are_edits");
// A refused cover's key: this prefix and the SHA-256 of its address (which
// may be a long inline image); the value is the address itself.
const QString refusedCoverPrefix = QStringLiteral("refused_cover:");

// The hash gives a key of fixed length however long the cover is. The same cover leads to the same
// key, so refusing it twice leaves one row.
QString refusedCoverKey(const QString &cover)
{
    return refusedCoverPrefix
        + QString::fromLatin1(QCryptographicHash::hash(cover.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// A decimal integer and nothing else; none for any other text.
std::optional<qint64> decimal(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok, 10);
    // toLongLong skips surrounding white space, so the trimmed comparison is what turns down " 42"
    // while "42" passes. Empty text and numbers beyond 64 bits already fail through ok.
    if (!ok || text->trimmed() != *text)
        return std::nullopt;
    return value;
}

// Replacing relies on key being unique in sync_state; without that, a second write would add a row
// beside the old one.
void putState(SqlConnection &connection, const QString &key, const QString &value)
{
    auto statement = connection.prepare("INSERT OR REPLACE INTO sync_state (key, value) VALUES (?, ?)");
    statement.bindAll(key, value);
    statement.run();
}
} // namespace

SyncStore::SyncStore(std::shared_ptr<Database> database)
    : database_(std::move(database))
{
}

SyncStateSnapshot SyncStore::loadState(SqlConnection &connection)
{
    std::optional<QString> cursor;
    std::optional<QString> lastSynced;
    SyncStateSnapshot state;
    auto rows = connection.prepare("SELECT key, value FROM sync_state");
    // One pass over the table in no set order. Refused covers and unknown keys match no branch and
    // are skipped, and for the edits mark the key's presence counts, not its value.
    while (rows.step()) {
        const QString key = rows.text(0);
        if (key == userIdKey)
            state.userId = rows.optionalText(1);
        else if (key == cursorKey)
            cursor = rows.optionalText(1);
        else if (key == lastSyncedKey)
            lastSynced = rows.optionalText(1);
        else if (key == pendingAreEditsKey)
            state.pendingAreEdits = true;
    }
    // A missing or malformed cursor such as "12x" becomes 0, the same as for a device that has no
    // cursor yet.
    state.cursor = decimal(cursor).value_or(0);
    // Malformed text leaves lastSyncedAt empty, yet its presence still turns pendingAreEdits on
    // below.
    if (const std::optional<qint64> millis = decimal(lastSynced))
        state.lastSyncedAt = instantFromMillis(*millis);
    // Databases of earlier versions say it by a completed run alone.
    state.pendingAreEdits = state.pendingAreEdits || lastSynced.has_value();
    return state;
}

QCoro::Task<SyncStateSnapshot> SyncStore::loadState()
{
    co_return co_await database_->read([](SqlConnection &connection) { return loadState(connection); });
}

void SyncStore::saveState(SqlConnection &connection, std::optional<qint64> cursor, std::optional<Instant> lastSyncedAt,
                          std::optional<QString> userId)
{
    // An absent argument leaves the stored value as it is, so this function cannot clear one. The
    // writes are separate statements and need the caller's transaction to land together.
    if (userId)
        putState(connection, userIdKey, *userId);
    if (cursor)
        putState(connection, cursorKey, QString::number(*cursor));
    if (lastSyncedAt)
        putState(connection, lastSyncedKey, QString::number(toMillis(*lastSyncedAt)));
}

QCoro::Task<void> SyncStore::saveLastSynced(Instant time)
{
    // Time and mark are written together, so a failure cannot leave one without the other. The
    // cursor and user id are passed as none and stay untouched.
    co_await database_->transaction([time](SqlConnection &connection) {
        saveState(connection, std::nullopt, time, std::nullopt);
        putState(connection, pendingAreEditsKey, QStringLiteral("1"));
    });
}

QList<PendingChange> SyncStore::pendingChanges(SqlConnection &connection)
{
    // The limit applies after sorting. With 10 lists, 600 titles and some memberships pending, the
    // first batch holds 10 lists and 490 titles; once those are removed, the next starts with the
    // other 110 titles and then takes memberships. The names in the CASE must match
    // SyncCollections, or their rows fall to rank 2.
    auto rows = connection.prepare(
        "SELECT collection, record_id, modified_at FROM sync_outbox ORDER BY "
        "CASE collection WHEN 'media_lists' THEN 0 WHEN 'media_items' THEN 1 ELSE 2 END, modified_at "
        "LIMIT ?");
    rows.bind(1, pushBatchSize);
    QList<PendingChange> pending;
    while (rows.step())
        pending.append(PendingChange{rows.text(0), rows.text(1), rows.integer(2)});
    return pending;
}

QCoro::Task<QList<PendingChange>> SyncStore::pendingChanges()
{
    co_return co_await database_->read([](SqlConnection &connection) { return pendingChanges(connection); });
}

void SyncStore::removePending(SqlConnection &connection, const QList<PendingChange> &rows)
{
    for (const PendingChange &row : rows) {
        // A row read with time 100 and changed to 150 before this runs no longer matches, so the
        // delete touches nothing and the newer change waits for a later batch.
        auto statement =
            connection.prepare("DELETE FROM sync_outbox WHERE collection = ? AND record_id = ? AND modified_at = ?");
        statement.bindAll(row.collection, row.id, row.modifiedAt);
        statement.run();
    }
}

// None means the record has no outbox row.
std::optional<qint64> SyncStore::pendingSince(SqlConnection &connection, const QString &collection, const QString &id)
{
    auto row = connection.prepare("SELECT modified_at FROM sync_outbox WHERE collection = ? AND record_id = ?");
    row.bindAll(collection, id);
    if (!row.step())
        return std::nullopt;
    return row.optionalInteger(0);
}

// Drops the row whatever its time, unlike removePending, so a change made since the caller last
// looked goes too.
void SyncStore::clearPending(SqlConnection &connection, const QString &collection, const QString &id)
{
    auto statement = connection.prepare("DELETE FROM sync_outbox WHERE collection = ? AND record_id = ?");
    statement.bindAll(collection, id);
    statement.run();
}

// Overwrites the time of a row already pending, even with an earlier one; markAllPending keeps the
// later of the two instead.
void SyncStore::markPending(SqlConnection &connection, const QString &collection, const QString &id, qint64 now)
{
    auto statement =
        connection.prepare("INSERT OR REPLACE INTO sync_outbox (collection, record_id, modified_at) VALUES (?, ?, ?)");
    statement.bindAll(collection, id, now);
    statement.run();
}

std::optional<QString> SyncStore::hashForCover(SqlConnection &connection, const QString &cover)
{
    // There is no ORDER BY, so where a cover stands under several hashes, which of them comes back
    // is not fixed.
    auto row = connection.prepare("SELECT hash FROM sync_blobs WHERE cover = ? LIMIT 1");
    row.bind(1, cover);
    if (!row.step())
        return std::nullopt;
    return row.optionalText(0);
}

QCoro::Task<std::optional<QString>> SyncStore::hashForCover(QString cover)
{
    // The job owns its copy of the text, since it runs on the database worker and not in this
    // call.
    co_return co_await database_->read(
        [cover = std::move(cover)](SqlConnection &connection) { return hashForCover(connection, cover); });
}

std::optional<QString> SyncStore::coverForHash(SqlConnection &connection, const QString &hash)
{
    auto row = connection.prepare("SELECT cover FROM sync_blobs WHERE hash = ?");
    row.bind(1, hash);
    if (!row.step())
        return std::nullopt;
    return row.optionalText(0);
}

QCoro::Task<std::optional<QString>> SyncStore::coverForHash(QString hash)
{
    co_return co_await database_->read(
        [hash = std::move(hash)](SqlConnection &connection) { return coverForHash(connection, hash); });
}

QCoro::Task<void> SyncStore::rememberBlob(QString hash, QString cover)
{
    co_await database_->read([hash = std::move(hash), cover = std::move(cover)](SqlConnection &connection) {
        auto statement = connection.prepare("INSERT OR REPLACE INTO sync_blobs (hash, cover) VALUES (?, ?)");
        statement.bindAll(hash, cover);
        statement.run();
    });
}

QCoro::Task<void> SyncStore::rememberBlobs(QList<std::pair<QString, QString>> blobs)
{
    if (blobs.isEmpty())
        co_return;
    co_await database_->transaction([blobs = std::move(blobs)](SqlConnection &connection) {
        for (const auto &[hash, cover] : blobs) {
            auto statement = connection.prepare("INSERT OR REPLACE INTO sync_blobs (hash, cover) VALUES (?, ?)");
            statement.bindAll(hash, cover);
            statement.run();
            // Lifted in the same transaction as the mapping, so a cover is never left both mapped
            // and refused by this call. Deleting a key that is absent does nothing.
            auto refusal = connection.prepare("DELETE FROM sync_state WHERE key = ?");
            refusal.bind(1, refusedCoverKey(cover));
            refusal.run();
        }
    });
}

bool SyncStore::isRefusedCover(SqlConnection &connection, const QString &cover)
{
    auto row = connection.prepare("SELECT value FROM sync_state WHERE key = ?");
    row.bind(1, refusedCoverKey(cover));
    // Comparing the stored address as well means a matching key alone is not enough, and a null
    // value counts as not refused.
    return row.step() && row.optionalText(0) == cover;
}

QCoro::Task<void> SyncStore::rememberRefusedCovers(QStringList covers)
{
    if (covers.isEmpty())
        co_return;
    co_await database_->transaction([covers = std::move(covers)](SqlConnection &connection) {
        for (const QString &cover : covers)
            putState(connection, refusedCoverKey(cover), cover);
    });
}

void SyncStore::forgetUnusedRefusals(SqlConnection &connection)
{
    // The NULL filter is essential: one NULL in the subquery would make NOT IN yield NULL instead
    // of true, and no refusal would ever be deleted. The pattern repeats refusedCoverPrefix and
    // must change with it.
    connection.exec("DELETE FROM sync_state WHERE key GLOB 'refused_cover:*' AND value NOT IN "
                    "(SELECT cover FROM media_items WHERE cover IS NOT NULL)");
}

void SyncStore::markAllPending(SqlConnection &connection)
{
    // "WHERE true" keeps SQLite from reading ON CONFLICT as a join clause.
    {
        // In the update, plain modified_at is the row already there and excluded is the one being
        // inserted. Pending at 200 with updated_at 150 stays 200; with updated_at 250 it becomes
        // 250.
        auto lists = connection.prepare(
            "INSERT INTO sync_outbox (collection, record_id, modified_at) SELECT ?, id, updated_at FROM media_lists "
            "WHERE true ON CONFLICT (collection, record_id) DO UPDATE SET "
            "modified_at = MAX(modified_at, excluded.modified_at)");
        lists.bind(1, SyncCollections::mediaLists);
        lists.run();
    }
    {
        auto items = connection.prepare(
            "INSERT INTO sync_outbox (collection, record_id, modified_at) SELECT ?, id, updated_at FROM media_items "
            "WHERE true ON CONFLICT (collection, record_id) DO UPDATE SET "
            "modified_at = MAX(modified_at, excluded.modified_at)");
        items.bind(1, SyncCollections::mediaItems);
        items.run();
    }
    // The id joined here must have the form of SyncCollections::entryId: list "L1" and title "42"
    // give "L1/42". Any difference would give one membership two outbox rows.
    auto entries = connection.prepare(
        "INSERT INTO sync_outbox (collection, record_id, modified_at) "
        "SELECT ?, list_id || '/' || media_id, added_at FROM media_list_entries "
        "WHERE true ON CONFLICT (collection, record_id) DO UPDATE SET "
        "modified_at = MAX(modified_at, excluded.modified_at)");
    entries.bind(1, SyncCollections::listEntries);
    entries.run();
}

QCoro::Task<void> SyncStore::restartAfterReset()
{
    // sync_state is not touched here, so the cursor and account stay as they were.
    co_await database_->transaction([](SqlConnection &connection) {
        markAllPending(connection);
        connection.exec("DELETE FROM sync_blobs");
    });
}

QCoro::Task<void> SyncStore::reset()
{
    co_await database_->transaction([](SqlConnection &connection) {
        connection.exec("DELETE FROM sync_outbox");
        connection.exec("DELETE FROM sync_state");
        connection.exec("DELETE FROM sync_blobs");
        // Must come after sync_state is emptied, or the delete would take the mark with it.
        putState(connection, pendingAreEditsKey, QStringLiteral("1"));
    });
}

QCoro::Task<void> SyncStore::resetForAccount()
{
    co_await database_->transaction([](SqlConnection &connection) {
        // Naming the two keys spares the rest of sync_state, including the last synced time, which
        // loadState also takes as a sign that the outbox holds edits.
        auto state = connection.prepare("DELETE FROM sync_state WHERE key IN (?, ?)");
        state.bindAll(userIdKey, cursorKey);
        state.run();
        connection.exec("DELETE FROM sync_blobs");
    });
}

QCoro::Task<bool> SyncStore::hasPendingChanges()
{
    co_return co_await database_->read([](SqlConnection &connection) {
        auto row = connection.prepare("SELECT 1 FROM sync_outbox LIMIT 1");
        return row.step();
    });
}

} // namespace korvel
