#include "single_instance.h"

#include "core/storage/app_paths.h"
#include "core/storage/cover_storage.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <optional>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QLockFile>
#endif

namespace korvel {

namespace {

constexpr quint32 messageMagic = 0x4b4f5256; // "KORV"
constexpr quint32 messageVersion = 1;
constexpr char acknowledgement = 'K';
// A connection that has not sent its whole message by then is dropped.
constexpr int connectionTimeoutMs = 5000;

QString channelBase(const QString &dataDirectory)
{
    const QByteArray digest =
        QCryptographicHash::hash(AppPaths::canonicalFolder(dataDirectory).toUtf8(), QCryptographicHash::Sha256).toHex();
    const QString name = QStringLiteral("korvel-") + QString::fromLatin1(digest.left(16));
#ifdef Q_OS_WIN
    // Pipe names are per session already.
    return name;
#else
    // The user's own runtime folder (mode 0700), never a shared one: another
    // user must neither take the name first nor listen to what is sent.
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    return QDir(runtime).filePath(name);
#endif
}

QByteArray frame(const QStringList &arguments)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << messageMagic << messageVersion << arguments;
    QByteArray message;
    QDataStream header(&message, QIODevice::WriteOnly);
    header.setVersion(QDataStream::Qt_6_0);
    header << quint32(payload.size());
    return message + payload;
}

std::optional<QStringList> parse(const QByteArray &payload)
{
    QDataStream in(payload);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint32 version = 0;
    QStringList arguments;
    in >> magic >> version;
    if (in.status() != QDataStream::Ok || magic != messageMagic || version != messageVersion)
        return std::nullopt;
    in >> arguments;
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return arguments;
}

std::chrono::milliseconds remainingUntil(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

QString serverNameOf(const QString &base)
{
#ifdef Q_OS_WIN
    return base;
#else
    return base + QStringLiteral(".socket");
#endif
}

QString lockFileOf(const QString &base)
{
#ifdef Q_OS_WIN
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)).filePath(base + QStringLiteral(".lock"));
#else
    return base + QStringLiteral(".lock");
#endif
}

// Puts `bytes` at `path` as a new file: whatever stands there (an old note,
// a link to someone's file, a pipe) is replaced, never written through.
bool replaceWithFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QTemporaryFile temporary(path + QStringLiteral(".XXXXXX"));
    if (!temporary.open() || temporary.write(bytes) != bytes.size() || !temporary.flush()) {
        *error = temporary.errorString();
        return false;
    }
    temporary.close();
#ifdef Q_OS_UNIX
    if (::rename(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
#else
    QFile::remove(path);
    if (!temporary.rename(path)) {
        *error = temporary.errorString();
        return false;
    }
#endif
    temporary.setAutoRemove(false);
    return true;
}
} // namespace

// A lock on one file that the operating system holds for this process and
// releases when the process ends, however it ends: no lock left behind ever
// needs judging, whatever the file holds (nothing after a power cut, the
// lock of a copied folder, another machine's lock).
class FileLock {
public:
    enum class Result {
        taken,
        // Another process holds it.
        held,
        // No file can be made there (a read-only folder or mount): nothing
        // there can be changed either.
        noFile,
        // problem() says why.
        unusable,
    };

    explicit FileLock(QString path)
        : path_(std::move(path))
    {
    }
    ~FileLock() { release(false); }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    Result tryTake();
    bool isTaken() const;
    const StorageFailure &problem() const { return problem_; }
    // Lets go, after removing the file when `removeFile` and it is still the
    // one this process locked: a program that ends normally leaves none.
    void release(bool removeFile);

private:
    Result unusable(StorageProblem problem, const QString &systemText = {})
    {
        problem_ = StorageFailure{problem, path_, systemText};
        return Result::unusable;
    }

    QString path_;
    StorageFailure problem_;
#ifdef Q_OS_UNIX
    int descriptor_ = -1;
#else
    std::unique_ptr<QLockFile> lock_;
#endif
};

