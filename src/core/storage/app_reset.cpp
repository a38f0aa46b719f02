#include "core/storage/app_reset.h"

#include "core/async/off_thread.h"
#include "core/database/app_database.h"
#include "core/platform/key_value_store.h"
#include "core/platform/secure_store.h"
#include "core/state/state_holder.h"
#include "core/storage/cover_cache_manager.h"
#include "core/storage/app_paths.h"
#include "core/storage/cover_storage.h"
#include "core/storage/owed_keyring_wipe.h"
#include "core/database/database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <optional>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

Q_LOGGING_CATEGORY(lcReset, "korvel.reset")

namespace korvel {

namespace {

void deleteDatabaseFiles(const QString &path)
{
    // The journal files belong to the database as much as the file itself.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
        QFile file(path + suffix);
        if (file.exists() && !file.remove())
            throw std::runtime_error(QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()).toStdString());
    }
}

void deleteFolder(const QString &path)
{
    QDir dir(path);
    if (dir.exists() && !dir.removeRecursively())
        throw std::runtime_error(QStringLiteral("%1 could not be removed").arg(path).toStdString());
}

void checkEmpty(const QString &path)
{
    const QDir dir(path);
    if (dir.exists() && !dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty())
        throw std::runtime_error(QStringLiteral("files are left in %1").arg(path).toStdString());
}

} // namespace

std::set<AppDataLocation> allAppDataLocations()
{
    return {AppDataLocation::database, AppDataLocation::covers, AppDataLocation::coverCache, AppDataLocation::preferences,
            AppDataLocation::secureStorage};
}

QString appDataLocationName(AppDataLocation location)
{
    switch (location) {
    case AppDataLocation::database: return QStringLiteral("database");
    case AppDataLocation::covers: return QStringLiteral("covers");
    case AppDataLocation::coverCache: return QStringLiteral("coverCache");
    case AppDataLocation::preferences: return QStringLiteral("preferences");
    case AppDataLocation::secureStorage: return QStringLiteral("secureStorage");
    }
    return {};
}

AppReset::AppReset(Actions actions)
    : actions_(std::move(actions))
{
}

std::shared_ptr<AppReset> AppReset::device(std::shared_ptr<SecureStore> secureStore, QStringList secureEntries,
                                           std::shared_ptr<PreferenceStoreFactory> preferences,
                                           std::function<void()> forgetImages)
{
    Actions actions;
    actions.emplace_back(AppDataLocation::database, []() -> QCoro::Task<void> {
        const QString path = AppDatabase::defaultDatabasePath();
        co_await runOffThread([path] { deleteDatabaseFiles(path); });
    });
    actions.emplace_back(AppDataLocation::covers, []() -> QCoro::Task<void> {
        const QString path = FileCoverStorage::defaultCoversDirectory();
        co_await runOffThread([path] { deleteFolder(path); });
    });
    actions.emplace_back(AppDataLocation::secureStorage, [secureStore, secureEntries]() -> QCoro::Task<void> {
        co_await OwedKeyringWipe::deleteEntries(secureStore, secureEntries);
    });
    actions.emplace_back(AppDataLocation::coverCache, [forgetImages]() -> QCoro::Task<void> {
        CoverCacheManager &cache = CoverCacheManager::instance();
        co_await cache.emptyCache();
        if (forgetImages)
            forgetImages();
        const QString directory = cache.directory();
        co_await runOffThread([directory] { checkEmpty(directory); });
    });
    actions.emplace_back(AppDataLocation::preferences, [preferences]() -> QCoro::Task<void> {
        if (!preferences)
            throw std::runtime_error("no preference store");
        co_await preferences->deleteAll();
    });
    return std::make_shared<AppReset>(std::move(actions));
}

QCoro::Task<std::set<AppDataLocation>> AppReset::wipeAll()
{
    std::set<AppDataLocation> failed;
    const Actions actions = actions_;
    for (const auto &[location, action] : actions) {
        try {
            co_await action();
        } catch (...) {
            qCDebug(lcReset).noquote() << "Zurücksetzen: " + appDataLocationName(location)
                    + " nicht gelöscht: " + describeException(std::current_exception());
            failed.insert(location);
        }
    }
    co_return failed;
}

const QString PendingWipe::preferenceKey = QStringLiteral("wipe.token");
const QString PendingWipe::databaseKey = QStringLiteral("wipe_token");

namespace {

constexpr qsizetype tokenBytes = 16;

QString newToken()
{
    QByteArray bytes(tokenBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), tokenBytes / 4);
    return QString::fromLatin1(bytes.toHex());
}

