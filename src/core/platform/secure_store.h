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

// The platform's secure key-value store (keychain). Values never go to logs.
class SecureStore {
public:
    virtual ~SecureStore() = default;
    // None when there is no entry; throws SecureStoreError when the store fails.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Deleting a missing entry is not an error.
    virtual QCoro::Task<void> remove(QString key) = 0;
    // False when secrets live in memory for this run only (no keyring).
    virtual bool isPersistent() const = 0;
};

} // namespace korvel
