#pragma once

#include "core/crypto/pairing_code.h"
#include "core/time/clock.h"

#include <QJsonObject>
#include <QString>
#include <memory>
#include <optional>

namespace korvel {

// One device session of the chain as the server lists it.
struct SyncDevice {
    QString id;
    std::optional<QString> deviceName;
    Instant createdAt;
    Instant lastUsedAt;
    // The session of this device.
    bool current = false;

    // One element of the server's device list; a missing or mistyped
    // required member throws ServeFormatException.
    static SyncDevice fromJson(const QJsonObject &json);

    bool operator==(const SyncDevice &) const = default;
    QString toString() const;
};

size_t qHash(const SyncDevice &device, size_t seed = 0);

// A pairing code this device shows, with its expiry. Held by shared pointer
// and compared by identity: a fresh code is a new object even if it looked
// the same. Its text form shows neither the secret nor the claim token.
struct ShownCode {
    PairingCode code;
    Instant expiresAt;
    // Only for a request shown by a device outside any chain.
    std::optional<QString> claimToken;

    QString toString() const { return QStringLiteral("ShownCode"); }
};

using ShownCodeRef = std::shared_ptr<const ShownCode>;

// Whether a new device has taken a shown offer.
struct OfferProgress {
    std::optional<QString> deviceName;
    bool done = false;
    bool operator==(const OfferProgress &) const = default;
};

} // namespace korvel
