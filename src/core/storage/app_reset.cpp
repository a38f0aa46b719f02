#include "core/storage/app_reset.h"

#include "core/async/off_thread.h"
#include "core/database/app_database.h"
#include "core/platform/key_value_store.h"
#include "core/platform/secure_store.h"
#include "core/state/state_holder.h"
#include "core/storage/cover_cache_manager.h"
#include "core/storage/app_paths.h"
#include "core/storage/cover_storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QLoggingCategory>
#include <stdexcept>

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
        if (!secureStore)
            throw std::runtime_error("no secure store");
        // Only this program's own entries, by name: the keyring may hold
        // other programs' secrets.
        std::exception_ptr failure;
        for (const QString &entry : secureEntries) {
            try {
                co_await secureStore->remove(entry);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        if (failure)
            std::rethrow_exception(failure);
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

QString AppReset::pendingMarkerPath()
{
    return QDir(AppPaths::dataDirectory()).filePath(QStringLiteral("wipe-pending"));
}

QCoro::Task<void> AppReset::markPending()
{
    const QString path = pendingMarkerPath();
    co_await runOffThread([path] {
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            throw std::runtime_error(QStringLiteral("cannot create the folder of %1").arg(path).toStdString());
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("wipe\n") != 5 || !file.commit())
            throw std::runtime_error(QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
    });
}

QCoro::Task<bool> AppReset::isPending()
{
    const QString path = pendingMarkerPath();
    co_return co_await runOffThread([path] { return QFileInfo::exists(path); });
}

QCoro::Task<void> AppReset::clearPending()
{
    const QString path = pendingMarkerPath();
    co_await runOffThread([path] {
        QFile file(path);
        if (file.exists() && !file.remove())
            throw std::runtime_error(QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
    });
}

} // namespace korvel
