#include "core/storage/app_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace korvel {

namespace {
QString overrideRoot()
{
    return qEnvironmentVariable("KORVEL_DATA_DIR");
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
