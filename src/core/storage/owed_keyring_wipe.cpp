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
    QStringList entries;
    std::shared_ptr<KeyValueStore> preferences;
    bool owed = false;
    // The last attempt failed: reads fail at once until one succeeds.
    bool failed = false;
    SingleFlight<void> attempt;
};

// Deletes the owed entries once; the preference goes once they are gone.
QCoro::Task<void> settle(std::shared_ptr<Owed> owed)
{
    try {
        co_await OwedKeyringWipe::deleteEntries(owed->store, owed->entries);
    } catch (...) {
        owed->failed = true;
        throw;
    }
    owed->owed = false;
    owed->failed = false;
    try {
        co_await owed->preferences->remove(OwedKeyringWipe::preferenceKey);
    } catch (...) {
        // The next start deletes them again: nothing is lost.
        qCWarning(lcOwedWipe).noquote() << "The record of a keyring wipe stays:"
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
    bool isPersistent() const override { return owed_->store->isPersistent(); }

private:
    static QCoro::Task<void> settled(std::shared_ptr<Owed> owed, bool tryAgain)
    {
        if (!owed->owed)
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
    owed->preferences = co_await preferences.open({preferenceKey});
    owed->owed = owed->preferences->getBool(preferenceKey) == true;
    co_return std::make_shared<GuardedSecureStore>(std::move(owed));
}

} // namespace korvel
