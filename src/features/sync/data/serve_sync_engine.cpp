#include "features/sync/data/serve_sync_engine.h"

#include "core/async/off_thread.h"
#include "core/json/json_date.h"
#include "core/storage/cover_picture.h"
#include "core/storage/unused_cover_files.h"
#include "features/library/data/media_item_json.h"
#include "features/library/data/sqlite_library_repository.h"
#include "features/lists/data/media_list_json.h"
#include "features/lists/data/sqlite_media_list_repository.h"

#include <QHash>
#include <QSet>
#include <QUrlQuery>
#include <algorithm>

namespace korvel {

namespace {

const QString blobScheme = QStringLiteral("sync-blob");
const QString blobPrefix = QStringLiteral("sync-blob:");

// The one text form of a cover address, as titles store it.
QString coverText(const QUrl &cover)
{
    return QString::fromUtf8(cover.toEncoded());
}

bool isBlobAddress(const QUrl &cover)
{
    return cover.scheme() == blobScheme;
}

QString blobHash(const QUrl &address)
{
    return address.path();
}

// The media type a blob address names; a missing type reads as JPEG.
QString blobMediaType(const QUrl &address)
{
    const QString type = QUrlQuery(address).queryItemValue(QStringLiteral("type"), QUrl::FullyDecoded);
    return type.isEmpty() ? QStringLiteral("image/jpeg") : type;
}

// Apply order: lists, then titles, then memberships, then anything else.
int collectionRank(const QString &collection)
{
    if (collection == SyncCollections::mediaLists)
        return 0;
    if (collection == SyncCollections::mediaItems)
        return 1;
    if (collection == SyncCollections::listEntries)
        return 2;
    return 3;
}

std::vector<const SyncRecord *> inApplyOrder(const std::vector<SyncRecord> &records)
{
    std::vector<const SyncRecord *> ordered;
    ordered.reserve(records.size());
    for (const SyncRecord &record : records)
        ordered.push_back(&record);
    std::stable_sort(ordered.begin(), ordered.end(), [](const SyncRecord *a, const SyncRecord *b) {
        return collectionRank(a->collection) < collectionRank(b->collection);
    });
    return ordered;
}

// Reads a copy of the body with "id" set to the record id. A body that
// does not decode is named in the log (never its content, which the reason
// may quote); the caller leaves the record out.
template <class F>
auto decoding(const SyncRecord &record, F decode)
{
    OrderedJson body = record.data.value_or(OrderedJson::object());
    if (!body.isObject())
        body = OrderedJson::object();
    body.insert(QStringLiteral("id"), record.id);
    try {
        return decode(body);
    } catch (const FormatException &) {
        qCWarning(lcSync).noquote() << QStringLiteral("Sync-Datensatz nicht lesbar: ") + record.collection
                + QLatin1Char('/') + record.id;
        throw;
    }
}

// Two copies of one title meeting in the first-join merge. The newer copy
// wins, but only where it holds a value: what it lacks (rating, note,
// progress, watched date, description, cover) comes from the older one, and
// the title was added when the first of the two was. A copy just added from
// the catalogue must not wipe what the chain knew about the title.
MediaItem combineCopies(const MediaItem &newer, const MediaItem &older)
{
    MediaItem merged = newer;
    if (!merged.rating)
        merged.rating = older.rating;
    if (!merged.note)
        merged.note = older.note;
    // Progress only means something between two copies of the same kind.
    if (!merged.progress && merged.type == older.type)
        merged.progress = older.progress;
    if (!merged.watchedAt)
        merged.watchedAt = older.watchedAt;
    if (!merged.overview)
        merged.overview = older.overview;
    if (!merged.cover)
        merged.cover = older.cover;
    merged.addedAt = std::min(newer.addedAt, older.addedAt);
    return merged;
}

// The copy the merge keeps of a title that both this device (`local`, under
// the chain's id) and the chain (`remote`) hold; the chain's wins a tie. A
// local copy edited here since this device last synced or left sync is the
// person's latest word: when it wins, it wins as it stands, and what it
// lacks was cleared on purpose, not left for the chain's copy to fill.
MediaItem mergedCopy(const MediaItem &local, const MediaItem &remote, bool editedHere)
{
    if (!(remote.updatedAt < local.updatedAt))
        return combineCopies(remote, local);
    if (!editedHere)
        return combineCopies(local, remote);
    MediaItem kept = local;
    kept.addedAt = std::min(local.addedAt, remote.addedAt);
    return kept;
}

// What an apply transaction did: whether local data changed, the local
// cover files it replaced (deleted once the transaction has committed), and
// how many records it left out because their bodies did not decode.
struct ApplyOutcome {
    bool changed = false;
    QList<QUrl> replacedCovers;
    int unreadable = 0;
};

// Writes remote records inside one untracked transaction on the worker.
class RemoteWriter {
public:
    // `pendingAreEdits`: the outbox holds only what was changed here since
    // this device last synced or left sync (not a library that never synced,
    // where every title is pending).
    RemoteWriter(SqlConnection &connection, qint64 now, bool pendingAreEdits = false)
        : connection_(connection)
        , now_(now)
        , pendingAreEdits_(pendingAreEdits)
    {
    }

    ApplyOutcome outcome;

