#include "core/crypto/base64url.h"

#include <array>

namespace korvel {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::array<qint8, 128> decodeTable()
{
    std::array<qint8, 128> table{};
    for (auto &v : table)
        v = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = qint8(i);
    table['+'] = 62;
    table['/'] = 63;
    return table;
}

constexpr auto table = decodeTable();

} // namespace

QString encodeBase64Url(QByteArrayView bytes)
{
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    QString out(((n + 2) / 3) * 4, Qt::Uninitialized);
    QChar *o = out.data();
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        const quint32 v = (quint32(in[i]) << 16) | (quint32(in[i + 1]) << 8) | in[i + 2];
        *o++ = QLatin1Char(alphabet[(v >> 18) & 63]);
        *o++ = QLatin1Char(alphabet[(v >> 12) & 63]);
        *o++ = QLatin1Char(alphabet[(v >> 6) & 63]);
        *o++ = QLatin1Char(alphabet[v & 63]);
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
    return out;
}

std::optional<QByteArray> decodeBase64Url(const QString &text)
{
    const QString trimmed = text.trimmed();
    const QChar *chars = trimmed.constData();
    qsizetype length = trimmed.size();
    qsizetype padding = 0;
    while (length > 0 && chars[length - 1] == u'=') {
        --length;
        ++padding;
    }
    // One leftover character carries only 6 bits: no byte can end there.
    if (length % 4 == 1 || padding > 2)
        return std::nullopt;
    if (padding > 0 && (length + padding) % 4 != 0)
        return std::nullopt;

    QByteArray out(length * 3 / 4, Qt::Uninitialized);
    char *o = out.data();
    quint32 accumulator = 0;
    int bits = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = chars[i].unicode();
        const qint8 value = c < 128 ? table[c] : qint8(-1);
        if (value < 0)
            return std::nullopt;
        accumulator = (accumulator << 6) | quint32(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            *o++ = char((accumulator >> bits) & 0xFF);
        }
    }
    out.truncate(o - out.constData());
    return out;
}

} // namespace korvel
