/*
 * Builds encoded pictures in memory and runs the loopback web server that tests download them
 * from. start() launches the thread and polls until run() has the server listening or has failed;
 * the route handlers then count requests in atomics, which hits() reads from the test's thread.
 * Settings such as bigBytes must be set before start(), because run() copies them once.
 */
#include "cover_fixtures.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QImageWriter>

namespace korvel::test {

QByteArray encodedImage(QSize size, const char *format, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return encodedImage(image, format);
}

QByteArray encodedImage(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A picture that cannot be encoded aborts the whole test run, so callers need no check for
    // empty bytes.
    if (!writer.write(image))
        qFatal("cannot encode a %s test image: %s", format, qPrintable(writer.errorString()));
    return bytes;
}

CoverTestServer::CoverTestServer() = default;

CoverTestServer::~CoverTestServer()
{
    quit();
    wait();
}

bool CoverTestServer::start()
{
    QThread::start();
    QElapsedTimer timer;
    timer.start();
    while (!listening_ && !failed_ && timer.elapsed() < 5000)
        QThread::msleep(5);
    return listening_;
}

QString CoverTestServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_.load()).arg(path);
}

int CoverTestServer::hits(const QString &path) const
{
    if (path == u"/cover.png")
        return cover_;
    if (path == u"/missing.png")
        return missing_;
    if (path == u"/big.png")
        return big_;
    if (path == u"/slow.png")
        return slow_;
    if (path == u"/text")
        return text_;
    // -1 marks a path that is not counted; the match is exact, so a path with a query gets it too.
    return -1;
}

void CoverTestServer::run()
{
    QHttpServer server;
    const QByteArray png = encodedImage(QSize(60, 90));
    server.route(QStringLiteral("/cover.png"), [this, png] {
        ++cover_;
        ++total_;
        return QHttpServerResponse("image/png", png);
    });
    server.route(QStringLiteral("/missing.png"), [this] {
        ++missing_;
        ++total_;
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
    });
    const qint64 bigBytes = this->bigBytes;
    server.route(QStringLiteral("/big.png"), [this, png, bigBytes] {
        ++big_;
        ++total_;
        QByteArray body = png;
        body.append(QByteArray(bigBytes - png.size(), '\0'));
        return QHttpServerResponse("image/png", body);
    });
    const int slowMs = this->slowMs;
    server.route(QStringLiteral("/slow.png"), [this, png, slowMs] {
        ++slow_;
        ++total_;
        // Sleeps in the server's own thread, so other requests and the destructor's wait() are
        // held up as well.
        QThread::msleep(slowMs);
        return QHttpServerResponse("image/png", png);
    });
    server.route(QStringLiteral("/text"), [this] {
        ++text_;
        ++total_;
        return QHttpServerResponse("text/plain", QByteArray("not a picture"));
    });
    const quint16 port = server.listen(QHostAddress::LocalHost);
    if (port == 0) {
        failed_ = true;
        return;
    }
    // The port is stored before the flag, so once start() returns true url() has the real port.
    port_ = port;
    listening_ = true;
    exec();
}

} // namespace korvel::test
