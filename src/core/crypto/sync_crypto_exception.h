#pragma once

#include <QString>
#include <stdexcept>

namespace korvel {

// The one failure of opening sealed data. Its message is one of the fixed
// texts below and never contains key material or plaintext.
class SyncCryptoException : public std::runtime_error {
public:
    explicit SyncCryptoException(QString message)
        : std::runtime_error(message.toStdString())
        , message_(std::move(message))
    {
    }

    const QString &message() const { return message_; }
    QString toString() const { return QStringLiteral("SyncCryptoException(") + message_ + u')'; }

    static inline const QString tooShort = QStringLiteral("too short");
    static inline const QString authenticationFailed = QStringLiteral("authentication failed");
    static inline const QString invalidBase64 = QStringLiteral("invalid base64");
    static inline const QString invalidRecord = QStringLiteral("invalid record");
    static inline const QString notAnEncryptedRecord = QStringLiteral("not an encrypted record");
    static inline const QString invalidKey = QStringLiteral("invalid key");

private:
    QString message_;
};

} // namespace korvel
