#include "core/qr/qr_decoder.h"

// UTF-8 text from the reader (its default is changing to it).
#define ZX_USE_UTF8 1

#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <ZXing/ReadBarcode.h>
#include <cstring>

namespace korvel {

std::optional<QString> ZXingQrDecoder::decode(const QImage &image) const
{
    if (image.isNull())
        return std::nullopt;
    const QImage grey = image.format() == QImage::Format_Grayscale8 ? image : image.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryRotate(false);
    hints.setMaxNumberOfSymbols(1);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return std::nullopt;
    const std::string text = result.text();
    if (text.empty())
        return std::nullopt;
    return QString::fromStdString(text);
}

namespace {

// Copies every `step`-th byte from `offset` on of each row.
QImage copyLuminance(const uchar *data, int rowStride, int width, int height, int offset, int step)
{
    QImage grey(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        const uchar *source = data + qsizetype(y) * rowStride + offset;
        uchar *target = grey.scanLine(y);
        if (step == 1) {
            std::memcpy(target, source, size_t(width));
        } else {
            for (int x = 0; x < width; ++x)
                target[x] = source[qsizetype(x) * step];
        }
    }
    return grey;
}

} // namespace

QImage luminanceImage(const QVideoFrame &frame)
{
    QVideoFrame mapped = frame;
    if (!mapped.isValid() || !mapped.map(QVideoFrame::ReadOnly))
        return {};
    const int width = mapped.width();
    const int height = mapped.height();
    const uchar *data = mapped.bits(0);
    const int stride = mapped.bytesPerLine(0);
    QImage grey;
    switch (mapped.pixelFormat()) {
    case QVideoFrameFormat::Format_NV12:
    case QVideoFrameFormat::Format_NV21:
    case QVideoFrameFormat::Format_YUV420P:
    case QVideoFrameFormat::Format_YUV422P:
    case QVideoFrameFormat::Format_YV12:
    case QVideoFrameFormat::Format_IMC1:
    case QVideoFrameFormat::Format_IMC2:
    case QVideoFrameFormat::Format_IMC3:
    case QVideoFrameFormat::Format_IMC4:
    case QVideoFrameFormat::Format_Y8:
        grey = copyLuminance(data, stride, width, height, 0, 1);
        break;
    case QVideoFrameFormat::Format_P010:
    case QVideoFrameFormat::Format_P016:
    case QVideoFrameFormat::Format_Y16:
        // 16 bits little-endian: the high byte.
        grey = copyLuminance(data, stride, width, height, 1, 2);
        break;
    case QVideoFrameFormat::Format_YUYV:
        grey = copyLuminance(data, stride, width, height, 0, 2);
        break;
    case QVideoFrameFormat::Format_UYVY:
        grey = copyLuminance(data, stride, width, height, 1, 2);
        break;
    case QVideoFrameFormat::Format_AYUV:
    case QVideoFrameFormat::Format_AYUV_Premultiplied:
        grey = copyLuminance(data, stride, width, height, 1, 4);
        break;
    default: {
        const QImage::Format format = QVideoFrameFormat::imageFormatFromPixelFormat(mapped.pixelFormat());
        if (format != QImage::Format_Invalid && data)
            grey = QImage(data, width, height, stride, format).convertToFormat(QImage::Format_Grayscale8);
        break;
    }
    }
    mapped.unmap();
    return grey;
}

} // namespace korvel