#ifdef Q_OS_UNIX
namespace {
QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

FileLock::Result FileLock::tryTake()
{
    if (descriptor_ >= 0)
        return Result::taken;
    const QByteArray name = QFile::encodeName(path_);
    // A holder that ends removes its file; a start that opened it just
    // before then locks a file nobody else sees, and tries again.
    for (int attempt = 0; attempt < 50; ++attempt) {
        // Only a regular file is ever opened: a pipe or a device standing
        // there is never touched, a link never followed.
        struct stat before = {};
        if (::lstat(name.constData(), &before) == 0 && !S_ISREG(before.st_mode))
            return unusable(StorageProblem::notAFile);
        bool writable = true;
        int descriptor = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
        if (descriptor < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
            // A lock file that may only be read (left read-only, or on a
            // read-only mount) locks all the same.
            writable = false;
            descriptor = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
            if (descriptor < 0 && errno == ENOENT)
                return Result::noFile;
        }
        if (descriptor < 0) {
            const int error = errno;
            if (error == ENOENT || error == EINTR)
                continue;
            // A full disk takes no edit either: the program says so itself
            // when one is made.
            if (storageProblemOfErrno(error) == StorageProblem::diskFull)
                return Result::noFile;
            if (error == ELOOP || error == EISDIR || error == ENXIO)
                return unusable(StorageProblem::notAFile);
            const StorageProblem problem = storageProblemOfErrno(error);
            return unusable(problem, problem == StorageProblem::other ? errnoText(error) : QString());
        }
        struct stat opened = {};
        if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(descriptor);
            return unusable(StorageProblem::notAFile);
        }
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(descriptor);
            if (error == EWOULDBLOCK || error == EAGAIN)
                return Result::held;
            if (error == EINTR)
                continue;
            // A read-only file system that takes no lock: nothing there can
            // be changed, so there is nothing to keep apart.
            if (!writable)
                return Result::noFile;
            const StorageProblem problem = storageProblemOfErrno(error);
            return unusable(problem, problem == StorageProblem::other ? errnoText(error) : QString());
        }
        struct stat now = {};
        if (::lstat(name.constData(), &now) != 0 || now.st_dev != opened.st_dev || now.st_ino != opened.st_ino) {
            ::close(descriptor);
            continue;
        }
        descriptor_ = descriptor;
        return Result::taken;
    }
    return unusable(StorageProblem::other, QStringLiteral("the file keeps being replaced"));
}

bool FileLock::isTaken() const
{
    return descriptor_ >= 0;
}

void FileLock::release(bool removeFile)
{
    if (descriptor_ < 0)
        return;
    if (removeFile) {
        // Removed while still locked, and only when it is still ours: a
        // start waiting for it then finds it gone and makes its own.
        const QByteArray name = QFile::encodeName(path_);
        struct stat opened = {};
        struct stat now = {};
        if (::fstat(descriptor_, &opened) == 0 && ::lstat(name.constData(), &now) == 0 && now.st_dev == opened.st_dev
            && now.st_ino == opened.st_ino)
            ::unlink(name.constData());
    }
    ::close(descriptor_);
    descriptor_ = -1;
}
#else
FileLock::Result FileLock::tryTake()
{
    if (lock_ && lock_->isLocked())
        return Result::taken;
    if (QFileInfo(path_).isSymLink() || (QFileInfo::exists(path_) && !QFileInfo(path_).isFile()))
        return unusable(StorageProblem::notAFile);
    lock_ = std::make_unique<QLockFile>(path_);
    // Windows opens the file without sharing and closes it with the process.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0))
        return Result::taken;
    const QLockFile::LockError error = lock_->error();
    lock_.reset();
    switch (error) {
    case QLockFile::LockFailedError:
        return Result::held;
    case QLockFile::PermissionError:
        return Result::noFile;
    default:
        return unusable(StorageProblem::other, QStringLiteral("the lock file cannot be used"));
    }
}

bool FileLock::isTaken() const
{
    return lock_ && lock_->isLocked();
}

void FileLock::release(bool)
{
    if (lock_)
        lock_->unlock();
    lock_.reset();
}
#endif

QString SingleInstance::serverName(const QString &dataDirectory)
{
    return serverNameOf(channelBase(dataDirectory));
}

QString SingleInstance::lockFilePath(const QString &dataDirectory)
{
    return lockFileOf(channelBase(dataDirectory));
}

QString SingleInstance::folderLockPath(const QString &dataDirectory)
{
    return QDir(AppPaths::canonicalFolder(dataDirectory)).filePath(QStringLiteral("korvel.lock"));
}