    // The outcome once every record is applied. Of the covers replaced, those
    // no title names any more (titles sharing one blob share its file) go
    // after the commit, and the blob map forgets them, so a later record with
    // the same blob downloads it again instead of pointing at a deleted file.
    ApplyOutcome finish()
    {
        outcome.replacedCovers = releaseUnusedCovers(connection_, outcome.replacedCovers);
        // A refused cover no title uses any more is offered again if it returns.
        SyncStore::forgetUnusedRefusals(connection_);
        return std::move(outcome);
    }

    // A record already taken in by the merge, or one that does not decode,
    // changes nothing here.
    bool apply(const SyncRecord &record)
    {
        if (consumed_.contains(&record) || unreadable_.contains(&record))
            return false;
        try {
            return applyRecord(record);
        } catch (const FormatException &) {
            leftOut(record);
            return false;
        }
    }

    // A remote title as it would be stored: the record id wins over the
    // body's, and a blob this device already holds becomes its local file.
    MediaItem decodeItem(const SyncRecord &record) const
    {
        MediaItem item = decoding(record, [](const OrderedJson &body) { return MediaItemJson::decode(body); });
        if (item.cover && isBlobAddress(*item.cover)) {
            if (const std::optional<QString> local = SyncStore::coverForHash(connection_, blobHash(*item.cover)))
                item.cover = QUrl(*local, QUrl::TolerantMode);
        }
        return item;
    }

    MediaList decodeList(const SyncRecord &record) const
    {
        MediaList list = decoding(record, [](const OrderedJson &body) { return MediaListJson::decode(body); });
        list.entries.clear();
        return list;
    }

    MediaListEntry decodeEntry(const SyncRecord &record) const
    {
        return decoding(record, [](const OrderedJson &body) { return MediaListJson::decodeEntry(body); });
    }

    // Merges the local library into the chain's on the first run for an
    // account; true when it changed anything.
    bool merge(const std::vector<SyncRecord> &records)
    {
        bool changed = mergeTitles(records);
        changed = mergeLists(records) || changed;
        return changed;
    }

    // Everything only this device has goes into the outbox.
    void markLocalOnly(const std::vector<SyncRecord> &records)
    {
        QSet<QString> remote;
        for (const SyncRecord &record : records) {
            if (!record.deleted)
                remote.insert(record.collection + QLatin1Char('\n') + record.id);
        }
        auto markMissing = [&](const QString &collection, const QString &id) {
            if (!remote.contains(collection + QLatin1Char('\n') + id))
                SyncStore::markPending(connection_, collection, id, now_);
        };
        for (const QString &id : ids("SELECT id FROM media_lists"))
            markMissing(SyncCollections::mediaLists, id);
        for (const QString &id : ids("SELECT id FROM media_items"))
            markMissing(SyncCollections::mediaItems, id);
        for (const QString &id : ids("SELECT list_id || '/' || media_id FROM media_list_entries"))
            markMissing(SyncCollections::listEntries, id);
    }

private:
    QStringList ids(const char *sql)
    {
        QStringList result;
        auto rows = connection_.prepare(sql);
        while (rows.step())
            result.append(rows.text(0));
        return result;
    }

    void leftOut(const SyncRecord &record)
    {
        if (!unreadable_.contains(&record)) {
            unreadable_.insert(&record);
            ++outcome.unreadable;
        }
    }

    // The decoded body, or none when it does not decode (then the record is
    // left out).
    template <class Decode>
    auto readable(const SyncRecord &record, Decode decode) -> std::optional<decltype(decode(record))>
    {
        if (unreadable_.contains(&record))
            return std::nullopt;
        try {
            return decode(record);
        } catch (const FormatException &) {
            leftOut(record);
            return std::nullopt;
        }
    }
    std::optional<MediaItem> readableItem(const SyncRecord &record)
    {
        return readable(record, [this](const SyncRecord &r) { return decodeItem(r); });
    }
    std::optional<MediaList> readableList(const SyncRecord &record)
    {
        return readable(record, [this](const SyncRecord &r) { return decodeList(r); });
    }

    // A local cover the server refused: no other device ever had it.
    bool isRefused(const std::optional<QUrl> &cover) const
    {
        return cover && isLocalCover(*cover) && SyncStore::isRefusedCover(connection_, coverText(*cover));
    }

    // When this device's copy last changed: its pending change, else its
    // own time. A copy the merge makes goes out with the latest such time of
    // the copies it was made from, never with the time of the merge, which
    // would outrank every edit made meanwhile on a device that has not sent
    // it yet.
    qint64 localChange(const QString &collection, const QString &id, Instant updatedAt) const
    {
        return SyncStore::pendingSince(connection_, collection, id).value_or(toMillis(updatedAt));
    }

    // Whether the local title was edited here since this device last synced
    // or left sync.
    bool editedHere(const QString &id) const
    {
        return pendingAreEdits_ && SyncStore::pendingSince(connection_, SyncCollections::mediaItems, id).has_value();
    }

    // A local cover the new state no longer uses: see finish().
    void replaced(const std::optional<QUrl> &cover)
    {
        if (!cover || !isLocalCover(*cover))
            return;
        outcome.replacedCovers.append(*cover);
    }

    bool deleteRow(const char *sql, const QString &first, const QString &second = {})
    {
        auto statement = connection_.prepare(sql);
        statement.bind(1, first);
        if (!second.isNull())
            statement.bind(2, second);
        statement.run();
        return connection_.changes() > 0;
    }

