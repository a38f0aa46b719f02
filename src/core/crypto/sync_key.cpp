/*
 * Holds one 16-byte chain key and turns it into its other forms: base64url text for storage, a
 * proof for the server and a data key for encryption. The three factories all build the key
 * through the constructor, so its length check holds for each of them. They wipe their own byte
 * buffer after the key has taken its copy.
 */
#include "core/crypto/sync_key.h"

#include "core/crypto/crypto_labels.h"
#include "core/crypto/sodium_init.h"

#include <sodium.h>

namespace korvel {

SyncKey::SyncKey(QByteArray bytes)
{
    if (bytes.size() != length)
        throw ArgumentError(QStringLiteral("bytes"), QStringLiteral("must be 16"), bytes.size());
    // A deep copy, so no caller shares (or can change) the key's buffer.
    bytes_ = QByteArray(bytes.constData(), bytes.size());
    wipeBytes(bytes);
}

SyncKey::~SyncKey()
{
    wipeBytes(bytes_);
}

SyncKey SyncKey::generate()
{
    ensureSodium();
    QByteArray bytes(length, Qt::Uninitialized);
    randombytes_buf(bytes.data(), size_t(length));
    SyncKey key(bytes);
    wipeBytes(bytes);
    return key;
}

SyncKey SyncKey::decode(const QString &text)
{
    auto bytes = decodeBase64Url(text);
    if (!bytes)
        throw std::invalid_argument("invalid base64url text");
    SyncKey key(*bytes);
    wipeBytes(*bytes);
    return key;
}

std::optional<SyncKey> SyncKey::fromEncoded(const QString &text)
{
    auto bytes = decodeBase64Url(text);
    if (!bytes)
        return std::nullopt;
    // The length is tested before the constructor runs, so a text of 15 decoded bytes gives an
    // empty result here, where decode lets the ArgumentError out.
    std::optional<SyncKey> key;
    if (bytes->size() == length)
        key.emplace(*bytes);
    wipeBytes(*bytes);
    return key;
}

QString SyncKey::encoded() const
{
    return encodeBase64Url(bytes_);
}

SecretKey SyncKey::secret() const
{
    return SecretKey(bytes_);
}

QString SyncKey::authKey() const
{
    // The label keeps this value apart from dataKey(), which derives from the same secret.
    const SecretKey derived = deriveKey(secret(), crypto_labels::bytes(crypto_labels::authentication));
    return encodeBase64Url(QByteArrayView(reinterpret_cast<const char *>(derived.data()), derived.size()));
}

SecretKey SyncKey::dataKey() const
{
    return deriveKey(secret(), crypto_labels::bytes(crypto_labels::data));
}

bool SyncKey::operator==(const SyncKey &other) const
{
    // The size test comes first because sodium_memcmp reads the same count from both buffers, and
    // a moved-from key is empty.
    ensureSodium();
    return bytes_.size() == other.bytes_.size()
        && sodium_memcmp(bytes_.constData(), other.bytes_.constData(), size_t(bytes_.size())) == 0;
}

} // namespace korvel
