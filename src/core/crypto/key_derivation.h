#pragma once

#include "core/crypto/secret_key.h"

#include <QByteArrayView>

namespace korvel {

// HKDF with HMAC-SHA-256 (RFC 5869). An empty salt stands for 32 zero bytes.
// `length` must lie in 1..8160 (255 blocks), else std::invalid_argument.
SecretKey hkdfSha256(const SecretKey &inputKey, QByteArrayView salt, QByteArrayView info,
                     int length);

// The program's key derivation: HKDF-SHA-256 of the secret without salt,
// with the label's bytes as info.
SecretKey deriveKey(const SecretKey &secret, QByteArrayView label, int length = 32);

} // namespace korvel