    bool applyRecord(const SyncRecord &record)
    {
        const std::optional<qint64> pending = SyncStore::pendingSince(connection_, record.collection, record.id);
        // A newer local change wins and stays pending; equal times go to the
        // remote record.
        if (pending && record.modifiedAt < *pending)
            return false;

        // Decoded before anything is written: a body that does not decode
        // leaves the local record and its pending change as they were.
        std::optional<MediaItem> item;
        std::optional<MediaList> list;
        std::optional<MediaListEntry> entry;
        if (!record.deleted) {
            if (record.collection == SyncCollections::mediaItems)
                item = decodeItem(record);
            else if (record.collection == SyncCollections::mediaLists)
                list = decodeList(record);
            else if (record.collection == SyncCollections::listEntries)
                entry = decodeEntry(record);
        }
        if (pending)
            SyncStore::clearPending(connection_, record.collection, record.id);

        if (record.collection == SyncCollections::mediaItems) {
            const std::optional<MediaItem> stored = SqliteLibraryRepository::readItem(connection_, record.id);
            if (record.deleted) {
                if (!stored)
                    return false;
                deleteRow("DELETE FROM media_items WHERE id = ?", record.id);
                replaced(stored->cover);
                return true;
            }
            if (stored)
                item = item->keepingOverviewOf(*stored);
            // A cover the server refused never reached the other devices:
            // what they send lacks it, and it stays with its title here.
            if (stored && !item->cover && isRefused(stored->cover))
                item->cover = stored->cover;
            if (stored && *stored == *item)
                return false;
            SqliteLibraryRepository::writeItem(connection_, *item);
            if (stored && stored->cover != item->cover)
                replaced(stored->cover);
            return true;
        }
        if (record.collection == SyncCollections::mediaLists) {
            if (record.deleted) {
                if (record.id == MediaList::favoritesId)
                    return false;
                return deleteRow("DELETE FROM media_lists WHERE id = ?", record.id);
            }
            const std::optional<MediaList> stored = SqliteMediaListRepository::readList(connection_, record.id);
            if (stored && *stored == *list)
                return false;
            SqliteMediaListRepository::writeList(connection_, *list);
            return true;
        }
        if (record.collection == SyncCollections::listEntries) {
            const auto [listId, mediaId] = SyncCollections::splitEntryId(record.id);
            if (record.deleted)
                return deleteRow("DELETE FROM media_list_entries WHERE list_id = ? AND media_id = ?", listId, mediaId);
            // Stored only when both the title and the list exist here.
            auto insert = connection_.prepare(
                "INSERT OR REPLACE INTO media_list_entries (list_id, media_id, added_at) SELECT ?, ?, ? "
                "WHERE EXISTS (SELECT 1 FROM media_items WHERE id = ?) AND EXISTS (SELECT 1 FROM media_lists WHERE id = ?)");
            insert.bindAll(listId, mediaId, toMillis(entry->addedAt), mediaId, listId);
            insert.run();
            return connection_.changes() > 0;
        }
        return false;
    }

    bool mergeTitles(const std::vector<SyncRecord> &records)
    {
        QHash<QString, const SyncRecord *> byId;
        QHash<QString, const SyncRecord *> byExternalId; // "source\nid"
        for (const SyncRecord &record : records) {
            if (record.collection != SyncCollections::mediaItems || record.deleted)
                continue;
            byId.insert(record.id, &record);
            const OrderedJson *externalIds = record.data ? record.data->find(u"externalIds") : nullptr;
            if (!externalIds || !externalIds->isObject())
                continue;
            for (const OrderedJson::Member &member : *externalIds->members()) {
                if (member.value.isString())
                    byExternalId.insert(member.key + QLatin1Char('\n') + member.value.toString(), &record);
            }
        }
        if (byId.isEmpty())
            return false;

        bool changed = false;
        // Titles already merged under a chain id: a second local duplicate of
        // the same catalogue title is weighed against what the first one left,
        // so the latest of all versions survives, not the last one looked at.
        QHash<QString, MediaItem> mergedById;
        QHash<QString, qint64> changedById;
        for (const QString &localId : ids("SELECT id FROM media_items")) {
            const std::optional<MediaItem> local = SqliteLibraryRepository::readItem(connection_, localId);
            if (!local)
                continue;
            if (const SyncRecord *same = byId.value(localId)) {
                const std::optional<MediaItem> remote = readableItem(*same);
                if (!remote)
                    continue;
                MediaItem merged = mergedCopy(*local, *remote, editedHere(localId));
                if (!merged.cover && isRefused(local->cover))
                    merged.cover = local->cover;
                // Taken in here: applying the record afterwards would put back
                // the fields its copy lacks.
                consumed_.insert(same);
                if (merged != *local) {
                    SqliteLibraryRepository::writeItem(connection_, merged);
                    if (merged.cover != local->cover)
                        replaced(local->cover);
                    if (remote->cover != merged.cover && remote->cover != local->cover)
                        replaced(remote->cover);
                    changed = true;
                }
                if (merged != *remote)
                    SyncStore::markPending(connection_, SyncCollections::mediaItems, localId,
                                           std::max(same->modifiedAt, localChange(SyncCollections::mediaItems, localId,
                                                                                   local->updatedAt)));
                else
                    SyncStore::clearPending(connection_, SyncCollections::mediaItems, localId);
                continue;
            }
            const SyncRecord *match = nullptr;
            for (auto it = local->externalIds.cbegin(); it != local->externalIds.cend() && !match; ++it)
                match = byExternalId.value(externalSourceName(it.key()) + QLatin1Char('\n') + it.value());
            if (!match)
                continue;
            const std::optional<MediaItem> remote = readableItem(*match);
            if (!remote)
                continue;

            const auto earlier = mergedById.constFind(match->id);
            const MediaItem current = earlier != mergedById.cend() ? *earlier : *remote;
            const qint64 changedAt = std::max(changedById.value(match->id, match->modifiedAt),
                                              localChange(SyncCollections::mediaItems, localId, local->updatedAt));
            MediaItem rekeyed = *local;
            rekeyed.id = match->id;
            MediaItem merged = mergedCopy(rekeyed, current, editedHere(localId));
            if (!merged.cover && isRefused(local->cover))
                merged.cover = local->cover;
            SqliteLibraryRepository::writeItem(connection_, merged);
            mergedById.insert(match->id, merged);
            changedById.insert(match->id, changedAt);
            consumed_.insert(match);
            // The chain learns the merged copy unless it already holds it.
            if (merged != *remote)
                SyncStore::markPending(connection_, SyncCollections::mediaItems, match->id, changedAt);
            // A cover file the merged copy does not use goes.
            if (local->cover != merged.cover)
                replaced(local->cover);
            if (current.cover != merged.cover && current.cover != local->cover)
                replaced(current.cover);
            {
                auto move = connection_.prepare("UPDATE OR IGNORE media_list_entries SET media_id = ? WHERE media_id = ?");
                move.bindAll(match->id, localId);
                move.run();
            }
            deleteRow("DELETE FROM media_items WHERE id = ?", localId);
            changed = true;
        }
        return changed;
    }

