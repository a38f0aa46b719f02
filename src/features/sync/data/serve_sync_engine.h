#pragma once

#include "core/async/shared_outcome.h"
#include "core/serve/serve_client.h"
#include "core/storage/cover_storage.h"
#include "core/time/clock.h"
#include "features/sync/data/sync_api.h"
#include "features/sync/data/sync_store.h"
#include "features/sync/domain/sync_engine.h"

#include <QHash>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

namespace korvel {

// The sync engine on the Korvel server. A run pulls and applies what other
// devices changed, fetches covers earlier runs could not, pushes the outbox
// (uploading local covers as encrypted blobs), applies what the server kept
// instead, pulls once more and records the time. The first run for an
// account merges the local library into the chain's.
//
// Each local write of a run is one whole untracked transaction on the
// database worker, built from records already decrypted and covers already
// downloaded, so no repository write can slip in while the change triggers
// are off. Build it with std::make_shared.
class ServeSyncEngine final : public SyncEngine, public std::enable_shared_from_this<ServeSyncEngine> {
public:
    using ChangeListener = std::function<QCoro::Task<void>()>;

    // Blob transfers in flight at once.
    static constexpr int coverTransfers = 6;

    ServeSyncEngine(std::shared_ptr<SyncStore> store, std::shared_ptr<SyncApi> api,
                    std::shared_ptr<ServeClient> client, std::shared_ptr<CoverStorage> covers,
                    std::vector<ChangeListener> listeners, std::shared_ptr<Clock> clock = SystemClock::shared());
    ~ServeSyncEngine() override;

    QCoro::Task<void> sync() override;
    QCoro::Task<void> reset() override;
    QCoro::Task<std::optional<Instant>> lastSyncedAt() override;
    QCoro::Task<bool> namesAccount() override;
    QCoro::Task<bool> hasPendingChanges() override;
    bool isAvailable() const override { return true; }

    bool isRunning() const { return running_.has_value(); }

    // The portable address of a synced cover: "sync-blob:<hash>?type=<media type>".
    static QString blobAddress(const QString &hash, const QString &mediaType);

private:
    struct PullOutcome {
        qint64 cursor = 0;
        bool changed = false;
    };
    // What a run could not read: records whose bodies do not decrypt or
    // decode, and blobs that do not decrypt. They are left out and the run
    // goes on; the run still ends reporting them.
    struct Unreadable {
        int records = 0;
        int blobs = 0;
        bool any() const { return records > 0 || blobs > 0; }
    };

    QCoro::Task<void> loop(SharedOutcome<void> outcome);
    // One run; answers what it had to leave out.
    QCoro::Task<Unreadable> runOnce();
    QCoro::Task<void> waitForRun();
    // `merge`: the local library is merged into the chain's first;
    // `pendingAreEdits`: its pending titles were edited here since this
    // device last synced or left sync.
    QCoro::Task<PullOutcome> pullAndApply(qint64 since, bool merge, bool pendingAreEdits, QString userId);
    // Fetches the covers of pulled titles that reference blobs.
    QCoro::Task<void> downloadCovers(const std::vector<SyncRecord> &records);
    // The local cover of each blob of (title id, blob address): known ones
    // from the blob map, the others downloaded, stored and remembered.
    // Blobs that cannot be had now (no connection, maintenance, gone from
    // the server) are left out.
    QCoro::Task<QHash<QString, QUrl>> fetchCovers(QList<std::pair<QString, QUrl>> wanted);
    QCoro::Task<bool> resolvePendingCovers();
    QCoro::Task<bool> pushAll();
    QCoro::Task<QList<SyncRecord>> outgoingRecords(QList<PendingChange> rows);
    QCoro::Task<void> deleteCovers(QList<QUrl> covers);
    qint64 nowMillis() const;

    std::shared_ptr<SyncStore> store_;
    std::shared_ptr<SyncApi> api_;
    std::shared_ptr<ServeClient> client_;
    std::shared_ptr<CoverStorage> covers_;
    std::vector<ChangeListener> listeners_;
    std::shared_ptr<Clock> clock_;
    std::optional<SharedOutcome<void>> running_;
    bool again_ = false;
    // What the run in progress could not read (runs never overlap).
    Unreadable unreadable_;
};

} // namespace korvel
