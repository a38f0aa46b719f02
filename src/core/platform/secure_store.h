#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>
#include <stdexcept>

namespace korvel {

// The store itself failed (locked, absent, refused) - not "no entry".
class SecureStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a secret written to the secure store now can count on.
enum class KeyringState {
    usable,  // kept, as far as is known
    missing, // no keyring: secrets live in memory for this run only
    locked,  // a keyring is there but did not keep a secret (locked, refused, silent)
};

// The platform's secure key-value store (keychain). Values never go to logs.
class SecureStore {
public:
    // The entry keepsSecrets() writes and deletes again.
    static inline const QString checkEntry = QStringLiteral("korvel.keyringCheck");

    virtual ~SecureStore() = default;
    // None when there is no entry; throws SecureStoreError when the store fails.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Deleting a missing entry is not an error.
    virtual QCoro::Task<void> remove(QString key) = 0;
    // Deletes an entry that must never be read again (the sign-in of a
    // device that left sync). Here as remove(); a store that cannot prove
    // the entry gone may owe its deletion instead (OwedKeyringWipe::guard).
    virtual QCoro::Task<void> removeForGood(QString key) { return remove(std::move(key)); }
    // False when secrets live in memory for this run only (no keyring).
    virtual bool isPersistent() const = 0;

    // Whether a secret written now is kept: writes a fresh value to
    // checkEntry, reads it back and deletes it. A locked keyring may answer
    // a read with "no entry", so only a value read back proves it. False as
    // well when secrets live in memory only. Never throws. The caller keeps
    // the store alive until it completes.
    virtual QCoro::Task<bool> keepsSecrets();
};

} // namespace korvel
