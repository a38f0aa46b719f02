/*
 * Empties the program's places one after another and keeps a record by which a later start can
 * tell a wipe that was cut short from a stray file. PendingWipe::begin() has to succeed before
 * AppReset::wipeAll() deletes anything, and end() follows once the wipe ran through. At a start
 * inspect() compares the two copies of the token, and dismiss() discards a record that is not to
 * be finished. Paths are worked out first and copied into the lambdas that runOffThread() gets,
 * and wipeAll() turns the exceptions of its actions into a set of places.
 */
#include "core/storage/app_reset.h"

#include "core/async/off_thread.h"
#include "core/database/app_database.h"
#include "core/platform/key_value_store.h"
#include "core/platform/secure_store.h"
#include "core/state/state_holder.h"
#include "core/storage/cover_cache_manager.h"
#include "core/storage/app_paths.h"
#include "core/storage/cover_storage.h"
#include "core/storage/durable_file.h"
#include "core/storage/owed_keyring_wipe.h"
#include "core/storage/own_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <optional>
#include <stdexcept>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcReset, "korvel.reset")

namespace korvel {

namespace {

bool isThere(const QFileInfo &info)
{
    // exists() follows a link and is false when its target is gone; isSymLink() still finds such a
    // link.
    return info.exists() || info.isSymLink();
}

void deleteDatabaseFiles(const QString &path)
{
    // The journal files belong to the database as much as the file itself.
    // A link goes itself, not the file it leads to.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
        QFile file(path + suffix);
        // A file that is not there counts as deleted. The first one that cannot be removed ends
        // the loop, and the exception marks the whole database place as failed.
        if (isThere(QFileInfo(file.fileName())) && !file.remove())
            throw std::runtime_error(QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()).toStdString());
    }
}

} // namespace

std::set<AppDataLocation> allAppDataLocations()
{
    return {AppDataLocation::database, AppDataLocation::covers, AppDataLocation::coverCache, AppDataLocation::preferences,
            AppDataLocation::secureStorage};
}

QString appDataLocationName(AppDataLocation location)
{
    // There is no default case, so a compiler can warn when a new location has no name here.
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

// The order of the entries is the order of the wipe. The preferences have to stay last: they hold
// the token that inspect() looks for, and wiping them sooner would make a wipe cut short after
// that look like a foreign record. Stores are captured as shared pointers, so they live as long as
// the actions do.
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
        co_await runOffThread([path] { removeOwnFolder(path, &FileCoverStorage::isCoverFileName); });
    });
    actions.emplace_back(AppDataLocation::secureStorage, [secureStore, secureEntries]() -> QCoro::Task<void> {
        co_await OwedKeyringWipe::deleteEntries(secureStore, secureEntries);
    });
    actions.emplace_back(AppDataLocation::coverCache, [forgetImages]() -> QCoro::Task<void> {
        CoverCacheManager &cache = CoverCacheManager::instance();
        // The files go before the decoded pictures are forgotten.
        co_await cache.emptyCache();
        if (forgetImages)
            forgetImages();
        // A picture fetched meanwhile may have been cached again.
        const QString directory = cache.directory();
        // Looks again after both steps: a single cache file found now makes the place count as
        // failed.
        co_await runOffThread([directory] {
            if (!ownFilesIn(directory, &CoverCacheManager::isCacheFileName).isEmpty())
                throw std::runtime_error(QStringLiteral("files are left in %1").arg(directory).toStdString());
        });
    });
    actions.emplace_back(AppDataLocation::preferences, [preferences]() -> QCoro::Task<void> {
        // Thrown inside the action, so a missing store is reported as a failed place and does not
        // stop the wipe.
        if (!preferences)
            throw std::runtime_error("no preference store");
        co_await preferences->deleteAll();
    });
    return std::make_shared<AppReset>(std::move(actions));
}

