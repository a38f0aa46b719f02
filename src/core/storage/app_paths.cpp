/*
 * Answers where data, cache and preferences live, and which keyring name goes with the data
 * folder. A value in KORVEL_DATA_DIR puts them all under one root; without it the per-user
 * locations of Qt apply. The variable is read anew on each call, so it has to keep its value while
 * the program runs, or paths handed out earlier and later disagree.
 */
#include "core/storage/app_paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace korvel {

namespace {
QString overrideRoot()
{
    return qEnvironmentVariable("KORVEL_DATA_DIR");
}
} // namespace

QString AppPaths::canonicalFolder(const QString &folder)
{
    // Cleaning also drops a trailing slash, with which fileName() below would be empty and a
    // folder name lost.
    QFileInfo info(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    QStringList missing;
    // canonicalFilePath() is empty for a path that does not exist, so this climbs to the nearest
    // part that does. With /a/link leading to /mnt/x and /a/link/new/data not made yet, missing is
    // "new", "data" and the result /mnt/x/new/data.
    while (!info.exists() && !info.isRoot()) {
        missing.prepend(info.fileName());
        info = QFileInfo(info.absolutePath());
    }
    QString path = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    for (const QString &part : std::as_const(missing))
        path = QDir(path).filePath(part);
    return QDir::cleanPath(path);
}

QString AppPaths::dataDirectory()
{
    const QString root = overrideRoot();
    if (!root.isEmpty())
        return QDir(root).filePath(QStringLiteral("data"));
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString AppPaths::cacheDirectory()
{
    const QString root = overrideRoot();
    if (!root.isEmpty())
        return QDir(root).filePath(QStringLiteral("cache"));
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

QString AppPaths::keyringService()
{
    static const QString standardService = QStringLiteral("korvel");
    const QString root = overrideRoot();
    if (root.isEmpty())
        return standardService;
    const QString folder = canonicalFolder(dataDirectory());
    // Any change to the hashed text or to the cut makes entries stored under the former name
    // unfindable.
    const QByteArray digest = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256);
    return standardService + QLatin1Char('-') + QString::fromLatin1(digest.toHex().left(16));
}

QString AppPaths::preferencesFile()
{
    const QString root = overrideRoot();
    if (!root.isEmpty())
        return QDir(root).filePath(QStringLiteral("preferences.ini"));
    return {};
}

QString AppPaths::preferencesFileOnDisk()
{
    const QString file = preferencesFile();
    if (!file.isEmpty())
        return file;
    // The program writes it as an ini file itself; here the native format is
    // the ini format, the file of every earlier version.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Korvel"), QStringLiteral("korvel"))
        .fileName();
}

} // namespace korvel
