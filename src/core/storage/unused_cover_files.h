#pragma once

#include <QCoroTask>
#include <QSet>
#include <QString>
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

// Deletes the files of `coversDirectory` that this program wrote (names of
// the form <id>-<microseconds><extension>) and that no name of `referenced`
// matches; answers how many went. Other files, folders and links stay.
int deleteUnreferencedCoverFiles(const QString &coversDirectory, const QSet<QString> &referenced);

// Both in one job of the database's worker, so no write commits in between;
// nothing at all for a library that can only be read.
QCoro::Task<int> clearUnusedCoverFiles(std::shared_ptr<Database> database, QString coversDirectory);

} // namespace korvel
