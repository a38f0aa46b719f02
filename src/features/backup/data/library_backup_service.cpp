#include "features/backup/data/library_backup_service.h"

#include "app/app_info.h"
#include "core/async/concurrently.h"
#include "core/async/off_thread.h"
#include "core/async/release_off_thread.h"
#include "core/state/state_holder.h"
#include "features/backup/data/embedded_cover.h"

#include <QLoggingCategory>
#include <QSet>
#include <algorithm>

Q_LOGGING_CATEGORY(lcBackup, "korvel.backup")

namespace korvel {

namespace {

// A large library's pictures are written into the file this many at a
// time, so it never holds all of them at once.
constexpr size_t coversPerChunk = 128;
// Reading and writing the pictures overlaps this many file operations.
constexpr int parallelWrites = 8;

// "cover.PNG" -> ".PNG"; none without a dot.
QString extensionOf(const QUrl &fileUri)
{
    const QString name = fileUri.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

// A cover file's bytes for the export; one that exists but cannot be read
// fails the export, naming the file and why.
QCoro::Task<std::optional<QByteArray>> readCover(CoverStorage &covers, QUrl uri)
{
    std::exception_ptr failure;
    try {
        co_return co_await covers.read(uri);
    } catch (const CoverStorageError &error) {
        if (error.failure())
            throw;
        failure = std::current_exception();
    }
    const QString path = uri.toLocalFile();
    StorageFailure reason = co_await runOffThread([path] { return probeReadFailure(path); });
    if (reason.problem == StorageProblem::other && reason.systemText.isEmpty()) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &error) {
            reason.systemText = QString::fromUtf8(error.what());
        }
    }
    throw CoverStorageError("cannot read the cover " + path.toStdString(), std::move(reason));
}

// A title's cover file as read for the export: its bytes, or none when the
// file is gone (the title is then written without cover).
struct ReadCover {
    qsizetype at = 0;
    std::optional<QByteArray> bytes;
    QString mediaType;
};

// Writes the titles first..end of `items` into the file, each with its cover
// as read (covers are in title order).
void writeBatch(LibraryBackupCodec::Writer &writer, const QList<MediaItem> &items, qsizetype first, qsizetype end,
                const std::vector<ReadCover> &covers)
{
    auto cover = covers.cbegin();
    for (qsizetype at = first; at < end; ++at) {
        const MediaItem &item = items.at(at);
        if (cover == covers.cend() || cover->at != at) {
            writer.addItem(item);
            continue;
        }
        if (cover->bytes) {
            writer.addItem(item, &*cover->bytes, cover->mediaType);
        } else {
            MediaItem withoutCover = item;
            withoutCover.cover.reset();
            writer.addItem(withoutCover);
        }
        ++cover;
    }
}

// Drops cover addresses a file may not bring; runs before anything is
// written. Inline pictures are checked as they are restored. Answers how
// many covers were dropped.
int checkCovers(QList<BackupTitle> &titles)
{
    int dropped = 0;
    for (BackupTitle &title : titles) {
        if (title.embeddedCover.isEmpty() && title.item.cover
            && !LibraryBackupService::keepsCoverAddress(*title.item.cover)) {
            qCDebug(lcBackup).noquote() << "Backup cover of" << title.item.id << "left out: an address it may not bring";
            title.item.cover.reset();
            ++dropped;
        }
    }
    return dropped;
}

} // namespace

LibraryBackupService::LibraryBackupService(std::shared_ptr<SqliteLibraryRepository> library,
                                           std::shared_ptr<SqliteMediaListRepository> lists,
                                           std::shared_ptr<CoverStorage> covers, std::shared_ptr<Clock> clock)
    : library_(std::move(library))
    , lists_(std::move(lists))
    , covers_(std::move(covers))
    , clock_(std::move(clock))
{
}

