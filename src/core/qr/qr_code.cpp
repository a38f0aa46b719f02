/*
 * Turns text into a grid of modules with libqrencode and draws such a grid as an image. QrMatrix
 * is the link between the two: encode() fills it with one byte per module, and renderQr() only
 * reads it.
 */
#include "core/qr/qr_code.h"

#include <QPainter>
#include <memory>
#include <qrencode.h>

namespace korvel {

QrMatrix::QrMatrix(int size, QByteArray modules)
    : size_(size)
    , modules_(std::move(modules))
{
    // isDark() computes its index from size_, so the array must hold exactly size times size
    // bytes. Only debug builds check this.
    Q_ASSERT(modules_.size() == qsizetype(size) * size);
}

std::optional<QrMatrix> QrMatrix::encode(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // Version 0: the smallest that holds the text. Case-sensitive, so
    // lower-case text stays in byte mode instead of being upper-cased.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1), &QRcode_free);
    if (!code)
        return std::nullopt;
    const int size = code->width;
    QByteArray modules(qsizetype(size) * size, 0);
    // Only the lowest bit tells dark from light; the library uses the higher bits for marks of its
    // own.
    for (qsizetype i = 0; i < modules.size(); ++i)
        modules[i] = (code->data[i] & 1) ? 1 : 0;
    return QrMatrix(size, std::move(modules));
}

QImage renderQr(const QrMatrix &matrix, int modulePixels, int quietModules, QColor dark, QColor light)
{
    if (matrix.isEmpty() || modulePixels < 1 || quietModules < 0)
        return {};
    // For 21 modules of 10 pixels with 4 quiet modules the side is (21 + 8) * 10 = 290 and the
    // code begins at 40. A dark run over modules 0 to 6 becomes one rectangle 70 pixels wide.
    const int side = (matrix.size() + 2 * quietModules) * modulePixels;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(light);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const int origin = quietModules * modulePixels;
    for (int y = 0; y < matrix.size(); ++y) {
        int x = 0;
        while (x < matrix.size()) {
            if (!matrix.isDark(x, y)) {
                ++x;
                continue;
            }
            const int start = x;
            // Ends one past the run, so x - start is its length and the outer loop goes on from
            // there.
            while (x < matrix.size() && matrix.isDark(x, y))
                ++x;
            painter.fillRect(origin + start * modulePixels, origin + y * modulePixels, (x - start) * modulePixels,
                             modulePixels, dark);
        }
    }
    return image;
}

} // namespace korvel
