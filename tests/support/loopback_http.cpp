/*
 * Answers HTTP by hand on a raw socket and matches request paths and headers for the test servers.
 * writeHttpAnswer() sends head and body in one write, while dribble() sends body bytes alone on a
 * timer, so a slow answer needs its head written first with the full length declared. Neither of
 * them closes the socket.
 */
#include "support/loopback_http.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace korvel::test {

namespace {

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

QByteArray headerValue(const HttpHeaders &headers, const QByteArray &name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return QByteArray();
}

bool pathMatches(const QString &pattern, const QString &path)
{
    if (pattern.endsWith(QLatin1Char('*')))
        return path.startsWith(pattern.chopped(1));
    return path == pattern;
}

void writeHttpAnswer(QTcpSocket *socket, int status, const QByteArray &body, const QByteArray &contentType,
                     const QList<QByteArray> &extraHeaders, qint64 declaredLength)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    if (!contentType.isEmpty())
        head += "Content-Type: " + contentType + "\r\n";
    bool hasLength = false;
    for (const QByteArray &header : extraHeaders) {
        head += header + "\r\n";
        // The match is case-sensitive, so a caller's own length header has to be spelled like this
        // to replace the one added below.
        hasLength = hasLength || header.startsWith("Content-Length") || header.startsWith("Connection: close");
    }
    if (!hasLength)
        head += "Content-Length: " + QByteArray::number(declaredLength >= 0 ? declaredLength : body.size()) + "\r\n";
    socket->write(head + "\r\n" + body);
}

void dribble(QTcpSocket *socket, const QByteArray &body, int intervalMs)
{
    QPointer<QTcpSocket> target(socket);
    auto sent = std::make_shared<qsizetype>(0);
    auto *timer = new QTimer(socket);
    // The socket owns the timer, and the count sits behind a shared pointer so the lambda can
    // advance it. Three bytes at 10 ms go out at about 10, 20 and 30 ms, and the next tick removes
    // the timer.
    QObject::connect(timer, &QTimer::timeout, socket, [target, timer, sent, body] {
        if (!target || *sent >= body.size()) {
            timer->deleteLater();
            return;
        }
        target->write(body.mid(*sent, 1));
        ++*sent;
    });
    timer->start(intervalMs);
}

} // namespace korvel::test
