#pragma once

#include "core/crypto/secret_key.h"
#include "core/crypto/sync_crypto_exception.h"
#include "core/crypto/sync_key.h"
#include "core/json/ordered_json.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace korvel {

// Sealed layout shared by records, cover blobs and the pairing seal:
// nonce (24) | ciphertext | Poly1305 tag (16), XChaCha20-Poly1305.
inline constexpr qsizetype boxNonceLength = 24;
inline constexpr qsizetype boxTagLength = 16;
inline constexpr qsizetype boxMinimumLength = boxNonceLength + boxTagLength;

// Seals under a 32-byte key with a fresh random nonce.
QByteArray sealBox(const SecretKey &key, QByteArrayView plaintext, QByteArrayView associatedData);

// Opens a box: "too short" below 40 bytes, "authentication failed" when the
// tag does not verify (wrong key, wrong associated data, altered bytes).
QByteArray openBox(const SecretKey &key, QByteArrayView sealed, QByteArrayView associatedData);

// Encrypts and decrypts records and cover blobs with a chain's data key.
// Immutable once built, so one instance may serve any number of callers on
// any thread. Deriving the data key costs two HMACs per key: build one per
// chain key and keep it.
class SyncCipher {
public:
    static SyncCipher forKey(const SyncKey &key);

    // "e1." + base64url of the box of the object's compact JSON text, bound
    // to the collection and id through the associated data.
    QString encryptRecord(const QString &collection, const QString &id,
                          const QJsonObject &data) const;
    // The object sealed by encryptRecord for this collection and id. Throws
    // SyncCryptoException.
    QJsonObject decryptRecord(const QString &collection, const QString &id,
                              const QJsonValue &data) const;
    QJsonObject decryptRecord(const QString &collection, const QString &id,
                              const QString &text) const;

    // The same record form for JSON text the caller wrote itself, so that a
    // fixed key order reaches the other devices as written.
    QString encryptRecordJson(const QString &collection, const QString &id, QByteArrayView json) const;
    // The object sealed for this collection and id, read with its key order
    // and number forms kept. Throws SyncCryptoException like decryptRecord.
    OrderedJson decryptRecordJson(const QString &collection, const QString &id, const QString &text) const;

    // Raw box of a cover file, and its contents back.
    QByteArray encryptBlob(QByteArrayView bytes) const;
    QByteArray decryptBlob(QByteArrayView sealed) const;

    QString toString() const { return QStringLiteral("SyncCipher(…)"); }

private:
    explicit SyncCipher(SecretKey dataKey);
    // The opened plaintext: strict UTF-8 without a byte-order mark.
    QByteArray openRecord(const QString &collection, const QString &id, const QString &text) const;
    SecretKey dataKey_;
};

// The associated data of a record: record label, NUL, collection, NUL, id.
QByteArray recordAssociatedData(const QString &collection, const QString &id);

} // namespace korvel
