#include "single_instance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <optional>

namespace korvel {

namespace {

constexpr quint32 messageMagic = 0x4b4f5256; // "KORV"
constexpr quint32 messageVersion = 1;
constexpr char acknowledgement = 'K';
// A connection that has not sent its whole message by then is dropped.
constexpr int connectionTimeoutMs = 5000;

// The folder as one text however it is written: absolute, cleaned, and with
// symbolic links resolved as far as the folder exists (it may not yet).
QString normalizedFolder(const QString &folder)
{
    QFileInfo info(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    QStringList missing;
    while (!info.exists() && !info.isRoot()) {
        missing.prepend(info.fileName());
        info = QFileInfo(info.absolutePath());
    }
    QString path = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    for (const QString &part : std::as_const(missing))
        path = QDir(path).filePath(part);
    return QDir::cleanPath(path);
}

QString channelBase(const QString &dataDirectory)
{
    const QByteArray digest =
        QCryptographicHash::hash(normalizedFolder(dataDirectory).toUtf8(), QCryptographicHash::Sha256).toHex();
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
} // namespace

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
    return QDir(normalizedFolder(dataDirectory)).filePath(QStringLiteral("korvel.lock"));
}

QString SingleInstance::channelNotePath(const QString &dataDirectory)
{
    return QDir(normalizedFolder(dataDirectory)).filePath(QStringLiteral("korvel.channel"));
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
        if (server_ && folderLock_->isLocked())
            QFile::remove(channelNotePath_);
        folderLock_->unlock();
    }
    if (lock_)
        lock_->unlock();
}

SingleInstance::Role SingleInstance::primaryRole()
{
    primary_ = true;
    return Role::primary;
}

SingleInstance::Role SingleInstance::claimFolder(const QStringList &arguments,
                                                 std::chrono::steady_clock::time_point deadline)
{
    // Made here when missing, as the database would make it a moment later.
    QDir().mkpath(QFileInfo(folderLockPath_).absolutePath());
    folderLock_ = std::make_unique<QLockFile>(folderLockPath_);
    // Only a lock whose process is gone is stale, however old it is; one from
    // another machine never is.
    folderLock_->setStaleLockTime(0);
    for (;;) {
        if (folderLock_->tryLock(0))
            return primaryRole();
        if (folderLock_->error() != QLockFile::LockFailedError) {
            // A folder that takes no file (read-only, full) takes no edit
            // either: the program then says so itself.
            folderLock_.reset();
            return primaryRole();
        }
        // Held by a program of another session: its note names its socket.
        QFile note(channelNotePath_);
        QString other;
        if (note.open(QIODevice::ReadOnly))
            other = QString::fromUtf8(note.read(4096)).trimmed();
        if (!other.isEmpty() && other != serverName_) {
            if (const std::optional<Role> role = roleAfter(handOver(other, arguments, remainingUntil(deadline)))) {
                folderLock_.reset();
                return *role;
            }
        }
        // A note whose socket cannot be reached: the program runs on another
        // machine, or in a runtime folder this session cannot see.
        if (!other.isEmpty() || std::chrono::steady_clock::now() >= deadline) {
            folderLock_.reset();
            error_ = QStringLiteral("The library in this data folder is open in another session");
            return Role::heldElsewhere;
        }
        // A holder that is still starting writes its note a moment later.
        QThread::msleep(50);
    }
}

SingleInstance::Role SingleInstance::claim(const QStringList &arguments, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    QDir().mkpath(QFileInfo(lockPath_).absolutePath());
    lock_ = std::make_unique<QLockFile>(lockPath_);
    // Only a lock whose process is gone is stale, however old it is.
    lock_->setStaleLockTime(0);
    bool lockUsable = true;
    for (;;) {
        if (lockUsable && lock_->tryLock(0)) {
            // This session's channel is ours; the folder may still be held
            // from another one.
            const Role role = claimFolder(arguments, deadline);
            if (role != Role::primary) {
                lock_->unlock();
                lock_.reset();
            }
            return role;
        }
        if (lockUsable && lock_->error() != QLockFile::LockFailedError) {
            // No lock can be made here (no runtime folder): the socket alone
            // tells whether a program runs.
            lockUsable = false;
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
    if (folderLock_) {
        // Starts from other sessions find the socket here.
        QFile note(channelNotePath_);
        if (!note.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || note.write(server_->fullServerName().toUtf8()) < 0 || !note.flush())
            qWarning().noquote() << "Starts from other sessions cannot hand over:" << note.errorString();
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
