#include "services/qt_preference_store.h"

#include "core/async/pending_writes.h"
#include "core/async/shared_outcome.h"
#include "core/storage/app_paths.h"
#include "core/storage/durable_file.h"
#include "services/ini_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSet>
#include <QSettings>

namespace korvel {

namespace {

// Values go to the file as text, so that a value reads back the same after a
// restart as before it (the ini format keeps no types: 42 comes back as "42",
// a list of one string as that string, an empty list as nothing).
QString listText(const QStringList &list)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
}

std::optional<QStringList> listFromText(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue &item : document.array()) {
        if (!item.isString())
            return std::nullopt;
        list << item.toString();
    }
    return list;
}

bool isIntegerType(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return true;
    default:
        return false;
    }
}

// Reading accepts the text form this store writes and the typed form other
// settings back ends (or hand edits) may hold; anything else reads as missing.
std::optional<qint64> intFrom(const QVariant &value)
{
    if (isIntegerType(value))
        return value.toLongLong();
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = value.toString();
    if (text.isEmpty() || text.trimmed() != text)
        return std::nullopt;
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

std::optional<bool> boolFrom(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = value.toString();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

std::optional<QStringList> listFrom(const QVariant &value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return listFromText(value.toString());
}

class QtKeyValueStore final : public KeyValueStore {
public:
    QtKeyValueStore(std::shared_ptr<PreferenceFile> file, const QStringList &allowedKeys)
        : file_(std::move(file))
        , allowed_(allowedKeys.begin(), allowedKeys.end())
    {
    }

    std::optional<QString> getString(const QString &key) const override
    {
        const QVariant value = read(key);
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        return value.toString();
    }
    std::optional<qint64> getInt(const QString &key) const override { return intFrom(read(key)); }
    std::optional<bool> getBool(const QString &key) const override { return boolFrom(read(key)); }
    std::optional<QStringList> getStringList(const QString &key) const override { return listFrom(read(key)); }
    bool containsKey(const QString &key) const override { return read(key).isValid(); }

    QCoro::Task<void> setString(const QString &key, const QString &value) override
    {
        return write(key, value);
    }
    QCoro::Task<void> setInt(const QString &key, qint64 value) override
    {
        return write(key, QString::number(value));
    }
    QCoro::Task<void> setBool(const QString &key, bool value) override
    {
        return write(key, value ? QStringLiteral("true") : QStringLiteral("false"));
    }
    QCoro::Task<void> setStringList(const QString &key, const QStringList &value) override
    {
        return write(key, listText(value));
    }
    QCoro::Task<void> remove(const QString &key) override { return write(key, QVariant()); }

    QCoro::Task<void> clear() override
    {
        const QStringList keys(allowed_.begin(), allowed_.end());
        for (const QString &key : keys)
            co_await remove(key);
    }

private:
    void check(const QString &key) const
    {
        if (!allowed_.contains(key))
            throw PreferenceStoreError(("preference key not allowed here: " + key).toStdString());
    }
    QVariant read(const QString &key) const
    {
        check(key);
        return file_->cache().value(key);
    }
    QCoro::Task<void> write(const QString &key, QVariant value)
    {
        // Checked before the task starts, so a wrong key fails at the call.
        check(key);
        return file_->write(key, std::move(value));
    }

    std::shared_ptr<PreferenceFile> file_;
    QSet<QString> allowed_;
};

Q_LOGGING_CATEGORY(lcPreferences, "korvel.preferences")

} // namespace

PreferenceFile::PreferenceFile(QString filePath)
    : filePath_(filePath.isEmpty() ? AppPaths::preferencesFileOnDisk() : std::move(filePath))
{
    thread_.setObjectName(QStringLiteral("korvel-preferences"));
    worker_ = new QObject;
    worker_->moveToThread(&thread_);
    thread_.start();
}

PreferenceFile::~PreferenceFile()
{
    if (QCoreApplication::instance()) {
        // Runs after every write already queued, so nothing issued is lost.
        QMetaObject::invokeMethod(
            worker_,
            [this] {
                delete settings_;
                settings_ = nullptr;
                QThread::currentThread()->quit();
            },
            Qt::QueuedConnection);
    } else {
        // Without an application object (static objects going at exit) no
        // queued call is delivered any more, so that one would never run and
        // the wait below never end. Whatever was queued cannot run either;
        // every write that ran was synced already.
        thread_.quit();
    }
    thread_.wait();
    delete settings_;
    settings_ = nullptr;
    delete worker_;
}

QSettings &PreferenceFile::settings()
{
    if (!settings_)
        settings_ = new QSettings(filePath_, QSettings::IniFormat);
    return *settings_;
}

QCoro::Task<PreferenceFile::Outcome> PreferenceFile::submit(std::function<Outcome()> operation)
{
    SharedOutcome<Outcome> outcome;
    QObject *replies = &replies_;
    QMetaObject::invokeMethod(
        worker_,
        [operation = std::move(operation), outcome, replies] {
            Outcome result = operation();
            QMetaObject::invokeMethod(
                replies, [outcome, result]() mutable { outcome.resolve(result); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    co_return co_await outcome;
}

PreferenceFile::Outcome PreferenceFile::readAll(QHash<QString, QVariant> &values)
{
    Outcome result;
    // QSettings would wait for good on a pipe standing there, and read a
    // device or fail on a folder without saying why.
    const QFileInfo info(filePath_);
    if (info.exists() && !info.isFile()) {
        result.failure = StorageFailure{StorageProblem::notAFile, filePath_, {}};
        result.error = QStringLiteral("preference file %1: not an ordinary file").arg(filePath_);
        return result;
    }
    QSettings &file = settings();
    if (file.status() == QSettings::FormatError) {
        // Lines that cannot be read are skipped; every entry that can be is
        // kept, and the next write puts the file right.
        qCWarning(lcPreferences).noquote() << "Preference file" << file.fileName()
                                           << "has unreadable lines; they are skipped";
    }
    if (file.status() != QSettings::AccessError) {
        const QStringList keys = file.allKeys();
        for (const QString &key : keys)
            values.insert(key, file.value(key));
        stored_ = values;
    } else {
        result.failure = probeReadFailure(filePath_);
        result.error = QStringLiteral("preference file %1: %2")
                           .arg(filePath_, result.failure.systemText.isEmpty() ? QStringLiteral("not accessible")
                                                                               : result.failure.systemText);
    }
    // Read once: the file is written whole from the cache from now on.
    delete settings_;
    settings_ = nullptr;
    return result;
}

PreferenceFile::Outcome PreferenceFile::writeAll(const QHash<QString, QVariant> &entries) const
{
    Outcome result;
    QMap<QString, QVariant> ordered;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        ordered.insert(it.key(), it.value());
    try {
        QDir().mkpath(QFileInfo(filePath_).absolutePath());
        // The file is replaced only by one that is wholly on disk: a full
        // disk leaves the one there as it was. It is the program's own: a
        // link standing there is replaced, the file it leads to left alone.
        replaceFileDurably(filePath_, iniText(ordered), FileOwner::program);
    } catch (const StorageError &error) {
        result.failure = error.failure();
        result.error = QStringLiteral("preference file %1: %2")
                           .arg(filePath_, result.failure.systemText.isEmpty() ? QStringLiteral("not accessible")
                                                                               : result.failure.systemText);
    }
    return result;
}

PreferenceFile::Outcome PreferenceFile::writeChange(std::optional<QString> key, QVariant value)
{
    // Built on what is stored, not on the cache: a change whose write failed
    // earlier is not stored by a later one.
    QHash<QString, QVariant> next;
    if (key) {
        next = stored_;
        if (value.isValid())
            next.insert(*key, value);
        else
            next.remove(*key);
    }
    Outcome result = writeAll(next);
    if (result.error.isEmpty())
        stored_ = std::move(next);
    else
        result.stored = stored_;
    return result;
}

void PreferenceFile::restore(const QString &key, const QHash<QString, QVariant> &stored)
{
    if (pendingClears_ > 0 || pendingKeys_.contains(key))
        return;
    const auto found = stored.constFind(key);
    if (found != stored.cend())
        cache_.insert(key, *found);
    else
        cache_.remove(key);
}

QCoro::Task<void> PreferenceFile::load()
{
    if (loaded_)
        co_return;
    const auto keep = shared_from_this();
    auto values = std::make_shared<QHash<QString, QVariant>>();
    const Outcome outcome = co_await submit([this, values] { return readAll(*values); });
    if (!outcome.error.isEmpty())
        throw PreferenceStoreError(("cannot open " + outcome.error).toStdString(), outcome.failure);
    if (loaded_)
        co_return;
    loaded_ = true;
    cache_ = std::move(*values);
}

QCoro::Task<void> PreferenceFile::write(QString key, QVariant value)
{
    const auto keep = shared_from_this();
    const PendingWrites::Token pending = PendingWrites::begin();
    if (value.isValid())
        cache_.insert(key, value);
    else
        cache_.remove(key);
    // Writes run in the order issued, so when all succeed the last one
    // leaves the file as the cache is.
    ++pendingKeys_[key];
    const Outcome outcome = co_await submit([this, key, value] { return writeChange(key, value); });
    if (--pendingKeys_[key] == 0)
        pendingKeys_.remove(key);
    if (!outcome.error.isEmpty()) {
        restore(key, outcome.stored);
        throw PreferenceStoreError(("cannot write " + outcome.error).toStdString(), outcome.failure);
    }
}

QCoro::Task<void> PreferenceFile::removeAll()
{
    const auto keep = shared_from_this();
    const PendingWrites::Token pending = PendingWrites::begin();
    const QStringList keys = cache_.keys();
    cache_.clear();
    ++pendingClears_;
    const Outcome outcome = co_await submit([this] { return writeChange(std::nullopt, {}); });
    --pendingClears_;
    if (!outcome.error.isEmpty()) {
        QSet<QString> touched(keys.cbegin(), keys.cend());
        for (auto it = outcome.stored.cbegin(); it != outcome.stored.cend(); ++it)
            touched.insert(it.key());
        for (const QString &key : std::as_const(touched))
            restore(key, outcome.stored);
        throw PreferenceStoreError(("cannot clear " + outcome.error).toStdString(), outcome.failure);
    }
}

QtPreferenceStoreFactory::QtPreferenceStoreFactory(QString filePath)
    : file_(std::make_shared<PreferenceFile>(std::move(filePath)))
{
}

QtPreferenceStoreFactory::QtPreferenceStoreFactory()
    : QtPreferenceStoreFactory(AppPaths::preferencesFile())
{
}

QtPreferenceStoreFactory::~QtPreferenceStoreFactory() = default;

QCoro::Task<std::shared_ptr<KeyValueStore>> QtPreferenceStoreFactory::open(QStringList allowedKeys)
{
    const auto file = file_;
    co_await file->load();
    co_return std::make_shared<QtKeyValueStore>(file, allowedKeys);
}

QCoro::Task<void> QtPreferenceStoreFactory::deleteAll()
{
    const auto file = file_;
    co_await file->removeAll();
}

} // namespace korvel
