#pragma once

#include "core/storage/storage_failure.h"

#include <optional>

#include <QObject>
#include <QStringList>
#include <chrono>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace korvel {

class FileLock;

// One running program per data folder, whatever the session. Two programs
// on one folder would each keep their own library in memory and overwrite
// each other's edits, so a second start hands its command-line arguments to
// the running program and ends.
//
// The first start holds a lock on a file in the user's runtime folder (keyed
// by the data folder) and listens on a local socket there; a later start of
// the same session finds that lock taken, connects, sends its arguments and
// waits for the running program's acknowledgement. The runtime folder
// differs between sessions (desktop, ssh, su) and machines sharing a home
// folder, so the program also holds a lock on a file in the data folder
// itself and notes beside it where its socket is: a start from another
// session finds that lock taken and hands over through the noted socket when
// it can reach it, and otherwise ends without touching the folder
// (`heldElsewhere`). The locks are the operating system's: they end with the
// process that holds them, however it ends, so a lock file left behind
// (empty after a power cut, copied with the folder, written on another
// machine) is simply taken again; nothing needs judging.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        // This process runs the program; call listen() once the application
        // object exists.
        primary,
        // The running program took the arguments; this process ends with 0.
        handedOver,
        // Neither: errorString() says why. This process must not run the
        // program on the folder.
        failed,
        // The program runs on the folder in another session (or on another
        // machine) and cannot be reached: this process must not run the
        // program on the folder either.
        heldElsewhere,
        // The data folder's lock file cannot be used (a folder or a link
        // stands there, it may not be opened, the file system takes no
        // locks): lockProblem() says which file and why. This process must
        // not run the program on the folder.
        lockUnusable,
    };

    // `dataDirectory`: the folder whose database and preferences the program
    // uses (AppPaths::dataDirectory()).
    explicit SingleInstance(QString dataDirectory, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Claims the folder or hands `arguments` to the program that holds it,
    // waiting at most `timeout` for a program that is still starting or
    // busy. Needs no application object and touches nothing but the lock and
    // the socket, so a second start ends quickly.
    Role claim(const QStringList &arguments, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // In the primary process, with the application object made: starts
    // taking arguments from later starts. False (errorString() set) when the
    // socket cannot be opened; the program then runs without the channel.
    bool listen();

    bool isPrimary() const { return primary_; }
    QString errorString() const { return error_; }
    // With `lockUnusable`: the lock file and why it cannot be used.
    const StorageFailure &lockProblem() const { return lockProblem_; }

    // Where the channel of `dataDirectory` lives: a socket path (a pipe name
    // on Windows), and the lock file beside it.
    static QString serverName(const QString &dataDirectory);
    static QString lockFilePath(const QString &dataDirectory);
    // The lock in the data folder, and the file beside it that names the
    // socket of the program holding it.
    static QString folderLockPath(const QString &dataDirectory);
    static QString channelNotePath(const QString &dataDirectory);

    // The largest message taken: arguments are links and options, never
    // documents.
    static constexpr qint64 maxMessageBytes = 8 << 20;

Q_SIGNALS:
    // In the primary process: a later start's arguments (without its program
    // path), after it has been told they arrived.
    void argumentsReceived(const QStringList &arguments);

private:
    enum class HandOver { delivered, noListener, refused, failed };
    HandOver handOver(const QString &serverName, const QStringList &arguments, std::chrono::milliseconds timeout);
    // What a hand-over that reached a program means for this start (the
    // error said where it failed); none when no program listened.
    std::optional<Role> roleAfter(HandOver result);
    // Takes the data folder's lock; otherwise hands over to the program that
    // holds it through its recorded socket.
    Role claimFolder(const QStringList &arguments, std::chrono::steady_clock::time_point deadline);
    Role primaryRole();
    // The socket the note beside the folder's lock names; empty when there
    // is none (or something else than a regular file stands there).
    QString readChannelNote() const;
    void accept();
    void readFrom(QLocalSocket *socket);

    QString dataDirectory_;
    QString serverName_;
    QString lockPath_;
    std::unique_ptr<FileLock> lock_;
    std::unique_ptr<FileLock> folderLock_;
    QString folderLockPath_;
    QString channelNotePath_;
    QLocalServer *server_ = nullptr;
    bool primary_ = false;
    bool notedChannel_ = false;
    QString error_;
    StorageFailure lockProblem_;
};

} // namespace korvel
