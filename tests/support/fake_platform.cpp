/*
 * These in-memory fakes stand in for the secure store and the preference store, and fakePlatform()
 * bundles them with the other fakes. The secure store's calls count themselves, consult the
 * failure flags, and then throw or touch `entries`; a held read also waits at a gate in between.
 * Preference stores opened from one factory share its value hash and write-failure flag by
 * pointer, so a change made through one store or by the test shows at once in the others.
 */
#include "support/fake_platform.h"

#include "core/async/shared_outcome.h"

namespace korvel::test {

struct FakeSecureStore::Gate {
    SharedOutcome<void> open;
    int waiting = 0;
};

void FakeSecureStore::holdReads()
{
    // A second hold keeps the existing gate, so reads already waiting there are still released
    // with the rest.
    if (!gate_)
        gate_ = std::make_shared<Gate>();
}

void FakeSecureStore::releaseReads()
{
    // The member is emptied before the gate opens, so a read started by a resumed caller does not
    // wait at the old gate.
    if (auto gate = std::exchange(gate_, nullptr))
        gate->open.resolve();
}

int FakeSecureStore::waitingReads() const
{
    return gate_ ? gate_->waiting : 0;
}

QCoro::Task<std::optional<QString>> FakeSecureStore::read(QString key)
{
    ++reads;
    // The answer is what the store held when asked, however late it comes.
    const bool failed = failing;
    // Testing contains() keeps a stored empty string distinct from a missing entry, which gives
    // nullopt.
    const std::optional<QString> found =
        entries.contains(key) && !readsEmpty ? std::optional(entries.value(key)) : std::nullopt;
    // The local pointer keeps the gate alive once releaseReads() has dropped the member, and the
    // decrement reaches this same gate even if a new hold has begun.
    if (auto gate = gate_) {
        ++gate->waiting;
        co_await gate->open;
        --gate->waiting;
    }
    if (failed)
        throw SecureStoreError("secure store unavailable");
    co_return found;
}

QCoro::Task<void> FakeSecureStore::write(QString key, QString value)
{
    // Attempts are counted before the failure checks, so a write that throws counts too.
    ++writes;
    if (failing || failWrites || failingKeys.contains(key))
        throw SecureStoreError("secure store unavailable");
    entries.insert(key, value);
    co_return;
}

QCoro::Task<void> FakeSecureStore::remove(QString key)
{
    ++removes;
    // `failingKeys` has no effect here; removing an absent key succeeds quietly.
    if (failing || failWrites)
        throw SecureStoreError("secure store unavailable");
    entries.remove(key);
    co_return;
}

namespace {
// Limits access to the allowed keys. A getter answers none when the stored type differs from its
// own, so a value saved with setInt() reads as none through getBool().
class FakeKeyValueStore final : public KeyValueStore {
public:
    FakeKeyValueStore(QStringList allowed, std::shared_ptr<QHash<QString, QVariant>> values, std::shared_ptr<bool> failWrites)
        : allowed_(allowed.begin(), allowed.end())
        , values_(std::move(values))
        , failWrites_(std::move(failWrites))
    {
    }

    std::optional<QString> getString(const QString &key) const override
    {
        const QVariant v = value(key);
        if (v.typeId() != QMetaType::QString)
            return std::nullopt;
        return v.toString();
    }
    std::optional<qint64> getInt(const QString &key) const override
    {
        const QVariant v = value(key);
        // setInt() stores a qint64, hence LongLong; a plain int placed in the shared hash would
        // read as none.
        if (v.typeId() != QMetaType::LongLong)
            return std::nullopt;
        return v.toLongLong();
    }
    std::optional<bool> getBool(const QString &key) const override
    {
        const QVariant v = value(key);
        if (v.typeId() != QMetaType::Bool)
            return std::nullopt;
        return v.toBool();
    }
    std::optional<QStringList> getStringList(const QString &key) const override
    {
        const QVariant v = value(key);
        if (v.typeId() != QMetaType::QStringList)
            return std::nullopt;
        return v.toStringList();
    }
    bool containsKey(const QString &key) const override { return !value(key).isNull(); }

    QCoro::Task<void> setString(const QString &key, const QString &v) override { return put(key, v); }
    QCoro::Task<void> setInt(const QString &key, qint64 v) override { return put(key, QVariant::fromValue(v)); }
    QCoro::Task<void> setBool(const QString &key, bool v) override { return put(key, v); }
    QCoro::Task<void> setStringList(const QString &key, const QStringList &v) override { return put(key, v); }
    // The invalid QVariant is what tells put() to erase the key.
    QCoro::Task<void> remove(const QString &key) override { return put(key, QVariant()); }
    QCoro::Task<void> clear() override
    {
        // Only this store's allowed keys go, leaving what other stores keep in the shared hash. A
        // failing write ends the loop at the first key.
        for (const QString &key : allowed_)
            co_await remove(key);
    }

private:
    void check(const QString &key) const
    {
        if (!allowed_.contains(key))
            throw PreferenceStoreError(("key not allowed: " + key).toStdString());
    }
    QVariant value(const QString &key) const
    {
        check(key);
        return values_->value(key);
    }
    // As a coroutine, this delivers its errors through the returned task, whereas the getters
    // throw directly. The parameters are copies, so they do not depend on the caller's references.
    QCoro::Task<void> put(QString key, QVariant v)
    {
        check(key);
        if (*failWrites_)
            throw PreferenceStoreError("preference write failed",
                                       StorageFailure{StorageProblem::diskFull, {}, QStringLiteral("No space left on device")});
        if (v.isNull())
            values_->remove(key);
        else
            values_->insert(key, v);
        co_return;
    }

    QSet<QString> allowed_;
    std::shared_ptr<QHash<QString, QVariant>> values_;
    std::shared_ptr<bool> failWrites_;
};
} // namespace

QCoro::Task<std::shared_ptr<KeyValueStore>> FakePreferenceStoreFactory::open(QStringList allowedKeys)
{
    // The count drops only while `failOpen` is set. Starting from 2, two opens succeed and the
    // third finds 0 and throws.
    if (failOpen && opensBeforeFailing-- <= 0)
        throw PreferenceStoreError("preference store unavailable");
    co_return std::make_shared<FakeKeyValueStore>(allowedKeys, values, failWrites);
}

QCoro::Task<void> FakePreferenceStoreFactory::deleteAll()
{
    // Clearing the hash in place, not replacing it, empties the stores already open as well.
    values->clear();
    co_return;
}

PlatformServices fakePlatform()
{
    PlatformServices services;
    services.deviceInfo = std::make_shared<FakeDeviceInfo>();
    services.fileSelector = std::make_shared<FakeFileSelector>();
    services.secureStore = std::make_shared<FakeSecureStore>();
    services.appVersion = std::make_shared<FakeAppVersionSource>();
    services.preferences = std::make_shared<FakePreferenceStoreFactory>();
    services.urlOpener = std::make_shared<FakeUrlOpener>();
    return services;
}

} // namespace korvel::test
