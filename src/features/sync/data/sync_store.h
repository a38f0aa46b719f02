#pragma once

#include "core/database/app_database.h"
#include "core/time/clock.h"

#include <QList>
#include <QStringList>
#include <QString>
#include <memory>
#include <optional>

namespace korvel {

// What the engine keeps between runs.
struct SyncStateSnapshot {
    qint64 cursor = 0;
    std::optional<Instant> lastSyncedAt;
    std::optional<QString> userId;
    // Every outbox row is a change made here since this device last synced
    // or left sync; before that, the outbox holds the whole library as it
    // was before it ever synced.
    bool pendingAreEdits = false;
};

// One outbox row: a local record still to be pushed, as it was read.
struct PendingChange {
    QString collection;
    QString id;
    qint64 modifiedAt = 0;

    friend bool operator==(const PendingChange &, const PendingChange &) = default;
};

// The engine's bookkeeping in sync_outbox (filled by the change triggers),
// sync_state and sync_blobs. Operations that take a connection run inside the
// caller's transaction on the database worker; the others submit their own
// job.
class SyncStore {
public:
    // At most this many outbox rows go into one push.
    static constexpr int pushBatchSize = 500;

    explicit SyncStore(std::shared_ptr<Database> database);

    Database &database() const { return *database_; }

    QCoro::Task<SyncStateSnapshot> loadState();
    static SyncStateSnapshot loadState(SqlConnection &connection);
    // Writes each value given, in the order user id, cursor, last synced time.
    static void saveState(SqlConnection &connection, std::optional<qint64> cursor,
                          std::optional<Instant> lastSyncedAt, std::optional<QString> userId);
    // A completed run: its time, and that the outbox holds edits from now on.
    QCoro::Task<void> saveLastSynced(Instant time);

    // Runs `action` in one transaction that the change triggers ignore.
    template <class F>
    auto applyRemote(F action)
    {
        return AppDatabase::untracked(*database_, std::move(action));
    }

    // The next rows to push: lists first, then titles, then memberships and
    // anything else, each oldest first, at most pushBatchSize. A membership
    // must never reach the chain before the title and list it needs: a device
    // that pulls in between would drop it for good.
    QCoro::Task<QList<PendingChange>> pendingChanges();
    static QList<PendingChange> pendingChanges(SqlConnection &connection);
    // Removes exactly the rows as read: a row changed again since (newer
    // time) stays pending.
    static void removePending(SqlConnection &connection, const QList<PendingChange> &rows);
    static std::optional<qint64> pendingSince(SqlConnection &connection, const QString &collection,
                                              const QString &id);
    static void clearPending(SqlConnection &connection, const QString &collection, const QString &id);
    // Puts (collection, id) into the outbox with the time `now`.
    static void markPending(SqlConnection &connection, const QString &collection, const QString &id, qint64 now);

    QCoro::Task<std::optional<QString>> hashForCover(QString cover);
    static std::optional<QString> hashForCover(SqlConnection &connection, const QString &cover);
    QCoro::Task<std::optional<QString>> coverForHash(QString hash);
    static std::optional<QString> coverForHash(SqlConnection &connection, const QString &hash);
    QCoro::Task<void> rememberBlob(QString hash, QString cover);
    // Many (hash, cover) pairs in one transaction. A cover the server took
    // is refused no longer.
    QCoro::Task<void> rememberBlobs(QList<std::pair<QString, QString>> blobs);

    // Local covers the server refused (too large, say): their titles travel
    // without them until an upload of the title finds the server taking
    // them, and nothing that arrives from other devices, which never had
    // them, takes them away. Kept in sync_state under keys of their own,
    // which older versions pass over.
    static bool isRefusedCover(SqlConnection &connection, const QString &cover);
    QCoro::Task<void> rememberRefusedCovers(QStringList covers);
    // Forgets refusals of covers no title uses any more: the person changed
    // or removed them, and a new cover is offered to the server again.
    static void forgetUnusedRefusals(SqlConnection &connection);

    // Every local list, title and membership pending with its own time of
    // last change (a title's or list's `updatedAt`, a membership's
    // `addedAt`); a row already pending keeps its later time. With "now"
    // instead, a device that never saw another's edit would upload its
    // older copy as the newest and win everywhere.
    static void markAllPending(SqlConnection &connection);
    // After the server dropped the chain's data: everything pending again,
    // and the blob map forgotten, since the server no longer holds any of
    // those blobs and every cover must be uploaded again.
    QCoro::Task<void> restartAfterReset();

    // Outbox, state and blob map emptied (sync left, device wiped). What
    // the outbox gathers afterwards are edits made here since.
    QCoro::Task<void> reset();
    // Account, cursor and blob map forgotten (another account). The outbox
    // stays, and so does the mark that it holds edits made here: together
    // they tell the merge which titles were edited here since the last run,
    // and the refused covers stay refused.
    QCoro::Task<void> resetForAccount();
    QCoro::Task<bool> hasPendingChanges();

private:
    std::shared_ptr<Database> database_;
};

} // namespace korvel
