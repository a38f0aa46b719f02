/*
 * Holds key bytes in a private vector and overwrites them before that storage is given up: on
 * destruction and in both assignments, where wipe runs before the vector can release its old
 * buffer. wipeBytes does the same for a QByteArray, but only when the array is the buffer's single
 * owner.
 */
#include "core/crypto/secret_key.h"

#include "core/crypto/sodium_init.h"

#include <sodium.h>

namespace korvel {

SecretKey::SecretKey(QByteArrayView bytes)
    : bytes_(reinterpret_cast<const unsigned char *>(bytes.data()),
             reinterpret_cast<const unsigned char *>(bytes.data()) + bytes.size())
{
}

SecretKey::SecretKey(const SecretKey &other) = default;

SecretKey &SecretKey::operator=(const SecretKey &other)
{
    // Without this test, assigning a key to itself would wipe the source before it is copied.
    if (this != &other) {
        wipe();
        bytes_ = other.bytes_;
    }
    return *this;
}

SecretKey &SecretKey::operator=(SecretKey &&other) noexcept
{
    if (this != &other) {
        wipe();
        bytes_ = std::move(other.bytes_);
        other.bytes_.clear();
    }
    return *this;
}

SecretKey::~SecretKey()
{
    wipe();
}

void SecretKey::wipe()
{
    if (!bytes_.empty())
        sodium_memzero(bytes_.data(), bytes_.size());
}

QByteArray SecretKey::extractBytes() const
{
    return QByteArray(reinterpret_cast<const char *>(bytes_.data()), size());
}

bool SecretKey::operator==(const SecretKey &other) const
{
    ensureSodium();
    // An empty vector may return a null pointer, so emptiness is tested before the comparison; two
    // empty keys are equal.
    return bytes_.size() == other.bytes_.size()
        && (bytes_.empty() || sodium_memcmp(bytes_.data(), other.bytes_.data(), bytes_.size()) == 0);
}

void wipeBytes(QByteArray &bytes)
{
    // Writing through data() of a shared array would detach and wipe only
    // the fresh copy; leave shared buffers to their other owners.
    if (bytes.isDetached() && !bytes.isEmpty())
        sodium_memzero(bytes.data(), size_t(bytes.size()));
}

} // namespace korvel
