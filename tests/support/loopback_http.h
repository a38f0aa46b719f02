#pragma once

// Plumbing the loopback test servers share: how they read a request, match
// a fault to it, write an answer, and run on a thread of their own.

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPair>
#include <QString>
#include <QThread>
#include <QUrl>
#include <functional>

class QTcpSocket;

namespace korvel::test {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// The value of the first header called `name` in any case, empty when none.
QByteArray headerValue(const HttpHeaders &headers, const QByteArray &name);

// Whether `pattern`, an exact path or a prefix followed by "*", covers `path`.
bool pathMatches(const QString &pattern, const QString &path);

// Writes an HTTP/1.1 answer: the status line, Content-Type unless it is
// empty, `extraHeaders`, and a Content-Length (`declaredLength` when not
// negative, else the body's) unless `extraHeaders` carry one or close the
// connection.
void writeHttpAnswer(QTcpSocket *socket, int status, const QByteArray &body, const QByteArray &contentType,
                     const QList<QByteArray> &extraHeaders = {}, qint64 declaredLength = -1);

// Sends `body` one byte every `intervalMs`, until it is all out or the socket
// is gone.
void dribble(QTcpSocket *socket, const QByteArray &body, int intervalMs);

// A test server on a thread of its own, so that measuring the program's
// thread does not measure the server. `setup` runs on the server's thread
// before it listens.
template <class Server>
class ServerThread {
public:
    ServerThread() = default;
    ~ServerThread() { stop(); }
    ServerThread(const ServerThread &) = delete;
    ServerThread &operator=(const ServerThread &) = delete;

    bool start(std::function<void(Server &)> setup = {})
    {
        thread_ = new QThread();
        context_ = new QObject();
        context_->moveToThread(thread_);
        thread_->start();
        bool started = false;
        QMetaObject::invokeMethod(
            context_,
            [this, &started, &setup] {
                server_ = new Server();
                if (setup)
                    setup(*server_);
                started = server_->start();
                baseUrl_ = server_->baseUrl();
            },
            Qt::BlockingQueuedConnection);
        return started;
    }

    void stop()
    {
        if (!thread_)
            return;
        QMetaObject::invokeMethod(
            context_,
            [this] {
                delete server_;
                server_ = nullptr;
                delete context_;
                context_ = nullptr;
            },
            Qt::BlockingQueuedConnection);
        thread_->quit();
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
    }

    QUrl baseUrl() const { return baseUrl_; }

protected:
    Server *server() const { return server_; }

private:
    QThread *thread_ = nullptr;
    QObject *context_ = nullptr;
    Server *server_ = nullptr;
    QUrl baseUrl_;
};

} // namespace korvel::test
