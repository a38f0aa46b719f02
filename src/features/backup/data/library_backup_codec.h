#pragma once

#include "features/backup/domain/backup.h"
#include "features/backup/domain/backup_file_gateway.h"
#include "features/library/domain/media_item.h"
#include "features/lists/domain/media_list.h"

#include <QByteArray>
#include <QList>
#include <utility>

namespace korvel {

// One title of a backup file. An inline (data:) cover is kept apart as the
// encoded text of its URI, so the pictures of a large file are not decoded
// or copied before they are restored; `item.cover` is then empty.
struct BackupTitle {
    MediaItem item;
    QByteArray embeddedCover;
};

struct BackupContents {
    QList<BackupTitle> titles;
    QList<MediaList> lists;
};

// The backup file: one JSON object in UTF-8 with "format", "version",
// "exportedAt", "items" (titles in their JSON form) and "lists" (lists with
// their entries), indented by two spaces, no final line break.
class LibraryBackupCodec {
public:
    static constexpr int version = 2;
    static QString format() { return QStringLiteral("korvel-library"); }

    // The whole file for these titles and lists, in the given order.
    static QByteArray encode(const QList<MediaItem> &items, Instant exportedAt, const QList<MediaList> &lists);

    // Reads a whole file; inline covers come back as data: URIs. Throws
    // BackupException (invalidJson, notABackup, newerVersion, corrupted);
    // one bad title or list rejects the file.
    static std::pair<QList<MediaItem>, QList<MediaList>> decode(QByteArrayView utf8);

    // As decode, but inline covers stay encoded in `embeddedCover` as views
    // into `utf8`: the text must outlive the result.
    static BackupContents read(QByteArrayView utf8);

    // Writes a file one title at a time (large libraries with pictures):
    // into `sink` as it goes, so that no more than a few titles are held at
    // once; without a sink into memory. The bytes are the same either way.
    class Writer {
    public:
        explicit Writer(Instant exportedAt, std::shared_ptr<BackupSink> sink = {});
        // `coverBytes`, when given, is written as the title's cover in a
        // data: URI of `mediaType`, in place of `item.cover`.
        void addItem(const MediaItem &item, const QByteArray *coverBytes = nullptr, const QString &mediaType = {});
        // Ends the file with the lists. Without a sink it hands over the
        // bytes; with one, everything has gone to it and nothing is returned.
        QByteArray finish(const QList<MediaList> &lists);
        int count() const { return count_; }

    private:
        // Hands what is held to the sink once it is this large.
        static constexpr qsizetype flushBytes = qsizetype(1) << 20;
        void flush(qsizetype atLeast);

        std::shared_ptr<BackupSink> sink_;
        QByteArray out_;
        int count_ = 0;
    };
};

} // namespace korvel