QCoro::Task<std::set<AppDataLocation>> AppReset::wipeAll()
{
    std::set<AppDataLocation> failed;
    // The captures of a coroutine lambda live in the lambda object, not in the coroutine's frame.
    // This copy keeps those objects alive across each suspension, even if the AppReset is
    // destroyed meanwhile.
    const Actions actions = actions_;
    for (const auto &[location, action] : actions) {
        // The try stands inside the loop so that one failing place does not keep the later ones
        // from being wiped. An empty result means that every action succeeded.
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

// The base class is initialised before the members, so the message is built from `path` before
// path_ takes its content.
WipeRecordBlocked::WipeRecordBlocked(QString path, Why why)
    : std::runtime_error((why == Why::readOnly
                              ? QStringLiteral("the record of a wipe cannot be written: %1 is read-only")
                              : QStringLiteral("something that is not a record of a wipe stands at %1"))
                             .arg(path)
                             .toStdString())
    , path_(std::move(path))
    , why_(why)
{
}

namespace {

// Has to be a multiple of 4, as newToken() fills the bytes as 32-bit words: 16 bytes are 4 words
// and become 32 hexadecimal letters.
constexpr qsizetype tokenBytes = 16;

QString newToken()
{
    QByteArray bytes(tokenBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), tokenBytes / 4);
    return QString::fromLatin1(bytes.toHex());
}

// Accepts just what newToken() produces: 32 letters, lower case, as toHex() writes them.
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

// What stands at the record's path. With `exists` set and no token it is something begin() did not
// write, or could not be read; `removable` is worked out only once a token was found.
struct Marker {
    bool exists = false;
    std::optional<QString> token; // only from a file in the form begin() writes
    bool removable = false;
};

Marker readMarker(const QString &path)
{
    Marker marker;
    const QFileInfo info(path);
    marker.exists = isThere(info);
    if (!marker.exists || info.isSymLink() || !info.isFile())
        return marker;
    QFile file;
    if (!openRegularFile(file, path, nullptr, nullptr, Links::refuse))
        return marker;
    // Asks for one byte more than a token and its line end, 34 in all, so that longer content
    // shows. A proper record gives 33 bytes, loses the line end and leaves 32 with the file at its
    // end; a file of 35 bytes is not at its end and is refused.
    QByteArray text = file.read(tokenBytes * 2 + 2);
    if (text.endsWith('\n'))
        text.chop(1);
    if (!file.atEnd() || !isToken(text))
        return marker;
    marker.token = QString::fromLatin1(text);
    // Removing a file needs its folder writable (a read-only mount is not,
    // not even for root).
    marker.removable = ::access(QFile::encodeName(info.absolutePath()).constData(), W_OK | X_OK) == 0;
    return marker;
}

// Puts the record with `token` in its place. What stands there is replaced
// (a file, a link, a pipe, an empty folder); a folder with something in it
// is not the program's and stays.
void writeMarker(const QString &path, const QString &token)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw std::runtime_error(QStringLiteral("cannot create the folder of %1").arg(path).toStdString());
    const QFileInfo info(path);
    // rmdir() removes only an empty folder, so its failure is the test for content that has to
    // stay. A link to a folder skips this and is replaced as a link.
    if (info.isDir() && !info.isSymLink() && !QDir().rmdir(path))
        throw WipeRecordBlocked(path);
    replaceFileDurably(path, token.toLatin1() + '\n', FileOwner::program);
}

// The folder that kept a file from being written, when it is one that
// cannot be written at all (a read-only mount, or one without write
// permission). Empty for any other failure.
QString unwritableFolderOf(const std::exception_ptr &error, const QString &fallback)
{
    // Only these two problems can come from the folder itself; a full disk, for one, gives an
    // empty answer and the caller passes the error on unchanged.
    const std::optional<StorageFailure> failure = storageFailureOf(error);
    if (!failure || (failure->problem != StorageProblem::readOnly && failure->problem != StorageProblem::permissionDenied))
        return {};
    const QFileInfo info(failure->file.isEmpty() ? fallback : failure->file);
    // A failure that names a folder means that folder, one that names a file means its parent:
    // /d/wipe-pending gives /d.
    const QString folder = info.isDir() && !info.isSymLink() ? info.absoluteFilePath() : info.absolutePath();
    return canWriteIn(folder) ? QString() : folder;
}

} // namespace

