/*
 * Finds which cover files the library still names and lets go of the rest. releaseUnusedCovers
 * works on given addresses and edits the synced-cover table, leaving the files to its caller,
 * while clearUnusedCoverFiles sweeps a whole folder on disk. Both match files by name alone. The
 * release asks the titles only, whereas the sweep also keeps names found in sync_blobs, so those
 * entries have to be forgotten before a sweep can take their files.
 */
#include "core/storage/unused_cover_files.h"

#include "core/database/database.h"
#include "core/storage/cover_storage.h"
#include "core/storage/own_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUrl>

Q_LOGGING_CATEGORY(lcUnusedCovers, "korvel.covers")

namespace korvel {

namespace {

// The last path segment of a cover address; empty for anything without one.
QString fileNameOf(const QString &cover)
{
    const QUrl url(cover, QUrl::TolerantMode);
    return url.isValid() ? url.fileName() : QString();
}

} // namespace

QSet<QString> referencedCoverNames(SqlConnection &connection)
{
    QSet<QString> names;
    // By name only, whatever folder the address gives: a file is kept when
    // anything could mean it.
    auto rows = connection.prepare("SELECT cover FROM media_items WHERE cover LIKE 'file:%' "
                                   "UNION SELECT cover FROM sync_blobs WHERE cover LIKE 'file:%'");
    while (rows.step()) {
        if (const std::optional<QString> cover = rows.optionalText(0)) {
            const QString name = fileNameOf(*cover);
            if (!name.isEmpty())
                names.insert(name);
        }
    }
    return names;
}

// With a title naming a.jpg and `covers` holding a.jpg, b.jpg and b.jpg again, all as file
// addresses, the answer is b.jpg once, and the sync_blobs rows naming b.jpg are deleted.
QList<QUrl> releaseUnusedCovers(SqlConnection &connection, const QList<QUrl> &covers)
{
    if (covers.isEmpty())
        return {};
    QSet<QString> titleFiles;
    {
        auto rows = connection.prepare("SELECT cover FROM media_items WHERE cover LIKE 'file:%'");
        while (rows.step()) {
            if (const std::optional<QString> cover = rows.optionalText(0)) {
                const QString name = fileNameOf(*cover);
                if (!name.isEmpty())
                    titleFiles.insert(name);
            }
        }
    }
    QList<QUrl> released;
    QSet<QUrl> seen;
    QSet<QString> releasedFiles;
    for (const QUrl &cover : covers) {
        if (seen.contains(cover))
            continue;
        seen.insert(cover);
        if (cover.scheme() == u"file") {
            const QString name = cover.fileName();
            // An address without a file name is neither released nor forgotten, as there is
            // nothing to match it by.
            if (name.isEmpty() || titleFiles.contains(name))
                continue;
            releasedFiles.insert(name);
        } else {
            // Other addresses are compared whole, in encoded form, so the stored text has to be
            // spelled the same to match.
            auto used = connection.prepare("SELECT EXISTS (SELECT 1 FROM media_items WHERE cover = ?)");
            used.bind(1, QString::fromUtf8(cover.toEncoded()));
            if (used.step() && used.integer(0) != 0)
                continue;
            auto forget = connection.prepare("DELETE FROM sync_blobs WHERE cover = ?");
            forget.bind(1, QString::fromUtf8(cover.toEncoded()));
            forget.run();
        }
        released.append(cover);
    }
    if (!releasedFiles.isEmpty()) {
        // Map entries name the file as titles do; any spelling of its name goes.
        QStringList hashes;
        // The hashes are gathered first and deleted afterwards, because SQLite leaves undefined
        // which rows a running SELECT still gives once its table is changed. The names are
        // compared in code, since the column holds whole addresses.
        auto rows = connection.prepare("SELECT hash, cover FROM sync_blobs WHERE cover LIKE 'file:%'");
        while (rows.step()) {
            const std::optional<QString> cover = rows.optionalText(1);
            if (cover && releasedFiles.contains(fileNameOf(*cover)))
                hashes.append(rows.text(0));
        }
        for (const QString &hash : std::as_const(hashes)) {
            auto forget = connection.prepare("DELETE FROM sync_blobs WHERE hash = ?");
            forget.bind(1, hash);
            forget.run();
        }
    }
    return released;
}

int deleteUnreferencedCoverFiles(const QString &coversDirectory, const QSet<QString> &referenced)
{
    // A link in the folder's place leads out of the program's data: what
    // lies there is not swept, whatever it is called.
    if (QFileInfo(coversDirectory).isSymLink())
        return 0;
    int deleted = 0;
    for (const QFileInfo &file : ownFilesIn(coversDirectory, &FileCoverStorage::isCoverFileName)) {
        const QString name = file.fileName();
        if (referenced.contains(name))
            continue;
        // A file that will not go is logged and left out of the count; it is no error, as a later
        // sweep meets it again.
        if (QFile::remove(file.absoluteFilePath()))
            ++deleted;
        else
            qCDebug(lcUnusedCovers).noquote() << "Unused cover file not deleted:" << name;
    }
    return deleted;
}

QCoro::Task<int> clearUnusedCoverFiles(std::shared_ptr<Database> database, QString coversDirectory)
{
    if (!database || database->isClosed() || database->isReadOnly())
        co_return 0;
    const int deleted = co_await database->read([coversDirectory](SqlConnection &connection) {
        // The names are read before the first file is touched, so a query that throws leaves the
        // folder as it was.
        return deleteUnreferencedCoverFiles(coversDirectory, referencedCoverNames(connection));
    });
    if (deleted > 0)
        qCDebug(lcUnusedCovers).noquote() << deleted << "cover files no title refers to were deleted";
    co_return deleted;
}

} // namespace korvel
