/*
 * Checks the app's SQLite file from its schema and upgrades to change tracking, locking and the
 * binding of text. A test sets up a TempDataDir before asking for the database path, opens the
 * file, runs its SQL as read or transaction jobs and waits for their results. Older files are
 * written in two ways: with AppDatabase's own migration statements, or with a second copy of the
 * steps spelled out here, which can disagree with them. Triggers note changes in sync_outbox while
 * sync_control.applying is 0, so tests of tracking empty the outbox before the step they look at.
 */
#include "core/database/app_database.h"
#include "core/storage/storage_failure.h"
#include "support/test_support.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QFile>
#include <QTest>
#include <sqlite3.h>
#include <thread>

using namespace korvel;
using korvel::test::await;

namespace {

// One noted change. The time is in milliseconds since the Unix epoch, as the triggers write it.
struct Row {
    QString collection;
    QString recordId;
    qint64 modifiedAt = 0;
};

QList<Row> outbox(Database &db)
{
    return await(db.read([](SqlConnection &c) {
        QList<Row> rows;
        // The order is fixed so that the expected lists do not depend on the order of the writes.
        auto s = c.prepare("SELECT collection, record_id, modified_at FROM sync_outbox ORDER BY collection, record_id");
        while (s.step())
            rows.append({s.text(0), s.text(1), s.integer(2)});
        return rows;
    }));
}

QStringList names(Database &db, const QString &type)
{
    return await(db.read([type](SqlConnection &c) {
        QStringList found;
        // Leaves out SQLite's own objects, such as the sqlite_autoindex entries it makes for text
        // primary keys, which would otherwise show up among the indexes.
        auto s = c.prepare("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY name");
        s.bind(1, type);
        while (s.step())
            found << s.text(0);
        return found;
    }));
}

// The same time goes into added_at and updated_at. A second call with the same id breaks the
// primary key and throws, which some tests use to make an action fail.
void insertTitle(SqlConnection &c, const QString &id, qint64 addedAt = 1000)
{
    auto s = c.prepare("INSERT INTO media_items (id, type, title, added_at, updated_at) VALUES (?, 'movie', ?, ?, ?)");
    s.bindAll(id, QStringLiteral("Title ") + id, addedAt, addedAt);
    s.run();
}

// Covers the whole file, header and version number included, so a write anywhere in it shows.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Writes a file at an older schema version with the given steps applied.
// Inserts a title, keeping when (on `clock`) it failed and with what.
QCoro::Task<void> insertKeepingFailure(std::shared_ptr<Database> db, QString id, const QElapsedTimer *clock,
                                       std::optional<qint64> *endedAt, std::exception_ptr *failure)
{
    // The failure is kept instead of passed on, and endedAt is set last, so a caller that sees a
    // time also has the outcome. The database and id are held by value in the coroutine; the clock
    // and the out pointers must stay alive until then.
    try {
        co_await db->transaction([id](SqlConnection &c) { insertTitle(c, id); });
    } catch (...) {
        *failure = std::current_exception();
    }
    *endedAt = clock->elapsed();
}

// Brings a new file to the given version with AppDatabase's statements, so that a later open() has
// the remaining steps to do.
void writeOldFile(const QString &path, int version, const std::function<void(SqlConnection &)> &fill = {})
{
    SqlConnection c;
    c.open(path);
    // SQLite keeps this setting per connection, and this one is opened apart from AppDatabase.
    c.exec("PRAGMA foreign_keys = ON");
    for (const QByteArray &statement : AppDatabase::migrationStatements(0, version))
        c.exec(statement.constData());
    c.setUserVersion(version);
    // Runs after the version is set, so a fill may set another one, as the test for newer files
    // does.
    if (fill)
        fill(c);
    // Closed before anyone opens or hashes the file, so no lock or unfinished write is left
    // behind.
    c.close();
}

// The schema after each of the first six steps, written out from the
// documented migration text on its own (not from AppDatabase's statements),
// so a step that changed there would show here as a difference.
QList<QByteArray> documentedStep(int step)
{
    // Builds one tracking trigger. For "media_items" and "DELETE" the name becomes
    // media_items_delete_sync and "{row}.id" becomes OLD.id.
    auto trigger = [](const char *table, const char *event, const char *collection, const char *recordId) {
        // A DELETE trigger has no NEW row. The other two events take the id as it is after the
        // write.
        const QByteArray row = QByteArray(event) == "DELETE" ? "OLD" : "NEW";
        QByteArray id(recordId);
        id.replace("{row}", row);
        // The WHEN clause keeps the trigger silent while applying is not 0. INSERT OR REPLACE
        // leaves one row per record, holding the latest time. The time is the Julian day less
        // 2440587.5, the Unix epoch, multiplied by the milliseconds of a day.
        return QByteArray("CREATE TRIGGER ") + table + '_' + QByteArray(event).toLower() + "_sync AFTER " + event
               + " ON " + table + " WHEN (SELECT applying FROM sync_control WHERE id = 0) = 0 BEGIN "
               + "INSERT OR REPLACE INTO sync_outbox (collection, record_id, modified_at) VALUES ('" + collection + "', "
               + id + ", CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)); END";
    };
    switch (step) {
    case 1:
        return {"CREATE TABLE media_items (id TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, title TEXT NOT NULL, "
                "year INTEGER, cover TEXT, progress_season INTEGER, progress_episode INTEGER, added_at INTEGER NOT NULL)",
                "CREATE TABLE media_external_ids (media_id TEXT NOT NULL REFERENCES media_items (id) ON DELETE CASCADE, "
                "source TEXT NOT NULL, external_id TEXT NOT NULL, PRIMARY KEY (media_id, source))",
                "CREATE INDEX media_external_ids_lookup ON media_external_ids (source, external_id)"};
    case 2:
        return {"ALTER TABLE media_items ADD COLUMN watched_at INTEGER"};
    case 3:
        // Adding a NOT NULL column to a filled table needs a default, so rows start at 0 and the
        // UPDATE then gives them the later of the added and watched times.
        return {"ALTER TABLE media_items ADD COLUMN updated_at INTEGER NOT NULL DEFAULT 0",
                "UPDATE media_items SET updated_at = MAX(added_at, COALESCE(watched_at, 0))"};
    case 4:
        // Deleting a list or a title takes its entries along through the cascades. The favourites
        // row is added in this step, before there are triggers to note it.
        return {"CREATE TABLE media_lists (id TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL, emoji TEXT, "
                "created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL)",
                "CREATE TABLE media_list_entries (list_id TEXT NOT NULL REFERENCES media_lists (id) ON DELETE CASCADE, "
                "media_id TEXT NOT NULL REFERENCES media_items (id) ON DELETE CASCADE, added_at INTEGER NOT NULL, "
                "PRIMARY KEY (list_id, media_id))",
                "CREATE INDEX media_list_entries_media ON media_list_entries (media_id)",
                "INSERT OR IGNORE INTO media_lists (id, name, created_at, updated_at) VALUES ('favorites', '', 0, 0)"};
    case 5: {
        // The CHECK on sync_control admits a single row with id 0, which the INSERT adds at once.
        // The triggers read that row, so it has to be there before any of them fires.
        QList<QByteArray> statements{
            "CREATE TABLE sync_outbox (collection TEXT NOT NULL, record_id TEXT NOT NULL, modified_at INTEGER NOT NULL, "
            "PRIMARY KEY (collection, record_id))",
            "CREATE TABLE sync_state (key TEXT PRIMARY KEY NOT NULL, value TEXT)",
            "CREATE TABLE sync_control (id INTEGER PRIMARY KEY CHECK (id = 0), applying INTEGER NOT NULL DEFAULT 0)",
            "INSERT INTO sync_control (id, applying) VALUES (0, 0)",
            "CREATE TABLE sync_blobs (hash TEXT PRIMARY KEY NOT NULL, cover TEXT NOT NULL)",
            "CREATE INDEX sync_blobs_cover ON sync_blobs (cover)"};
        for (const char *event : {"INSERT", "UPDATE", "DELETE"})
            statements << trigger("media_items", event, "media_items", "{row}.id");
        // No UPDATE here: changing a catalogue id in place is not noted. Inserts and deletes are
        // noted against the title that owns the id.
        for (const char *event : {"INSERT", "DELETE"})
            statements << trigger("media_external_ids", event, "media_items", "{row}.media_id");
        for (const char *event : {"INSERT", "UPDATE", "DELETE"})
            statements << trigger("media_lists", event, "media_lists", "{row}.id");
        // An entry has a key of two columns, joined as "list/title" to fit the single record_id.
        for (const char *event : {"INSERT", "UPDATE", "DELETE"})
            statements << trigger("media_list_entries", event, "list_entries", "{row}.list_id || '/' || {row}.media_id");
        return statements;
    }
    case 6:
        return {"ALTER TABLE media_items ADD COLUMN rating INTEGER", "ALTER TABLE media_items ADD COLUMN note TEXT"};
    }
    // Any other step gives an empty list. The overview column belongs to step 7, which is not
    // written out here.
    return {};
}

// One title row of an old file; columns the file's version lacks stay unset.
struct OldTitle {
    QString id, type, title;
    std::optional<qint64> year;
    std::optional<QString> cover;
    std::optional<qint64> season, episode;
    // Signed, as times before 1970 are allowed: the series in oldTitles() has -86400000, one day
    // before the epoch.
    qint64 addedAt = 0;
    std::optional<qint64> watchedAt; // version 2 on
    std::optional<qint64> updatedAt; // version 3 on
    std::optional<qint64> rating;    // version 6 on
    std::optional<QString> note;     // version 6 on
};

QList<OldTitle> oldTitles()
{
    // The rows hold what an upgrade could spoil: accents, an emoji, both kinds of quotes, outer
    // blanks, a negative time and missing values. The first was watched after it was added (5000
    // and 1000), the last before (100 and 9000). The first row's own update time, 4242, differs
    // from the 5000 that step 3 would work out, so overwriting it would show.
    return {
        {"a", "movie", QStringLiteral("Amélie"), 2001, QStringLiteral("file:///covers/a.jpg"), {}, {}, 1000, 5000, 4242, 9,
         QStringLiteral("gut")},
        {"b", "series", QStringLiteral("Dark 🌲"), {}, {}, 3, 8, -86400000, {}, 7777, {}, {}},
        {"c", "movie", QStringLiteral("It's \"quoted\""), 1999, QStringLiteral("https://img.example/c.png"), {}, {}, 9000,
         100, 9000, 1, QStringLiteral("  two blanks  ")},
    };
}

// Doubles single quotes, so It's becomes 'It''s'. That is also what SQLite's quote() returns, so
// the result serves both for inserting and for comparing.
QString quoted(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}
// An absent value becomes a bare NULL, as quote() prints it, and so stays apart from the text
// 'NULL'.
QString literal(const std::optional<qint64> &value)
{
    return value ? QString::number(*value) : QStringLiteral("NULL");
}
QString literal(const std::optional<QString> &value)
{
    return value ? quoted(*value) : QStringLiteral("NULL");
}

// Every column of every row, as SQL literals joined by "|".
QStringList dump(SqlConnection &c, const QByteArray &table, const QList<QByteArray> &columns, const QByteArray &order)
{
    QByteArray sql = "SELECT ";
    // quote() keeps the type visible: text comes back as '123' and a number as 123, and NULL
    // differs from empty text. A plain read as text would hide such changes.
    for (qsizetype i = 0; i < columns.size(); ++i)
        sql += (i ? ", quote(" : "quote(") + columns[i] + ')';
    sql += " FROM " + table + " ORDER BY " + order;
    QStringList rows;
    auto s = c.prepare(sql.constData());
    while (s.step()) {
        QStringList values;
        for (int i = 0; i < s.columnCount(); ++i)
            values << s.text(i);
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

// expectedTitles joins its values in this same order, so a column added here needs a value at the
// same place there.
const QList<QByteArray> titleColumns{"id", "type", "title", "year", "cover", "progress_season", "progress_episode",
                                     "added_at", "watched_at", "updated_at", "rating", "note", "overview"};

// A file at `version` written with the documented steps, holding every kind
// of value that version can store.
void writeDocumentedFile(const QString &path, int version)
{
    SqlConnection c;
    c.open(path);
    c.exec("PRAGMA foreign_keys = ON");
    // Steps are applied from 1 upwards, since later ones alter the tables of earlier ones.
    for (int step = 1; step <= version; ++step)
        for (const QByteArray &statement : documentedStep(step))
            c.exec(statement.constData());
    for (const OldTitle &t : oldTitles()) {
        // These eight columns exist from step 1. The blocks below add a column and its value
        // together once the version has it, so the two lists keep the same length.
        QStringList columns{"id", "type", "title", "year", "cover", "progress_season", "progress_episode", "added_at"};
        QStringList values{quoted(t.id), quoted(t.type), quoted(t.title), literal(t.year), literal(t.cover),
                           literal(t.season), literal(t.episode), QString::number(t.addedAt)};
        if (version >= 2) {
            columns << "watched_at";
            values << literal(t.watchedAt);
        }
        if (version >= 3) {
            columns << "updated_at";
            values << literal(t.updatedAt);
        }
        if (version >= 6) {
            columns << "rating" << "note";
            values << literal(t.rating) << literal(t.note);
        }
        c.exec(("INSERT INTO media_items (" + columns.join(", ") + ") VALUES (" + values.join(", ") + ")").toUtf8().constData());
    }
    // Present in all versions. '123' is text that looks like a number, and must still be text
    // after the upgrade.
    c.exec("INSERT INTO media_external_ids (media_id, source, external_id) VALUES ('a', 'tmdb', 'movie/194'), "
           "('a', 'tvdb', '123'), ('b', 'tmdb', 'tv/70523')");
    if (version >= 4) {
        // Gives the favourites row values of its own, so an upgrade that put the defaults back
        // would be noticed.
        c.exec("UPDATE media_lists SET emoji = '⭐', updated_at = 123 WHERE id = 'favorites'");
        c.exec("INSERT INTO media_lists (id, name, emoji, created_at, updated_at) VALUES ('l1', 'Liste 1', NULL, 10, 20)");
        c.exec("INSERT INTO media_list_entries (list_id, media_id, added_at) VALUES ('favorites', 'a', 30), ('l1', 'b', 40)");
    }
    if (version >= 5) {
        // The triggers exist from version 5 and have noted the inserts above. Those rows are
        // replaced by one with the fixed time 111, which can be compared exactly.
        c.exec("DELETE FROM sync_outbox");
        c.exec("INSERT INTO sync_outbox (collection, record_id, modified_at) VALUES ('media_items', 'a', 111)");
        c.exec("INSERT INTO sync_state (key, value) VALUES ('cursor', '42'), ('lastSync', NULL)");
        c.exec("INSERT INTO sync_blobs (hash, cover) VALUES ('ab12', 'file:///covers/a.jpg')");
    }
    c.setUserVersion(version);
    c.close();
}

// What the upgrade must leave: every stored value, the new columns empty,
// and updated_at filled in only where the file had no such column.
QStringList expectedTitles(int version)
{
    QStringList rows;
    for (const OldTitle &t : oldTitles()) {
        // Version 1 has no watched_at, so a watched date cannot be expected from such a file.
        const std::optional<qint64> watched = version >= 2 ? t.watchedAt : std::nullopt;
        // For version 2 the film "a" gives max(1000, 5000) = 5000 and "c" gives max(9000, 100) =
        // 9000. The series "b" has no watched date, which counts as 0, so max(-86400000, 0) gives
        // 0. From version 3 the stored time must survive.
        const qint64 updated = version >= 3 ? *t.updatedAt : std::max(t.addedAt, watched.value_or(0));
        // The last value stands for overview, which none of these versions can hold.
        rows << QStringList{quoted(t.id), quoted(t.type), quoted(t.title), literal(t.year), literal(t.cover),
                            literal(t.season), literal(t.episode), QString::number(t.addedAt), literal(watched),
                            QString::number(updated), literal(version >= 6 ? t.rating : std::nullopt),
                            literal(version >= 6 ? t.note : std::nullopt), QStringLiteral("NULL")}
                    .join(QLatin1Char('|'));
    }
    return rows;
}

} // namespace

class AppDatabaseTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void freshFileReachesVersion7()
    {
        test::TempDataDir dir;
        auto db = await(AppDatabase::open());
        QVERIFY(QFile::exists(AppDatabase::defaultDatabasePath()));
        QCOMPARE(await(db->read([](SqlConnection &c) { return c.userVersion(); })), 7);
        // names() sorts by name, so the expected lists here and below are in alphabetical order
        // and not in order of creation.
        QCOMPARE(names(*db, QStringLiteral("table")),
                 (QStringList{"media_external_ids", "media_items", "media_list_entries", "media_lists", "sync_blobs",
                              "sync_control", "sync_outbox", "sync_state"}));
        QCOMPARE(names(*db, QStringLiteral("index")),
                 (QStringList{"media_external_ids_lookup", "media_list_entries_media", "sync_blobs_cover"}));
        // Eleven triggers: three for each of titles, lists and entries, and two for catalogue ids,
        // which have none for updates.
        QCOMPARE(names(*db, QStringLiteral("trigger")),
                 (QStringList{"media_external_ids_delete_sync", "media_external_ids_insert_sync",
                              "media_items_delete_sync", "media_items_insert_sync", "media_items_update_sync",
                              "media_list_entries_delete_sync", "media_list_entries_insert_sync",
                              "media_list_entries_update_sync", "media_lists_delete_sync", "media_lists_insert_sync",
                              "media_lists_update_sync"}));
        const auto control = await(db->read([](SqlConnection &c) {
            auto s = c.prepare("SELECT id, applying FROM sync_control");
            QList<QPair<qint64, qint64>> rows;
            while (s.step())
                rows.append({s.integer(0), s.integer(1)});
            return rows;
        }));
        // Exactly one row with applying at 0: a new file tracks changes from its first write.
        QCOMPARE(control, (QList<QPair<qint64, qint64>>{{0, 0}}));
        const auto favorites = await(db->read([](SqlConnection &c) {
            auto s = c.prepare("SELECT id, name, emoji IS NULL, created_at, updated_at FROM media_lists");
            QStringList rows;
            while (s.step())
                rows << QStringLiteral("%1|%2|%3|%4|%5").arg(s.text(0), s.text(1)).arg(s.integer(2)).arg(s.integer(3)).arg(s.integer(4));
            return rows;
        }));
        // The 1 in the middle says that emoji is NULL; the last two fields are both times, 0 in
        // the built-in row.
        QCOMPARE(favorites, QStringList{QStringLiteral("favorites||1|0|0")});
        // The favourites row was inserted before the triggers were created, so a new file has
        // nothing waiting.
        QVERIFY(outbox(*db).isEmpty());
        // Foreign keys are switched on per connection, so this has to be asked on the app's own
        // connection. Without them the deletes would not cascade.
        QVERIFY(await(db->read([](SqlConnection &c) {
            c.exec("PRAGMA foreign_keys");
            auto s = c.prepare("PRAGMA foreign_keys");
            s.step();
            return s.integer(0) == 1;
        })));
        await(db->close());
    }

    void upgradeFromVersion2()
    {
        test::TempDataDir dir;
        const QString path = AppDatabase::defaultDatabasePath();
        // SQLite creates a missing file but not a missing folder.
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeOldFile(path, 2, [](SqlConnection &c) {
            c.exec("INSERT INTO media_items (id, type, title, added_at, watched_at) VALUES ('a', 'movie', 'A', 500, 900)");
            c.exec("INSERT INTO media_items (id, type, title, added_at, watched_at) VALUES ('b', 'movie', 'B', 500, 100)");
            c.exec("INSERT INTO media_items (id, type, title, added_at) VALUES ('c', 'series', 'C', 700)");
        });
        auto db = await(AppDatabase::open());
        const auto updated = await(db->read([](SqlConnection &c) {
            QStringList rows;
            auto s = c.prepare("SELECT id, updated_at FROM media_items ORDER BY id");
            while (s.step())
                rows << s.text(0) + QLatin1Char('=') + QString::number(s.integer(1));
            return rows;
        }));
        // "a" takes its watched time, max(500, 900) = 900. "b" was watched before it was added,
        // max(500, 100) = 500. "c" was not watched, max(700, 0) = 700.
        QCOMPARE(updated, (QStringList{"a=900", "b=500", "c=700"}));
        QCOMPARE(await(db->read([](SqlConnection &c) { return c.userVersion(); })), 7);
        // The upgrade itself runs with tracking off? No: triggers only exist
        // from step 5 on, and the data predates them, so nothing is pending.
        QVERIFY(outbox(*db).isEmpty());
        await(db->close());
    }

    void outboxTracking()
    {
        test::TempDataDir dir;
        auto db = await(AppDatabase::open());
        await(db->transaction([](SqlConnection &c) {
            insertTitle(c, QStringLiteral("m1"));
            insertTitle(c, QStringLiteral("m2"));
            c.exec("INSERT INTO media_lists (id, name, created_at, updated_at) VALUES ('l1', 'List', 1, 1)");
            c.exec("INSERT INTO media_list_entries (list_id, media_id, added_at) VALUES ('l1', 'm1', 1)");
            c.exec("INSERT INTO media_list_entries (list_id, media_id, added_at) VALUES ('favorites', 'm1', 1)");
        }));
        // The inserts above were noted too. sync_outbox has no trigger of its own, so emptying it
        // leaves it empty.
        await(db->transaction([](SqlConnection &c) { c.exec("DELETE FROM sync_outbox"); }));

        // Two updates leave one row with the later time.
        await(db->transaction([](SqlConnection &c) { c.exec("UPDATE media_items SET title = 'x' WHERE id = 'm2'"); }));
        // value(0) on an empty list gives a default Row with time 0 instead of stopping the
        // program; the size is checked after the second update.
        const qint64 first = outbox(*db).value(0).modifiedAt;
        // The times have millisecond steps. Without a pause both updates could get the same one
        // and the later would not be greater.
        QTest::qWait(5);
        await(db->transaction([](SqlConnection &c) { c.exec("UPDATE media_items SET title = 'y' WHERE id = 'm2'"); }));
        auto rows = outbox(*db);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].collection, QStringLiteral("media_items"));
        QCOMPARE(rows[0].recordId, QStringLiteral("m2"));
        QVERIFY(rows[0].modifiedAt > first);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Compares the trigger's own date arithmetic with the system clock. Five seconds leave
        // space for a slow machine, while a wrong epoch or unit would be far off.
        QVERIFY(qAbs(rows[0].modifiedAt - now) < 5000);