QString SingleInstance::channelNotePath(const QString &dataDirectory)
{
    return QDir(AppPaths::canonicalFolder(dataDirectory)).filePath(QStringLiteral("korvel.channel"));
}

SingleInstance::SingleInstance(QString dataDirectory, QObject *parent)
    : QObject(parent)
    , dataDirectory_(std::move(dataDirectory))
{
    const QString base = channelBase(dataDirectory_);
    serverName_ = serverNameOf(base);
    lockPath_ = lockFileOf(base);
    folderLockPath_ = folderLockPath(dataDirectory_);
    channelNotePath_ = channelNotePath(dataDirectory_);
}

SingleInstance::~SingleInstance()
{
    if (server_)
        server_->close();
    if (folderLock_) {
        // The note goes first: it names a socket that is closed now.
        if (notedChannel_ && folderLock_->isTaken())
            QFile::remove(channelNotePath_);
        folderLock_->release(true);
    }
    if (lock_)
        lock_->release(true);
}

SingleInstance::Role SingleInstance::primaryRole()
{
    primary_ = true;
    return Role::primary;
}

QString SingleInstance::readChannelNote() const
{
    // Never waits (a pipe standing there) and never reads through a link.
    QFile note;
    if (!openRegularFile(note, channelNotePath_, nullptr, nullptr, Links::refuse))
        return {};
    return QString::fromUtf8(note.read(4096)).trimmed();
}

SingleInstance::Role SingleInstance::claimFolder(const QStringList &arguments,
                                                 std::chrono::steady_clock::time_point deadline)
{
    // Made here when missing, as the database would make it a moment later.
    QDir().mkpath(QFileInfo(folderLockPath_).absolutePath());
    folderLock_ = std::make_unique<FileLock>(folderLockPath_);
    for (;;) {
        switch (folderLock_->tryTake()) {
        case FileLock::Result::taken:
            // A note left by a program that ended without removing it names
            // a socket that is gone: starts from other sessions wait for
            // this program's own note instead.
            QFile::remove(channelNotePath_);
            return primaryRole();
        case FileLock::Result::noFile:
            // A folder that takes no file (read-only) takes no edit either:
            // the program then says so itself.
            folderLock_.reset();
            return primaryRole();
        case FileLock::Result::unusable:
            lockProblem_ = folderLock_->problem();
            folderLock_.reset();
            error_ = QStringLiteral("The lock file %1 cannot be used: %2")
                         .arg(QDir::toNativeSeparators(folderLockPath_),
                              lockProblem_.systemText.isEmpty() ? QStringLiteral("it is not an ordinary file or may not be opened")
                                                                : lockProblem_.systemText);
            return Role::lockUnusable;
        case FileLock::Result::held:
            break;
        }
        // Held by a program of another session: its note names its socket.
        // A note that names nothing listening may be one left from before,
        // while the holder (a start just ahead of this one) has yet to note
        // its own; so it is read again until the time is up.
        const QString other = readChannelNote();
        if (!other.isEmpty() && other != serverName_) {
            if (const std::optional<Role> role = roleAfter(handOver(other, arguments, remainingUntil(deadline)))) {
                folderLock_.reset();
                return *role;
            }
        }
        // No program that this session can reach: it runs on another
        // machine, or in a runtime folder this session cannot see.
        if (std::chrono::steady_clock::now() >= deadline) {
            folderLock_.reset();
            error_ = QStringLiteral("The library in this data folder is open in another session");
            return Role::heldElsewhere;
        }
        QThread::msleep(50);
    }
}

SingleInstance::Role SingleInstance::claim(const QStringList &arguments, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    QDir().mkpath(QFileInfo(lockPath_).absolutePath());
    lock_ = std::make_unique<FileLock>(lockPath_);
    bool lockUsable = true;
    for (;;) {
        if (lockUsable) {
            switch (lock_->tryTake()) {
            case FileLock::Result::taken: {
                // This session's channel is ours; the folder may still be
                // held from another one.
                const Role role = claimFolder(arguments, deadline);
                if (role != Role::primary) {
                    lock_->release(true);
                    lock_.reset();
                }
                return role;
            }
            case FileLock::Result::held:
                break;
            case FileLock::Result::noFile:
            case FileLock::Result::unusable:
                // No lock can be had here (no runtime folder): the socket
                // alone tells whether a program runs.
                lockUsable = false;
                break;
            }
        }
        if (const std::optional<Role> role = roleAfter(handOver(serverName_, arguments, remainingUntil(deadline))))
            return *role;
        if (!lockUsable)
            return claimFolder(arguments, deadline);
        if (std::chrono::steady_clock::now() >= deadline) {
            error_ = QStringLiteral("Korvel is already running on this data folder but does not answer");
            return Role::failed;
        }
        // The holder is still starting; its socket comes a moment later.
        QThread::msleep(20);
    }
}

