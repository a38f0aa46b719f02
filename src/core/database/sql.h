#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <chrono>
#include <optional>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace korvel {

class SqlError : public std::runtime_error {
public:
    // `systemErrno`: the operating system's error behind it (0 when none);
    // `file`: the database file, when known.
    SqlError(int code, const QString &message, int systemErrno = 0, QString file = {});
    // SQLite's extended result code.
    int code() const { return code_; }
    QString message() const { return QString::fromUtf8(what()); }
    int systemErrno() const { return systemErrno_; }
    QString file() const { return file_; }

private:
    int code_;
    int systemErrno_;
    QString file_;
};

class SqlConnection;

// A prepared statement taken from the connection's cache. Values are always
// bound, never pasted into the text. Reset and unbound when it goes away.
class SqlStatement {
public:
    SqlStatement(SqlConnection &connection, sqlite3_stmt *statement);
    SqlStatement(SqlStatement &&other) noexcept;
    SqlStatement(const SqlStatement &) = delete;
    SqlStatement &operator=(const SqlStatement &) = delete;
    ~SqlStatement();

    // Parameters are numbered from 1.
    SqlStatement &bind(int index, const QString &value);
    SqlStatement &bind(int index, QStringView value);
    SqlStatement &bind(int index, const char *value) = delete;
    SqlStatement &bind(int index, qint64 value);
    SqlStatement &bind(int index, int value) { return bind(index, qint64(value)); }
    SqlStatement &bind(int index, double value);
    SqlStatement &bind(int index, const QByteArray &value);
    SqlStatement &bindNull(int index);
    template <class T>
    SqlStatement &bind(int index, const std::optional<T> &value)
    {
        if (value)
            return bind(index, *value);
        return bindNull(index);
    }

    // Binds every argument in order, from parameter 1.
    template <class... A>
    SqlStatement &bindAll(const A &...values)
    {
        int index = 0;
        (bind(++index, values), ...);
        return *this;
    }

    // Advances to the next row; false when done.
    bool step();
    // Runs to completion, ignoring rows.
    void run();
    void reset();

    bool isNull(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;
    std::optional<qint64> optionalInteger(int column) const;
    std::optional<QString> optionalText(int column) const;
    int columnCount() const;

private:
    SqlConnection *connection_;
    sqlite3_stmt *statement_;
};

// One SQLite connection. It lives on the database worker thread only.
class SqlConnection {
public:
    SqlConnection() = default;
    ~SqlConnection();
    SqlConnection(const SqlConnection &) = delete;
    SqlConnection &operator=(const SqlConnection &) = delete;

    // A lock held by another process (a backup, the sqlite3 tool) is waited
    // for this long before a statement fails with "database is locked".
    static constexpr int busyTimeoutMs = 5000;

    // From now on, a lock held by another process is waited for until
    // `deadline` at the latest; none: busyTimeoutMs from each first attempt.
    void setBusyDeadline(std::optional<std::chrono::steady_clock::time_point> deadline);

    // `create` false: a missing file is an error, never made.
    void open(const QString &path, bool create = true);
    void close();
    bool isOpen() const { return db_ != nullptr; }
    // SQLite opened the file for reading only (the file or its file system
    // does not let this process write).
    bool isReadOnly() const;
    QString path() const { return path_; }

    // Executes fixed SQL text (no values inside; those are bound).
    void exec(const char *sql);
    SqlStatement prepare(const char *sql);

    int userVersion();
    void setUserVersion(int version);
    qint64 changes() const;
    qint64 lastInsertRowId() const;
    bool inTransaction() const;

    [[noreturn]] void fail(int code) const;
    sqlite3 *handle() const { return db_; }

private:
    static int waitWhileBusy(void *connection, int attempts);

    sqlite3 *db_ = nullptr;
    QString path_;
    QHash<QByteArray, sqlite3_stmt *> cache_;
    std::optional<std::chrono::steady_clock::time_point> busyDeadline_;
    std::chrono::steady_clock::time_point busySince_;
};

} // namespace korvel