    bool mergeLists(const std::vector<SyncRecord> &records)
    {
        QHash<QString, const SyncRecord *> byId;
        QHash<QString, const SyncRecord *> byName;
        for (const SyncRecord &record : records) {
            if (record.collection != SyncCollections::mediaLists || record.deleted)
                continue;
            byId.insert(record.id, &record);
            if (record.id == MediaList::favoritesId)
                continue;
            const OrderedJson *name = record.data ? record.data->find(u"name") : nullptr;
            byName.insert(name ? name->toString().trimmed().toLower() : QString(), &record);
        }
        if (byId.isEmpty())
            return false;

        bool changed = false;
        for (const QString &localId : ids("SELECT id FROM media_lists")) {
            const std::optional<MediaList> local = SqliteMediaListRepository::readList(connection_, localId);
            if (!local)
                continue;
            if (const SyncRecord *same = byId.value(localId)) {
                const std::optional<MediaList> remote = readableList(*same);
                if (remote && remote->updatedAt < local->updatedAt)
                    SyncStore::markPending(connection_, SyncCollections::mediaLists, localId,
                                           std::max(same->modifiedAt, localChange(SyncCollections::mediaLists, localId,
                                                                                   local->updatedAt)));
                continue;
            }
            if (local->isFavorites())
                continue;
            const SyncRecord *match = byName.value(local->name.trimmed().toLower());
            if (!match)
                continue;
            const std::optional<MediaList> remote = readableList(*match);
            if (!remote)
                continue;
            SqliteMediaListRepository::writeList(connection_, *remote);
            {
                auto move = connection_.prepare("UPDATE OR IGNORE media_list_entries SET list_id = ? WHERE list_id = ?");
                move.bindAll(match->id, localId);
                move.run();
            }
            deleteRow("DELETE FROM media_lists WHERE id = ?", localId);
            changed = true;
        }
        return changed;
    }

