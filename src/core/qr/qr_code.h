#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <optional>

namespace korvel {

// The modules of one QR code, row by row; true is dark.
class QrMatrix {
public:
    QrMatrix() = default;
    QrMatrix(int size, QByteArray modules);

    // Modules per side (21 for version 1, four more per version).
    int size() const { return size_; }
    bool isDark(int x, int y) const { return modules_.at(y * size_ + x) != 0; }
    bool isEmpty() const { return size_ == 0; }

    // The code of `text` in byte mode where needed, error correction level
    // L, the smallest version that holds it; none when it does not fit.
    static std::optional<QrMatrix> encode(const QString &text);

private:
    int size_ = 0;
    QByteArray modules_;
};

// The code drawn with square modules of `modulePixels` whole pixels, runs
// of dark modules as one rectangle so nothing shows between them, with
// `quietModules` light modules around it. Light is `light` (transparent by
// default).
QImage renderQr(const QrMatrix &matrix, int modulePixels, int quietModules = 0, QColor dark = Qt::black,
                QColor light = Qt::transparent);

} // namespace korvel
