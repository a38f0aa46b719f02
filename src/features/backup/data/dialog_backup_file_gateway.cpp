#include "features/backup/data/dialog_backup_file_gateway.h"

#include "core/async/off_thread.h"
#include "core/storage/cover_storage.h"
#include "core/storage/durable_file.h"
#include "core/storage/storage_failure.h"
#include "features/backup/data/library_backup_codec.h"
#include "l10n/texts.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <climits>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The chosen file as the export writes it.
class FileSink final : public BackupSink {
public:
    explicit FileSink(const QString &path)
        : writer_(path, FileOwner::person)
    {
    }
    void open() { writer_.open(); }
    void write(QByteArrayView bytes) override { writer_.write(bytes); }
    void commit() { writer_.commit(); }
    void discard() { writer_.discard(); }

private:
    DurableFileWriter writer_;
};

// No more is ever read into memory than the machine has.
qint64 memoryBytes()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        return qint64(pages) * pageSize;
    return std::numeric_limits<qint64>::max();
}

// Asks for the buffer's memory in large pages where the system gives them: a
// backup of hundreds of megabytes otherwise takes a page fault per 4 KB, once
// as it is read and again as it is first looked at, which is a large part of
// reading it.
void adviseLargePages(QByteArray &buffer)
{
    constexpr quintptr large = quintptr(2) << 20;
    const quintptr start = quintptr(buffer.data());
    const quintptr from = (start + large - 1) & ~(large - 1);
    const quintptr to = (start + quintptr(buffer.capacity())) & ~(large - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
}

// What one byte array can hold.
constexpr qint64 maxHeldBytes = std::numeric_limits<qsizetype>::max() / 2;

} // namespace

DialogBackupFileGateway::DialogBackupFileGateway(std::shared_ptr<FilePicker> picker)
    : picker_(std::move(picker))
{
}

DialogBackupFileGateway::DialogBackupFileGateway(QuickFilePicker::WindowProvider window)
    : picker_(std::make_shared<QuickFilePicker>(std::move(window)))
{
}

void DialogBackupFileGateway::writeFile(const QString &path, QByteArrayView bytes)
{
    replaceFileDurably(path, bytes, FileOwner::person);
}

QByteArray DialogBackupFileGateway::readFile(const QString &path, ReadLimits limits)
{
    QFile file;
    QString why;
    if (!openWithoutWaiting(file, path, &why))
        throw storageError(QStringLiteral("cannot open"), path, why, probeReadFailure(path));
    const qint64 limit = std::min<qint64>(limits.maxBytes.value_or(memoryBytes()), maxHeldBytes);
    const int descriptor = file.handle();
    struct stat status = {};
    if (::fstat(descriptor, &status) != 0)
        throw fileError(QStringLiteral("cannot read"), path, QString::fromLocal8Bit(std::strerror(errno)));
    const bool regular = S_ISREG(status.st_mode);
    QByteArray bytes;
    try {
        if (regular) {
            // Known in advance: refused unread, else held in one piece of
            // exactly its size.
            if (qint64(status.st_size) > limit)
                throw BackupException(BackupError::tooLarge);
            // One byte more: the read that finds the end needs room too.
            bytes.reserve(qsizetype(status.st_size) + 1);
            adviseLargePages(bytes);
        }
        const qsizetype expected = regular ? qsizetype(status.st_size) : 0;
        constexpr qsizetype chunk = qsizetype(1) << 20;
        // For a pipe or a device: whether what came so far can still start
        // a backup (a JSON text), once its first byte that is not a blank
        // has come.
        bool startSeen = false;
        // A pipe or a device answers at once whether it has data, so that a
        // silent one is waited for only so long.
        if (!regular)
            ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK);
        for (;;) {
            const qsizetype filled = bytes.size();
            qsizetype room = chunk;
            if (regular && filled <= expected)
                room = filled < expected ? expected - filled : 1;
            bytes.resize(filled + room);
            const ssize_t got = ::read(descriptor, bytes.data() + filled, size_t(room));
            const int error = errno;
            bytes.resize(filled + std::max<qsizetype>(got, 0));
            if (got < 0) {
                if (error == EINTR)
                    continue;
                if (error != EAGAIN && error != EWOULDBLOCK)
                    throw fileError(QStringLiteral("cannot read"), path, QString::fromLocal8Bit(std::strerror(error)));
                pollfd waiting = {descriptor, POLLIN, 0};
                const int ready = ::poll(&waiting, 1, int(std::min<qint64>(limits.stall.count(), INT_MAX)));
                if (ready == 0)
                    throw BackupException(BackupError::stalled);
                if (ready < 0 && errno != EINTR)
                    throw fileError(QStringLiteral("cannot read"), path, QString::fromLocal8Bit(std::strerror(errno)));
                continue;
            }
            if (got == 0)
                break;
            if (bytes.size() > limit)
                throw BackupException(BackupError::tooLarge);
            if (!regular && !startSeen) {
                const QByteArrayView part(bytes.constData() + filled, got);
                for (const char c : part) {
                    if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
                        continue;
                    startSeen = true;
                    if (!QByteArrayView("{[\"-0123456789tfn").contains(c))
                        return bytes; // no JSON text: the rest does not matter
                    break;
                }
            }
        }
    } catch (const std::bad_alloc &) {
        throw BackupException(BackupError::tooLarge);
    }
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
    }
    // Where the last backup went (an import right after an export finds it
    // there), else the user's documents folder (the home folder where there
    // is none).
    request.folder = lastFolder_->isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                            : *lastFolder_;
    co_return co_await picker_->choose(std::move(request));
}

void DialogBackupFileGateway::remember(const std::shared_ptr<QString> &lastFolder, const QString &path)
{
    *lastFolder = QFileInfo(path).absolutePath();
}

QCoro::Task<bool> DialogBackupFileGateway::save(QString fileName, Producer produce)
{
    const std::shared_ptr<QString> lastFolder = lastFolder_;
    const std::optional<QString> path = co_await ask(Mode::save, Texts::instance()->localizations().backupExportTitle(),
                                                     fileName);
    if (!path)
        co_return false;
    auto file = std::make_shared<FileSink>(*path);
    co_await runOffThread([file] { file->open(); });
    std::exception_ptr failure;
    try {
        co_await produce(file);
        co_await runOffThread([file] { file->commit(); });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await runOffThread([file] { file->discard(); });
        std::rethrow_exception(failure);
    }
    remember(lastFolder, *path);
    co_return true;
}

QCoro::Task<std::optional<QByteArray>> DialogBackupFileGateway::pick(QString dialogTitle)
{
    const std::shared_ptr<QString> lastFolder = lastFolder_;
    const std::optional<QString> path = co_await ask(Mode::open, dialogTitle, QString());
    if (!path)
        co_return std::nullopt;
    QByteArray bytes = co_await runOffThread([path = *path, limits = readLimits_] { return readFile(path, limits); });
    remember(lastFolder, *path);
    co_return bytes;
}

} // namespace korvel