        // Catalogue ids: insert is recorded against the title, an in-place update is not.
        await(db->transaction([](SqlConnection &c) { c.exec("DELETE FROM sync_outbox"); }));
        await(db->transaction([](SqlConnection &c) {
            c.exec("INSERT INTO media_external_ids (media_id, source, external_id) VALUES ('m1', 'tmdb', 'movie/1')");
        }));
        rows = outbox(*db);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].collection, QStringLiteral("media_items"));
        QCOMPARE(rows[0].recordId, QStringLiteral("m1"));
        await(db->transaction([](SqlConnection &c) { c.exec("DELETE FROM sync_outbox"); }));
        await(db->transaction([](SqlConnection &c) { c.exec("UPDATE media_external_ids SET external_id = 'movie/2'"); }));
        QVERIFY(outbox(*db).isEmpty());

        // Deleting a title cascades to its ids and memberships, each recorded.
        await(db->transaction([](SqlConnection &c) { c.exec("DELETE FROM media_items WHERE id = 'm1'"); }));
        rows = outbox(*db);
        QStringList recorded;
        for (const Row &row : rows)
            recorded << row.collection + QLatin1Char(':') + row.recordId;
        // m1 was in two lists, so two entries are noted with the title. The cascade to the
        // catalogue ids fires a trigger as well, but it writes the same media_items:m1 row and
        // replaces it.
        QCOMPARE(recorded, (QStringList{"list_entries:favorites/m1", "list_entries:l1/m1", "media_items:m1"}));
        QCOMPARE(await(db->read([](SqlConnection &c) {
                     auto s = c.prepare("SELECT COUNT(*) FROM media_external_ids");
                     s.step();
                     return s.integer(0);
                 })),
                 qint64(0));
        await(db->close());
    }

    void untrackedWrites()
    {
        test::TempDataDir dir;
        auto db = await(AppDatabase::open());
        // The action's return value comes through untracked(), here 42.
        const int result = await(AppDatabase::untracked(*db, [](SqlConnection &c) {
            insertTitle(c, QStringLiteral("u1"));
            c.exec("UPDATE media_lists SET name = 'n' WHERE id = 'favorites'");
            return 42;
        }));
        QCOMPARE(result, 42);
        QVERIFY(outbox(*db).isEmpty());
        // Reads the stored flag afresh at each call, so it can be used before and after the
        // failure.
        auto applying = [&] {
            return await(db->read([](SqlConnection &c) {
                auto s = c.prepare("SELECT applying FROM sync_control WHERE id = 0");
                s.step();
                return s.integer(0);
            }));
        };
        QCOMPARE(applying(), qint64(0));

        // A failure inside rolls everything back, the flag included.
        bool threw = false;
        try {
            await(AppDatabase::untracked(*db, [](SqlConnection &c) {
                insertTitle(c, QStringLiteral("u2"));
                // The first insert succeeded, so there is something to undo when this one fails.
                insertTitle(c, QStringLiteral("u2")); // primary key violation
            }));
        } catch (const SqlError &) {
            threw = true;
        }
        QVERIFY(threw);
        // Had the flag stayed at 1, later edits would go unnoted without any error.
        QCOMPARE(applying(), qint64(0));
        QCOMPARE(await(db->read([](SqlConnection &c) {
                     auto s = c.prepare("SELECT COUNT(*) FROM media_items WHERE id = 'u2'");
                     s.step();
                     return s.integer(0);
                 })),
                 qint64(0));
        // Tracking works again afterwards.
        await(db->transaction([](SqlConnection &c) { insertTitle(c, QStringLiteral("t1")); }));
        // One row, for t1: neither the earlier untracked writes nor the failed attempt left any.
        QCOMPARE(outbox(*db).size(), 1);
        await(db->close());
    }

    void caughtUntrackedFailureKeepsTracking_data()
    {
        QTest::addColumn<bool>("returnsValue");
        // runUntracked takes actions with and without a result, and both kinds must put the flag
        // back when the action throws.
        QTest::newRow("void action") << false;
        QTest::newRow("action with a result") << true;
    }
    void caughtUntrackedFailureKeepsTracking()
    {
        // A caller (the sync engine) runs an untracked step inside its own
        // transaction, catches the step's failure and commits what it had.
        QFETCH(bool, returnsValue);
        test::TempDataDir dir;
        auto db = await(AppDatabase::open());
        const bool caught = await(db->transaction([returnsValue](SqlConnection &c) {
            // The exception is caught inside the outer transaction, which then commits. No
            // rollback of that transaction puts the flag back, so runUntracked has to do it
            // itself.
            try {
                if (returnsValue) {
                    // The return type is written out because the body has no return statement and
                    // would otherwise be taken as void.
                    auto action = [](SqlConnection &c) -> int {
                        insertTitle(c, QStringLiteral("u1"));
                        throw std::runtime_error("record rejected");
                    };
                    AppDatabase::runUntracked(c, action);
                } else {
                    auto action = [](SqlConnection &c) {
                        insertTitle(c, QStringLiteral("u1"));
                        insertTitle(c, QStringLiteral("u1")); // primary key violation
                    };
                    AppDatabase::runUntracked(c, action);
                }
            } catch (const std::exception &) {
                return true;
            }
            return false;
        }));
        // A failure swallowed by runUntracked would leave caught false, and the caller would go on
        // as if the record had been stored.
        QVERIFY2(caught, "the action's failure must reach the caller");
        QCOMPARE(await(db->read([](SqlConnection &c) {
                     auto s = c.prepare("SELECT applying FROM sync_control WHERE id = 0");
                     s.step();
                     return s.integer(0);
                 })),
                 qint64(0));
        // The insert of u1 took place while tracking was off, so the committed transaction must
        // not have noted it.
        QVERIFY(outbox(*db).isEmpty());
        await(db->transaction([](SqlConnection &c) { insertTitle(c, QStringLiteral("later")); }));
        const auto rows = outbox(*db);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].collection, QStringLiteral("media_items"));
        QCOMPARE(rows[0].recordId, QStringLiteral("later"));
        await(db->close());
    }

    // What each trigger records: one row per operation, with the collection
    // and the record id the sync engine turns into a record.
    void outboxRowOfEachTrigger_data()
    {
        QTest::addColumn<QByteArray>("operation");
        QTest::addColumn<QStringList>("expected");
        // Name, statement and expected "collection|record id" rows, sorted as outbox() returns
        // them. Two cases stand out: updating a catalogue id expects nothing, and deleting a list
        // also expects the entry that goes with it.
        const QList<std::tuple<const char *, QByteArray, QStringList>> cases{
            {"title insert", "INSERT INTO media_items (id, type, title, added_at) VALUES ('title-3', 'movie', 'C', 1)",
             {"media_items|title-3"}},
            {"title update", "UPDATE media_items SET title = 'x' WHERE id = 'title-1'", {"media_items|title-1"}},
            {"title delete", "DELETE FROM media_items WHERE id = 'title-2'", {"media_items|title-2"}},
            {"catalogue id insert",
             "INSERT INTO media_external_ids (media_id, source, external_id) VALUES ('title-2', 'tvdb', '77')",
             {"media_items|title-2"}},
            {"catalogue id update", "UPDATE media_external_ids SET external_id = 'movie/9' WHERE media_id = 'title-1'", {}},
            {"catalogue id delete", "DELETE FROM media_external_ids WHERE media_id = 'title-1'", {"media_items|title-1"}},
            {"list insert", "INSERT INTO media_lists (id, name, created_at, updated_at) VALUES ('list-2', 'B', 1, 1)",
             {"media_lists|list-2"}},
            {"list update", "UPDATE media_lists SET name = 'x' WHERE id = 'list-1'", {"media_lists|list-1"}},
            {"list delete", "DELETE FROM media_lists WHERE id = 'list-1'",
             {"list_entries|list-1/title-1", "media_lists|list-1"}},
            {"entry insert", "INSERT INTO media_list_entries (list_id, media_id, added_at) VALUES ('list-1', 'title-2', 1)",
             {"list_entries|list-1/title-2"}},
            {"entry update", "UPDATE media_list_entries SET added_at = 5 WHERE list_id = 'list-1' AND media_id = 'title-1'",
             {"list_entries|list-1/title-1"}},
            {"entry delete", "DELETE FROM media_list_entries WHERE list_id = 'list-1' AND media_id = 'title-1'",
             {"list_entries|list-1/title-1"}},
        };
        for (const auto &[name, sql, rows] : cases)
            QTest::newRow(name) << sql << rows;
    }
    void outboxRowOfEachTrigger()
    {
        QFETCH(QByteArray, operation);
        QFETCH(QStringList, expected);
        test::TempDataDir dir;
        auto db = await(AppDatabase::open());
        // title-1 has a catalogue id and is in list-1, while title-2 has neither. Deleting title-2
        // therefore notes a single row, and title-2 is free for the inserts that are tried.
        await(db->transaction([](SqlConnection &c) {
            c.exec("INSERT INTO media_items (id, type, title, added_at) VALUES ('title-1', 'movie', 'A', 1)");
            c.exec("INSERT INTO media_items (id, type, title, added_at) VALUES ('title-2', 'series', 'B', 1)");
            c.exec("INSERT INTO media_external_ids (media_id, source, external_id) VALUES ('title-1', 'tmdb', 'movie/1')");
            c.exec("INSERT INTO media_lists (id, name, created_at, updated_at) VALUES ('list-1', 'A', 1, 1)");
            c.exec("INSERT INTO media_list_entries (list_id, media_id, added_at) VALUES ('list-1', 'title-1', 1)");
            // In the same transaction as the setup, so the operation starts with an empty outbox.
            c.exec("DELETE FROM sync_outbox");
        }));
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        await(db->transaction([operation](SqlConnection &c) { c.exec(operation.constData()); }));
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        QStringList recorded;
        for (const Row &row : outbox(*db)) {
            recorded << row.collection + QLatin1Char('|') + row.recordId;
            // The trigger works the time out from a fractional day and cuts it to a whole number,
            // so it may be off by a millisecond from the clock read here. The window is one wider
            // on both sides.
            QVERIFY2(row.modifiedAt >= before - 1 && row.modifiedAt <= after + 1, qPrintable(QString::number(row.modifiedAt)));
        }
        QCOMPARE(recorded, expected);
        await(db->close());
    }

    void upgradeKeepsEveryValue_data()
    {
        QTest::addColumn<int>("version");
        // Covers each version below 7, so the upgrade is entered at each possible step.
        for (int version = 1; version <= 6; ++version)
            QTest::addRow("version %d", version) << version;
    }
    void upgradeKeepsEveryValue()
    {
        QFETCH(int, version);
        test::TempDataDir dir;
        const QString path = AppDatabase::defaultDatabasePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeDocumentedFile(path, version);

        auto db = await(AppDatabase::open());
        struct Tables {
            int userVersion = 0;
            QStringList titles, ids, lists, entries, outbox, state, blobs, control;
        };
        // All tables are read in one job, so the lists belong to the same state of the file.
        const Tables found = await(db->read([](SqlConnection &c) {
            Tables t;
            t.userVersion = c.userVersion();
            t.titles = dump(c, "media_items", titleColumns, "id");
            t.ids = dump(c, "media_external_ids", {"media_id", "source", "external_id"}, "media_id, source");
            t.lists = dump(c, "media_lists", {"id", "name", "emoji", "created_at", "updated_at"}, "id");
            t.entries = dump(c, "media_list_entries", {"list_id", "media_id", "added_at"}, "list_id, media_id");
            t.outbox = dump(c, "sync_outbox", {"collection", "record_id", "modified_at"}, "collection, record_id");
            t.state = dump(c, "sync_state", {"key", "value"}, "key");
            t.blobs = dump(c, "sync_blobs", {"hash", "cover"}, "hash");
            t.control = dump(c, "sync_control", {"id", "applying"}, "id");
            return t;
        }));
        QCOMPARE(found.userVersion, 7);
        QCOMPARE(found.titles, expectedTitles(version));
        // The quotes around '123' show that it is still text.
        QCOMPARE(found.ids, (QStringList{"'a'|'tmdb'|'movie/194'", "'a'|'tvdb'|'123'", "'b'|'tmdb'|'tv/70523'"}));
        // Files from version 4 on bring their own lists. In older ones the upgrade creates the
        // favourites row itself, with its default values and no entries.
        if (version >= 4) {
            QCOMPARE(found.lists, (QStringList{"'favorites'|''|'⭐'|0|123", "'l1'|'Liste 1'|NULL|10|20"}));
            QCOMPARE(found.entries, (QStringList{"'favorites'|'a'|30", "'l1'|'b'|40"}));
        } else {
            QCOMPARE(found.lists, QStringList{"'favorites'|''|NULL|0|0"});
            QVERIFY(found.entries.isEmpty());
        }
        if (version >= 5) {
            // One row, still with time 111. The triggers are already active in such files, so a
            // later step that rewrote titles would have added rows or new times.
            QCOMPARE(found.outbox, QStringList{"'media_items'|'a'|111"});
            QCOMPARE(found.state, (QStringList{"'cursor'|'42'", "'lastSync'|NULL"}));
            QCOMPARE(found.blobs, QStringList{"'ab12'|'file:///covers/a.jpg'"});
        } else {
            // Titles older than change tracking are not pending changes.
            QVERIFY(found.outbox.isEmpty());
            QVERIFY(found.state.isEmpty());
            QVERIFY(found.blobs.isEmpty());
        }
        QCOMPARE(found.control, QStringList{"0|0"});
        QCOMPARE(names(*db, QStringLiteral("trigger")).size(), 11);
        QCOMPARE(names(*db, QStringLiteral("index")),
                 (QStringList{"media_external_ids_lookup", "media_list_entries_media", "sync_blobs_cover"}));

        // The upgraded file tracks changes and takes rows of today's form.
        await(db->transaction([](SqlConnection &c) {
            // Writes to overview, the newest column, and to rating, which files before version 6
            // did not have.
            c.exec("UPDATE media_items SET overview = 'Text', rating = 4 WHERE id = 'c'");
            // Files from version 5 on still hold the waiting row for 'a'. Removing it lets one
            // expectation serve all versions.
            c.exec("DELETE FROM sync_outbox WHERE record_id = 'a'");
        }));
        QStringList recorded;
        for (const Row &row : outbox(*db))
            recorded << row.collection + QLatin1Char('|') + row.recordId;
        QCOMPARE(recorded, QStringList{"media_items|c"});
        await(db->close());
    }

    void reopenRunsNoMigration()
    {
        test::TempDataDir dir;
        auto db = await(AppDatabase::open());
        await(db->transaction([](SqlConnection &c) { insertTitle(c, QStringLiteral("keep")); }));
        await(db->close());
        // Lets go of the closed first database, so the second open starts from the file alone.
        db.reset();
        // A second open must not re-run step 5's INSERT into sync_control
        // (which would fail) nor touch data.
        auto again = await(AppDatabase::open());
        // The title survived, so the tables were not created anew.
        QCOMPARE(await(again->read([](SqlConnection &c) {
                     auto s = c.prepare("SELECT COUNT(*) FROM media_items");
                     s.step();
                     return s.integer(0);
                 })),
                 qint64(1));
        await(again->close());
    }

    void newerVersionIsRefusedUntouched_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("withoutNewestColumn");
        // 8 is the first version past the 7 this program knows, the nearest case to the limit.
        QTest::newRow("8") << 8 << false;
        // The file has the schema of version 6 but says 99. The refusal must go by the number and
        // must not try to add the missing column.
        QTest::newRow("99 without overview") << 99 << true;
        // The largest value of a signed 32-bit number, which is how SQLite stores the user
        // version.
        QTest::newRow("largest") << 2147483647 << false;
    }
    void newerVersionIsRefusedUntouched()
    {
        // Our rows in a schema we do not know could damage a newer program's
        // data: the file is refused and left exactly as it was.
        QFETCH(int, version);
        QFETCH(bool, withoutNewestColumn);
        test::TempDataDir dir;
        const QString path = AppDatabase::defaultDatabasePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        // The version set by the fill replaces the 6 or 7 that writeOldFile has just stored.
        writeOldFile(path, withoutNewestColumn ? 6 : 7, [version](SqlConnection &c) {
            c.exec("CREATE TABLE future_table (x INTEGER)");
            c.exec("INSERT INTO media_items (id, type, title, added_at) VALUES ('a', 'movie', 'A', 1)");
            c.setUserVersion(version);
        });
        const QByteArray before = fileHash(path);
        bool refused = false;
        try {
            await(AppDatabase::open());
        } catch (const NewerDatabaseException &newer) {
            refused = true;
            QCOMPARE(newer.found(), version);
            // The exception names both versions: the one in the file and the newest one the
            // program knows.
            QCOMPARE(newer.known(), 7);
        }
        QVERIFY(refused);
        QCOMPARE(fileHash(path), before);
        // These side files appear once SQLite starts writing or changes the journal mode. Their
        // absence shows that opening stopped before that.
        QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
    }

    void unusableFilesStayUntouched_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("version"); // -1: write content as is
        // 34 bytes repeated 50 times make 1700, longer than the 100-byte header of a SQLite file,
        // so the content is refused for what it says and not for being short.
        QTest::newRow("not sqlite") << QByteArray("this is not a database, just text\n").repeated(50) << -1;
        // Version 3 with media_lists already present: step 4 fails half-way.
        QTest::newRow("failing migration") << QByteArray() << 3;
    }
    void unusableFilesStayUntouched()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, version);
        test::TempDataDir dir;
        const QString path = AppDatabase::defaultDatabasePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (version < 0) {
            // Lives to the end of this block, where its destructor flushes and closes it. The hash
            // below then sees the full content.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        } else {
            writeOldFile(path, version, [](SqlConnection &c) {
                c.exec("INSERT INTO media_items (id, type, title, added_at) VALUES ('a', 'movie', 'A', 1)");
                // Step 4 wants to create a table of this name, and its CREATE TABLE has no IF NOT
                // EXISTS.
                c.exec("CREATE TABLE media_lists (id TEXT)");
            });
        }
        const QByteArray before = fileHash(path);
        // Both cases end in the same exception type, whether the file cannot be read or a step
        // fails.
        QVERIFY_THROWS_EXCEPTION(SqlError, await(AppDatabase::open()));
        // For the failing migration this means a full rollback: neither part of a step nor a new
        // version number may remain.
        QCOMPARE(fileHash(path), before);
        QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
    }

    // Another program (a backup script, the sqlite3 tool) that holds the
    // file for a moment is waited for: neither the start nor an edit fails.
    void briefLockByAnotherProgramIsWaitedFor()
    {
        test::TempDataDir dir;
        // Creates the file and closes it again, so the lock below meets no connection of ours.
        await(await(AppDatabase::open())->close());
        const QString path = AppDatabase::defaultDatabasePath();
        sqlite3 *other = nullptr;
        QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        // An exclusive transaction keeps other connections from writing until it ends.
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        // The main thread is busy with open() while the lock is held, so the release has to come
        // from another thread. That thread also closes the handle, which the main thread does not
        // use again.
        std::thread release([other] {
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        });
        std::shared_ptr<Database> db;
        // Destroying a std::thread that has not been joined ends the program, so it is joined here
        // before the exception goes on.
        try {
            db = await(AppDatabase::open());
            await(db->transaction([](SqlConnection &c) { insertTitle(c, QStringLiteral("waited")); }));
        } catch (...) {
            release.join();
            throw;
        }
        // After this the other connection is closed, and the count below cannot meet its lock.
        release.join();
        const qint64 count = await(db->read([](SqlConnection &c) {
            auto s = c.prepare("SELECT count(*) FROM media_items WHERE id = 'waited'");
            s.step();
            return s.integer(0);
        }));
        QCOMPARE(count, 1);
        await(db->close());
    }

    // Another program holds the file while the description fill-in waits
    // for it, and the person edits a title meanwhile: the edit says it could
    // not be saved once its own wait is over, not after the fill-in's wait
    // and then a whole one of its own.
    void writeInLineWaitsNoLongerThanItsOwnWait()
    {
        test::TempDataDir dir;
        auto db = await(AppDatabase::open());
        const QString path = AppDatabase::defaultDatabasePath();
        sqlite3 *other = nullptr;
        QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        // QVERIFY and QCOMPARE return from the function when they fail. The guard then still gives
        // up the lock and closes the handle.
        auto release = qScopeGuard([other] {
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        });
        // One clock for both writes, so their end times can be subtracted.
        QElapsedTimer clock;
        clock.start();
        std::optional<qint64> fillInEnded;
        std::optional<qint64> editEnded;
        std::exception_ptr fillInFailure;
        std::exception_ptr editFailure;
        // Started first, so it is the one waiting for the lock while the edit stands in line
        // behind it.
        spawn(insertKeepingFailure(db, QStringLiteral("fill-in"), &clock, &fillInEnded, &fillInFailure));
        spawn(insertKeepingFailure(db, QStringLiteral("edit"), &clock, &editEnded, &editFailure));
        // The coroutines write into the variables above, so the test stays here until both times
        // are set.
        QVERIFY(test::waitUntil([&] { return fillInEnded && editEnded; }, 30000));
        for (const std::exception_ptr &failure : {fillInFailure, editFailure}) {
            const std::optional<StorageFailure> said = storageFailureOf(failure);
            QVERIFY(said);
            // The lock must come out as "in use", so that the person can be told something better
            // than a general storage error.
            QCOMPARE(said->problem, StorageProblem::inUse);
        }
        qInfo("the first write failed after %lld ms, the one in line after %lld ms", *fillInEnded, *editEnded);
        // The first write has to use up its wait before it gives up. Half a second is allowed for
        // imprecise timing.
        QVERIFY(*fillInEnded >= SqlConnection::busyTimeoutMs - 500);
        // If the edit began to wait only when the fill-in had ended, the two ends would lie about
        // one busyTimeoutMs apart. Less than half of that means its wait ran from the time it was
        // put in line.
        QVERIFY2(*editEnded - *fillInEnded < SqlConnection::busyTimeoutMs / 2, "the write in line waited a whole wait again");
        // The lock is given up by hand from here on. Without this the guard would close the same
        // handle a second time.
        release.dismiss();
        QCOMPARE(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
        // Free again: the next write is stored.
        await(db->transaction([](SqlConnection &c) { insertTitle(c, QStringLiteral("later")); }));
        await(db->close());
    }

    void valuesAreBoundExactly()
    {
        test::TempDataDir dir;
        auto db = await(AppDatabase::open());
        // Quotes with SQL inside, the wildcards of LIKE, a character outside the basic plane,
        // right-to-left text, and a text starting with a NUL character, which would be empty if
        // its length were taken from the first zero byte.
        const QStringList titles{QStringLiteral("It's \"quoted\"; DROP TABLE media_items;--"), QStringLiteral("100% _x_"),
                                 QStringLiteral("🎬 Film"), QStringLiteral("فيلم عربي"), QString(QChar(0)) + QStringLiteral("nul")};
        await(db->transaction([titles](SqlConnection &c) {
            int n = 0;
            for (const QString &title : titles) {
                auto s = c.prepare("INSERT INTO media_items (id, type, title, added_at) VALUES (?, 'movie', ?, 0)");
                // The running number keeps the ids apart.
                s.bindAll(title + QString::number(n++), title);
                s.run();
            }
        }));
        for (const QString &title : titles) {
            const auto found = await(db->read([title](SqlConnection &c) {
                // Compared with = and a bound value, so % and _ stand for themselves and exactly
                // one row may match.
                auto s = c.prepare("SELECT title FROM media_items WHERE title = ?");
                s.bind(1, title);
                QStringList rows;
                while (s.step())
                    rows << s.text(0);
                return rows;
            }));
            QCOMPARE(found, QStringList{title});
        }
        await(db->close());
    }

    void unpairedSurrogatesNeverTouchTheirNeighbours_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("stored");
        // U+FFFD takes the place of a surrogate that has no partner.
        const QString replacement(QChar(0xfffd));
        // The literal is split after \xd800 because b and c are hex digits and would be read as
        // part of the escape. The lone unit is replaced, and the letters after it must stay.
        QTest::newRow("high before a letter") << QString::fromUtf16(u"a\xd800" u"bc") << QStringLiteral("a") + replacement + QStringLiteral("bc");
        QTest::newRow("low alone") << QString::fromUtf16(u"a\xdc00" u"b") << QStringLiteral("a") + replacement + QStringLiteral("b");
        QTest::newRow("high at the end") << QString::fromUtf16(u"ab\xd83d") << QStringLiteral("ab") + replacement;
        // Low before high does not form a pair, so both units are replaced, one by one.
        QTest::newRow("reversed pair") << QString::fromUtf16(u"\xde00\xd83d" u"x") << replacement + replacement + QStringLiteral("x");
        // The first high surrogate has no partner, but the next two units do form a character.
        // Joining the first with its neighbour would destroy that character.
        QTest::newRow("high before a pair") << QString::fromUtf16(u"\xd800\xd83d\xde00")
                                            << replacement + QString::fromUtf16(u"\xd83d\xde00");
        QTest::newRow("valid pair") << QString::fromUtf16(u"\xd83c\xdfac Film") << QString::fromUtf16(u"\xd83c\xdfac Film");
    }
    void unpairedSurrogatesNeverTouchTheirNeighbours()
    {
        QFETCH(QString, given);
        QFETCH(QString, stored);
        test::TempDataDir dir;
        auto db = await(AppDatabase::open());
        const QStringList found = await(db->transaction([given](SqlConnection &c) {
            auto s = c.prepare("INSERT INTO media_items (id, type, title, added_at) VALUES ('a', 'movie', ?, 0)");
            s.bind(1, given);
            s.run();
            // The text, its length in characters and its bytes as hex are read separately, since a
            // wrong encoding could be repaired on the way back into a QString.
            auto r = c.prepare("SELECT title, length(title), hex(title) FROM media_items");
            r.step();
            return QStringList{r.text(0), QString::number(r.integer(1)), r.text(2)};
        }));
        QCOMPARE(found.at(0), stored);
        // Valid UTF-8 in the file, one character per replaced unit.
        QCOMPARE(found.at(2), QString::fromLatin1(stored.toUtf8().toHex().toUpper()));
        // toUcs4 counts a surrogate pair as one, as SQLite's length() does for valid UTF-8. "High
        // before a pair" therefore has length 2.
        QCOMPARE(found.at(1).toLongLong(), qint64(stored.toUcs4().size()));
        await(db->close());
    }

    void nullStringBindsAsEmptyText()
    {
        test::TempDataDir dir;
        auto db = await(AppDatabase::open());
        const auto stored = await(db->transaction([](SqlConnection &c) {
            auto s = c.prepare("INSERT INTO media_items (id, type, title, added_at, note) VALUES ('n', 'movie', ?, 0, ?)");
            // title is NOT NULL, so a null QString has to go in as empty text or the insert would
            // fail. An empty optional is the way to store NULL.
            s.bindAll(QString(), std::optional<QString>());
            s.run();
            auto r = c.prepare("SELECT title IS NULL, title, note IS NULL FROM media_items WHERE id = 'n'");
            r.step();
            return QStringList{QString::number(r.integer(0)), r.text(1), QString::number(r.integer(2))};
        }));
        // 0 says the title is not NULL, the empty text follows, and 1 says the note is NULL.
        QCOMPARE(stored, (QStringList{"0", "", "1"}));
        await(db->close());
    }

    void jobsRunInOrder()
    {
        test::TempDataDir dir;
        auto db = await(AppDatabase::open());
        QList<int> order;
        int done = 0;
        // The lambda captures nothing and gets all it needs as arguments: parameters are copied
        // into the coroutine, while captures would live in the lambda object.
        auto run = [](Database *db, int n, QList<int> *order, int *done) -> QCoro::Task<void> {
            co_await db->transaction([n](SqlConnection &c) {
                auto s = c.prepare("INSERT INTO sync_state (key, value) VALUES (?, ?)");
                s.bindAll(QString::number(n), QString::number(n));
                s.run();
            });
            // Reached when the job's own transaction is done, so the list shows the order of
            // finishing and not that of starting.
            order->append(n);
            ++*done;
        };
        // The twenty tasks start without being awaited, so many jobs are handed in before the
        // first result is seen.
        for (int i = 0; i < 20; ++i)
            (void)run(db.get(), i, &order, &done);
        // order and done belong to this function, so it must not go on before the last task has
        // written to them.
        QVERIFY(test::waitUntil([&] { return done == 20; }));
        QList<int> expected;
        for (int i = 0; i < 20; ++i)
            expected << i;
        // Numbers out of sequence would mean that a later edit could be stored before an earlier
        // one.
        QCOMPARE(order, expected);
        await(db->close());
    }
};

// A core application is enough here: its event loop brings the database results back to the
// waiting coroutines.
QTEST_GUILESS_MAIN(AppDatabaseTest)
#include "tst_app_database.moc"
