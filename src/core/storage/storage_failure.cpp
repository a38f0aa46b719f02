/*
 * Brings exceptions and system error numbers down to one StorageFailure, and that to a text for a
 * person. Errors that carry their cause go through storageFailureOf; the probes find a cause by
 * asking the file system. The message functions take the reason from the failure and fall back on
 * the exception's own words when that reason comes out empty.
 */
#include "core/storage/storage_failure.h"

#include "core/database/sql.h"
#include "core/platform/key_value_store.h"
#include "core/platform/secure_store.h"
#include "core/storage/cover_storage.h"
#include "l10n/app_localizations.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

namespace korvel {

StorageProblem storageProblemOfErrno(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return StorageProblem::permissionDenied;
    case ENOSPC:
    case EDQUOT:
        return StorageProblem::diskFull;
    case EROFS:
        return StorageProblem::readOnly;
    case EBUSY:
    case ETXTBSY:
        return StorageProblem::inUse;
    case EISDIR:
        return StorageProblem::notAFile;
    default:
        return StorageProblem::other;
    }
}

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

StorageFailure failureOfSql(const SqlError &error)
{
    StorageFailure failure;
    failure.file = error.file();
    failure.systemText = error.message();
    // The low byte of an SQLite result code is the primary code; extended codes add detail above
    // it. SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5, SQLITE_BUSY, so it counts as inUse.
    switch (error.code() & 0xff) {
    case SQLITE_READONLY:
        failure.problem = StorageProblem::readOnly;
        break;
    case SQLITE_FULL:
        failure.problem = StorageProblem::diskFull;
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        failure.problem = StorageProblem::inUse;
        break;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        failure.problem = StorageProblem::damaged;
        break;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        failure.problem = StorageProblem::permissionDenied;
        break;
    default:
        // Opening and I/O errors tell their cause only through errno.
        if (error.systemErrno() != 0) {
            failure.problem = storageProblemOfErrno(error.systemErrno());
            // The errno text replaces SQLite's message just when the number has no problem of its
            // own, since for `other` this text is what gets shown.
            if (failure.problem == StorageProblem::other)
                failure.systemText = errnoText(error.systemErrno());
        }
        break;
    }
    return failure;
}

// The nearest existing entry at or above `path`.
QString nearestExisting(const QString &path)
{
    // Made absolute and cleaned, so that each step goes up one real level: where only /a exists,
    // /a/b/c.db leads to /a/b and then to /a. The root ends the climb in any case.
    QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    while (!info.exists() && !info.isRoot())
        info = QFileInfo(info.absolutePath());
    return info.absoluteFilePath();
}

} // namespace

std::optional<StorageFailure> storageFailureOf(const std::exception_ptr &error)
{
    // Rethrowing a null pointer is undefined, so it is answered first. The rethrow below is how
    // the type is found, and what it throws does not leave the function.
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const SqlError &sql) {
        return failureOfSql(sql);
    } catch (const PreferenceStoreError &preference) {
        return preference.failure();
    } catch (const CoverStorageError &cover) {
        return cover.failure();
    } catch (const StorageError &storage) {
        return storage.failure();
    } catch (...) {
        return std::nullopt;
    }
}

