#pragma once

#include <QCoroTask>
#include <QSet>
#include <QList>
#include <QString>
#include <QUrl>
#include <memory>

namespace korvel {

class Database;
class SqlConnection;

// Cover files are written before the titles that refer to them are
// committed, so a program ended in between (killed during an import or a
// sync download) leaves files no title knows. They are cleared at the next
// start, before anything writes a cover again: clearing while covers are
// being stored would take files whose titles are not committed yet.

// The file names that titles and synced covers refer to.
QSet<QString> referencedCoverNames(SqlConnection &connection);

// A cover a title no longer uses may still be another title's (titles that
// share one synced blob name one file). Of `covers`, answers those that no
// title names any more, compared by file name as above, and has the synced-
// cover map forget them, so nothing names them once their files are gone.
// Covers a title still names keep their map entries and are left out. Runs
// inside the transaction that let go of them; the caller deletes the files
// once it has committed.
QList<QUrl> releaseUnusedCovers(SqlConnection &connection, const QList<QUrl> &covers);

// Deletes the files of `coversDirectory` that this program wrote (names of
// exactly the form the cover store gives them) and that no name of
// `referenced` matches; answers how many went. Other files, folders and
// links stay, and nothing goes when the folder itself is a link.
int deleteUnreferencedCoverFiles(const QString &coversDirectory, const QSet<QString> &referenced);

// Both in one job of the database's worker, so no write commits in between;
// nothing at all for a library that can only be read.
QCoro::Task<int> clearUnusedCoverFiles(std::shared_ptr<Database> database, QString coversDirectory);

} // namespace korvel