QString PendingWipe::markerPath()
{
    return QDir(AppPaths::dataDirectory()).filePath(QStringLiteral("wipe-pending"));
}

// The token reaches the preferences before the file exists. If the program ends between the two,
// inspect() finds no file and answers none. The factory is taken by reference and has to outlive
// the coroutine.
QCoro::Task<void> PendingWipe::begin(PreferenceStoreFactory &preferences)
{
    const QString token = newToken();
    const std::shared_ptr<KeyValueStore> store = co_await preferences.open({preferenceKey});
    co_await store->setString(preferenceKey, token);
    const QString path = markerPath();
    // Kept for later because co_await is not allowed inside a catch block, and taking the token
    // back needs one.
    std::exception_ptr failure;
    try {
        co_await runOffThread([path, token] { writeMarker(path, token); });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // No record, no wipe: the token would only lie about one.
        try {
            // A failure here is swallowed so that the caller gets the first error, the one that
            // stopped the record.
            co_await store->remove(preferenceKey);
        } catch (...) {
        }
        std::rethrow_exception(failure);
    }
}

// Does not return normally: it ends in one of the two throws. `error` has to hold an exception, as
// rethrowing a null pointer is undefined. The folder is tested off the thread because that touches
// the disk.
QCoro::Task<void> PendingWipe::rethrowNotStarted(std::exception_ptr error)
{
    const QString marker = markerPath();
    const QString folder = co_await runOffThread([error, marker] { return unwritableFolderOf(error, marker); });
    if (!folder.isEmpty())
        throw WipeRecordBlocked(folder, WipeRecordBlocked::Why::readOnly);
    std::rethrow_exception(error);
}

QCoro::Task<PendingWipe::State> PendingWipe::inspect(PreferenceStoreFactory &preferences)
{
    const QString path = markerPath();
    const Marker marker = co_await runOffThread([path] { return readMarker(path); });
    // The preferences are opened only for a file with a well-formed token, so a start without a
    // record cannot fail on them here.
    if (!marker.exists)
        co_return State::none;
    if (!marker.token)
        co_return State::foreign;
    // The preferences are wiped last: while they hold the token, the wipe
    // did not run through, whatever the database file is now (gone, empty,
    // made by another tool, put back from a backup).
    const std::shared_ptr<KeyValueStore> store = co_await preferences.open({preferenceKey});
    if (store->getString(preferenceKey) != marker.token)
        co_return State::foreign;
    co_return marker.removable ? State::ours : State::stuck;
}

QCoro::Task<void> PendingWipe::end()
{
    const QString path = markerPath();
    co_await runOffThread([path] {
        QFile file(path);
        // A file already gone is a success, so end() can be repeated after a failure.
        if (isThere(QFileInfo(path)) && !file.remove())
            throw std::runtime_error(QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
    });
}

QCoro::Task<void> PendingWipe::dismiss(PreferenceStoreFactory &preferences)
{
    // Either removal is enough to stop a later finish: without the token the file is foreign, and
    // without the file inspect() answers none. That is why a failure here is logged and the file
    // is still tried.
    try {
        const std::shared_ptr<KeyValueStore> store = co_await preferences.open({preferenceKey});
        if (store->containsKey(preferenceKey))
            co_await store->remove(preferenceKey);
    } catch (...) {
        qCWarning(lcReset).noquote() << "The token of a data wipe stays in the preferences:"
                                     << describeException(std::current_exception());
    }
    const QString path = markerPath();
    // The worker answers with text instead of throwing; an empty text means that nothing is left
    // at the path.
    const QString failure = co_await runOffThread([path]() -> QString {
        const QFileInfo info(path);
        if (info.isDir() && !info.isSymLink()) {
            // Only an empty one: whatever is inside is not ours.
            return QDir().rmdir(path) ? QString() : QStringLiteral("a folder that is not empty or not ours");
        }
        QFile file(path);
        if (isThere(info) && !file.remove())
            return file.errorString();
        return {};
    });
    if (!failure.isEmpty())
        qCWarning(lcReset).noquote() << "The record of a data wipe stays at" << path + QStringLiteral(":") << failure;
}

} // namespace korvel
