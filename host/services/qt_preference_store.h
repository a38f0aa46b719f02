#pragma once

#include "core/platform/key_value_store.h"

#include <QHash>
#include <QObject>
#include <QThread>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace korvel {

class PreferenceFile;

// Preferences in one ini file: AppPaths::preferencesFile() when set, else
// the default location of organisation "Korvel", application "korvel".
// Reads come from an in-memory cache; writes update the cache at once and
// reach the file on a writer thread, one at a time in the order issued, each
// putting the whole file in place only once it is wholly on disk. A write
// that fails changes neither the file nor, once it has failed, the cache:
// readers see what is stored (and what later writes still under way set).
class QtPreferenceStoreFactory final : public PreferenceStoreFactory {
public:
    // `filePath` empty: the default location.
    explicit QtPreferenceStoreFactory(QString filePath);
    QtPreferenceStoreFactory();
    ~QtPreferenceStoreFactory() override;

    QCoro::Task<std::shared_ptr<KeyValueStore>> open(QStringList allowedKeys) override;
    QCoro::Task<void> deleteAll() override;

private:
    std::shared_ptr<PreferenceFile> file_;
};

// The cache and the writer thread of one preference file; shared by every
// store opened from one factory.
class PreferenceFile final : public std::enable_shared_from_this<PreferenceFile> {
public:
    explicit PreferenceFile(QString filePath);
    ~PreferenceFile();

    // Reads the file into the cache once; fails when it cannot be read.
    QCoro::Task<void> load();
    const QHash<QString, QVariant> &cache() const { return cache_; }

    // Empty `value`: remove the key.
    QCoro::Task<void> write(QString key, QVariant value);
    QCoro::Task<void> removeAll();

private:
    struct Outcome {
        QString error; // empty on success
        StorageFailure failure;
        // On failure: the entries the file holds.
        QHash<QString, QVariant> stored;
    };
    // Runs `operation` on the writer thread.
    QCoro::Task<Outcome> submit(std::function<Outcome()> operation);
    // On the writer thread: the file's entries, read with QSettings.
    Outcome readAll(QHash<QString, QVariant> &values);
    // On the writer thread: `entries` as the whole new file.
    Outcome writeAll(const QHash<QString, QVariant> &entries) const;
    // On the writer thread: the file as stored, with `key` set to `value`
    // (removed when empty), or emptied when `key` is none.
    Outcome writeChange(std::optional<QString> key, QVariant value);
    // After a failed write: the cache's entry for `key` goes back to what
    // `stored` holds, unless a write issued later still decides it.
    void restore(const QString &key, const QHash<QString, QVariant> &stored);
    // On the writer thread: the settings object that reads the file.
    QSettings &settings();

    QString filePath_;
    QHash<QString, QVariant> cache_;
    // Writes issued and not answered yet, per key, and clears of every key.
    QHash<QString, int> pendingKeys_;
    int pendingClears_ = 0;
    bool loaded_ = false;
    // The entries the file holds, as far as this store knows; used on
    // thread_ only.
    QHash<QString, QVariant> stored_;
    QThread thread_;
    QObject *worker_ = nullptr;      // lives on thread_
    QSettings *settings_ = nullptr;  // used on thread_ only
    QObject replies_;                // lives on the owner's thread
};

} // namespace korvel
