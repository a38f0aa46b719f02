#pragma once

#include <QByteArray>
#include <QSize>

namespace korvel::test {

// A GIF file of one picture (Qt writes none): `palette` the global colour
// table (three bytes a colour, a power of two of them), `codes` the picture's
// LZW codes as packed for `minimumCodeSize`.
QByteArray gifPicture(QSize size, const QByteArray &palette, int minimumCodeSize, const QByteArray &codes);

} // namespace korvel::test