bool isToken(QByteArrayView text)
{
    if (text.size() != tokenBytes * 2)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

struct Marker {
    bool exists = false;
    std::optional<QString> token; // only from a file in the form begin() writes
    bool removable = false;
};

Marker readMarker(const QString &path)
{
    Marker marker;
    const QFileInfo info(path);
    marker.exists = info.exists() || info.isSymLink();
    if (!marker.exists || info.isSymLink() || !info.isFile())
        return marker;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return marker;
    QByteArray text = file.read(tokenBytes * 2 + 2);
    if (text.endsWith('\n'))
        text.chop(1);
    if (!file.atEnd() || !isToken(text))
        return marker;
    marker.token = QString::fromLatin1(text);
    // Removing a file needs its folder writable (a read-only mount is not,
    // not even for root).
#ifdef Q_OS_UNIX
    marker.removable = ::access(QFile::encodeName(info.absolutePath()).constData(), W_OK | X_OK) == 0;
#else
    marker.removable = QFileInfo(info.absolutePath()).isWritable();
#endif
    return marker;
}

// Whether the database at `path` is the one the wipe with `token` was
// deleting: it holds the token, or it is gone. One that cannot be read is
// not.
bool databaseOfWipe(const QString &path, const QString &token)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    try {
        SqlConnection connection;
        connection.open(path, false);
        auto statement = connection.prepare("SELECT value FROM sync_state WHERE key = ?");
        statement.bind(1, PendingWipe::databaseKey);
        return statement.step() && statement.optionalText(0) == token;
    } catch (const SqlError &) {
        return false;
    }
}

} // namespace

QString PendingWipe::markerPath()
{
    return QDir(AppPaths::dataDirectory()).filePath(QStringLiteral("wipe-pending"));
}

QCoro::Task<void> PendingWipe::begin(Database &database, PreferenceStoreFactory &preferences)
{
    const QString token = newToken();
    // sync_state is the database's table of named values; the sync engine
    // reads only its own names there.
    co_await database.transaction([token](SqlConnection &connection) {
        auto statement = connection.prepare("INSERT OR REPLACE INTO sync_state (key, value) VALUES (?, ?)");
        statement.bindAll(databaseKey, token);
        statement.run();
    });
    const std::shared_ptr<KeyValueStore> store = co_await preferences.open({preferenceKey});
    co_await store->setString(preferenceKey, token);
    const QString path = markerPath();
    co_await runOffThread([path, token] {
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            throw std::runtime_error(QStringLiteral("cannot create the folder of %1").arg(path).toStdString());
        QSaveFile file(path);
        const QByteArray text = token.toLatin1() + '\n';
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
            throw std::runtime_error(QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
    });
}

QCoro::Task<PendingWipe::State> PendingWipe::inspect(PreferenceStoreFactory &preferences)
{
    const QString path = markerPath();
    const Marker marker = co_await runOffThread([path] { return readMarker(path); });
    if (!marker.exists)
        co_return State::none;
    if (!marker.token)
        co_return State::foreign;
    const std::shared_ptr<KeyValueStore> store = co_await preferences.open({preferenceKey});
    if (store->getString(preferenceKey) != marker.token)
        co_return State::foreign;
    const QString database = AppDatabase::defaultDatabasePath();
    const QString token = *marker.token;
    if (!co_await runOffThread([database, token] { return databaseOfWipe(database, token); }))
        co_return State::foreign;
    co_return marker.removable ? State::ours : State::stuck;
}

QCoro::Task<void> PendingWipe::end()
{
    const QString path = markerPath();
    co_await runOffThread([path] {
        QFile file(path);
        if ((file.exists() || QFileInfo(path).isSymLink()) && !file.remove())
            throw std::runtime_error(QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
    });
}

QCoro::Task<void> PendingWipe::dismiss(PreferenceStoreFactory &preferences)
{
    try {
        const std::shared_ptr<KeyValueStore> store = co_await preferences.open({preferenceKey});
        if (store->containsKey(preferenceKey))
            co_await store->remove(preferenceKey);
    } catch (...) {
        qCWarning(lcReset).noquote() << "The token of a data wipe stays in the preferences:"
                                     << describeException(std::current_exception());
    }
    const QString path = markerPath();
    const QString failure = co_await runOffThread([path]() -> QString {
        const QFileInfo info(path);
        if (info.isDir() && !info.isSymLink()) {
            // Only an empty one: whatever is inside is not ours.
            return QDir().rmdir(path) ? QString() : QStringLiteral("a folder that is not empty or not ours");
        }
        QFile file(path);
        if ((info.exists() || info.isSymLink()) && !file.remove())
            return file.errorString();
        return {};
    });
    if (!failure.isEmpty())
        qCWarning(lcReset).noquote() << "The record of a data wipe stays at" << path + QStringLiteral(":") << failure;
}

} // namespace korvel
