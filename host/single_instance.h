#pragma once

#include <QObject>
#include <QStringList>
#include <chrono>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace korvel {

// One running program per data folder (and so per user: the channel lives in
// the user's runtime folder, keyed by the data folder). Two programs on one
// folder would each keep their own library in memory and overwrite each
// other's edits, so a second start hands its command-line arguments to the
// running program and ends.
//
// The first start holds a lock file for its whole life and listens on a local
// socket; a later start finds the lock taken, connects, sends its arguments
// and waits for the running program's acknowledgement. A lock or socket left
// behind by a program that crashed is recognised (its process is gone) and
// replaced.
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

    // Where the channel of `dataDirectory` lives: a socket path (a pipe name
    // on Windows), and the lock file beside it.
    static QString serverName(const QString &dataDirectory);
    static QString lockFilePath(const QString &dataDirectory);

    // The largest message taken: arguments are links and options, never
    // documents.
    static constexpr qint64 maxMessageBytes = 1 << 20;

Q_SIGNALS:
    // In the primary process: a later start's arguments (without its program
    // path), after it has been told they arrived.
    void argumentsReceived(const QStringList &arguments);

private:
    enum class HandOver { delivered, noListener, failed };
    HandOver handOver(const QStringList &arguments, std::chrono::milliseconds timeout);
    void accept();
    void readFrom(QLocalSocket *socket);

    QString dataDirectory_;
    QString serverName_;
    QString lockPath_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer *server_ = nullptr;
    bool primary_ = false;
    QString error_;
};

} // namespace korvel
