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

} // namespace korvel
