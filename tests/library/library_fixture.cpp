/*
 * Opens a real database for a test and lets the test query it, make chosen writes fail and count
 * full table loads. Each helper passes a function to db->read(), which runs it with the
 * connection, and blocks on the result with await(). The triggers and the trace belong to that
 * connection, so they act only on statements run through the same one.
 */
#include "library_fixture.h"

#include <sqlite3.h>

namespace korvel::test {

LibraryDb::LibraryDb()
{
    db = await(AppDatabase::open(dir_.filePath(QStringLiteral("korvel.db"))));
}

LibraryDb::~LibraryDb()
{
    await(db->close());
}

qint64 LibraryDb::scalar(const char *sql, const QString &param)
{
    return await(db->read([sql, param](SqlConnection &connection) {
        auto statement = connection.prepare(sql);
        // A null string, the default, means there is no parameter; an empty but non-null string is
        // bound like any other.
        if (!param.isNull())
            statement.bind(1, param);
        statement.step();
        return statement.integer(0);
    }));
}

QString LibraryDb::text(const char *sql, const QString &param)
{
    return await(db->read([sql, param](SqlConnection &connection) {
        auto statement = connection.prepare(sql);
        if (!param.isNull())
            statement.bind(1, param);
        if (!statement.step())
            return QString();
        return statement.text(0);
    }));
}

void LibraryDb::failWritesOfTitle(const QString &title)
{
    await(db->read([title](SqlConnection &connection) {
        // Temporary tables and triggers vanish with the connection and leave the database file's
        // schema alone. The table is created unconditionally, so call this once per database.
        connection.exec("CREATE TEMP TABLE failing_titles (title TEXT)");
        connection.exec("CREATE TEMP TRIGGER failing_insert BEFORE INSERT ON media_items "
                        "WHEN NEW.title IN (SELECT title FROM failing_titles) BEGIN SELECT RAISE(ABORT, 'refused'); END");
        connection.exec("CREATE TEMP TRIGGER failing_update BEFORE UPDATE ON media_items "
                        "WHEN NEW.title IN (SELECT title FROM failing_titles) BEGIN SELECT RAISE(ABORT, 'refused'); END");
        connection.exec("CREATE TEMP TRIGGER failing_delete BEFORE DELETE ON media_items "
                        "WHEN OLD.title IN (SELECT title FROM failing_titles) BEGIN SELECT RAISE(ABORT, 'refused'); END");
        // SQLite allows no bound parameters inside a trigger, so the triggers look the title up in
        // this table.
        auto insert = connection.prepare("INSERT INTO failing_titles (title) VALUES (?)");
        insert.bind(1, title);
        insert.run();
    }));
}

namespace {
int trace(unsigned type, void *context, void *, void *sqlText)
{
    if (type != SQLITE_TRACE_STMT)
        return 0;
    auto *counters = static_cast<LibraryDb::Counters *>(context);
    const QByteArray sql(static_cast<const char *>(sqlText));
    // Queries are recognised by their wording, so a change to the repository's SELECT has to be
    // repeated here or its loads go uncounted.
    if (sql.startsWith("SELECT id, type") && sql.endsWith("FROM media_items"))
        ++counters->titles;
    if (sql.contains("FROM media_lists") && !sql.contains("WHERE") && sql.startsWith("SELECT"))
        ++counters->lists;
    return 0;
}
} // namespace

void LibraryDb::countLoads()
{
    // The trace keeps this raw pointer. The destructor closes the database in its body, while the
    // counters still exist.
    auto *counters = counters_.get();
    await(db->read([counters](SqlConnection &connection) {
        sqlite3_trace_v2(connection.handle(), SQLITE_TRACE_STMT, trace, counters);
    }));
}

MediaItem makeItem(const QString &id, const QString &title, qint64 addedMs, qint64 updatedMs, MediaType type)
{
    MediaItem item;
    item.id = id;
    item.title = title;
    item.type = type;
    item.addedAt = instantFromMillis(addedMs);
    item.updatedAt = instantFromMillis(updatedMs);
    return item;
}

} // namespace korvel::test