    SqlConnection &connection_;
    qint64 now_;
    bool pendingAreEdits_;
    QSet<const SyncRecord *> consumed_;
    QSet<const SyncRecord *> unreadable_;
};

// Runs work(0) .. work(count - 1), at most `limit` at a time. Every started
// transfer is awaited; the first failure is passed on afterwards.
QCoro::Task<void> forEachLimited(int count, int limit, std::function<QCoro::Task<void>(int)> work)
{
    for (int start = 0; start < count; start += limit) {
        std::vector<QCoro::Task<void>> running;
        for (int i = start; i < std::min(count, start + limit); ++i)
            running.push_back(work(i));
        std::exception_ptr failure;
        for (auto &task : running) {
            try {
                co_await task;
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        }
        if (failure)
            std::rethrow_exception(failure);
    }
}

// A pending row and what the database holds for it now.
struct Outgoing {
    PendingChange row;
    std::optional<MediaItem> item;
    std::optional<MediaList> list;
    std::optional<qint64> entryAddedAt;
    std::optional<QString> knownHash; // of the title's local cover
};

std::vector<Outgoing> readOutgoing(SqlConnection &connection, const QList<PendingChange> &rows)
{
    std::vector<Outgoing> outgoing;
    outgoing.reserve(rows.size());
    for (const PendingChange &row : rows) {
        Outgoing next{row, {}, {}, {}, {}};
        if (row.collection == SyncCollections::mediaItems) {
            next.item = SqliteLibraryRepository::readItem(connection, row.id);
            if (next.item && next.item->cover && isLocalCover(*next.item->cover))
                next.knownHash = SyncStore::hashForCover(connection, coverText(*next.item->cover));
        } else if (row.collection == SyncCollections::mediaLists) {
            next.list = SqliteMediaListRepository::readList(connection, row.id);
        } else if (row.collection == SyncCollections::listEntries) {
            const auto [listId, mediaId] = SyncCollections::splitEntryId(row.id);
            auto entry = connection.prepare("SELECT added_at FROM media_list_entries WHERE list_id = ? AND media_id = ?");
            entry.bindAll(listId, mediaId);
            if (entry.step())
                next.entryAddedAt = entry.integer(0);
        }
        outgoing.push_back(std::move(next));
    }
    return outgoing;
}

// A cover ready to travel: its blob hash and media type, or nothing when the
// file is gone.
struct PortableCover {
    QString hash;
    QString mediaType;
};

QString mediaTypeOfFile(const QUrl &cover)
{
    const QString path = cover.path();
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return mimeTypeForExtension(dot < 0 ? QString() : path.mid(dot));
}

SyncRecord buildRecord(const Outgoing &outgoing, const QHash<QString, std::optional<PortableCover>> &covers)
{
    const PendingChange &row = outgoing.row;
    SyncRecord record{row.collection, row.id, row.modifiedAt, false, std::nullopt};
    if (row.collection == SyncCollections::mediaItems && outgoing.item) {
        MediaItem item = *outgoing.item;
        std::optional<PortableCover> portable;
        if (item.cover && isLocalCover(*item.cover)) {
            portable = covers.value(coverText(*item.cover));
            // A cover whose file is gone travels as no cover; the local row
            // keeps its address.
            if (!portable)
                item.cover.reset();
        }
        OrderedJson body = MediaItemJson::encode(item);
        if (portable)
            body.insert(QStringLiteral("cover"), ServeSyncEngine::blobAddress(portable->hash, portable->mediaType));
        record.data = std::move(body);
    } else if (row.collection == SyncCollections::mediaLists && outgoing.list) {
        record.data = MediaListJson::encode(*outgoing.list, false);
    } else if (row.collection == SyncCollections::listEntries && outgoing.entryAddedAt) {
        const auto [listId, mediaId] = SyncCollections::splitEntryId(row.id);
        record.data = MediaListJson::encodeEntry(listId, MediaListEntry{mediaId, instantFromMillis(*outgoing.entryAddedAt)});
    } else {
        record.deleted = true;
    }
    return record;
}

bool isTransient(const SyncException &failure)
{
    return failure.error() == SyncError::network || failure.error() == SyncError::maintenance;
}

// A refusal that sending the same thing again would only repeat: a malformed
// or unacceptable request, or one too large for the server.
bool isLastingRefusal(const SyncException &failure)
{
    if (failure.error() != SyncError::server || !failure.status())
        return false;
    switch (*failure.status()) {
    case 400: // bad request
    case 413: // too large
    case 415: // unsupported media type
    case 422: // unprocessable
        return true;
    default:
        return false;
    }
}

} // namespace

ServeSyncEngine::ServeSyncEngine(std::shared_ptr<SyncStore> store, std::shared_ptr<SyncApi> api,
                                 std::shared_ptr<ServeClient> client, std::shared_ptr<CoverStorage> covers,
                                 std::vector<ChangeListener> listeners, std::shared_ptr<Clock> clock)
    : store_(std::move(store))
    , api_(std::move(api))
    , client_(std::move(client))
    , covers_(std::move(covers))
    , listeners_(std::move(listeners))
    , clock_(std::move(clock))
{
}

ServeSyncEngine::~ServeSyncEngine() = default;

QString ServeSyncEngine::blobAddress(const QString &hash, const QString &mediaType)
{
    return blobPrefix + hash + QStringLiteral("?type=") + QString::fromLatin1(QUrl::toPercentEncoding(mediaType));
}

qint64 ServeSyncEngine::nowMillis() const
{
    return toMillis(clock_->now());
}

QCoro::Task<void> ServeSyncEngine::sync()
{
    auto self = shared_from_this();
    std::optional<SharedOutcome<void>> outcome = running_;
    if (outcome) {
        again_ = true;
    } else {
        running_.emplace();
        outcome = running_;
        (void)loop(*outcome);
    }
    co_await *outcome;
}

QCoro::Task<void> ServeSyncEngine::loop(SharedOutcome<void> outcome)
{
    auto self = shared_from_this();
    // What any run of this loop left out is reported to every caller.
    Unreadable unreadable;
    try {
        do {
            again_ = false;
            const Unreadable leftOut = co_await runOnce();
            unreadable.records += leftOut.records;
            unreadable.blobs += leftOut.blobs;
        } while (again_);
    } catch (...) {
        // A request for another run made meanwhile goes with the failure.
        again_ = false;
        running_.reset();
        outcome.reject(std::current_exception());
        co_return;
    }
    running_.reset();
    // Everything else went through; the status still tells that some of the
    // chain's data could not be read here.
    if (unreadable.any()) {
        outcome.reject(std::make_exception_ptr(SyncException(
            SyncError::decrypt, std::nullopt,
            QStringLiteral("left out %1 unreadable records and %2 unreadable covers")
                .arg(unreadable.records)
                .arg(unreadable.blobs))));
        co_return;
    }
    outcome.resolve();
}

QCoro::Task<void> ServeSyncEngine::waitForRun()
{
    auto self = shared_from_this();
    if (std::optional<SharedOutcome<void>> running = running_) {
        try {
            co_await *running;
        } catch (...) {
        }
    }
}

QCoro::Task<void> ServeSyncEngine::reset()
{
    auto self = shared_from_this();
    co_await waitForRun();
    co_await store_->reset();
}

QCoro::Task<std::optional<Instant>> ServeSyncEngine::lastSyncedAt()
{
    auto self = shared_from_this();
    const SyncStateSnapshot state = co_await store_->loadState();
    co_return state.lastSyncedAt;
}

QCoro::Task<bool> ServeSyncEngine::namesAccount()
{
    auto self = shared_from_this();
    const SyncStateSnapshot state = co_await store_->loadState();
    co_return state.userId.has_value();
}

QCoro::Task<bool> ServeSyncEngine::hasPendingChanges()
{
    auto self = shared_from_this();
    co_return co_await store_->hasPendingChanges();
}

QCoro::Task<ServeSyncEngine::Unreadable> ServeSyncEngine::runOnce()
{
    unreadable_ = {};
    const std::optional<AccountSession> account = client_->account();
    if (!account)
        throw SyncException(SyncError::accountRequired);
    const QString userId = account->userId;

    const SyncStateSnapshot state = co_await store_->loadState();
    qint64 cursor = state.cursor;
    bool merge = false;
    if (state.userId != userId) {
        // The bookkeeping belongs to no or another account: start over and
        // merge what this device has into the chain.
        co_await store_->resetForAccount();
        cursor = 0;
        merge = true;
    }
    const bool pendingAreEdits = state.pendingAreEdits;

    PullOutcome first;
    bool wasReset = false;
    try {
        first = co_await pullAndApply(cursor, merge, pendingAreEdits, userId);
    } catch (const SyncException &failure) {
        if (failure.error() != SyncError::reset)
            throw;
        wasReset = true;
    }
    if (wasReset) {
        // The server dropped the chain's data: send everything again, each
        // record with its own time of last change.
        co_await store_->restartAfterReset();
        first = co_await pullAndApply(0, false, false, userId);
    }
    bool changed = first.changed;
    changed = co_await resolvePendingCovers() || changed;
    changed = co_await pushAll() || changed;
    // Pulled once more, also when nothing was sent: what another device sent
    // during this run arrives now, not a minute later.
    const PullOutcome second = co_await pullAndApply(first.cursor, false, false, userId);
    changed = second.changed || changed;
    co_await store_->saveLastSynced(clock_->now());

    if (changed) {
        for (const ChangeListener &listener : listeners_)
            co_await listener();
    }
    co_return unreadable_;
}

QCoro::Task<ServeSyncEngine::PullOutcome> ServeSyncEngine::pullAndApply(qint64 since, bool merge, bool pendingAreEdits,
                                                                        QString userId)
{
    auto records = std::make_shared<std::vector<SyncRecord>>();
    qint64 cursor = since;
    for (;;) {
        SyncPage page = co_await api_->pull(cursor);
        for (SyncRecord &record : page.records)
            records->push_back(std::move(record));
        unreadable_.records += int(page.unreadable.size());
        if (!page.hasMore) {
            cursor = page.cursor;
            break;
        }
        // A server that says there is more without moving on would be asked
        // the same page for ever.
        if (page.cursor <= cursor)
            throw SyncException(SyncError::server, std::nullopt,
                                QStringLiteral("the server announced more changes without moving its cursor"));
        cursor = page.cursor;
    }

    // Nothing new and nothing to merge: the stored state is already this one.
    if (records->empty() && !merge && cursor == since)
        co_return PullOutcome{cursor, false};

    co_await downloadCovers(*records);

    const qint64 now = nowMillis();
    const ApplyOutcome outcome = co_await store_->applyRemote(
        [records, merge, pendingAreEdits, userId, cursor, now](SqlConnection &connection) {
            RemoteWriter writer(connection, now, pendingAreEdits);
            if (merge && writer.merge(*records))
                writer.outcome.changed = true;
            for (const SyncRecord *record : inApplyOrder(*records)) {
                if (writer.apply(*record))
                    writer.outcome.changed = true;
            }
            if (merge)
                writer.markLocalOnly(*records);
            SyncStore::saveState(connection, cursor, std::nullopt, userId);
            return writer.finish();
        });
    unreadable_.records += outcome.unreadable;
    co_await deleteCovers(outcome.replacedCovers);
    // Tens of thousands of records are many small allocations: they are
    // freed off the UI thread.
    co_await runOffThread([records = std::move(records)]() mutable { records.reset(); });
    co_return PullOutcome{cursor, outcome.changed};
}

QCoro::Task<void> ServeSyncEngine::downloadCovers(const std::vector<SyncRecord> &records)
{
    QList<std::pair<QString, QUrl>> wanted;
    for (const SyncRecord &record : records) {
        if (record.collection != SyncCollections::mediaItems || record.deleted || !record.data)
            continue;
        const OrderedJson *cover = record.data->find(u"cover");
        if (!cover || !cover->isString() || !cover->toString().startsWith(blobPrefix))
            continue;
        const QUrl address(cover->toString(), QUrl::TolerantMode);
        if (address.isValid())
            wanted.append({record.id, address});
    }
    co_await fetchCovers(std::move(wanted));
}

QCoro::Task<QHash<QString, QUrl>> ServeSyncEngine::fetchCovers(QList<std::pair<QString, QUrl>> wanted)
{
    auto self = shared_from_this();
    // Each blob once, for the first title that names it.
    QList<std::pair<QString, QUrl>> blobs;
    QStringList hashes;
    QSet<QString> seen;
    for (const auto &entry : std::as_const(wanted)) {
        const QString hash = blobHash(entry.second);
        if (seen.contains(hash))
            continue;
        seen.insert(hash);
        hashes.append(hash);
        blobs.append(entry);
    }
    if (blobs.isEmpty())
        co_return {};

    // One look at the blob map for all of them; only unknown blobs travel.
    auto local = std::make_shared<QHash<QString, QUrl>>(
        co_await store_->database().read([hashes](SqlConnection &connection) {
            QHash<QString, QUrl> found;
            for (const QString &hash : hashes) {
                if (const std::optional<QString> cover = SyncStore::coverForHash(connection, hash))
                    found.insert(hash, QUrl(*cover, QUrl::TolerantMode));
            }
            return found;
        }));
    QList<std::pair<QString, QUrl>> missing;
    for (const auto &entry : std::as_const(blobs)) {
        if (!local->contains(blobHash(entry.second)))
            missing.append(entry);
    }

    auto fetched = std::make_shared<QList<std::pair<QString, QString>>>(); // hash, cover
    std::exception_ptr failure;
    try {
        co_await forEachLimited(int(missing.size()), coverTransfers,
                                [self, missing, local, fetched](int i) -> QCoro::Task<void> {
                                    const auto &[titleId, address] = missing[i];
                                    const QString hash = blobHash(address);
                                    std::optional<QByteArray> bytes;
                                    try {
                                        bytes = co_await self->api_->getBlob(hash);
                                    } catch (const SyncException &failure) {
                                        // Unreachable or in maintenance: the reference
                                        // stays and a later run tries again. A blob
                                        // that does not open is left out like an
                                        // unreadable record.
                                        if (failure.error() == SyncError::decrypt) {
                                            qCWarning(lcSync).noquote()
                                                << QStringLiteral("Sync-Cover nicht entschlüsselbar: ") + hash;
                                            ++self->unreadable_.blobs;
                                            co_return;
                                        }
                                        if (!isTransient(failure))
                                            throw;
                                        co_return;
                                    }
                                    if (!bytes) // the server has no such blob
                                        co_return;
                                    // The check every picture from outside gets: a
                                    // blob that is no whole picture within the limits
                                    // is not stored, and the title keeps showing the
                                    // placeholder, as for a blob the server lacks.
                                    const QString problem = co_await runOffThread([picture = *bytes] {
                                        QString why;
                                        return checkCoverPicture(picture, &why) ? QString() : why;
                                    });
                                    if (!problem.isEmpty()) {
                                        qCWarning(lcSync).noquote()
                                            << QStringLiteral("Sync-Cover kein gültiges Bild: ") + hash + u' ' + problem;
                                        co_return;
                                    }
                                    const QUrl stored = co_await self->covers_->store(
                                        std::move(*bytes), extensionForMimeType(blobMediaType(address)), titleId);
                                    local->insert(hash, stored);
                                    fetched->append({hash, coverText(stored)});
                                });
    } catch (...) {
        failure = std::current_exception();
    }
    // Whatever arrived is kept, also when another download failed.
    co_await store_->rememberBlobs(*fetched);
    if (failure)
        std::rethrow_exception(failure);
    co_return *local;
}

QCoro::Task<bool> ServeSyncEngine::resolvePendingCovers()
{
    auto self = shared_from_this();
    using Reference = std::pair<QString, QString>; // title id, cover text
    const QList<Reference> references = co_await store_->database().read([](SqlConnection &connection) {
        QList<Reference> found;
        auto rows = connection.prepare("SELECT id, cover FROM media_items WHERE cover LIKE 'sync-blob:%'");
        while (rows.step())
            found.append({rows.text(0), rows.text(1)});
        return found;
    });
    if (references.isEmpty())
        co_return false;
    QList<std::pair<QString, QUrl>> wanted;
    for (const auto &[id, reference] : references)
        wanted.append({id, QUrl(reference, QUrl::TolerantMode)});
    const QHash<QString, QUrl> local = co_await fetchCovers(std::move(wanted));

    QList<std::pair<Reference, QString>> updates; // (title id, reference), local cover
    for (const Reference &reference : references) {
        const auto found = local.constFind(blobHash(QUrl(reference.second, QUrl::TolerantMode)));
        if (found != local.cend())
            updates.append({reference, coverText(*found)});
    }
    if (updates.isEmpty())
        co_return false;
    co_return co_await store_->applyRemote([updates](SqlConnection &connection) {
        bool changed = false;
        for (const auto &[reference, cover] : updates) {
            // A cover changed meanwhile is left alone.
            auto update = connection.prepare("UPDATE media_items SET cover = ? WHERE id = ? AND cover = ?");
            update.bindAll(cover, reference.first, reference.second);
            update.run();
            changed = connection.changes() > 0 || changed;
        }
        return changed;
    });
}

QCoro::Task<bool> ServeSyncEngine::pushAll()
{
    auto self = shared_from_this();
    bool changed = false;
    for (;;) {
        const QList<PendingChange> rows = co_await store_->pendingChanges();
        if (rows.isEmpty())
            break;
        QList<SyncRecord> records = co_await outgoingRecords(rows);
        PushAnswer answer = co_await api_->push(std::move(records));
        unreadable_.records += int(answer.unreadable.size());
        auto rejected = std::make_shared<std::vector<SyncRecord>>();
        for (SyncRecord &record : answer.rejected)
            rejected->push_back(std::move(record));
        const qint64 now = nowMillis();
        const ApplyOutcome outcome = co_await store_->applyRemote([rows, rejected, now](SqlConnection &connection) {
            SyncStore::removePending(connection, rows);
            RemoteWriter writer(connection, now);
            for (const SyncRecord *record : inApplyOrder(*rejected)) {
                if (writer.apply(*record))
                    writer.outcome.changed = true;
            }
            return writer.finish();
        });
        unreadable_.records += outcome.unreadable;
        co_await deleteCovers(outcome.replacedCovers);
        changed = outcome.changed || changed;
        if (rows.size() < SyncStore::pushBatchSize)
            break;
    }
    co_return changed;
}

QCoro::Task<QList<SyncRecord>> ServeSyncEngine::outgoingRecords(QList<PendingChange> rows)
{
    auto self = shared_from_this();
    auto outgoing = std::make_shared<std::vector<Outgoing>>(
        co_await store_->database().read([rows](SqlConnection &connection) { return readOutgoing(connection, rows); }));

    // Local covers: the hash of the blob they were uploaded as, uploading
    // those not uploaded yet, once per cover address.
    auto covers = std::make_shared<QHash<QString, std::optional<PortableCover>>>();
    QList<QUrl> toUpload;
    for (const Outgoing &next : *outgoing) {
        if (!next.item || !next.item->cover || !isLocalCover(*next.item->cover))
            continue;
        const QUrl &cover = *next.item->cover;
        const QString key = coverText(cover);
        // A cover the server refused before is offered again with each
        // upload of its title: the server may take larger files by now, or
        // have been reset.
        if (covers->contains(key))
            continue;
        if (next.knownHash) {
            const QString type = cover.scheme() == u"data" ? QString() : mediaTypeOfFile(cover);
            if (!type.isEmpty()) {
                covers->insert(key, PortableCover{*next.knownHash, type});
                continue;
            }
        }
        covers->insert(key, std::nullopt);
        toUpload.append(cover);
    }
    auto uploaded = std::make_shared<QList<std::pair<QString, QString>>>(); // hash, cover
    auto refused = std::make_shared<QStringList>();
    auto upload = [self, toUpload, covers, uploaded, refused](int i) -> QCoro::Task<void> {
        const QUrl cover = toUpload[i];
        const QString key = coverText(cover);
        std::optional<QByteArray> bytes;
        QString mediaType;
        if (cover.scheme() == u"data") {
            const std::optional<DataUriContent> content = co_await runOffThread([cover] { return decodeDataUri(cover); });
            if (content) {
                bytes = content->bytes;
                mediaType = content->mediaType;
            }
        } else {
            bytes = co_await self->covers_->read(cover);
            mediaType = mediaTypeOfFile(cover);
        }
        if (!bytes)
            co_return; // the file is gone: sent without a cover
        std::optional<QString> hash = co_await self->store_->hashForCover(key);
        if (!hash) {
            try {
                hash = co_await self->api_->putBlob(std::move(*bytes));
            } catch (const SyncException &failure) {
                if (!isLastingRefusal(failure))
                    throw;
                // Retrying would be refused again: the title travels without
                // its cover, as when the file is gone, and the rest of the
                // run goes on.
                qCWarning(lcSync).noquote()
                    << QStringLiteral("Cover vom Server abgelehnt (HTTP %1), ohne Cover gesendet").arg(*failure.status());
                refused->append(key);
                co_return;
            }
            uploaded->append({*hash, key});
        }
        covers->insert(key, PortableCover{*hash, mediaType});
    };
    std::exception_ptr failure;
    try {
        co_await forEachLimited(int(toUpload.size()), coverTransfers, upload);
    } catch (...) {
        failure = std::current_exception();
    }
    // Blobs the server has are remembered, and so are the covers it
    // refused, also when another upload failed.
    co_await store_->rememberBlobs(*uploaded);
    co_await store_->rememberRefusedCovers(*refused);
    if (failure)
        std::rethrow_exception(failure);

    co_return co_await runOffThread([outgoing, covers] {
        QList<SyncRecord> records;
        records.reserve(qsizetype(outgoing->size()));
        for (const Outgoing &next : *outgoing)
            records.append(buildRecord(next, *covers));
        return records;
    });
}

QCoro::Task<void> ServeSyncEngine::deleteCovers(QList<QUrl> covers)
{
    auto self = shared_from_this();
    for (const QUrl &cover : covers) {
        try {
            co_await covers_->remove(cover);
        } catch (const std::exception &error) {
            qCDebug(lcSync).noquote() << QStringLiteral("Altes Cover nicht gelöscht: ") + QString::fromUtf8(error.what());
        }
    }
}

} // namespace korvel