std::optional<SingleInstance::Role> SingleInstance::roleAfter(HandOver result)
{
    switch (result) {
    case HandOver::delivered:
        return Role::handedOver;
    case HandOver::refused:
        error_ = QStringLiteral("Korvel is already running on this data folder but refused the arguments");
        return Role::failed;
    case HandOver::failed:
        error_ = QStringLiteral("Korvel is already running on this data folder but did not take the arguments in time");
        return Role::failed;
    case HandOver::noListener:
        break;
    }
    return std::nullopt;
}

SingleInstance::HandOver SingleInstance::handOver(const QString &serverName, const QStringList &arguments,
                                                  std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(int(std::clamp<qint64>(timeout.count(), 1, 1000)))) {
        switch (socket.error()) {
        case QLocalSocket::ServerNotFoundError:
        case QLocalSocket::ConnectionRefusedError:
            return HandOver::noListener;
        default:
            return socket.state() == QLocalSocket::ConnectedState ? HandOver::failed : HandOver::noListener;
        }
    }
    const QByteArray message = frame(arguments);
    // More than the program takes: it would close the connection unanswered.
    if (message.size() - qsizetype(sizeof(quint32)) > maxMessageBytes)
        return HandOver::refused;
    // A connection closed before the answer came is a refusal, not slowness.
    const auto outcome = [&socket] {
        return socket.state() == QLocalSocket::ConnectedState ? HandOver::failed : HandOver::refused;
    };
    socket.write(message);
    while (socket.bytesToWrite() > 0) {
        const auto left = remainingUntil(deadline);
        if (left.count() == 0 || !socket.waitForBytesWritten(int(left.count())))
            return outcome();
    }
    while (socket.bytesAvailable() < 1) {
        const auto left = remainingUntil(deadline);
        if (left.count() == 0 || !socket.waitForReadyRead(int(left.count())))
            return socket.bytesAvailable() > 0 ? HandOver::failed : outcome();
    }
    char answer = 0;
    socket.getChar(&answer);
    return answer == acknowledgement ? HandOver::delivered : HandOver::failed;
}

bool SingleInstance::listen()
{
    if (!primary_) {
        error_ = QStringLiteral("this process does not hold the data folder");
        return false;
    }
    if (server_)
        return server_->isListening();
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // The lock is ours, so a socket still there is one a crashed program left.
    QLocalServer::removeServer(serverName_);
    if (!server_->listen(serverName_)) {
        error_ = server_->errorString();
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
    if (folderLock_ && folderLock_->isTaken()) {
        // Starts from other sessions find the socket here.
        QString why;
        notedChannel_ = replaceWithFile(channelNotePath_, server_->fullServerName().toUtf8(), &why);
        if (!notedChannel_)
            qWarning().noquote() << "Starts from other sessions cannot hand over:" << why;
    }
    return true;
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        QTimer::singleShot(connectionTimeoutMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket *socket)
{
    if (socket->property("answered").toBool())
        return;
    if (socket->bytesAvailable() < qint64(sizeof(quint32)))
        return;
    QByteArray header = socket->peek(sizeof(quint32));
    QDataStream sizeStream(header);
    sizeStream.setVersion(QDataStream::Qt_6_0);
    quint32 size = 0;
    sizeStream >> size;
    if (size > maxMessageBytes) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < qint64(sizeof(quint32)) + size)
        return;
    socket->read(sizeof(quint32));
    const std::optional<QStringList> arguments = parse(socket->read(size));
    if (!arguments) {
        socket->abort();
        return;
    }
    socket->setProperty("answered", true);
    // Told first, so the other start ends at once, whatever the program does
    // with the arguments.
    socket->putChar(acknowledgement);
    socket->flush();
    socket->disconnectFromServer();
    Q_EMIT argumentsReceived(*arguments);
}

} // namespace korvel