bool canWriteIn(const QString &folder)
{
    // access() and not the permission bits: it also knows read-only mounts.
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

// Goes from the cheap question to the costly one: is there a folder to write in, do the
// permissions allow it, does a real write succeed. When all pass, `problem` stays `other` and
// `systemText` empty.
StorageFailure probeWriteFailure(const QString &file)
{
    StorageFailure failure;
    failure.file = file;
    const QFileInfo info(file);
    const QString existing = nearestExisting(file);
    const bool fileExists = info.exists();
    if (!fileExists && !QFileInfo(existing).isDir()) {
        // A file stands where a folder should be.
        failure.systemText = errnoText(ENOTDIR);
        return failure;
    }
    const QByteArray target = QFile::encodeName(fileExists ? file : existing);
    int mode = W_OK;
    // Creating a file needs search permission on the folder besides write permission; an existing
    // file is asked for write alone.
    if (!fileExists)
        mode |= X_OK;
    if (::access(target.constData(), mode) != 0) {
        failure.problem = storageProblemOfErrno(errno);
        failure.systemText = errnoText(errno);
        return failure;
    }
    // Allowed to write: see whether the file system takes a few bytes.
    const QString folder = fileExists ? info.absolutePath() : existing;
    // mkstemp replaces the six X in this buffer with a unique name, so the probe overwrites no
    // existing file and unlink finds the right one.
    QByteArray probe = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".korvel-probe-XXXXXX")));
    const int descriptor = ::mkstemp(probe.data());
    if (descriptor < 0) {
        failure.problem = storageProblemOfErrno(errno);
        failure.systemText = errnoText(errno);
        return failure;
    }
    const QByteArray bytes(4096, '\0');
    int error = 0;
    // fsync belongs to the test because write() can succeed in the cache while the file system has
    // no room. errno is copied before close and unlink can change it.
    if (::write(descriptor, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(descriptor) != 0)
        error = errno;
    ::close(descriptor);
    ::unlink(probe.constData());
    if (error != 0) {
        failure.problem = storageProblemOfErrno(error);
        failure.systemText = errnoText(error);
    }
    return failure;
}

StorageFailure probeReadFailure(const QString &file)
{
    StorageFailure failure;
    failure.file = file;
    const QByteArray path = QFile::encodeName(file);
    int error = 0;
    if (::access(path.constData(), R_OK) != 0)
        error = errno;
    // A missing file is no failure by itself: with a passable folder ENOENT goes back to 0 and the
    // result names no problem. A folder that may not be searched gives EACCES, so
    // permissionDenied. Other errors of the file keep their own reason.
    if (error == ENOENT || error == 0) {
        // The folders on the way must let us through (a file itself need
        // not be executable).
        const QByteArray folder = QFile::encodeName(nearestExisting(QFileInfo(file).absolutePath()));
        if (::access(folder.constData(), X_OK) != 0)
            error = errno;
        else if (error == ENOENT)
            error = 0;
    }
    if (error != 0) {
        failure.problem = storageProblemOfErrno(error);
        failure.systemText = errnoText(error);
    }
    return failure;
}

QString storageReasonText(const AppLocalizations &texts, const StorageFailure &failure)
{
    switch (failure.problem) {
    case StorageProblem::permissionDenied:
        return texts.storageReasonPermission();
    case StorageProblem::diskFull:
        return texts.storageReasonDiskFull();
    case StorageProblem::readOnly:
        return texts.storageReasonReadOnly();
    case StorageProblem::inUse:
        return texts.storageReasonInUse();
    case StorageProblem::damaged:
        return texts.storageReasonDamaged();
    case StorageProblem::notAFile:
        return texts.storageReasonNotAFile();
    case StorageProblem::other:
        break;
    }
    return failure.systemText;
}

namespace {
QString describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
} // namespace

namespace {
bool isKeyringFailure(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const SecureStoreError &) {
        return true;
    } catch (...) {
    }
    return false;
}
} // namespace

QString failedWriteMessage(const AppLocalizations &texts, const std::exception_ptr &error)
{
    // The reasons are tried in turn: the storage problem, the keyring text, then the exception's
    // own words. A null error passes through them all and leaves the reason empty.
    const std::optional<StorageFailure> failure = storageFailureOf(error);
    QString reason = failure ? storageReasonText(texts, *failure) : QString();
    // The keyring's own words name its service and bus calls.
    if (reason.isEmpty() && isKeyringFailure(error))
        reason = texts.storageReasonKeyring();
    if (reason.isEmpty())
        reason = error ? describe(error) : QString();
    return texts.storageSaveFailed(reason);
}

QString openFailureMessage(const AppLocalizations &texts, const std::exception_ptr &error)
{
    const std::optional<StorageFailure> failure = storageFailureOf(error);
    // Without a file name the sentence cannot be built, so the error's own text stands alone; a
    // null error gives an empty string.
    if (!failure || failure->file.isEmpty())
        return error ? describe(error) : QString();
    QString reason = storageReasonText(texts, *failure);
    if (reason.isEmpty())
        reason = describe(error);
    return texts.storageOpenFailed(QDir::toNativeSeparators(failure->file), reason);
}

} // namespace korvel
