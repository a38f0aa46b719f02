#pragma once

#include "core/storage/storage_failure.h"

#include <QByteArrayView>
#include <QString>

namespace korvel {

// Whose file a writer replaces, which decides what happens to a symbolic
// link standing at its path.
enum class FileOwner {
    // A file the person chose (a backup): a link there stays, and the file
    // it points to is replaced.
    person,
    // One of the program's own files (preferences, the window's place, a
    // cached cover, the record of a wipe): whatever stands at the path and
    // is not a folder (a link, a pipe) is replaced by a file of its own,
    // never written through.
    program,
};

// Puts a new file in place of `path` only once it is wholly on disk. The
// content goes to a temporary file beside it (".<name>.<random>.tmp");
// commit() flushes and syncs that file, checking every step, and only then
// renames it over `path`. A failure at any step (a full disk, a read-only
// folder, ...) throws StorageError naming `path` and why, and leaves a file
// already at `path` as it was.
//
// The temporary file goes whenever the write does not finish: on a failure,
// on discard(), with a writer destroyed without commit(), and for every
// writer still open when the program ends (removeUnfinishedTemporaryFiles).
// One that a killed program left behind is removed by the next writer of
// the same file: a writer holds a lock on its temporary file for as long as
// it lives, and the kernel lets go of it however the program ends.
//
// Written as a stream: write() may be called any number of times, from any
// one thread at a time. A replaced regular file keeps its permissions.
class DurableFileWriter {
public:
    DurableFileWriter(QString path, FileOwner owner);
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
    FileOwner owner_;
    QString target_;
    QString temporary_;
    int descriptor_ = -1;
    // A second descriptor of the temporary file that holds its lock until
    // the rename is done (closing the first one is checked before).
    int lock_ = -1;
    bool committed_ = false;
};

// The whole of `bytes` as the new content of `path`, as DurableFileWriter
// writes it.
void replaceFileDurably(const QString &path, QByteArrayView bytes, FileOwner owner);

// Whether `name` is the name of a temporary file a writer of the file named
// `targetName` makes.
bool isTemporaryNameOf(const QString &name, const QString &targetName);

// Removes the temporary files of every writer that has neither committed nor
// been discarded (the program ends in the middle of a write, an export say);
// such a writer fails at its next step. Called as the program ends.
void removeUnfinishedTemporaryFiles();

} // namespace korvel
