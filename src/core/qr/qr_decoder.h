#pragma once

#include <QImage>
#include <QString>
#include <optional>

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

} // namespace korvel
