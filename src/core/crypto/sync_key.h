#pragma once

#include "core/crypto/argument_error.h"
#include "core/crypto/base64url.h"
#include "core/crypto/key_derivation.h"
#include "core/crypto/secret_key.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace korvel {

// The 16-byte chain key every device of a sync chain shares. The server
// never sees it, only the proof derived by authKey(). Its text form never
// shows any byte of it.
class SyncKey {
public:
    static constexpr qsizetype length = 16;

    // Keeps its own copy; any length but 16 throws ArgumentError ("bytes",
    // "must be 16", the length).
    explicit SyncKey(QByteArray bytes);
    SyncKey(const SyncKey &) = default;
    SyncKey(SyncKey &&) noexcept = default;
    SyncKey &operator=(const SyncKey &) = default;
    SyncKey &operator=(SyncKey &&) noexcept = default;
    ~SyncKey();

    // 16 bytes from the secure random source.
    static SyncKey generate();
    // The key of a base64url text; a malformed text throws
    // std::invalid_argument, a wrong length ArgumentError.
    static SyncKey decode(const QString &text);
    // Like decode, but none for any malformed text or wrong length.
    static std::optional<SyncKey> fromEncoded(const QString &text);

    const QByteArray &bytes() const { return bytes_; }
    // Stored form: base64url without padding, 22 characters.
    QString encoded() const;

    // The proof of possession sent to the server: base64url of 32 derived
    // bytes, 43 characters.
    QString authKey() const;
    // The 32-byte key that encrypts records and covers.
    SecretKey dataKey() const;

    QString toString() const { return QStringLiteral("SyncKey(…)"); }
    bool operator==(const SyncKey &other) const;

private:
    SecretKey secret() const;
    QByteArray bytes_;
};

} // namespace korvel
