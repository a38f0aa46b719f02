#include "core/database/app_database.h"
#include "support/test_support.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTest>

using namespace korvel;
using korvel::test::await;

namespace {

struct Row {
    QString collection;
    QString recordId;
    qint64 modifiedAt = 0;
};

QList<Row> outbox(Database &db)
{
    return await(db.read([](SqlConnection &c) {
        QList<Row> rows;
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
        auto s = c.prepare("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY name");
        s.bind(1, type);
        while (s.step())
            found << s.text(0);
        return found;
    }));
}

void insertTitle(SqlConnection &c, const QString &id, qint64 addedAt = 1000)
{
    auto s = c.prepare("INSERT INTO media_items (id, type, title, added_at, updated_at) VALUES (?, 'movie', ?, ?, ?)");
    s.bindAll(id, QStringLiteral("Title ") + id, addedAt, addedAt);
    s.run();
}

QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Writes a file at an older schema version with the given steps applied.
void writeOldFile(const QString &path, int version, const std::function<void(SqlConnection &)> &fill = {})
{
    SqlConnection c;
    c.open(path);
    c.exec("PRAGMA foreign_keys = ON");
    for (const QByteArray &statement : AppDatabase::migrationStatements(0, version))
        c.exec(statement.constData());
    c.setUserVersion(version);
    if (fill)
        fill(c);
    c.close();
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
        QCOMPARE(names(*db, QStringLiteral("table")),
                 (QStringList{"media_external_ids", "media_items", "media_list_entries", "media_lists", "sync_blobs",
                              "sync_control", "sync_outbox", "sync_state"}));
        QCOMPARE(names(*db, QStringLiteral("index")),
                 (QStringList{"media_external_ids_lookup", "media_list_entries_media", "sync_blobs_cover"}));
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
        QCOMPARE(control, (QList<QPair<qint64, qint64>>{{0, 0}}));
        const auto favorites = await(db->read([](SqlConnection &c) {
            auto s = c.prepare("SELECT id, name, emoji IS NULL, created_at, updated_at FROM media_lists");
            QStringList rows;
            while (s.step())
                rows << QStringLiteral("%1|%2|%3|%4|%5").arg(s.text(0), s.text(1)).arg(s.integer(2)).arg(s.integer(3)).arg(s.integer(4));
            return rows;
        }));
        QCOMPARE(favorites, QStringList{QStringLiteral("favorites||1|0|0")});
        QVERIFY(outbox(*db).isEmpty());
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
        await(db->transaction([](SqlConnection &c) { c.exec("DELETE FROM sync_outbox"); }));

        // Two updates leave one row with the later time.
        await(db->transaction([](SqlConnection &c) { c.exec("UPDATE media_items SET title = 'x' WHERE id = 'm2'"); }));
        const qint64 first = outbox(*db).value(0).modifiedAt;
        QTest::qWait(5);
        await(db->transaction([](SqlConnection &c) { c.exec("UPDATE media_items SET title = 'y' WHERE id = 'm2'"); }));
        auto rows = outbox(*db);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].collection, QStringLiteral("media_items"));
        QCOMPARE(rows[0].recordId, QStringLiteral("m2"));
        QVERIFY(rows[0].modifiedAt > first);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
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
        const int result = await(AppDatabase::untracked(*db, [](SqlConnection &c) {
            insertTitle(c, QStringLiteral("u1"));
            c.exec("UPDATE media_lists SET name = 'n' WHERE id = 'favorites'");
            return 42;
        }));
        QCOMPARE(result, 42);
        QVERIFY(outbox(*db).isEmpty());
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
                insertTitle(c, QStringLiteral("u2")); // primary key violation
            }));
        } catch (const SqlError &) {
            threw = true;
        }
        QVERIFY(threw);
        QCOMPARE(applying(), qint64(0));
        QCOMPARE(await(db->read([](SqlConnection &c) {
                     auto s = c.prepare("SELECT COUNT(*) FROM media_items WHERE id = 'u2'");
                     s.step();
                     return s.integer(0);
                 })),
                 qint64(0));
        // Tracking works again afterwards.
        await(db->transaction([](SqlConnection &c) { insertTitle(c, QStringLiteral("t1")); }));
        QCOMPARE(outbox(*db).size(), 1);
        await(db->close());
    }

    void caughtUntrackedFailureKeepsTracking_data()
    {
        QTest::addColumn<bool>("returnsValue");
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
            try {
                if (returnsValue) {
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
        QVERIFY2(caught, "the action's failure must reach the caller");
        QCOMPARE(await(db->read([](SqlConnection &c) {
                     auto s = c.prepare("SELECT applying FROM sync_control WHERE id = 0");
                     s.step();
                     return s.integer(0);
                 })),
                 qint64(0));
        QVERIFY(outbox(*db).isEmpty());
        await(db->transaction([](SqlConnection &c) { insertTitle(c, QStringLiteral("later")); }));
        const auto rows = outbox(*db);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].collection, QStringLiteral("media_items"));
        QCOMPARE(rows[0].recordId, QStringLiteral("later"));
        await(db->close());
    }

    void reopenRunsNoMigration()
    {
        test::TempDataDir dir;
        auto db = await(AppDatabase::open());
        await(db->transaction([](SqlConnection &c) { insertTitle(c, QStringLiteral("keep")); }));
        await(db->close());
        db.reset();
        // A second open must not re-run step 5's INSERT into sync_control
        // (which would fail) nor touch data.
        auto again = await(AppDatabase::open());
        QCOMPARE(await(again->read([](SqlConnection &c) {
                     auto s = c.prepare("SELECT COUNT(*) FROM media_items");
                     s.step();
                     return s.integer(0);
                 })),
                 qint64(1));
        await(again->close());
    }

    void newerVersionIsLeftAlone()
    {
        test::TempDataDir dir;
        const QString path = AppDatabase::defaultDatabasePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeOldFile(path, 7, [](SqlConnection &c) {
            c.exec("CREATE TABLE future_table (x INTEGER)");
            c.setUserVersion(9);
        });
        const QByteArray before = fileHash(path);
        auto db = await(AppDatabase::open());
        QCOMPARE(await(db->read([](SqlConnection &c) { return c.userVersion(); })), 9);
        await(db->close());
        QCOMPARE(fileHash(path), before);
    }

    void unusableFilesStayUntouched_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("version"); // -1: write content as is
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
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        } else {
            writeOldFile(path, version, [](SqlConnection &c) {
                c.exec("INSERT INTO media_items (id, type, title, added_at) VALUES ('a', 'movie', 'A', 1)");
                c.exec("CREATE TABLE media_lists (id TEXT)");
            });
        }
        const QByteArray before = fileHash(path);
        QVERIFY_THROWS_EXCEPTION(SqlError, await(AppDatabase::open()));
        QCOMPARE(fileHash(path), before);
        QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
    }

    void valuesAreBoundExactly()
    {
        test::TempDataDir dir;
        auto db = await(AppDatabase::open());
        const QStringList titles{QStringLiteral("It's \"quoted\"; DROP TABLE media_items;--"), QStringLiteral("100% _x_"),
                                 QStringLiteral("🎬 Film"), QStringLiteral("فيلم عربي"), QString(QChar(0)) + QStringLiteral("nul")};
        await(db->transaction([titles](SqlConnection &c) {
            int n = 0;
            for (const QString &title : titles) {
                auto s = c.prepare("INSERT INTO media_items (id, type, title, added_at) VALUES (?, 'movie', ?, 0)");
                s.bindAll(title + QString::number(n++), title);
                s.run();
            }
        }));
        for (const QString &title : titles) {
            const auto found = await(db->read([title](SqlConnection &c) {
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

    void nullStringBindsAsEmptyText()
    {
        test::TempDataDir dir;
        auto db = await(AppDatabase::open());
        const auto stored = await(db->transaction([](SqlConnection &c) {
            auto s = c.prepare("INSERT INTO media_items (id, type, title, added_at, note) VALUES ('n', 'movie', ?, 0, ?)");
            s.bindAll(QString(), std::optional<QString>());
            s.run();
            auto r = c.prepare("SELECT title IS NULL, title, note IS NULL FROM media_items WHERE id = 'n'");
            r.step();
            return QStringList{QString::number(r.integer(0)), r.text(1), QString::number(r.integer(2))};
        }));
        QCOMPARE(stored, (QStringList{"0", "", "1"}));
        await(db->close());
    }

    void jobsRunInOrder()
    {
        test::TempDataDir dir;
        auto db = await(AppDatabase::open());
        QList<int> order;
        int done = 0;
        auto run = [](Database *db, int n, QList<int> *order, int *done) -> QCoro::Task<void> {
            co_await db->transaction([n](SqlConnection &c) {
                auto s = c.prepare("INSERT INTO sync_state (key, value) VALUES (?, ?)");
                s.bindAll(QString::number(n), QString::number(n));
                s.run();
            });
            order->append(n);
            ++*done;
        };
        for (int i = 0; i < 20; ++i)
            (void)run(db.get(), i, &order, &done);
        QVERIFY(test::waitUntil([&] { return done == 20; }));
        QList<int> expected;
        for (int i = 0; i < 20; ++i)
            expected << i;
        QCOMPARE(order, expected);
        await(db->close());
    }
};

QTEST_GUILESS_MAIN(AppDatabaseTest)
#include "tst_app_database.moc"
