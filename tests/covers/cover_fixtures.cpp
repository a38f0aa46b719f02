#include "cover_fixtures.h"

#include <libheif/heif.h>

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
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        qFatal("cannot encode a %s test image", format);
    return bytes;
}

std::optional<QByteArray> encodedHeic(QSize size, QColor colour)
{
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code != heif_error_Ok) {
        heif_context_free(context);
        return std::nullopt;
    }
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_image *image = nullptr;
    heif_image_create(size.width(), size.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, size.width(), size.height(), 8);
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            uint8_t *pixel = plane + y * stride + x * 3;
            pixel[0] = uint8_t(colour.red());
            pixel[1] = uint8_t(colour.green());
            pixel[2] = uint8_t(colour.blue());
        }
    }
    const bool encoded = heif_context_encode_image(context, image, encoder, nullptr, nullptr).code == heif_error_Ok;
    heif_image_release(image);
    heif_encoder_release(encoder);
    QByteArray bytes;
    if (encoded) {
        heif_writer writer{};
        writer.writer_api_version = 1;
        writer.write = [](heif_context *, const void *data, size_t length, void *target) {
            static_cast<QByteArray *>(target)->append(static_cast<const char *>(data), qsizetype(length));
            return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
        };
        heif_context_write(context, &writer, &bytes);
    }
    heif_context_free(context);
    if (bytes.isEmpty())
        return std::nullopt;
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
    port_ = port;
    listening_ = true;
    exec();
}

} // namespace korvel::test
