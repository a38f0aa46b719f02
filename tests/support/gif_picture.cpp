/*
 * Assembles the bytes of a GIF file in the order the format fixes: header, screen size, palette,
 * one full-size image, trailer.
 */
#include "support/gif_picture.h"

namespace korvel::test {

QByteArray gifPicture(QSize size, const QByteArray &palette, int minimumCodeSize, const QByteArray &codes)
{
    QByteArray gif("GIF89a");
    const auto put16 = [&gif](int value) {
        gif += char(value & 0xFF);
        gif += char((value >> 8) & 0xFF);
    };
    put16(size.width());
    put16(size.height());
    int tableBits = 0;
    // Twelve palette bytes (four colours) stop at 1, since 3 << 2 is 12; the format reads that as
    // 2^(1+1) entries.
    while ((3 << (tableBits + 1)) < palette.size())
        ++tableBits;
    gif += char(0xF0 | tableBits);
    gif += char(0);
    gif += char(0);
    gif += palette;
    gif += char(0x2C);
    put16(0);
    put16(0);
    put16(size.width());
    put16(size.height());
    gif += char(0);
    gif += char(minimumCodeSize);
    // A block's length is one byte, hence 255.
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        gif += char(block.size());
        gif += block;
    }
    gif += char(0);
    gif += char(0x3B);
    return gif;
}

} // namespace korvel::test
