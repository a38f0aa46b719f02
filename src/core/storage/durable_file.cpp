#include "core/storage/durable_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QSaveFile>
#endif

namespace korvel {

namespace {

// The file that is really replaced: what a symbolic link points to.
QString resolvedTarget(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        if (!target.isEmpty())
            return target;
    }
    return path;
}

} // namespace

#ifdef Q_OS_UNIX

DurableFileWriter::DurableFileWriter(QString path)
    : path_(std::move(path))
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
    target_ = resolvedTarget(path_);
    const QFileInfo target(target_);
    struct stat existing = {};
    const bool replacing = ::stat(QFile::encodeName(target_).constData(), &existing) == 0;
    if (replacing && S_ISDIR(existing.st_mode))
        fail("cannot write", EISDIR);
    // A file its owner made read-only is not replaced behind their back.
    if (replacing && ::access(QFile::encodeName(target_).constData(), W_OK) != 0)
        fail("cannot write", errno);
    // Beside the file, so that the rename stays on one file system.
    const QString folder = target.absolutePath();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QStringLiteral(".%1.%2.tmp")
                                 .arg(target.fileName())
                                 .arg(QRandomGenerator::global()->generate64(), 0, 36);
        const QString candidate = QDir(folder).filePath(name);
        // 0666 less the umask, as any new file of this user.
        const int descriptor = ::open(QFile::encodeName(candidate).constData(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (descriptor >= 0) {
            descriptor_ = descriptor;
            temporary_ = candidate;
            break;
        }
        if (errno != EEXIST)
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
    temporary_.clear();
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
        ::unlink(QFile::encodeName(temporary_).constData());
        temporary_.clear();
    }
}

#else

// Elsewhere through QSaveFile, with every step checked (its commit() does
// not see a failed flush).

DurableFileWriter::DurableFileWriter(QString path)
    : path_(std::move(path))
{
}

DurableFileWriter::~DurableFileWriter()
{
    if (!committed_)
        discard();
}

void DurableFileWriter::fail(const char *step, int)
{
    const QString why = file_ ? file_->errorString() : QString();
    discard();
    StorageFailure failure = probeWriteFailure(path_);
    if (failure.systemText.isEmpty())
        failure.systemText = why;
    throw StorageError(QStringLiteral("%1 %2: %3").arg(QLatin1String(step), path_, why).toStdString(),
                       std::move(failure));
}

void DurableFileWriter::open()
{
    discard();
    committed_ = false;
    target_ = resolvedTarget(path_);
    file_ = std::make_unique<QSaveFile>(target_);
    if (!file_->open(QIODevice::WriteOnly))
        fail("cannot create", 0);
}

void DurableFileWriter::write(QByteArrayView bytes)
{
    if (!file_ || file_->write(bytes.data(), bytes.size()) != bytes.size() || !file_->flush())
        fail("cannot write", 0);
}

void DurableFileWriter::commit()
{
    if (!file_ || !file_->flush() || !file_->commit())
        fail("cannot write", 0);
    file_.reset();
    committed_ = true;
}

void DurableFileWriter::discard() noexcept
{
    if (file_) {
        file_->cancelWriting();
        file_.reset();
    }
}

#endif

void replaceFileDurably(const QString &path, QByteArrayView bytes)
{
    DurableFileWriter writer(path);
    writer.open();
    writer.write(bytes);
    writer.commit();
}

} // namespace korvel
