#pragma once

#include "../lists/lists_fixture.h"
#include "core/storage/cover_storage.h"
#include "features/backup/data/library_backup_service.h"
#include "features/library/data/sqlite_library_repository.h"
#include "features/lists/data/sqlite_media_list_repository.h"

#include <QDir>
#include <QImage>

namespace korvel::test {

// A small picture in the given format ("PNG", "JPEG", "BMP").
QByteArray pictureBytes(const char *format = "PNG", QSize size = QSize(20, 30), QColor colour = QColor(30, 120, 200));
// A 1 x 1 GIF (Qt reads GIF but does not write it).
QByteArray gifBytes();
// A GIF of the size whose picture data takes most of the file.
QByteArray largeGif(QSize size = QSize(200, 300));

// The library of the backup tests: a real database and covers folder in a
// private data directory, the two repositories, the file cover store and the
// backup service over them.
class BackupLibrary {
public:
    BackupLibrary();

    // Stores a cover file for `id` and answers its address.
    QUrl storeCover(const QString &id, const QByteArray &bytes = pictureBytes(), const QString &extension = QStringLiteral(".png"));
    void put(const QList<MediaItem> &items);
    void putLists(const QList<MediaList> &lists);
    QList<MediaItem> titles();
    QList<MediaList> lists();
    std::optional<MediaItem> title(const QString &id);
    // The names of the files in the covers folder, sorted.
    QStringList coverFiles() const;
    QString coversDirectory() const;

    LibraryDb db;
    std::shared_ptr<SqliteLibraryRepository> library;
    std::shared_ptr<SqliteMediaListRepository> listStore;
    std::shared_ptr<FileCoverStorage> covers;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<LibraryBackupService> service;
};

// A title with every field set.
MediaItem fullItem(const QString &id, const QString &title);

// A backup file's text around the given "items" and "lists" JSON.
QByteArray backupText(const QByteArray &items, const QByteArray &lists = "[]", const QByteArray &version = "2");

} // namespace korvel::test
