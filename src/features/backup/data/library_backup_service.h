#pragma once

#include "core/storage/cover_storage.h"
#include "core/time/clock.h"
#include "features/backup/data/library_backup_codec.h"
#include "features/backup/domain/backup.h"
#include "features/library/data/sqlite_library_repository.h"
#include "features/lists/data/sqlite_media_list_repository.h"

#include <QCoroTask>
#include <QHash>
#include <memory>

namespace korvel {

// Writes the library to a backup file (local covers embedded) and applies a
// backup file to it, merging or replacing. Encoding, decoding, picture
// checks and file work run off the UI thread.
//
// An import changes the library whole or not at all: its titles, lists and
// memberships are written in one transaction (so it needs the SQLite
// repositories, which share one database). Cover files are written before
// the titles that use them and removed again when the transaction fails;
// the files of covers that the import replaces are deleted only after it
// has committed.
class LibraryBackupService {
public:
    struct Export {
        QByteArray bytes;
        int count = 0;
    };

    LibraryBackupService(std::shared_ptr<SqliteLibraryRepository> library,
                         std::shared_ptr<SqliteMediaListRepository> lists, std::shared_ptr<CoverStorage> covers,
                         std::shared_ptr<Clock> clock);

    // Writes the whole library as a backup file into `sink`, a few titles
    // at a time, and answers the number of titles. Fails when a cover file
    // exists but cannot be read (CoverStorageError naming it and why) or
    // when the sink fails.
    QCoro::Task<int> exportLibrary(std::shared_ptr<BackupSink> sink);
    // The same file in memory.
    QCoro::Task<Export> exportLibrary();

    // Throws BackupException for a file it cannot read; any failure leaves
    // the library as it was. The summary counts the covers left out.
    QCoro::Task<ImportSummary> importLibrary(QByteArray bytes, ImportMode mode);

    // Whether an import loses nothing whichever its mode: the library holds
    // no title and no list but the favourites list, which is empty then.
    QCoro::Task<bool> holdsNothing();

    // --- The steps of an import, pure and public for tests ---

    // What an import stores: each title once, under the id it is stored
    // with, with the cover still to be restored.
    struct Plan {
        QList<BackupTitle> titles;
        // Backup title id -> the id it is stored under.
        QHash<QString, QString> storedIdOf;
        // File covers of the present library that are no longer used once
        // the titles are committed.
        QList<QUrl> coversToDelete;
        ImportSummary summary;
    };
    // Two backup titles that end up under one id are stored once (the later
    // one in the file wins) and counted once.
    static Plan planMerge(const QList<BackupTitle> &backup, const QList<MediaItem> &current);
    static Plan planReplace(const QList<BackupTitle> &backup, const QList<MediaItem> &current);
    static QList<MediaList> mergeLists(const QList<MediaList> &backup, const QList<MediaList> &current,
                                       const QHash<QString, QString> &storedIdOf);
    // Whether a cover address from a file is kept as it stands: catalogue
    // pictures (https on the TMDB image host) and synced covers not yet
    // downloaded. Files of another device and any other address are not.
    static bool keepsCoverAddress(const QUrl &cover);

private:
    // Checks and stores the inline pictures and answers the titles with
    // their stored covers; pictures refused are left out and counted in
    // `leftOut`.
    QCoro::Task<QList<MediaItem>> restoreCovers(QList<BackupTitle> titles, QList<QUrl> *stored, int *leftOut);
    QCoro::Task<void> deleteCovers(QList<QUrl> covers);
    // Deletes the files of covers the import replaced that no title uses.
    QCoro::Task<void> deleteReplacedCovers(QList<QUrl> replaced);
    // Titles, lists and memberships in one transaction.
    QCoro::Task<void> commit(QList<MediaItem> items, QList<MediaList> lists, ImportMode mode,
                             QHash<QString, QString> storedIdOf);

    std::shared_ptr<SqliteLibraryRepository> library_;
    std::shared_ptr<SqliteMediaListRepository> lists_;
    std::shared_ptr<CoverStorage> covers_;
    std::shared_ptr<Clock> clock_;
};

} // namespace korvel