bool LibraryBackupService::keepsCoverAddress(const QUrl &cover)
{
    const QString scheme = cover.scheme();
    if (scheme == u"sync-blob")
        return true;
    if (scheme != u"https" && scheme != u"http")
        return false;
    // Only the catalogue's picture host (https by default): any other host
    // would have the program contact whatever a file names.
    const QUrl &images = AppInfo::tmdbImageUrl();
    return scheme == images.scheme() && cover.host() == images.host() && cover.userInfo().isEmpty()
        && cover.port(scheme == u"https" ? 443 : 80) == images.port(scheme == u"https" ? 443 : 80);
}

QCoro::Task<LibraryBackupService::Export> LibraryBackupService::exportLibrary()
{
    auto sink = std::make_shared<MemoryBackupSink>();
    Export result;
    result.count = co_await exportLibrary(sink);
    result.bytes = sink->take();
    co_return result;
}

QCoro::Task<bool> LibraryBackupService::holdsNothing()
{
    const std::shared_ptr<SqliteLibraryRepository> library = library_;
    const std::shared_ptr<SqliteMediaListRepository> lists = lists_;
    if (!(co_await library->getAll()).isEmpty())
        co_return false;
    const QList<MediaList> all = co_await lists->getAll();
    co_return std::all_of(all.begin(), all.end(), [](const MediaList &list) { return list.isFavorites(); });
}

QCoro::Task<int> LibraryBackupService::exportLibrary(std::shared_ptr<BackupSink> sink)
{
    const std::shared_ptr<SqliteLibraryRepository> library = library_;
    const std::shared_ptr<SqliteMediaListRepository> lists = lists_;
    const std::shared_ptr<CoverStorage> covers = covers_;

    const QList<MediaItem> items = co_await library->getAll();
    auto writer = std::make_shared<LibraryBackupCodec::Writer>(clock_->now(), std::move(sink));

    // The titles go into the file in chunks: the chunk's cover files are read
    // side by side, then the chunk is written to the file off the UI thread,
    // so only a chunk's pictures are held at a time, whatever the library.
    // The titles themselves are only looked at here, never copied.
    qsizetype next = 0;
    while (next < items.size()) {
        const qsizetype first = next;
        std::vector<ReadCover> files;
        for (; next < items.size() && next - first < 2000 && files.size() < coversPerChunk; ++next) {
            const MediaItem &item = items.at(next);
            if (item.cover && item.cover->scheme() == u"file")
                files.push_back(ReadCover{next, std::nullopt, {}});
        }
        co_await forEachConcurrently(qsizetype(files.size()), parallelWrites,
                                     [&files, &items, &covers](qsizetype at) -> QCoro::Task<void> {
                                         ReadCover &file = files[size_t(at)];
                                         const QUrl uri = *items.at(file.at).cover;
                                         // A cover file that is gone leaves the title without cover.
                                         file.bytes = co_await readCover(*covers, uri);
                                         if (file.bytes)
                                             file.mediaType = mimeTypeForExtension(extensionOf(uri));
                                     });
        co_await runOffThread([writer, items, first, end = next, files = std::move(files)] {
            writeBatch(*writer, items, first, end, files);
        });
    }

    QList<MediaList> allLists = co_await lists->getAll();
    co_await runOffThread([writer, items, allLists]() mutable {
        // Entries only of titles that are in the file.
        QSet<QString> ids;
        ids.reserve(items.size());
        for (const MediaItem &item : std::as_const(items))
            ids.insert(item.id);
        for (MediaList &list : allLists) {
            QList<MediaListEntry> kept;
            for (const MediaListEntry &entry : std::as_const(list.entries)) {
                if (ids.contains(entry.mediaId))
                    kept.append(entry);
            }
            list.entries = std::move(kept);
        }
        writer->finish(allLists);
    });
    co_return int(items.size());
}

