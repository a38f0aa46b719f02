/*
 * Carries a 16-byte random secret between two devices as upper-case text and derives from it what
 * both sides need. generate or parse yields a code, and text writes it in the form parse reads. id
 * and pairingKey run the secret through deriveKey under different labels; neither mixes in the
 * role, so both sides reach the same values. seal encrypts a chain key under the pairing key, and
 * open reverses that on a device holding the same secret.
 */
#include "core/crypto/pairing_code.h"

#include "core/crypto/base64url.h"
#include "core/crypto/crypto_labels.h"
#include "core/crypto/sodium_init.h"
#include "core/crypto/sync_cipher.h"

#include <sodium.h>

namespace korvel {

namespace {

const QString prefix = QStringLiteral("KORVEL:PAIR:1:");
constexpr char base32Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

QString encodeBase32(const QByteArray &bytes)
{
    QString out;
    out.reserve((bytes.size() * 8 + 4) / 5);
    quint32 accumulator = 0;
    int bits = 0;
    for (const char byte : bytes) {
        accumulator = (accumulator << 8) | quint8(byte);
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out.append(QLatin1Char(base32Alphabet[(accumulator >> bits) & 31]));
        }
    }
    // 16 bytes are 128 bits: 25 characters use up 125, and the last 3 bits are shifted left by 2
    // to fill a 26th character.
    if (bits > 0)
        out.append(QLatin1Char(base32Alphabet[(accumulator << (5 - bits)) & 31]));
    return out;
}

// Leftover bits after the last whole byte are dropped unchecked.
std::optional<QByteArray> decodeBase32(QStringView text)
{
    QByteArray out;
    out.reserve(text.size() * 5 / 8);
    quint32 accumulator = 0;
    int bits = 0;
    for (const QChar c : text) {
        int value;
        if (c >= u'A' && c <= u'Z')
            value = c.unicode() - u'A';
        else if (c >= u'2' && c <= u'7')
            value = c.unicode() - u'2' + 26;
        else
            return std::nullopt;
        // At most 7 bits are still waiting here, so 12 are pending after the shift at most; older
        // bits pushed out at the top were already written.
        accumulator = (accumulator << 5) | quint32(value);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.append(char((accumulator >> bits) & 0xFF));
        }
    }
    return out;
}

QByteArrayView viewOf(const SecretKey &key)
{
    return QByteArrayView(reinterpret_cast<const char *>(key.data()), key.size());
}

} // namespace

QString toString(PairingRole role)
{
    return role == PairingRole::offer ? QStringLiteral("PairingRole.offer")
                                      : QStringLiteral("PairingRole.request");
}

PairingCode::PairingCode(PairingRole role, QByteArray secret)
    : role_(role)
{
    if (secret.size() != secretLength)
        throw ArgumentError(QStringLiteral("secret"), QStringLiteral("must be 16"), secret.size());
    // Makes a deep copy, so the member shares no buffer with the caller's array and wiping one
    // leaves the other intact.
    secret_ = QByteArray(secret.constData(), secret.size());
    wipeBytes(secret);
}

PairingCode::~PairingCode()
{
    // Copies of a code share this buffer, and wipeBytes skips a shared one, so the last holder
    // does the wiping.
    wipeBytes(secret_);
}

PairingCode PairingCode::generate(PairingRole role)
{
    ensureSodium();
    QByteArray secret(secretLength, Qt::Uninitialized);
    randombytes_buf(secret.data(), size_t(secretLength));
    PairingCode code(role, secret);
    // The constructor's own wipe skips its parameter while this array shares the buffer. Here the
    // array is the sole owner again, so the bytes are overwritten.
    wipeBytes(secret);
    return code;
}

std::optional<PairingCode> PairingCode::parse(const QString &text)
{
    // Upper-casing lets a text typed in lower case match the prefix, the role letter and the
    // base32 alphabet.
    const QString normalized = text.trimmed().toUpper();
    if (!normalized.startsWith(prefix))
        return std::nullopt;
    const QStringView rest = QStringView(normalized).sliced(prefix.size());
    const qsizetype separator = rest.indexOf(u':');
    // Exactly one colon may follow the prefix: the one between role letter and secret.
    if (separator < 0 || rest.indexOf(u':', separator + 1) >= 0)
        return std::nullopt;
    const QStringView letter = rest.first(separator);
    PairingRole role;
    if (letter == u"O")
        role = PairingRole::offer;
    else if (letter == u"R")
        role = PairingRole::request;
    else
        return std::nullopt;
    std::optional<QByteArray> secret = decodeBase32(rest.sliced(separator + 1));
    // 25 characters carry only 125 bits, which decode to 15 bytes and are refused here.
    if (!secret || secret->size() != secretLength) {
        if (secret)
            wipeBytes(*secret);
        return std::nullopt;
    }
    PairingCode code(role, *secret);
    wipeBytes(*secret);
    return code;
}

QString PairingCode::text() const
{
    return prefix + (role_ == PairingRole::offer ? u'O' : u'R') + u':' + encodeBase32(secret_);
}

QString PairingCode::id() const
{
    const SecretKey id = deriveKey(SecretKey(secret_), crypto_labels::bytes(crypto_labels::pairingId), 16);
    return encodeBase64Url(viewOf(id));
}

SecretKey PairingCode::pairingKey() const
{
    return deriveKey(SecretKey(secret_), crypto_labels::bytes(crypto_labels::pairingKey));
}

QString PairingCode::seal(const SyncKey &key) const
{
    return encodeBase64Url(sealBox(pairingKey(), key.bytes(), crypto_labels::bytes(crypto_labels::pairing)));
}

SyncKey PairingCode::open(const QString &sealed) const
{
    const std::optional<QByteArray> box = decodeBase64Url(sealed);
    if (!box)
        throw SyncCryptoException(SyncCryptoException::invalidBase64);
    QByteArray plaintext = openBox(pairingKey(), *box, crypto_labels::bytes(crypto_labels::pairing));
    // A box can authenticate and still hold something of another length, so the size is checked
    // before a key is built.
    if (plaintext.size() != SyncKey::length) {
        wipeBytes(plaintext);
        throw SyncCryptoException(SyncCryptoException::invalidKey);
    }
    SyncKey key(plaintext);
    wipeBytes(plaintext);
    return key;
}

QString PairingCode::toString() const
{
    return role_ == PairingRole::offer ? QStringLiteral("PairingCode(offer, …)")
                                       : QStringLiteral("PairingCode(request, …)");
}

bool PairingCode::operator==(const PairingCode &other) const
{
    ensureSodium();
    // sodium_memcmp takes the same time wherever the bytes differ. It reads one count from both
    // buffers, so the sizes are compared first.
    return role_ == other.role_ && secret_.size() == other.secret_.size()
        && sodium_memcmp(secret_.constData(), other.secret_.constData(), size_t(secret_.size())) == 0;
}

} // namespace korvel
