/*
 * Picks out a folder's own files by a name test the caller supplies and, for removal, deletes just
 * those before trying the folder itself. The link test comes first there because isDir() follows
 * links.
 */
#include "core/storage/own_files.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

namespace korvel {

QFileInfoList ownFilesIn(const QString &folder, const OwnName &isOwn)
{
    QFileInfoList own;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &entry : entries) {
        if (entry.isFile() && !entry.isSymLink() && isOwn(entry.fileName()))
            own << entry;
    }
    return own;
}

void removeOwnFolder(const QString &folder, const OwnName &isOwn)
{
    const QFileInfo place(folder);
    if (place.isSymLink()) {
        if (!QFile::remove(folder))
            throw std::runtime_error(QStringLiteral("the link %1 could not be removed").arg(folder).toStdString());
        return;
    }
    if (!place.isDir())
        return;
    for (const QFileInfo &file : ownFilesIn(folder, isOwn)) {
        QFile own(file.absoluteFilePath());
        // remove() also fails when the file has gone since the listing; exists() then says no and
        // the loop carries on, so just a file that is still there throws.
        if (!own.remove() && own.exists())
            throw std::runtime_error(QStringLiteral("%1: %2").arg(own.fileName(), own.errorString()).toStdString());
    }
    // Only when empty: whatever else is in it is not the program's.
    QDir().rmdir(folder);
}

} // namespace korvel
