#pragma once

#include "core/storage/cover_storage.h"
#include "core/time/clock.h"
#include "features/backup/data/library_backup_codec.h"
#include "features/backup/domain/backup.h"
#include "features/library/domain/library_repository.h"
#include "features/lists/domain/media_list_repository.h"

#include <QCoroTask>
#include <QHash>
#include <memory>

namespace korvel {

// Writes the library to a backup file (local covers embedded) and applies a
// backup file to it, merging or replacing. Encoding, decoding, picture
// checks and file work run off the UI thread; the library is written in one
// transaction for the titles and one for the lists.
//
// Nothing of the library is lost when an import fails: cover files are
// written before the titles that use them and removed again when the titles
// cannot be saved; the files of covers that the import replaces are deleted
// only after the titles are committed.
class LibraryBackupService {
public:
    struct Export {
        QByteArray bytes;
        int count = 0;
    };

    LibraryBackupService(std::shared_ptr<LibraryRepository> library, std::shared_ptr<MediaListRepository> lists,
                         std::shared_ptr<CoverStorage> covers, std::shared_ptr<Clock> clock);

    // The whole library as a backup file. Fails when a cover file exists
    // but cannot be read, or when the file would exceed the size limit.
    QCoro::Task<Export> exportLibrary();

    // Throws BackupException for a file it cannot read (nothing changed then);
    // any other failure after reading leaves the library as it was, except
    // that in replace mode the titles stay replaced when the lists fail.
    QCoro::Task<ImportSummary> importLibrary(QByteArray bytes, ImportMode mode);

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
    QCoro::Task<QList<BackupTitle>> restoreCovers(QList<BackupTitle> titles, QList<QUrl> *stored);
    QCoro::Task<void> deleteCovers(QList<QUrl> covers);

    std::shared_ptr<LibraryRepository> library_;
    std::shared_ptr<MediaListRepository> lists_;
    std::shared_ptr<CoverStorage> covers_;
    std::shared_ptr<Clock> clock_;
};

} // namespace korvel
