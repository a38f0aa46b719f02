/*
 * Turns one secret into further keys with HKDF, built on libsodium's HMAC-SHA-256. hkdfSha256
 * condenses the input key into a pseudorandom key, then stretches that block by block to the
 * wanted length. deriveKey takes the same path with an empty salt, so for a given secret the label
 * is what separates one derived key from another. The working buffers that held key material are
 * overwritten before the result is returned.
 */
#include "core/crypto/key_derivation.h"

#include "core/crypto/sodium_init.h"

#include <sodium.h>
#include <stdexcept>
#include <vector>

namespace korvel {

namespace {

constexpr int hashLength = crypto_auth_hmacsha256_BYTES;

const unsigned char *bytesOf(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char *>(view.data());
}

} // namespace

SecretKey hkdfSha256(const SecretKey &inputKey, QByteArrayView salt, QByteArrayView info,
                     int length)
{
    // The block number goes into each HMAC as one byte, so 255 blocks of 32 bytes, 8160 in all, is
    // the limit.
    if (length < 1 || length > 255 * hashLength)
        throw std::invalid_argument("HKDF output length out of range");
    ensureSodium();

    // Extract: PRK = HMAC(salt, IKM).
    unsigned char zeroSalt[hashLength] = {};
    const unsigned char *saltBytes = salt.isEmpty() ? zeroSalt : bytesOf(salt);
    const size_t saltLength = salt.isEmpty() ? sizeof zeroSalt : size_t(salt.size());
    unsigned char prk[hashLength];
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, saltBytes, saltLength);
    crypto_auth_hmacsha256_update(&state, inputKey.data(), size_t(inputKey.size()));
    crypto_auth_hmacsha256_final(&state, prk);

    // Expand: T(i) = HMAC(PRK, T(i-1) | info | i).
    std::vector<unsigned char> output(static_cast<size_t>(length));
    unsigned char block[hashLength];
    size_t written = 0;
    // For a length of 42, the first round yields 32 bytes, the second gives 10 of its 32, and the
    // loop ends.
    for (unsigned counter = 1; written < output.size(); ++counter) {
        crypto_auth_hmacsha256_init(&state, prk, sizeof prk);
        // The first block has no predecessor, so it is made from info and counter alone.
        if (counter > 1)
            crypto_auth_hmacsha256_update(&state, block, sizeof block);
        if (!info.isEmpty())
            crypto_auth_hmacsha256_update(&state, bytesOf(info), size_t(info.size()));
        const unsigned char c = static_cast<unsigned char>(counter);
        crypto_auth_hmacsha256_update(&state, &c, 1);
        crypto_auth_hmacsha256_final(&state, block);
        const size_t take = std::min(sizeof block, output.size() - written);
        std::copy(block, block + take, output.begin() + qsizetype(written));
        written += take;
    }

    // The result takes its own copy here, so this must come before the wiping below.
    SecretKey result(QByteArrayView(reinterpret_cast<const char *>(output.data()), length));
    sodium_memzero(output.data(), output.size());
    sodium_memzero(block, sizeof block);
    sodium_memzero(prk, sizeof prk);
    sodium_memzero(&state, sizeof state);
    return result;
}

SecretKey deriveKey(const SecretKey &secret, QByteArrayView label, int length)
{
    return hkdfSha256(secret, {}, label, length);
}

} // namespace korvel
