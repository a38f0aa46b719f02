#include "core/storage/durable_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel {

namespace {

// The file that is really replaced: for a file the person chose, what a
// symbolic link points to.
QString resolvedTarget(const QString &path, FileOwner owner)
{
    const QFileInfo info(path);
    if (owner == FileOwner::person && info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        if (!target.isEmpty())
            return target;
    }
    return path;
}

const QLatin1StringView temporarySuffix(".tmp");

QString temporaryName(const QString &targetName)
{
    return u'.' + targetName + u'.' + QString::number(QRandomGenerator::global()->generate64(), 36) + temporarySuffix;
}

// The temporary files of writers that have not finished, for the end of the
// program. Never destroyed: writers may still run while static objects go.
struct Unfinished {
    std::mutex mutex;
    std::set<QByteArray> paths;
};

Unfinished &unfinished()
{
    static Unfinished *const files = new Unfinished;
    return *files;
}

void track(const QString &temporary)
{
    Unfinished &files = unfinished();
    const std::lock_guard lock(files.mutex);
    files.paths.insert(QFile::encodeName(temporary));
}

void untrack(const QString &temporary)
{
    Unfinished &files = unfinished();
    const std::lock_guard lock(files.mutex);
    files.paths.erase(QFile::encodeName(temporary));
}

// Removes the temporary files of `targetName` in `folder` that no writer
// holds: left by a program that was killed while writing. Only regular files
// of exactly the form temporaryName() gives and of this user.
void removeStaleTemporaries(const QString &folder, const QString &targetName)
{
    // By name alone first: a folder of documents may hold thousands.
    DIR *const entries = ::opendir(QFile::encodeName(folder).constData());
    if (!entries)
        return;
    const QByteArray prefix = '.' + QFile::encodeName(targetName) + '.';
    while (const dirent *entry = ::readdir(entries)) {
        const QByteArrayView name(entry->d_name);
        if (!name.startsWith(prefix) || !name.endsWith(".tmp")
            || !isTemporaryNameOf(QFile::decodeName(entry->d_name), targetName))
            continue;
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(QFile::decodeName(entry->d_name)));
        const int descriptor = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (descriptor < 0)
            continue;
        struct stat opened = {};
        struct stat named = {};
        // Still the file that was opened once the lock is ours: a writer that
        // took it in between has it.
        if (::fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid()
            && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.constData(), &named) == 0
            && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            ::unlink(path.constData());
        ::close(descriptor);
    }
    ::closedir(entries);
}

} // namespace

bool isTemporaryNameOf(const QString &name, const QString &targetName)
{
    const qsizetype prefix = targetName.size() + 2;
    if (targetName.isEmpty() || name.size() <= prefix + temporarySuffix.size() || !name.startsWith(u'.')
        || QStringView(name).sliced(1, targetName.size()) != targetName || name.at(prefix - 1) != u'.'
        || !name.endsWith(temporarySuffix))
        return false;
    // The random part: a 64-bit number in base 36.
    const QStringView random = QStringView(name).sliced(prefix, name.size() - prefix - temporarySuffix.size());
    if (random.size() > 13)
        return false;
    for (const QChar c : random) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z')))
            return false;
    }
    return true;
}

DurableFileWriter::DurableFileWriter(QString path, FileOwner owner)
    : path_(std::move(path))
    , owner_(owner)
{
}

DurableFileWriter::~DurableFileWriter()
{
    if (!committed_)
        discard();
}

void DurableFileWriter::fail(const char *step, int error)
{
    discard();
    StorageFailure failure;
    failure.problem = storageProblemOfErrno(error);
    failure.file = path_;
    failure.systemText = QString::fromLocal8Bit(std::strerror(error));
    throw StorageError(QStringLiteral("%1 %2: %3").arg(QLatin1String(step), path_, failure.systemText).toStdString(),
                       std::move(failure));
}

void DurableFileWriter::open()
{
    discard();
    committed_ = false;
    target_ = resolvedTarget(path_, owner_);
    const QFileInfo target(target_);
    const QByteArray targetName = QFile::encodeName(target_);
    struct stat existing = {};
    // The program's own file is replaced whatever it is, a link included;
    // the person's through its link.
    const int found = owner_ == FileOwner::program ? ::lstat(targetName.constData(), &existing)
                                                   : ::stat(targetName.constData(), &existing);
    const bool replacing = found == 0 && S_ISREG(existing.st_mode);
    if (found == 0 && S_ISDIR(existing.st_mode))
        fail("cannot write", EISDIR);
    // A file its owner made read-only is not replaced behind their back.
    if (replacing && ::access(targetName.constData(), W_OK) != 0)
        fail("cannot write", errno);
    // Beside the file, so that the rename stays on one file system.
    const QString folder = target.absolutePath();
    removeStaleTemporaries(folder, target.fileName());
    for (int attempt = 0; attempt < 100 && descriptor_ < 0; ++attempt) {
        const QString candidate = QDir(folder).filePath(temporaryName(target.fileName()));
        // 0666 less the umask, as any new file of this user.
        const int descriptor = ::open(QFile::encodeName(candidate).constData(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (descriptor < 0) {
            if (errno != EEXIST)
                fail("cannot create", errno);
            continue;
        }
        // Another writer's clean-up that took it first removes it.
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            ::close(descriptor);
            continue;
        }
        descriptor_ = descriptor;
        temporary_ = candidate;
        track(temporary_);
        lock_ = ::dup(descriptor_);
        if (lock_ < 0)
            fail("cannot create", errno);
    }
    if (descriptor_ < 0)
        fail("cannot create", EEXIST);
    if (replacing && ::fchmod(descriptor_, existing.st_mode & 07777) != 0)
        fail("cannot write", errno);
}

void DurableFileWriter::write(QByteArrayView bytes)
{
    if (descriptor_ < 0)
        fail("cannot write", EBADF);
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor_, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot write", errno);
        }
        if (written == 0)
            fail("cannot write", ENOSPC);
        data += written;
        left -= written;
    }
}

void DurableFileWriter::commit()
{
    if (descriptor_ < 0)
        fail("cannot write", EBADF);
    // A file system may take the data and find no room for it only here.
    if (::fsync(descriptor_) != 0)
        fail("cannot write", errno);
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (::close(descriptor) != 0) {
        const int error = errno;
        if (error != EINTR)
            fail("cannot write", error);
    }
    if (::rename(QFile::encodeName(temporary_).constData(), QFile::encodeName(target_).constData()) != 0)
        fail("cannot replace", errno);
    untrack(temporary_);
    temporary_.clear();
    ::close(lock_);
    lock_ = -1;
    committed_ = true;
    // The rename itself reaches the disk with the folder. The new file is in
    // place whether or not the folder can be synced.
    const int folder = ::open(QFile::encodeName(QFileInfo(target_).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

void DurableFileWriter::discard() noexcept
{
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
    if (!temporary_.isEmpty()) {
        untrack(temporary_);
        ::unlink(QFile::encodeName(temporary_).constData());
        temporary_.clear();
    }
    if (lock_ >= 0) {
        ::close(lock_);
        lock_ = -1;
    }
}

void replaceFileDurably(const QString &path, QByteArrayView bytes, FileOwner owner)
{
    DurableFileWriter writer(path, owner);
    writer.open();
    writer.write(bytes);
    writer.commit();
}

void removeUnfinishedTemporaryFiles()
{
    Unfinished &files = unfinished();
    const std::lock_guard lock(files.mutex);
    for (const QByteArray &path : files.paths)
        ::unlink(path.constData());
    files.paths.clear();
}

} // namespace korvel
