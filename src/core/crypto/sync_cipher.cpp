#include "core/crypto/sync_cipher.h"

#include "core/crypto/base64url.h"
#include "core/crypto/crypto_labels.h"
#include "core/crypto/sodium_init.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringDecoder>
#include <sodium.h>
#include <stdexcept>

namespace korvel {

namespace {

static_assert(boxNonceLength == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
static_assert(boxTagLength == crypto_aead_xchacha20poly1305_ietf_ABYTES);

const QString recordPrefix = QStringLiteral("e1.");

const unsigned char *bytesOf(QByteArrayView view)
{
    // libsodium accepts empty inputs but wants a valid pointer.
    static const unsigned char empty = 0;
    return view.isEmpty() ? &empty : reinterpret_cast<const unsigned char *>(view.data());
}

void requireKey(const SecretKey &key)
{
    if (key.size() != crypto_aead_xchacha20poly1305_ietf_KEYBYTES)
        throw std::invalid_argument("the box key must be 32 bytes");
}

bool isStrictUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace

QByteArray sealBox(const SecretKey &key, QByteArrayView plaintext, QByteArrayView associatedData)
{
    requireKey(key);
    ensureSodium();
    QByteArray box(boxMinimumLength + plaintext.size(), Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(box.data());
    randombytes_buf(out, boxNonceLength);
    unsigned long long cipherLength = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        out + boxNonceLength, &cipherLength, bytesOf(plaintext), size_t(plaintext.size()),
        bytesOf(associatedData), size_t(associatedData.size()), nullptr, out, key.data());
    Q_ASSERT(qsizetype(cipherLength) == plaintext.size() + boxTagLength);
    return box;
}

QByteArray openBox(const SecretKey &key, QByteArrayView sealed, QByteArrayView associatedData)
{
    requireKey(key);
    if (sealed.size() < boxMinimumLength)
        throw SyncCryptoException(SyncCryptoException::tooShort);
    ensureSodium();
    const auto *in = reinterpret_cast<const unsigned char *>(sealed.data());
    QByteArray plaintext(sealed.size() - boxMinimumLength, Qt::Uninitialized);
    unsigned long long plainLength = 0;
    const int result = crypto_aead_xchacha20poly1305_ietf_decrypt(
        reinterpret_cast<unsigned char *>(plaintext.data()), &plainLength, nullptr,
        in + boxNonceLength, size_t(sealed.size() - boxNonceLength),
        bytesOf(associatedData), size_t(associatedData.size()), in, key.data());
    if (result != 0)
        throw SyncCryptoException(SyncCryptoException::authenticationFailed);
    return plaintext;
}

QByteArray recordAssociatedData(const QString &collection, const QString &id)
{
    const QByteArray collectionBytes = collection.toUtf8();
    const QByteArray idBytes = id.toUtf8();
    const QByteArrayView label = crypto_labels::bytes(crypto_labels::record);
    QByteArray ad;
    ad.reserve(label.size() + collectionBytes.size() + idBytes.size() + 2);
    ad.append(label).append('\0').append(collectionBytes).append('\0').append(idBytes);
    return ad;
}

SyncCipher::SyncCipher(SecretKey dataKey)
    : dataKey_(std::move(dataKey))
{
}

SyncCipher SyncCipher::forKey(const SyncKey &key)
{
    return SyncCipher(key.dataKey());
}

QString SyncCipher::encryptRecord(const QString &collection, const QString &id,
                                  const QJsonObject &data) const
{
    const QByteArray json = QJsonDocument(data).toJson(QJsonDocument::Compact);
    const QByteArray box = sealBox(dataKey_, json, recordAssociatedData(collection, id));
    return recordPrefix + encodeBase64Url(box);
}

QJsonObject SyncCipher::decryptRecord(const QString &collection, const QString &id,
                                      const QJsonValue &data) const
{
    if (!data.isString())
        throw SyncCryptoException(SyncCryptoException::notAnEncryptedRecord);
    const QString text = data.toString();
    if (!text.startsWith(recordPrefix))
        throw SyncCryptoException(SyncCryptoException::notAnEncryptedRecord);
    const std::optional<QByteArray> box = decodeBase64Url(text.sliced(recordPrefix.size()));
    if (!box)
        throw SyncCryptoException(SyncCryptoException::invalidBase64);
    const QByteArray plaintext = openBox(dataKey_, *box, recordAssociatedData(collection, id));

    // Qt's JSON reader would skip a byte-order mark and is lenient about
    // broken UTF-8; a record is exactly UTF-8 JSON text of an object.
    if (!isStrictUtf8(plaintext) || plaintext.startsWith("\xEF\xBB\xBF"))
        throw SyncCryptoException(SyncCryptoException::invalidRecord);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(plaintext, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw SyncCryptoException(SyncCryptoException::invalidRecord);
    return document.object();
}

QByteArray SyncCipher::encryptBlob(QByteArrayView bytes) const
{
    return sealBox(dataKey_, bytes, crypto_labels::bytes(crypto_labels::blob));
}

QByteArray SyncCipher::decryptBlob(QByteArrayView sealed) const
{
    return openBox(dataKey_, sealed, crypto_labels::bytes(crypto_labels::blob));
}

} // namespace korvel
