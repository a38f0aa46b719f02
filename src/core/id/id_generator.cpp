#include "core/id/id_generator.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <array>

namespace korvel {

namespace {
QString format(const std::array<quint8, 16> &bytes)
{
    static const char digits[] = "0123456789abcdef";
    QString text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.append(QLatin1Char('-'));
        text.append(QLatin1Char(digits[bytes[i] >> 4]));
        text.append(QLatin1Char(digits[bytes[i] & 0x0f]));
    }
    return text;
}

std::array<quint8, 16> randomBytes()
{
    std::array<quint32, 4> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    std::array<quint8, 16> bytes;
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}
} // namespace

UuidIdGenerator::UuidIdGenerator(UuidVersion version)
    : version_(version)
{
}

QString UuidIdGenerator::generate()
{
    return version_ == UuidVersion::v7 ? v7(QDateTime::currentMSecsSinceEpoch()) : v4();
}

QString UuidIdGenerator::v7(qint64 unixMillis)
{
    auto bytes = randomBytes();
    const quint64 millis = quint64(unixMillis) & 0xFFFFFFFFFFFFull;
    for (int i = 0; i < 6; ++i)
        bytes[i] = quint8(millis >> (8 * (5 - i)));
    bytes[6] = quint8(0x70 | (bytes[6] & 0x0f));
    bytes[8] = quint8(0x80 | (bytes[8] & 0x3f));
    return format(bytes);
}

QString UuidIdGenerator::v4()
{
    auto bytes = randomBytes();
    bytes[6] = quint8(0x40 | (bytes[6] & 0x0f));
    bytes[8] = quint8(0x80 | (bytes[8] & 0x3f));
    return format(bytes);
}

} // namespace korvel
