#pragma once

#include "core/storage/storage_failure.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <stdexcept>

namespace korvel {

class PreferenceStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // A failure of the preference file itself, with what went wrong.
    PreferenceStoreError(const std::string &message, StorageFailure failure)
        : std::runtime_error(message)
        , failure_(std::move(failure))
    {
    }
    const std::optional<StorageFailure> &failure() const { return failure_; }

private:
    std::optional<StorageFailure> failure_;
};

// The preference store as one repository sees it: limited to its own keys,
// read synchronously from an in-memory cache, written asynchronously. Reading
// or writing a key outside the allow-list throws PreferenceStoreError.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;

    virtual std::optional<QString> getString(const QString &key) const = 0;
    virtual std::optional<qint64> getInt(const QString &key) const = 0;
    virtual std::optional<bool> getBool(const QString &key) const = 0;
    virtual std::optional<QStringList> getStringList(const QString &key) const = 0;
    virtual bool containsKey(const QString &key) const = 0;

    virtual QCoro::Task<void> setString(const QString &key, const QString &value) = 0;
    virtual QCoro::Task<void> setInt(const QString &key, qint64 value) = 0;
    virtual QCoro::Task<void> setBool(const QString &key, bool value) = 0;
    virtual QCoro::Task<void> setStringList(const QString &key, const QStringList &value) = 0;
    virtual QCoro::Task<void> remove(const QString &key) = 0;
    // Removes this store's own keys only.
    virtual QCoro::Task<void> clear() = 0;
};

class PreferenceStoreFactory {
public:
    virtual ~PreferenceStoreFactory() = default;
    // Opens the store limited to `allowedKeys`, its cache loaded.
    virtual QCoro::Task<std::shared_ptr<KeyValueStore>> open(QStringList allowedKeys) = 0;
    // Deletes every stored preference (the data wipe).
    virtual QCoro::Task<void> deleteAll() = 0;
};

} // namespace korvel