LibraryBackupService::Plan LibraryBackupService::planMerge(const QList<BackupTitle> &backup,
                                                           const QList<MediaItem> &current)
{
    QHash<QString, const MediaItem *> byId;
    QHash<QPair<int, QString>, const MediaItem *> byExternalId;
    byId.reserve(current.size());
    for (const MediaItem &item : current) {
        byId.insert(item.id, &item);
        // Of two titles sharing a catalogue id, the one read later wins.
        for (auto it = item.externalIds.cbegin(); it != item.externalIds.cend(); ++it)
            byExternalId.insert({int(it.key()), it.value()}, &item);
    }

    Plan plan;
    QHash<QString, qsizetype> slotOf;
    for (const BackupTitle &title : backup) {
        const MediaItem *match = byId.value(title.item.id);
        for (auto it = title.item.externalIds.cbegin(); !match && it != title.item.externalIds.cend(); ++it)
            match = byExternalId.value({int(it.key()), it.value()});

        BackupTitle stored = title;
        if (match) {
            stored.item.id = match->id;
            stored.item = stored.item.keepingOverviewOf(*match);
        }
        plan.storedIdOf.insert(title.item.id, stored.item.id);
        if (const auto slot = slotOf.constFind(stored.item.id); slot != slotOf.cend()) {
            // A second backup title for the same stored title: the later one
            // in the file wins, and it counts once.
            plan.titles[*slot] = std::move(stored);
            continue;
        }
        slotOf.insert(stored.item.id, plan.titles.size());
        plan.titles.append(std::move(stored));
        if (match) {
            ++plan.summary.updated;
            if (match->cover && match->cover->scheme() == u"file")
                plan.coversToDelete.append(*match->cover);
        } else {
            ++plan.summary.added;
        }
    }
    return plan;
}

LibraryBackupService::Plan LibraryBackupService::planReplace(const QList<BackupTitle> &backup,
                                                             const QList<MediaItem> &current)
{
    Plan plan;
    QHash<QString, qsizetype> slotOf;
    for (const BackupTitle &title : backup) {
        plan.storedIdOf.insert(title.item.id, title.item.id);
        if (const auto slot = slotOf.constFind(title.item.id); slot != slotOf.cend()) {
            plan.titles[*slot] = title;
            continue;
        }
        slotOf.insert(title.item.id, plan.titles.size());
        plan.titles.append(title);
    }
    int matched = 0;
    for (const MediaItem &item : current) {
        if (slotOf.contains(item.id))
            ++matched;
        if (item.cover && item.cover->scheme() == u"file")
            plan.coversToDelete.append(*item.cover);
    }
    plan.summary.updated = matched;
    plan.summary.added = int(plan.titles.size()) - matched;
    plan.summary.removed = int(current.size()) - matched;
    return plan;
}

QList<MediaList> LibraryBackupService::mergeLists(const QList<MediaList> &backup, const QList<MediaList> &current,
                                                  const QHash<QString, QString> &storedIdOf)
{
    QHash<QString, const MediaList *> currentById;
    for (const MediaList &list : current)
        currentById.insert(list.id, &list);

    QList<MediaList> merged;
    merged.reserve(backup.size());
    for (const MediaList &list : backup) {
        const MediaList *existing = currentById.value(list.id);
        QList<MediaListEntry> entries;
        QSet<QString> members;
        if (existing) {
            // A membership this device has keeps its own time.
            for (const MediaListEntry &entry : existing->entries) {
                if (!members.contains(entry.mediaId)) {
                    members.insert(entry.mediaId);
                    entries.append(entry);
                }
            }
        }
        for (const MediaListEntry &entry : list.entries) {
            const QString mediaId = storedIdOf.value(entry.mediaId, entry.mediaId);
            if (members.contains(mediaId))
                continue;
            members.insert(mediaId);
            entries.append(MediaListEntry{mediaId, entry.addedAt});
        }
        std::stable_sort(entries.begin(), entries.end(),
                         [](const MediaListEntry &a, const MediaListEntry &b) { return a.addedAt > b.addedAt; });
        MediaList result = list;
        result.entries = std::move(entries);
        if (existing)
            result.createdAt = existing->createdAt;
        merged.append(std::move(result));
    }
    return merged;
}

