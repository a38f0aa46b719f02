#pragma once

#include <QImage>
#include <QString>
#include <optional>

class QVideoFrame;

namespace korvel {

// Reads QR codes from pictures. Implementations keep no state between
// calls and may be used from any thread.
class QrDecoder {
public:
    virtual ~QrDecoder() = default;
    // The text of the first QR code found in `image`, or none.
    virtual std::optional<QString> decode(const QImage &image) const = 0;
};

// ZXing-C++, QR codes only. Grey images are read as they are; others are
// turned grey first.
class ZXingQrDecoder final : public QrDecoder {
public:
    std::optional<QString> decode(const QImage &image) const override;
};

// The brightness of a camera frame as an 8-bit grey image: the Y plane of
// YUV frames copied as it is, other formats converted. A null image when the
// frame cannot be read. Slow enough to belong off the UI thread.
QImage luminanceImage(const QVideoFrame &frame);

} // namespace korvel
