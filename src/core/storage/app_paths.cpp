#include "core/storage/app_paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace korvel {

namespace {
QString overrideRoot()
{
    return qEnvironmentVariable("KORVEL_DATA_DIR");
}

// One text for one folder however it is written: absolute, cleaned, and
// with symbolic links resolved as far as the folder exists (it may not yet).
QString canonical(const QString &folder)
{
    QFileInfo info(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    QStringList missing;
    while (!info.exists() && !info.isRoot()) {
        missing.prepend(info.fileName());
        info = QFileInfo(info.absolutePath());
    }
    QString path = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    for (const QString &part : std::as_const(missing))
        path = QDir(path).filePath(part);
    return QDir::cleanPath(path);
}
} // namespace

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
    const QString folder = canonical(dataDirectory());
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
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // Where QSettings keeps organisation "Korvel", application "korvel".
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config.isEmpty() ? QString() : QDir(config).filePath(QStringLiteral("Korvel/korvel.conf"));
#else
    return {};
#endif
}

} // namespace korvel