QCoro::Task<QList<MediaItem>> LibraryBackupService::restoreCovers(QList<BackupTitle> titles, QList<QUrl> *stored,
                                                                  int *leftOut)
{
    const std::shared_ptr<CoverStorage> covers = covers_;
    // Only read here: the list may still share its titles with the plan's
    // copy, and a write would copy ten thousand of them on the UI thread.
    const QList<BackupTitle> &all = titles;
    std::vector<qsizetype> inline_;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (!all.at(i).embeddedCover.isEmpty())
            inline_.push_back(i);
    }
    // Each picture is decoded from its text and checked once, off the UI
    // thread, and what passes is written as it came, in groups; several
    // groups at a time, so their decoding and their waits for the disk
    // overlap.
    struct Checked {
        QList<CoverFile> files;
        // Per picture of the group: the reason it was refused, empty when kept.
        QStringList problems;
    };
    // Per inline picture: its stored file, or none with the reason it was refused.
    std::vector<std::optional<QUrl>> restored(inline_.size());
    std::vector<QString> problems(inline_.size());
    constexpr qsizetype group = 16;
    const qsizetype groups = (qsizetype(inline_.size()) + group - 1) / group;
    co_await forEachConcurrently(groups, parallelWrites, [&](qsizetype at) -> QCoro::Task<void> {
        const size_t first = size_t(at * group);
        const size_t last = std::min(inline_.size(), first + size_t(group));
        QList<QByteArray> uris;
        QList<QString> ids;
        for (size_t i = first; i < last; ++i) {
            uris << all.at(inline_[i]).embeddedCover;
            ids << all.at(inline_[i]).item.id;
        }
        Checked checked = co_await runOffThread([uris, ids] {
            Checked result;
            for (qsizetype i = 0; i < uris.size(); ++i) {
                QString problem;
                std::optional<EmbeddedCover> cover = EmbeddedCovers::decode(uris[i], &problem);
                if (cover)
                    result.files << CoverFile{std::move(cover->bytes), cover->extension, ids[i]};
                result.problems << (cover ? QString() : problem.isEmpty() ? QStringLiteral("refused") : problem);
            }
            return result;
        });
        const QList<QUrl> written = co_await covers->storeAll(std::move(checked.files), CoverStorage::Flush::later);
        qsizetype next = 0;
        for (size_t i = first; i < last; ++i) {
            problems[i] = checked.problems.at(qsizetype(i - first));
            if (problems[i].isEmpty())
                restored[i] = written.at(next++);
            else
                ++*leftOut;
        }
        *stored << written;
    });
    // The titles with their covers in place, made on the pool: ten thousand
    // copies take tens of milliseconds.
    co_return co_await runOffThread([titles = std::move(titles), inline_ = std::move(inline_),
                                     restored = std::move(restored), problems = std::move(problems)] {
        QList<MediaItem> items;
        items.reserve(titles.size());
        for (const BackupTitle &title : titles)
            items.append(title.item);
        for (size_t i = 0; i < inline_.size(); ++i) {
            MediaItem &item = items[inline_[i]];
            item.cover = restored[i];
            if (!restored[i])
                qCDebug(lcBackup).noquote() << "Backup cover of" << item.id << "left out:" << problems[i];
        }
        return items;
    });
}

QCoro::Task<void> LibraryBackupService::deleteCovers(QList<QUrl> uris)
{
    const std::shared_ptr<CoverStorage> covers = covers_;
    co_await forEachConcurrently(uris.size(), parallelWrites, [&uris, &covers](qsizetype at) -> QCoro::Task<void> {
        try {
            co_await covers->remove(uris.at(at));
        } catch (...) {
            qCDebug(lcBackup).noquote() << "Cover file not deleted:" << describeException(std::current_exception());
        }
    });
}

QCoro::Task<void> LibraryBackupService::deleteReplacedCovers(QList<QUrl> replaced)
{
    const std::shared_ptr<SqliteLibraryRepository> library = library_;
    if (replaced.isEmpty())
        co_return;
    // The import let go of these covers, but another title may still use
    // one (titles that share a synced blob share its file): only those no
    // title names go.
    QList<QUrl> unused;
    try {
        unused = co_await library->releaseCovers(std::move(replaced));
    } catch (...) {
        qCDebug(lcBackup).noquote() << "Replaced cover files not deleted:" << describeException(std::current_exception());
        co_return;
    }
    co_await deleteCovers(std::move(unused));
}

