#include "core/storage/owed_keyring_wipe.h"

#include "core/state/state_holder.h"

#include <QLoggingCategory>

namespace korvel {

namespace {

Q_LOGGING_CATEGORY(lcOwedWipe, "korvel.reset")

[[noreturn]] void notProven()
{
    throw SecureStoreError("the keyring is locked or refused access: its entries cannot be proven deleted");
}

// What the guard keeps between calls; shared with the running attempts.
struct Owed {
    std::shared_ptr<SecureStore> store;
    // The entries a wipe deletes.
    QStringList entries;
    std::shared_ptr<KeyValueStore> preferences;
    // A wipe's deletion is owed.
    bool wipe = false;
    // Entries deleted for good whose deletion is owed.
    QStringList left;
    // The last attempt failed: reads fail at once until one succeeds.
    bool failed = false;
    SingleFlight<void> attempt;

    bool owing() const { return wipe || !left.isEmpty(); }
};

// Deletes the owed entries once; each record goes once its entries are gone.
QCoro::Task<void> settle(std::shared_ptr<Owed> owed)
{
    const bool wipe = owed->wipe;
    const QStringList left = owed->left;
    QStringList due = wipe ? owed->entries : QStringList();
    for (const QString &entry : left) {
        if (!due.contains(entry))
            due << entry;
    }
    try {
        co_await OwedKeyringWipe::deleteEntries(owed->store, due);
    } catch (...) {
        owed->failed = true;
        throw;
    }
    owed->wipe = false;
    owed->failed = false;
    // An entry deleted for good meanwhile stays owed.
    for (const QString &entry : left)
        owed->left.removeAll(entry);
    try {
        if (wipe)
            co_await owed->preferences->remove(OwedKeyringWipe::preferenceKey);
        if (!left.isEmpty() && owed->left.isEmpty())
            co_await owed->preferences->remove(OwedKeyringWipe::owedEntriesKey);
        else if (!left.isEmpty())
            co_await owed->preferences->setStringList(OwedKeyringWipe::owedEntriesKey, owed->left);
    } catch (...) {
        // The next start deletes them again: nothing is lost.
        qCWarning(lcOwedWipe).noquote() << "The record of an owed keyring deletion stays:"
                                        << describeException(std::current_exception());
    }
}

class GuardedSecureStore final : public SecureStore {
public:
    explicit GuardedSecureStore(std::shared_ptr<Owed> owed)
        : owed_(std::move(owed))
    {
    }

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        auto owed = owed_;
        co_await settled(owed, false);
        co_return co_await owed->store->read(key);
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        auto owed = owed_;
        co_await settled(owed, true);
        co_await owed->store->write(key, value);
    }
    QCoro::Task<void> remove(QString key) override
    {
        auto owed = owed_;
        co_await settled(owed, true);
        co_await owed->store->remove(key);
    }
    QCoro::Task<void> removeForGood(QString key) override
    {
        auto owed = owed_;
        bool gone = false;
        try {
            co_await settled(owed, true);
            co_await OwedKeyringWipe::deleteEntries(owed->store, {key});
            gone = true;
        } catch (...) {
            qCDebug(lcOwedWipe).noquote() << "A keyring deletion is owed:"
                                          << describeException(std::current_exception());
        }
        if (gone)
            co_return;
        // Read no more in this run, and deleted before any use once the
        // keyring answers, in this run or a later one.
        owed->failed = true;
        if (!owed->left.contains(key))
            owed->left << key;
        co_await owed->preferences->setStringList(OwedKeyringWipe::owedEntriesKey, owed->left);
    }
    bool isPersistent() const override { return owed_->store->isPersistent(); }

private:
    static QCoro::Task<void> settled(std::shared_ptr<Owed> owed, bool tryAgain)
    {
        if (!owed->owing())
            co_return;
        if (owed->failed && !tryAgain && !owed->attempt.isRunning()) {
            if (owed->store->isPersistent())
                notProven();
            co_return;
        }
        try {
            co_await owed->attempt.run([owed] { return settle(owed); });
        } catch (...) {
            // Without a keyring nothing it holds can be reached: this run's
            // memory is all there is.
            if (owed->store->isPersistent())
                throw;
        }
    }

    std::shared_ptr<Owed> owed_;
};

} // namespace

const QString OwedKeyringWipe::preferenceKey = QStringLiteral("wipe.keyringOwed");
const QString OwedKeyringWipe::owedEntriesKey = QStringLiteral("keyring.owedEntries");

QCoro::Task<void> OwedKeyringWipe::deleteEntries(std::shared_ptr<SecureStore> store, QStringList entries)
{
    if (!store)
        throw SecureStoreError("no secure store");
    // Proven before: a deletion that a locked keyring answers with "no
    // entry" says nothing.
    const bool keptBefore = co_await store->keepsSecrets();
    if (!keptBefore && store->isPersistent())
        notProven();
    // Only this program's own entries, by name: the keyring may hold other
    // programs' secrets.
    std::exception_ptr failure;
    for (const QString &entry : entries) {
        try {
            co_await store->remove(entry);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    // And after: a keyring locked meanwhile answered the deletions as well.
    if (keptBefore && !co_await store->keepsSecrets() && store->isPersistent())
        notProven();
}

QCoro::Task<void> OwedKeyringWipe::remember(PreferenceStoreFactory &preferences)
{
    try {
        const std::shared_ptr<KeyValueStore> store = co_await preferences.open({preferenceKey});
        co_await store->setBool(preferenceKey, true);
    } catch (...) {
        qCWarning(lcOwedWipe).noquote() << "The keyring entries a data wipe could not delete are not recorded:"
                                        << describeException(std::current_exception());
    }
}

QCoro::Task<std::shared_ptr<SecureStore>> OwedKeyringWipe::guard(std::shared_ptr<SecureStore> store, QStringList entries,
                                                                 PreferenceStoreFactory &preferences)
{
    auto owed = std::make_shared<Owed>();
    owed->store = std::move(store);
    owed->entries = std::move(entries);
    owed->preferences = co_await preferences.open({preferenceKey, owedEntriesKey});
    owed->wipe = owed->preferences->getBool(preferenceKey) == true;
    owed->left = owed->preferences->getStringList(owedEntriesKey).value_or(QStringList());
    co_return std::make_shared<GuardedSecureStore>(std::move(owed));
}

} // namespace korvel
