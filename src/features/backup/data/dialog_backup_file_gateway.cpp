#include "features/backup/data/dialog_backup_file_gateway.h"

#include "core/async/off_thread.h"
#include "core/storage/cover_storage.h"
#include "core/storage/storage_failure.h"
#include "features/backup/data/library_backup_codec.h"
#include "l10n/texts.h"

#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <stdexcept>

namespace korvel {

namespace {

std::runtime_error fileError(const QString &what, const QString &path, const QString &why)
{
    return std::runtime_error(QStringLiteral("%1 %2: %3").arg(what, path, why).toStdString());
}

// A file that could not be written or opened, with the reason a person can
// act on (the folder is missing, read-only, full, ...).
StorageError storageError(const QString &what, const QString &path, const QString &why, StorageFailure failure)
{
    if (failure.problem == StorageProblem::other && failure.systemText.isEmpty())
        failure.systemText = why;
    failure.file = path;
    return StorageError(QStringLiteral("%1 %2: %3").arg(what, path, why).toStdString(), std::move(failure));
}

} // namespace

DialogBackupFileGateway::DialogBackupFileGateway(std::shared_ptr<FilePicker> picker)
    : picker_(std::move(picker))
{
}

DialogBackupFileGateway::DialogBackupFileGateway(QuickFilePicker::WindowProvider window)
    : picker_(std::make_shared<QuickFilePicker>(std::move(window)))
{
}

void DialogBackupFileGateway::writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw storageError(QStringLiteral("cannot create"), path, file.errorString(), probeWriteFailure(path));
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        throw storageError(QStringLiteral("cannot write"), path, why, probeWriteFailure(path));
    }
    if (!file.commit())
        throw storageError(QStringLiteral("cannot write"), path, file.errorString(), probeWriteFailure(path));
}

QByteArray DialogBackupFileGateway::readFile(const QString &path, qint64 limit)
{
    QFile file;
    QString why;
    if (!openWithoutWaiting(file, path, &why))
        throw storageError(QStringLiteral("cannot open"), path, why, probeReadFailure(path));
    // What the file claims is no bound: a device or a pipe claims nothing
    // and never ends. One byte past the limit is read, no more.
    if (!file.isSequential() && file.size() > limit)
        throw BackupException(BackupError::tooLarge);
    QByteArray bytes;
    constexpr qint64 chunk = 1 << 20;
    while (bytes.size() <= limit) {
        const QByteArray part = file.read(std::min(chunk, limit + 1 - bytes.size()));
        if (part.isEmpty())
            break;
        bytes += part;
    }
    if (file.error() != QFileDevice::NoError)
        throw fileError(QStringLiteral("cannot read"), path, file.errorString());
    if (bytes.size() > limit)
        throw BackupException(BackupError::tooLarge);
    return bytes;
}

QCoro::Task<std::optional<QString>> DialogBackupFileGateway::ask(Mode mode, QString title, QString suggestedName)
{
    FileRequest request;
    request.mode = mode == Mode::save ? FileRequest::Mode::save : FileRequest::Mode::open;
    request.title = title;
    request.filters = {FileFilter{QStringLiteral("JSON"), {QStringLiteral("*.json")}}};
    // A backup saved under a name without ".json" can still be chosen.
    if (mode == Mode::open)
        request.filters.append(FileFilter{Texts::instance()->localizations().fileFilterAllFiles(), {QStringLiteral("*")}});
    if (mode == Mode::save) {
        request.suggestedName = suggestedName;
        request.defaultSuffix = QStringLiteral("json");
        // The name is suggested in the user's documents folder (the home
        // folder where there is none).
        request.folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    }
    co_return co_await picker_->choose(std::move(request));
}

QCoro::Task<bool> DialogBackupFileGateway::save(QByteArray bytes, QString fileName)
{
    const std::optional<QString> path = co_await ask(Mode::save, Texts::instance()->localizations().backupExportTitle(),
                                                     fileName);
    if (!path)
        co_return false;
    co_await runOffThread([path = *path, bytes = std::move(bytes)] { writeFile(path, bytes); });
    co_return true;
}

QCoro::Task<std::optional<QByteArray>> DialogBackupFileGateway::pick(QString dialogTitle)
{
    const std::optional<QString> path = co_await ask(Mode::open, dialogTitle, QString());
    if (!path)
        co_return std::nullopt;
    co_return co_await runOffThread([path = *path] { return readFile(path); });
}

} // namespace korvel
