#pragma once

#include "features/backup/data/library_backup_codec.h"
#include "features/backup/domain/backup_file_gateway.h"

#include <QUrl>
#include <functional>

class QQuickWindow;

namespace korvel {

// Backup files through the platform's file dialogs (QtQuick.Dialogs: the
// desktop's own dialogs where it offers them). Files are written with
// QSaveFile, so a failed save never leaves half a file under the chosen
// name; reading and writing run off the UI thread.
class DialogBackupFileGateway final : public BackupFileGateway {
public:
    using WindowProvider = std::function<QQuickWindow *()>;

    // The dialogs belong to the window `window` gives at each call.
    explicit DialogBackupFileGateway(WindowProvider window);

    QCoro::Task<bool> save(QByteArray bytes, QString fileName) override;
    QCoro::Task<std::optional<QByteArray>> pick(QString dialogTitle) override;

    // The file work itself; both throw on failure.
    static void writeFile(const QString &path, const QByteArray &bytes);
    // Reads at most one byte past the backup size limit, whatever the file
    // claims (a device, a pipe); a larger file throws BackupException(tooLarge).
    static QByteArray readFile(const QString &path, qint64 limit = LibraryBackupCodec::maxFileBytes);

private:
    enum class Mode { open, save };
    // The chosen file; none when the dialog was cancelled.
    QCoro::Task<std::optional<QUrl>> ask(Mode mode, QString title, QString suggestedName);

    WindowProvider window_;
};

} // namespace korvel
