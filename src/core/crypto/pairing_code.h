#pragma once

#include "core/crypto/sync_key.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace korvel {

// offer: shown by a device of the chain; request: shown by a new device.
enum class PairingRole { offer, request };

QString toString(PairingRole role);

// A one-time secret shown as a QR code. Both devices derive from it the
// pairing id (which names the pairing on the server) and the pairing key
// (which seals the chain key for the other device). The server only relays
// the id and the sealed text.
class PairingCode {
public:
    static constexpr qsizetype secretLength = 16;

    // Keeps its own copy; any secret length but 16 throws ArgumentError
    // ("secret", "must be 16", the length).
    PairingCode(PairingRole role, QByteArray secret);
    PairingCode(const PairingCode &) = default;
    PairingCode(PairingCode &&) noexcept = default;
    PairingCode &operator=(const PairingCode &) = default;
    PairingCode &operator=(PairingCode &&) noexcept = default;
    ~PairingCode();

    static PairingCode generate(PairingRole role);
    // The code of a pairing code text; none for anything malformed.
    static std::optional<PairingCode> parse(const QString &text);

    PairingRole role() const { return role_; }
    const QByteArray &secret() const { return secret_; }

    // "KORVEL:PAIR:1:" + role letter + ":" + base32 of the secret (42
    // characters).
    QString text() const;
    // base64url of 16 bytes derived from the secret (22 characters); the
    // same for both roles.
    QString id() const;
    // The chain key sealed under the pairing key, as base64url (75
    // characters).
    QString seal(const SyncKey &key) const;
    // The chain key inside a seal. Throws SyncCryptoException: "invalid
    // base64", "too short", "authentication failed" or "invalid key".
    SyncKey open(const QString &sealed) const;

    QString toString() const;
    bool operator==(const PairingCode &other) const;

private:
    SecretKey pairingKey() const;
    PairingRole role_;
    QByteArray secret_;
};

} // namespace korvel
