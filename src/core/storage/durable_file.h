#pragma once

#include "core/storage/storage_failure.h"

#include <QByteArrayView>
#include <QString>
#include <memory>

class QSaveFile;

namespace korvel {

// Puts a new file in place of `path` only once it is wholly on disk. The
// content goes to a temporary file beside it; commit() flushes and syncs
// that file, checking every step, and only then renames it over `path`. A
// failure at any step (a full disk, a read-only folder, ...) throws
// StorageError naming `path` and why, and leaves a file already at `path`
// as it was. A writer destroyed without commit() removes its temporary file.
//
// Written as a stream: write() may be called any number of times, from any
// one thread at a time. A symbolic link at `path` stays: the file it points
// to is replaced. A replaced file keeps its permissions.
class DurableFileWriter {
public:
    explicit DurableFileWriter(QString path);
    ~DurableFileWriter();
    DurableFileWriter(const DurableFileWriter &) = delete;
    DurableFileWriter &operator=(const DurableFileWriter &) = delete;

    // Makes the temporary file; throws StorageError when it cannot.
    void open();
    void write(QByteArrayView bytes);
    // Flush, sync, rename; after it the new content is at `path`.
    void commit();
    // Drops what was written; a file at `path` stays as it was.
    void discard() noexcept;

    // The file named when the writer was made.
    const QString &path() const { return path_; }

private:
    [[noreturn]] void fail(const char *step, int error);

    QString path_;
    QString target_;
#ifdef Q_OS_UNIX
    QString temporary_;
    int descriptor_ = -1;
#else
    std::unique_ptr<QSaveFile> file_;
#endif
    bool committed_ = false;
};

// The whole of `bytes` as the new content of `path`, as DurableFileWriter
// writes it.
void replaceFileDurably(const QString &path, QByteArrayView bytes);

} // namespace korvel
