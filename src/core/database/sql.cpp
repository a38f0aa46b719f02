/*
 * Wraps the SQLite C interface: a connection that compiles and caches statements, short-lived
 * handles that bind, step and read them, and one exception type for failures. prepare() lends out
 * a cached statement; the handle's destructor resets it for the next use, and only close()
 * finalizes it. A handle must therefore be gone before its connection closes, and two handles for
 * the same SQL text must not be in use together, as they share one statement. While another
 * program holds a lock, waitWhileBusy decides how long SQLite keeps trying.
 */
#include "core/database/sql.h"

#include "core/text/utf8.h"

#include <algorithm>
#include <sqlite3.h>
#include <thread>

namespace korvel {

SqlError::SqlError(int code, const QString &message, int systemErrno, QString file)
    : std::runtime_error(message.toStdString())
    , code_(code)
    , systemErrno_(systemErrno)
    , file_(std::move(file))
{
}

SqlStatement::SqlStatement(SqlConnection &connection, sqlite3_stmt *statement)
    : connection_(&connection)
    , statement_(statement)
{
}

SqlStatement::SqlStatement(SqlStatement &&other) noexcept
    : connection_(other.connection_)
    , statement_(other.statement_)
{
    // The emptied handle must not reset the statement in its destructor, since the new one may be
    // in the middle of its rows.
    other.statement_ = nullptr;
}

SqlStatement::~SqlStatement()
{
    // The statement stays in the connection's cache, so it is only rewound. Clearing the bindings
    // keeps this use's values from leaking into the next, where an unbound parameter then reads as
    // NULL.
    if (statement_) {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
}

static void check(SqlConnection *connection, int rc)
{
    if (rc != SQLITE_OK)
        connection->fail(rc);
}

SqlStatement &SqlStatement::bind(int index, const QString &value)
{
    return bind(index, QStringView(value));
}

SqlStatement &SqlStatement::bind(int index, QStringView value)
{
    // Always valid UTF-8: handed UTF-16, SQLite would pair a lone surrogate
    // with the unit after it and swallow that character. A null QString is an
    // empty text, not SQL NULL (use bindNull or an empty optional for that).
    const QByteArray utf8 = storableUtf8(value);
    // SQLite binds NULL when the text pointer is null, so an empty text needs a real address with
    // length 0.
    static const char empty[1] = {0};
    const char *data = utf8.isNull() ? empty : utf8.constData();
    // SQLITE_TRANSIENT makes SQLite take its own copy, because utf8 is gone when this method
    // returns.
    check(connection_, sqlite3_bind_text(statement_, index, data, int(utf8.size()), SQLITE_TRANSIENT));
    return *this;
}

SqlStatement &SqlStatement::bind(int index, qint64 value)
{
    check(connection_, sqlite3_bind_int64(statement_, index, value));
    return *this;
}

SqlStatement &SqlStatement::bind(int index, double value)
{
    check(connection_, sqlite3_bind_double(statement_, index, value));
    return *this;
}

SqlStatement &SqlStatement::bind(int index, const QByteArray &value)
{
    check(connection_, sqlite3_bind_blob(statement_, index, value.constData(), int(value.size()), SQLITE_TRANSIENT));
    return *this;
}

SqlStatement &SqlStatement::bindNull(int index)
{
    check(connection_, sqlite3_bind_null(statement_, index));
    return *this;
}

bool SqlStatement::step()
{
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Resetting ends the failed statement so that it holds nothing open. The error message
    // survives the reset for fail(), which always throws, so no return value follows.
    sqlite3_reset(statement_);
    connection_->fail(rc);
}

void SqlStatement::run()
{
    // Any rows are stepped over unread, since the work is complete only at SQLITE_DONE. Unlike
    // reset(), the final rewind keeps the bindings, so the same values can be run again.
    while (step()) {
    }
    sqlite3_reset(statement_);
}

void SqlStatement::reset()
{
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

bool SqlStatement::isNull(int column) const
{
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

qint64 SqlStatement::integer(int column) const
{
    return sqlite3_column_int64(statement_, column);
}

double SqlStatement::real(int column) const
{
    return sqlite3_column_double(statement_, column);
}

QString SqlStatement::text(int column) const
{
    // The text is fetched before its length: the fetch may convert the value, and the byte count
    // then belongs to the UTF-8 form. NULL gives a null QString.
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(statement_, column));
    const int bytes = sqlite3_column_bytes(statement_, column);
    return data ? QString::fromUtf8(data, bytes) : QString();
}

QByteArray SqlStatement::blob(int column) const
{
    // SQLite returns a null pointer for an empty blob as well as for NULL, so both come back as a
    // null QByteArray; isNull() tells them apart.
    const void *data = sqlite3_column_blob(statement_, column);
    const int bytes = sqlite3_column_bytes(statement_, column);
    return data ? QByteArray(static_cast<const char *>(data), bytes) : QByteArray();
}

std::optional<qint64> SqlStatement::optionalInteger(int column) const
{
    // integer() alone would read NULL as 0. The type is asked first because it is no longer
    // dependable once a value has been converted.
    if (isNull(column))
        return std::nullopt;
    return integer(column);
}

std::optional<QString> SqlStatement::optionalText(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return text(column);
}

int SqlStatement::columnCount() const
{
    return sqlite3_column_count(statement_);
}

SqlConnection::~SqlConnection()
{
    close();
}

void SqlConnection::open(const QString &path, bool create)
{
    // An earlier database is closed first, and db_ is set only on success, so a failed open leaves
    // the connection closed.
    close();
    sqlite3 *db = nullptr;
    const QByteArray file = path.toUtf8();
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(file.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. The message and system error
        // are read from it before it is closed.
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        const int systemErrno = db ? sqlite3_system_errno(db) : 0;
        sqlite3_close(db);
        throw SqlError(rc, message, systemErrno, path);
    }
    db_ = db;
    path_ = path;
    // Later errors carry the detailed code, with the basic one in the low byte: 517 (busy, stale
    // snapshot) & 0xff is 5 (busy). Compare the masked value when only the kind matters.
    sqlite3_extended_result_codes(db_, 1);
    // SQLite keeps this pointer for its callbacks, so the object must stay at the same address
    // while open.
    sqlite3_busy_handler(db_, &SqlConnection::waitWhileBusy, this);
}

void SqlConnection::setBusyDeadline(std::optional<std::chrono::steady_clock::time_point> deadline)
{
    busyDeadline_ = deadline;
}

int SqlConnection::waitWhileBusy(void *self, int attempts)
{
    using namespace std::chrono;
    auto *connection = static_cast<SqlConnection *>(self);
    const steady_clock::time_point now = steady_clock::now();
    // SQLite counts the attempts anew for each lock it waits on, so 0 marks the start of a wait.
    // That start matters only when no deadline is set.
    if (attempts == 0)
        connection->busySince_ = now;
    const steady_clock::time_point until =
        connection->busyDeadline_.value_or(connection->busySince_ + milliseconds(busyTimeoutMs));
    // Returning 0 makes SQLite give up with a busy error; 1 makes it try again. A deadline already
    // past ends the wait at the first call.
    if (now >= until)
        return 0;
    // Short at first, as SQLite's own wait: most locks are brief.
    static constexpr int pauses[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    // Attempt 0 sleeps 1 ms, attempt 3 sleeps 10 ms, and from attempt 11 on each sleeps 100 ms.
    // With only 30 ms left, the sleep is cut to 30.
    const milliseconds pause(pauses[std::min<std::size_t>(std::size_t(attempts), std::size(pauses) - 1)]);
    std::this_thread::sleep_for(std::min<steady_clock::duration>(pause, until - now));
    return 1;
}

bool SqlConnection::isReadOnly() const
{
    return db_ && sqlite3_db_readonly(db_, "main") == 1;
}

void SqlConnection::close()
{
    // Statements go before their connection: sqlite3_close_v2 would otherwise keep the database
    // alive until the last one is finalized. Calling close() again does nothing more.
    for (auto *statement : std::as_const(cache_))
        sqlite3_finalize(statement);
    cache_.clear();
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    path_.clear();
}

void SqlConnection::fail(int code) const
{
    const QString message = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(code));
    throw SqlError(code, message, db_ ? sqlite3_system_errno(db_) : 0, path_);
}

void SqlConnection::exec(const char *sql)
{
    if (!db_)
        throw SqlError(SQLITE_MISUSE, QStringLiteral("database is closed"));
    // SQLite allocates this text, so it is copied into the message and then freed.
    char *error = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(error);
        throw SqlError(rc, message, sqlite3_system_errno(db_), path_);
    }
}

SqlStatement SqlConnection::prepare(const char *sql)
{
    if (!db_)
        throw SqlError(SQLITE_MISUSE, QStringLiteral("database is closed"));
    // The lookup borrows the caller's text without copying it. The insert below makes a real copy,
    // because the key outlives that text.
    auto found = cache_.constFind(QByteArray::fromRawData(sql, qsizetype(qstrlen(sql))));
    if (found != cache_.constEnd())
        return SqlStatement(*this, found.value());
    sqlite3_stmt *statement = nullptr;
    const int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
    cache_.insert(QByteArray(sql), statement);
    return SqlStatement(*this, statement);
}

int SqlConnection::userVersion()
{
    auto statement = prepare("PRAGMA user_version");
    statement.step();
    return int(statement.integer(0));
}

void SqlConnection::setUserVersion(int version)
{
    // PRAGMA takes no parameters; the value is our own integer, not outside text.
    const QByteArray sql = "PRAGMA user_version = " + QByteArray::number(version);
    exec(sql.constData());
}

qint64 SqlConnection::changes() const
{
    // Rows changed by triggers or foreign key actions are not counted, so outbox entries do not
    // add to the number.
    return sqlite3_changes64(db_);
}

qint64 SqlConnection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(db_);
}

bool SqlConnection::inTransaction() const
{
    // SQLite leaves autocommit mode at BEGIN and returns to it by itself when an error makes it
    // roll back. Database::inTransaction asks this to know whether a ROLLBACK is still due.
    return db_ && !sqlite3_get_autocommit(db_);
}

} // namespace korvel
