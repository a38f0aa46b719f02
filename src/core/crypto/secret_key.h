#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <vector>

namespace korvel {

// Key material held in its own buffer, wiped when the value goes away. Its
// text form never shows the bytes.
class SecretKey {
public:
    SecretKey() = default;
    explicit SecretKey(QByteArrayView bytes);
    SecretKey(const SecretKey &other);
    SecretKey(SecretKey &&other) noexcept = default;
    SecretKey &operator=(const SecretKey &other);
    SecretKey &operator=(SecretKey &&other) noexcept;
    ~SecretKey();

    const unsigned char *data() const { return bytes_.data(); }
    qsizetype size() const { return qsizetype(bytes_.size()); }
    // A copy of the bytes for a caller that must hand them on; the caller
    // owns the wiping of that copy.
    QByteArray extractBytes() const;

    bool operator==(const SecretKey &other) const;
    QString toString() const { return QStringLiteral("SecretKey(…)"); }

private:
    void wipe();
    std::vector<unsigned char> bytes_;
};

// Overwrites a buffer this code owns alone (a detached QByteArray).
void wipeBytes(QByteArray &bytes);

} // namespace korvel