QCoro::Task<void> LibraryBackupService::commit(QList<MediaItem> items, QList<MediaList> backupLists, ImportMode mode,
                                               QHash<QString, QString> storedIdOf)
{
    const std::shared_ptr<SqliteLibraryRepository> library = library_;
    const std::shared_ptr<SqliteMediaListRepository> lists = lists_;
    const std::shared_ptr<Database> database = library->database();
    if (lists->database() != database)
        throw std::logic_error("titles and lists of an import must share one database");
    co_await database->transaction([items = std::move(items), backupLists = std::move(backupLists), mode,
                                    storedIdOf = std::move(storedIdOf)](SqlConnection &connection) {
        if (mode == ImportMode::replace) {
            SqliteLibraryRepository::replaceAllItems(connection, items);
            SqliteMediaListRepository::replaceAllLists(connection, backupLists);
            return;
        }
        for (const MediaItem &item : items)
            SqliteLibraryRepository::writeItem(connection, item);
        // The lists as they are in this transaction: nothing written since
        // they were read is overwritten.
        const QList<MediaList> current = SqliteMediaListRepository::readAll(connection);
        for (const MediaList &list : mergeLists(backupLists, current, storedIdOf))
            SqliteMediaListRepository::writeListWithEntries(connection, list);
    });
}

QCoro::Task<ImportSummary> LibraryBackupService::importLibrary(QByteArray bytes, ImportMode mode)
{
    const std::shared_ptr<SqliteLibraryRepository> library = library_;
    const std::shared_ptr<SqliteMediaListRepository> lists = lists_;
    const std::shared_ptr<CoverStorage> covers = covers_;

    // Inline pictures stay views into these bytes until they are stored.
    auto source = std::make_shared<const QByteArray>(std::move(bytes));
    BackupContents contents = co_await runOffThread([source] {
        if (!QByteArrayView(*source).isValidUtf8())
            throw BackupException(BackupError::notText);
        return LibraryBackupCodec::read(*source);
    });
    QList<MediaItem> current = co_await library->getAll();
    Plan plan = co_await runOffThread([titles = contents.titles, current, mode] {
        Plan planned = mode == ImportMode::merge ? planMerge(titles, current) : planReplace(titles, current);
        planned.summary.coversLeftOut = checkCovers(planned.titles);
        return planned;
    });
    QList<QUrl> written;
    QList<MediaItem> items;
    std::exception_ptr saveError;
    try {
        items = co_await restoreCovers(std::move(plan.titles), &written, &plan.summary.coversLeftOut);
        // Written without waiting for the disk: all of them reach it here,
        // before the commit names them.
        co_await covers->makeDurable(written);
        co_await commit(items, contents.lists, mode, plan.storedIdOf);
    } catch (...) {
        saveError = std::current_exception();
    }
    // Ten thousand titles, in several forms, take the UI thread
    // milliseconds to free, and the file may be hundreds of megabytes: all
    // of it is let go on the thread pool once the import is done with it.
    const auto letGo = [&] {
        releaseOffThread(std::make_tuple(std::move(source), std::move(contents), std::move(current),
                                         std::move(items), std::move(plan.storedIdOf)));
    };
    if (saveError) {
        letGo();
        // The library is as it was: the pictures written for it go again.
        co_await deleteCovers(written);
        std::rethrow_exception(saveError);
    }
    letGo();
    // Committed: whatever follows, the import is done and its covers are in
    // use. A library that cannot be reloaded for its listeners now shows the
    // change with the next reload.
    try {
        co_await library->notifyChanged();
        co_await lists->notifyChanged();
    } catch (...) {
        qCWarning(lcBackup).noquote() << "The imported library was not reloaded:"
                                      << describeException(std::current_exception());
    }
    co_await deleteReplacedCovers(plan.coversToDelete);
    co_return plan.summary;
}

} // namespace korvel
