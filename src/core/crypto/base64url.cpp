/*
 * Converts between bytes and URL-safe Base64 text, three bytes to four characters at a time, with
 * a shorter last group. Encoding writes no padding. Decoding is more lenient: it also takes the
 * standard alphabet, surrounding whitespace and correct padding, and yields nullopt for anything
 * else. Empty input gives an empty result in both directions.
 */
#include "core/crypto/base64url.h"

#include <array>

namespace korvel {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Maps an ASCII code to its 6-bit value, or to -1 outside the alphabet.
constexpr std::array<qint8, 128> decodeTable()
{
    std::array<qint8, 128> table{};
    for (auto &v : table)
        v = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = qint8(i);
    // The standard alphabet's two characters share the values of '-' and '_'.
    table['+'] = 62;
    table['/'] = 63;
    return table;
}

constexpr auto table = decodeTable();

} // namespace

void appendBase64Url(QString &out, QByteArrayView bytes)
{
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    const qsizetype start = out.size();
    // Sized for full groups, then cut to what was written: 4 bytes reserve 8 characters and use 6.
    out.resize(start + ((n + 2) / 3) * 4);
    QChar *o = out.data() + start;
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        // For "Man", v is 0x4D616E; its top six bits are 19, which is 'T', and the whole group
        // becomes "TWFu".
        const quint32 v = (quint32(in[i]) << 16) | (quint32(in[i + 1]) << 8) | in[i + 2];
        o[0] = QLatin1Char(alphabet[(v >> 18) & 63]);
        o[1] = QLatin1Char(alphabet[(v >> 12) & 63]);
        o[2] = QLatin1Char(alphabet[(v >> 6) & 63]);
        o[3] = QLatin1Char(alphabet[v & 63]);
        o += 4;
    }
    if (n - i == 1) {
        const quint32 v = quint32(in[i]) << 16;
        *o++ = QLatin1Char(alphabet[(v >> 18) & 63]);
        *o++ = QLatin1Char(alphabet[(v >> 12) & 63]);
    } else if (n - i == 2) {
        const quint32 v = (quint32(in[i]) << 16) | (quint32(in[i + 1]) << 8);
        *o++ = QLatin1Char(alphabet[(v >> 18) & 63]);
        *o++ = QLatin1Char(alphabet[(v >> 12) & 63]);
        *o++ = QLatin1Char(alphabet[(v >> 6) & 63]);
    }
    out.truncate(o - out.constData());
}

QString encodeBase64Url(QByteArrayView bytes)
{
    QString out;
    appendBase64Url(out, bytes);
    return out;
}

std::optional<QByteArray> decodeBase64Url(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    const char16_t *chars = trimmed.utf16();
    qsizetype length = trimmed.size();
    qsizetype padding = 0;
    while (length > 0 && chars[length - 1] == u'=') {
        --length;
        ++padding;
    }
    // One leftover character carries only 6 bits: no byte can end there.
    if (length % 4 == 1 || padding > 2)
        return std::nullopt;
    // Padding may be absent, but if present it must complete the group: "QQ" and "QQ==" pass,
    // "QQ=" does not.
    if (padding > 0 && (length + padding) % 4 != 0)
        return std::nullopt;

    // The bound check keeps characters beyond ASCII from indexing past the table.
    const auto value = [](char16_t c) -> qint32 { return c < 128 ? table[c] : -1; };
    // Six characters give 3 + 1 = 4 bytes. The buffer starts uninitialized, so the code below must
    // fill exactly this size.
    QByteArray out(length / 4 * 3 + (length % 4 ? length % 4 - 1 : 0), Qt::Uninitialized);
    char *o = out.data();
    qsizetype i = 0;
    for (; i + 4 <= length; i += 4) {
        const qint32 a = value(chars[i]), b = value(chars[i + 1]), c = value(chars[i + 2]),
                     d = value(chars[i + 3]);
        // An invalid character's -1 sets the sign bit, which survives the OR, so one test covers
        // all four.
        if ((a | b | c | d) < 0)
            return std::nullopt;
        const quint32 v = (quint32(a) << 18) | (quint32(b) << 12) | (quint32(c) << 6) | quint32(d);
        o[0] = char(v >> 16);
        o[1] = char(v >> 8);
        o[2] = char(v);
        o += 3;
    }
    // Two or three characters left: one or two bytes; their spare low bits
    // are not checked.
    if (i < length) {
        const qint32 a = value(chars[i]), b = value(chars[i + 1]);
        const qint32 c = length - i == 3 ? value(chars[i + 2]) : 0;
        if ((a | b | c) < 0)
            return std::nullopt;
        // "QQ" is 16 and 16, so v is 0x410000 and the byte is 0x41, 'A'. "QR" gives 0x411000 and
        // the same byte.
        const quint32 v = (quint32(a) << 18) | (quint32(b) << 12) | (quint32(c) << 6);
        *o++ = char(v >> 16);
        if (length - i == 3)
            *o++ = char(v >> 8);
    }
    Q_ASSERT(o == out.constData() + out.size());
    return out;
}

} // namespace korvel
