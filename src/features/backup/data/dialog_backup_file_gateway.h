#pragma once

#include "core/widgets/quick_file_picker.h"
#include "features/backup/data/library_backup_codec.h"
#include "features/backup/domain/backup_file_gateway.h"

#include <memory>

namespace korvel {

// Backup files through the program's file picker (the desktop's own dialog
// where it offers one, else ours): "JSON (*.json)" files, saved under the
// suggested name. Both dialogs open in the folder of the backup last saved
// or opened in this run, else in the documents folder.
// Files are written with QSaveFile, so a failed save never leaves half a
// file under the chosen name; reading and writing run off the UI thread.
class DialogBackupFileGateway final : public BackupFileGateway {
public:
    explicit DialogBackupFileGateway(std::shared_ptr<FilePicker> picker);
    // With our own dialog in the window `window` gives at each call.
    explicit DialogBackupFileGateway(QuickFilePicker::WindowProvider window);

    QCoro::Task<bool> save(QByteArray bytes, QString fileName) override;
    QCoro::Task<std::optional<QByteArray>> pick(QString dialogTitle) override;

    // The file work itself; both throw on failure (StorageError where the
    // file could not be made or opened, naming why).
    static void writeFile(const QString &path, const QByteArray &bytes);
    // Reads at most one byte past the backup size limit, whatever the file
    // claims (a device, a pipe); a larger file throws BackupException(tooLarge).
    static QByteArray readFile(const QString &path, qint64 limit = LibraryBackupCodec::maxFileBytes);

private:
    enum class Mode { open, save };
    // The chosen file; none when the dialog was cancelled.
    QCoro::Task<std::optional<QString>> ask(Mode mode, QString title, QString suggestedName);
    // A backup was written to or read from `path`: the next dialog opens there.
    static void remember(const std::shared_ptr<QString> &lastFolder, const QString &path);

    std::shared_ptr<FilePicker> picker_;
    // The folder of the last backup saved or opened; empty before the first.
    // Shared with the running dialogs, which may end after this object.
    std::shared_ptr<QString> lastFolder_ = std::make_shared<QString>();
};

} // namespace korvel
