#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <optional>

namespace korvel::test {

// A HEIC picture (HEVC through libheif) of the size and colour; none when
// this libheif has no HEVC encoder.
std::optional<QByteArray> encodedHeic(QSize size, QColor colour = QColor(30, 140, 90));

} // namespace korvel::test
