/*
 * Hands the grey pixels of a picture to ZXing-C++ and returns the text of at most one QR code. A
 * null picture, no valid code and a code with empty text all give none.
 */
#include "core/qr/qr_decoder.h"

// UTF-8 text from the reader (its default is changing to it).
#define ZX_USE_UTF8 1

#include <ZXing/ReadBarcode.h>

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
    // The view borrows the pixels, so `grey` must live until the read is done. The row length is
    // passed because QImage pads rows: 101 grey pixels normally take 104 bytes.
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

} // namespace korvel
