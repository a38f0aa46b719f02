/*
 * Brings a library database file to the current schema and names its default place. open() hands
 * prepare() to the Database as its setup, so it runs on the worker before the caller gets the
 * connection. prepare() compares the stored user_version with the known one, then runs the missing
 * steps and the new version number in one transaction. Triggers made in step 5 write each tracked
 * change to sync_outbox while sync_control.applying is 0.
 */
#include "core/database/app_database.h"

#include "core/storage/app_paths.h"

#include <QDir>

namespace korvel {

namespace {

using Step = std::vector<QByteArray>;

// The step at index n leads from version n to n + 1, so the number of steps must match
// AppDatabase::version. New steps go at the end: a database already past a step never runs it
// again, so an edit to an old one reaches only files still below it.
std::vector<Step> migrations()
{
    // Commas part the statements; neighbouring literals without one join into a single statement.
    // In step 3, COALESCE is needed because MAX of several values is NULL as soon as one is, which
    // the NOT NULL column would refuse: added 100 and never watched gives 100, watched at 250
    // gives 250.
    std::vector<Step> steps;
    // 1
    steps.push_back({
        "CREATE TABLE media_items (id TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, title TEXT NOT NULL, "
        "year INTEGER, cover TEXT, progress_season INTEGER, progress_episode INTEGER, added_at INTEGER NOT NULL)",
        "CREATE TABLE media_external_ids (media_id TEXT NOT NULL REFERENCES media_items (id) ON DELETE CASCADE, "
        "source TEXT NOT NULL, external_id TEXT NOT NULL, PRIMARY KEY (media_id, source))",
        "CREATE INDEX media_external_ids_lookup ON media_external_ids (source, external_id)",
    });
    // 2
    steps.push_back({"ALTER TABLE media_items ADD COLUMN watched_at INTEGER"});
    // 3
    steps.push_back({
        "ALTER TABLE media_items ADD COLUMN updated_at INTEGER NOT NULL DEFAULT 0",
        "UPDATE media_items SET updated_at = MAX(added_at, COALESCE(watched_at, 0))",
    });
    // 4
    steps.push_back({
        "CREATE TABLE media_lists (id TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL, emoji TEXT, "
        "created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL)",
        "CREATE TABLE media_list_entries (list_id TEXT NOT NULL REFERENCES media_lists (id) ON DELETE CASCADE, "
        "media_id TEXT NOT NULL REFERENCES media_items (id) ON DELETE CASCADE, added_at INTEGER NOT NULL, "
        "PRIMARY KEY (list_id, media_id))",
        "CREATE INDEX media_list_entries_media ON media_list_entries (media_id)",
        "INSERT OR IGNORE INTO media_lists (id, name, created_at, updated_at) VALUES ('favorites', '', 0, 0)",
    });
    // 5
    Step sync{
        "CREATE TABLE sync_outbox (collection TEXT NOT NULL, record_id TEXT NOT NULL, modified_at INTEGER NOT NULL, "
        "PRIMARY KEY (collection, record_id))",
        "CREATE TABLE sync_state (key TEXT PRIMARY KEY NOT NULL, value TEXT)",
        "CREATE TABLE sync_control (id INTEGER PRIMARY KEY CHECK (id = 0), applying INTEGER NOT NULL DEFAULT 0)",
        "INSERT INTO sync_control (id, applying) VALUES (0, 0)",
        "CREATE TABLE sync_blobs (hash TEXT PRIMARY KEY NOT NULL, cover TEXT NOT NULL)",
        "CREATE INDEX sync_blobs_cover ON sync_blobs (cover)",
    };
    // The triggers come after sync_control has its row. Without that row the WHEN test compares
    // NULL with 0, and no change would be recorded. The favorites list from step 4 is inserted
    // before any trigger exists, so it makes no outbox entry.
    auto append = [&sync](Step more) { sync.insert(sync.end(), more.begin(), more.end()); };
    append(AppDatabase::outboxTriggers("media_items", "media_items", "{row}.id"));
    // External ids have no collection of their own: adding or removing one marks the media item
    // that owns it as changed.
    append(AppDatabase::outboxTriggers("media_external_ids", "media_items", "{row}.media_id", {"INSERT", "DELETE"}));
    append(AppDatabase::outboxTriggers("media_lists", "media_lists", "{row}.id"));
    // An entry has a two-part key, so its record id joins both parts: media m1 in the favorites
    // list becomes "favorites/m1".
    append(AppDatabase::outboxTriggers("media_list_entries", "list_entries",
                                       "{row}.list_id || '/' || {row}.media_id"));
    steps.push_back(std::move(sync));
    // 6
    steps.push_back({
        "ALTER TABLE media_items ADD COLUMN rating INTEGER",
        "ALTER TABLE media_items ADD COLUMN note TEXT",
    });
    // 7
    steps.push_back({"ALTER TABLE media_items ADD COLUMN overview TEXT"});
    return steps;
}

} // namespace

NewerDatabaseException::NewerDatabaseException(int found, int known)
    : std::runtime_error(QStringLiteral("the database has version %1; this program knows version %2")
                             .arg(found)
                             .arg(known)
                             .toStdString())
    , found_(found)
    , known_(known)
{
}

// The arguments are pasted into the SQL as they stand, so they must be fixed text from the code.
// recordId is an SQL expression in which {row} stands for the changed row. Step 5 calls this too,
// so a change here alters new databases but not the triggers of existing ones.
std::vector<QByteArray> AppDatabase::outboxTriggers(const char *table, const char *collection, const char *recordId,
                                                    std::vector<const char *> events)
{
    if (events.empty())
        events = {"INSERT", "UPDATE", "DELETE"};
    std::vector<QByteArray> statements;
    for (const char *event : events) {
        const QByteArray name = QByteArray(event).toLower();
        // A delete trigger has only OLD and an insert trigger only NEW. For an update, NEW gives
        // the id after the change.
        const QByteArray row = name == "delete" ? "OLD" : "NEW";
        QByteArray id = recordId;
        id.replace("{row}", row);
        // The outbox key is collection and record id, so REPLACE keeps one row per record with its
        // latest time. The time is in Unix milliseconds: Julian day 2440587.5 is the epoch, so
        // 2440588.5 gives 86400000.
        statements.push_back(QByteArray("CREATE TRIGGER ") + table + "_" + name + "_sync AFTER " + event + " ON "
                             + table + " WHEN (SELECT applying FROM sync_control WHERE id = 0) = 0 BEGIN "
                             + "INSERT OR REPLACE INTO sync_outbox (collection, record_id, modified_at) VALUES ('"
                             + collection + "', " + id
                             + ", CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)); END");
    }
    return statements;
}

std::vector<QByteArray> AppDatabase::migrationStatements(int from, int to)
{
    const auto steps = migrations();
    std::vector<QByteArray> statements;
    // With from 5 and to 7 this takes indexes 5 and 6, which are steps 6 and 7. Bounds outside the
    // list are cut to it, and from at or above to gives nothing.
    for (int index = std::max(from, 0); index < to && index < int(steps.size()); ++index)
        statements.insert(statements.end(), steps[index].begin(), steps[index].end());
    return statements;
}

void AppDatabase::prepare(SqlConnection &connection)
{
    connection.exec("PRAGMA foreign_keys = ON");
    // Statement journals (the undo of one statement inside a transaction)
    // stay in memory: an import writes one for every title, and on disk
    // each page of it is a system call. The rollback journal that keeps the
    // database whole through a crash is not concerned.
    connection.exec("PRAGMA temp_store = MEMORY");
    const int stored = connection.userVersion();
    if (stored == version)
        return;
    // Writing this version's rows into a schema it does not know could
    // damage the newer program's data: refuse it before anything is written.
    if (stored > version)
        throw NewerDatabaseException(stored, version);
    // user_version is a signed number. migrationStatements would take a negative one as 0 and run
    // every step over whatever tables are there.
    if (stored < 0)
        throw SqlError(1, QStringLiteral("unknown schema version %1").arg(stored));
    // A new file has version 0 and gets all the steps. The version number is part of the same
    // transaction, so a failed statement takes back both the schema changes and the number, and
    // the next open starts from the same point.
    auto migrate = [stored](SqlConnection &c) {
        for (const QByteArray &statement : migrationStatements(stored, version))
            c.exec(statement.constData());
        c.setUserVersion(version);
    };
    Database::inTransaction(connection, migrate, "BEGIN EXCLUSIVE");
}

QString AppDatabase::defaultDatabasePath()
{
    return QDir(AppPaths::dataDirectory()).filePath(QStringLiteral("korvel.db"));
}

QCoro::Task<std::shared_ptr<Database>> AppDatabase::open(QString path)
{
    if (path.isEmpty())
        path = defaultDatabasePath();
    // If opening or prepare() throws, the error comes out of this co_await and the caller gets no
    // database.
    auto database = std::make_shared<Database>();
    co_await database->open(path, &AppDatabase::prepare);
    co_return database;
}

} // namespace korvel
