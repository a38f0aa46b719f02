#pragma once

#include "core/widgets/quick_file_picker.h"
#include "features/backup/data/library_backup_codec.h"
#include "features/backup/domain/backup_file_gateway.h"

#include <chrono>
#include <memory>

namespace korvel {

// How a backup file is read.
struct BackupReadLimits {
    // The most bytes taken; none: what this machine's memory holds.
    std::optional<qint64> maxBytes;
    // A file that gives no data for this long is given up.
    std::chrono::milliseconds stall = std::chrono::seconds(30);
};

// Backup files through the program's file picker (the desktop's own dialog
// where it offers one, else ours): "JSON (*.json)" files, saved under the
// suggested name. Both dialogs open in the folder of the backup last saved
// or opened in this run, else in the documents folder.
// A saved file replaces the one chosen only once it is wholly on disk, so a
// failed save never leaves half a file under the chosen name; reading and
// writing run off the UI thread.
class DialogBackupFileGateway final : public BackupFileGateway {
public:
    explicit DialogBackupFileGateway(std::shared_ptr<FilePicker> picker);
    // With our own dialog in the window `window` gives at each call.
    explicit DialogBackupFileGateway(QuickFilePicker::WindowProvider window);

    QCoro::Task<bool> save(QString fileName, Producer produce) override;
    QCoro::Task<std::optional<QByteArray>> pick(QString dialogTitle) override;

    using ReadLimits = BackupReadLimits;

    // The file work itself; both throw on failure (StorageError where the
    // file could not be made, written or opened, naming why).
    static void writeFile(const QString &path, QByteArrayView bytes);
    // A regular file larger than the limit throws BackupException(tooLarge)
    // before it is read; a pipe or device is read up to the limit at most,
    // and only while what it gives can start a backup (/dev/zero ends at its
    // first byte). A file that gives no data for `limits.stall` throws
    // BackupException(stalled).
    static QByteArray readFile(const QString &path, ReadLimits limits);
    static QByteArray readFile(const QString &path) { return readFile(path, ReadLimits{}); }
    // The limits pick() reads with.
    void setReadLimits(ReadLimits limits) { readLimits_ = limits; }

    // The folder of the backup last saved or opened (empty before the
    // first), and another gateway's handed on: the one made after a data
    // wipe opens where the wipe's export went.
    QString lastFolder() const { return *lastFolder_; }
    void setLastFolder(const QString &folder) { *lastFolder_ = folder; }

private:
    enum class Mode { open, save };
    // The chosen file; none when the dialog was cancelled.
    QCoro::Task<std::optional<QString>> ask(Mode mode, QString title, QString suggestedName);
    // A backup was written to or read from `path`: the next dialog opens there.
    static void remember(const std::shared_ptr<QString> &lastFolder, const QString &path);

    std::shared_ptr<FilePicker> picker_;
    ReadLimits readLimits_;
    // The folder of the last backup saved or opened; empty before the first.
    // Shared with the running dialogs, which may end after this object.
    std::shared_ptr<QString> lastFolder_ = std::make_shared<QString>();
};

} // namespace korvel
