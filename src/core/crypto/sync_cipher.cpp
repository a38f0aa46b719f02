/*
 * Encrypts sync records and cover blobs with XChaCha20-Poly1305 and opens them again. sealBox and
 * openBox work on a box of nonce, ciphertext and tag, and SyncCipher calls them with its data key.
 * A record goes from JSON bytes to a box bound to its collection and id, then to base64url text
 * behind a prefix; openRecord undoes these steps, and the decrypt methods parse what it returns.
 * Blobs stay binary and share one fixed label. Sealed input that is refused raises
 * SyncCryptoException.
 */
#include "core/crypto/sync_cipher.h"

#include "core/crypto/base64url.h"
#include "core/crypto/crypto_labels.h"
#include "core/crypto/sodium_init.h"
#include "core/json/json_date.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <sodium.h>
#include <cstring>
#include <stdexcept>

namespace korvel {

namespace {

// The libsodium calls below take no length for the nonce or the tag, so constants that disagree
// with the library must stop the build.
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
    // libsodium reads 32 bytes from the key pointer without being told a length; a shorter key
    // would be read past its end.
    if (key.size() != crypto_aead_xchacha20poly1305_ietf_KEYBYTES)
        throw std::invalid_argument("the box key must be 32 bytes");
}

// Well-formed UTF-8 only: no overlong forms, no surrogates, nothing above
// U+10FFFF, no truncated sequence.
bool isStrictUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        // ASCII runs are the common case: check eight bytes at a time.
        while (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            // A set top bit marks a byte outside ASCII. The pointer then stays at the start of
            // these eight bytes, and the code below steps up to that byte one at a time.
            if (word & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p == end)
            break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        // Range allowed for the second byte, narrowed below for four lead bytes. ED A0 80 would
        // encode a surrogate: after ED the upper bound is 9F, so A0 is refused.
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0)
                low = 0xA0; // overlong
            else if (c == 0xED)
                high = 0x9F; // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0)
                low = 0x90; // overlong
            else if (c == 0xF4)
                high = 0x8F; // above U+10FFFF
        } else {
            // Reached by 80 to BF, which cannot start a character, by C0 and C1, which could only
            // begin overlong forms, and by F5 to FF.
            return false;
        }
        // The lead byte and its followers must all be present before they are read. With E2 82 at
        // the end, 2 bytes remain and extra is 2, so the text is refused as truncated.
        if (end - p <= extra)
            return false;
        if (p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i <= extra; ++i)
            if ((p[i] & 0xC0) != 0x80)
                return false;
        p += extra + 1;
    }
    return true;
}

} // namespace

QByteArray sealBox(const SecretKey &key, QByteArrayView plaintext, QByteArrayView associatedData)
{
    requireKey(key);
    ensureSodium();
    QByteArray box(boxMinimumLength + plaintext.size(), Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(box.data());
    // Each box gets a fresh random nonce, stored in front where openBox finds it. Sealing the same
    // plaintext twice therefore gives different boxes.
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
    // The length passed covers ciphertext and tag together. A wrong key, different associated data
    // or a changed byte makes the call return non-zero, and the plaintext buffer is then dropped,
    // not returned.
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
    // The NUL between the names keeps their boundary: collection "ab" with id "c" gives other
    // bytes than "a" with "bc". Changing this layout would make existing records fail
    // authentication.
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
    return encryptRecordJson(collection, id, QJsonDocument(data).toJson(QJsonDocument::Compact));
}

// Seals the bytes as given, without parsing them. The caller must pass the UTF-8 text of a JSON
// object, since the decrypt methods refuse other content as an invalid record.
QString SyncCipher::encryptRecordJson(const QString &collection, const QString &id, QByteArrayView json) const
{
    const QByteArray box = sealBox(dataKey_, json, recordAssociatedData(collection, id));
    QString text;
    // Reserves the padded base64 length, which is never too small: a box of 41 bytes reserves 56
    // characters after the prefix and uses 55.
    text.reserve(recordPrefix.size() + (box.size() + 2) / 3 * 4);
    text.append(recordPrefix);
    appendBase64Url(text, box);
    return text;
}

QJsonObject SyncCipher::decryptRecord(const QString &collection, const QString &id,
                                      const QJsonValue &data) const
{
    // A JSON null, number or object cannot hold sealed text, so it is refused before any decoding.
    if (!data.isString())
        throw SyncCryptoException(SyncCryptoException::notAnEncryptedRecord);
    return decryptRecord(collection, id, data.toString());
}

QByteArray SyncCipher::openRecord(const QString &collection, const QString &id, const QString &text) const
{
    if (!text.startsWith(recordPrefix))
        throw SyncCryptoException(SyncCryptoException::notAnEncryptedRecord);
    const std::optional<QByteArray> box =
        decodeBase64Url(QStringView(text).sliced(recordPrefix.size()));
    if (!box)
        throw SyncCryptoException(SyncCryptoException::invalidBase64);
    // Collection and id must be those used for encryption; a record stored under another id fails
    // authentication here.
    QByteArray plaintext = openBox(dataKey_, *box, recordAssociatedData(collection, id));

    // A record is exactly UTF-8 JSON text of an object; Qt's JSON reader
    // would silently skip a leading byte-order mark, so check the bytes first.
    if (!isStrictUtf8(plaintext) || plaintext.startsWith("\xEF\xBB\xBF"))
        throw SyncCryptoException(SyncCryptoException::invalidRecord);
    return plaintext;
}

QJsonObject SyncCipher::decryptRecord(const QString &collection, const QString &id,
                                      const QString &text) const
{
    const QByteArray plaintext = openRecord(collection, id, text);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(plaintext, &error);
    // Valid JSON is not enough: a top-level array is refused as well.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw SyncCryptoException(SyncCryptoException::invalidRecord);
    return document.object();
}

OrderedJson SyncCipher::decryptRecordJson(const QString &collection, const QString &id, const QString &text) const
{
    const QByteArray plaintext = openRecord(collection, id, text);
    OrderedJson object;
    try {
        object = OrderedJson::parse(plaintext);
    } catch (const FormatException &) {
        // Turns the parser's own exception into the one decryptRecord throws, so callers handle a
        // single error type for bad content.
        throw SyncCryptoException(SyncCryptoException::invalidRecord);
    }
    if (!object.isObject())
        throw SyncCryptoException(SyncCryptoException::invalidRecord);
    return object;
}

QByteArray SyncCipher::encryptBlob(QByteArrayView bytes) const
{
    // The label differs from the start of a record's associated data, so a record's box does not
    // open as a blob, nor a blob as a record, although both use the same key.
    return sealBox(dataKey_, bytes, crypto_labels::bytes(crypto_labels::blob));
}

QByteArray SyncCipher::decryptBlob(QByteArrayView sealed) const
{
    // Returns the bytes as they were sealed, with no check of their content; an empty blob comes
    // back as an empty array.
    return openBox(dataKey_, sealed, crypto_labels::bytes(crypto_labels::blob));
}

} // namespace korvel
