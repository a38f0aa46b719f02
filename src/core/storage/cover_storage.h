#pragma once

#include "core/storage/storage_failure.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <stdexcept>

class QFile;

namespace korvel {

// A cover is stored in a title as a URI: file: (a file in the covers folder),
// data: (inline bytes), http(s): (a catalogue image shown through the web
// cache) or sync-blob: (a synced cover not downloaded yet).

// True for file: and data: covers, the ones this device holds itself.
bool isLocalCover(const QUrl &uri);

// ".png" -> "image/png", ".webp", ".gif", ".heic"; anything else "image/jpeg".
// The extension is compared lower-cased.
QString mimeTypeForExtension(const QString &extension);
// The reverse, compared exactly; anything else ".jpg".
QString extensionForMimeType(const QString &mediaType);

struct DataUriContent {
    QString mediaType;
    QByteArray bytes;
};

// Decodes a data: URI (base64 or percent-encoded content). None when the
// URI is not a well-formed data: URI.
std::optional<DataUriContent> decodeDataUri(const QUrl &uri);
// The same for the encoded text of a data: URI ("data:image/png;base64,...").
std::optional<DataUriContent> decodeDataUriText(QByteArrayView text);

// The file of `coversDirectory` that a file: URI names: the one with the
// URI's file name, wherever the URI's folder was (a data folder that was
// moved keeps its covers), unless it is a symbolic link. None for anything
// else (paths with "." or "..", hosts, queries, other schemes). Covers
// arrive from backups and other devices, so their URIs must never reach
// beyond the folder.
std::optional<QString> coverFileIn(const QString &coversDirectory, const QUrl &uri);

// Whether opening goes on through a symbolic link standing at the path. The
// program's own bookkeeping files are never reached through one.
enum class Links { follow, refuse };

// Opens `path` for reading, whatever kind of file it is, without waiting for
// it to open (a named pipe without a writer then reads as empty). False with
// `error` set (and `missing` true when nothing is there).
bool openWithoutWaiting(QFile &file, const QString &path, QString *error = nullptr, bool *missing = nullptr,
                        Links links = Links::follow);

// Opens `path` for reading when it is a regular file. Anything else (a named
// pipe, a device) is refused without waiting for it to open, which a plain
// open of a pipe would do forever. False with `error` set (and `missing`
// true when nothing is there).
bool openRegularFile(QFile &file, const QString &path, QString *error, bool *missing = nullptr,
                     Links links = Links::follow);

// Opens for reading the cover file that coverFileIn() named, as
// openRegularFile does, never through a symbolic link: one put in its place
// after coverFileIn() looked is refused by the open itself.
bool openCoverFile(QFile &file, const QString &path, QString *error, bool *missing = nullptr);

class CoverStorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    CoverStorageError(const std::string &message, StorageFailure failure)
        : std::runtime_error(message)
        , failure_(std::move(failure))
    {
    }
    const std::optional<StorageFailure> &failure() const { return failure_; }

private:
    std::optional<StorageFailure> failure_;
};

// One cover file to store (see CoverStorage::store).
struct CoverFile {
    QByteArray bytes;
    QString extension;
    QString id;
};

// The store of cover files. Every operation works off the UI thread.
class CoverStorage {
public:
    virtual ~CoverStorage() = default;

    // When stored files reach the disk: before the store completes, or
    // only once makeDurable() is called for them. Many files made durable
    // together cost a fraction of one flush after each.
    enum class Flush { each, later };

    // Stores each file as store() does, in order, and answers their URIs;
    // when one fails, none of them is kept. For many covers at once. With
    // Flush::later the caller calls makeDurable() before anything durable
    // (a database commit) names one of them.
    virtual QCoro::Task<QList<QUrl>> storeAll(QList<CoverFile> files, Flush flush = Flush::each);

    // Flushes stored cover files, and the folder's entries for them, to the
    // disk. Throws CoverStorageError when one cannot be flushed.
    virtual QCoro::Task<void> makeDurable(QList<QUrl> uris);

    // Writes the bytes as a new file in the covers folder (flushed to disk)
    // and returns its file: URI. The id becomes a plain file-name part.
    virtual QCoro::Task<QUrl> store(QByteArray bytes, QString extension, QString id) = 0;

    // data: gives its decoded content; file: the bytes of the file of that
    // name in the covers folder (see coverFileIn), when it exists;
    // everything else none. Throws CoverStorageError when such a file exists
    // but cannot be read.
    virtual QCoro::Task<std::optional<QByteArray>> read(QUrl uri) = 0;

    // Deletes the file of the covers folder that a file: cover names (see
    // coverFileIn). Missing files and other schemes are ignored. Throws
    // CoverStorageError only when an existing cover file cannot be deleted.
    virtual QCoro::Task<void> remove(QUrl uri) = 0;
};

class FileCoverStorage final : public CoverStorage {
public:
    using BaseDirectoryProvider = std::function<QCoro::Task<QString>()>;

    // The covers folder is "covers" under the base directory, by default the
    // program's data directory.
    explicit FileCoverStorage(BaseDirectoryProvider baseDirectory = {});

    QCoro::Task<QUrl> store(QByteArray bytes, QString extension, QString id) override;
    QCoro::Task<QList<QUrl>> storeAll(QList<CoverFile> files, Flush flush = Flush::each) override;
    QCoro::Task<void> makeDurable(QList<QUrl> uris) override;
    QCoro::Task<std::optional<QByteArray>> read(QUrl uri) override;
    QCoro::Task<void> remove(QUrl uri) override;

    QCoro::Task<QString> coversDirectory();

    // The covers folder of the default base directory.
    static QString defaultCoversDirectory();

    // Every character but ASCII letters, digits, '-' and '_' becomes '_'.
    static QString plainFileNamePart(const QString &id);
    // The id's part of a cover file name: plainFileNamePart() of the id, but
    // for a long id its first characters and a hash of the whole id, so
    // that every name stays far below the file system's limit.
    static QString fileNamePartFor(const QString &id);
    static constexpr qsizetype maxIdPart = 64;

    // The name of every cover file this store writes: the id's part, "-",
    // the stamp (microseconds since the epoch) in `stampDigits` digits and
    // one of the store's extensions (".jpg", ".png", ".webp", ".gif",
    // ".heic"): the one of the media type `extension` stands for, with or
    // without its dot, in any case.
    static QString coverFileName(const QString &id, qint64 stamp, const QString &extension);
    static constexpr int stampDigits = 16;
    // Whether `name` has exactly the form coverFileName() gives: only such
    // files are ever deleted as unused.
    static bool isCoverFileName(const QString &name);

private:
    BaseDirectoryProvider baseDirectory_;
};

} // namespace korvel
