// The exchange with the server (wire form, encryption, failure mapping, blobs)
// and the engine's bookkeeping tables.

// Qt first: moc needs its configuration before the standard headers.
#include <QtTest>

#include "sync_fixture.h"

#include "features/library/data/media_item_json.h"
#include "features/lists/data/media_list_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace korvel;
using namespace korvel::test;

// Both types serve as column types in data tables below, so QTest::addColumn and QFETCH must carry
// them through Qt's meta-type system. The macro has to stand at global scope, outside any
// namespace.
Q_DECLARE_METATYPE(SyncError)
Q_DECLARE_METATYPE(ServerFault::Kind)

namespace {

// Builds the body of a pull answer. The default cursor of 7 is the value pulledRecords expects
// back, so changing one means changing the other.
QByteArray page(const QJsonArray &changes, qint64 cursor = 7, bool hasMore = false)
{
    return QJsonDocument(QJsonObject{{"changes", changes}, {"cursor", cursor}, {"hasMore", hasMore}})
        .toJson(QJsonDocument::Compact);
}

// Makes the server answer a GET for changes with exactly this body, so a test can hand the client
// records that are malformed or sealed with the wrong key. The fault's kind keeps its default.
void answerPullWith(KorvelTestServer &server, const QByteArray &body, int status = 200)
{
    ServerFault fault;
    fault.method = "GET";
    fault.path = SyncApi::changesPath;
    fault.status = status;
    fault.body = body;
    server.addFault(fault);
}

// The failure of a task: the SyncException's error and status, or the text of
// anything else.
template <class T>
std::exception_ptr failureOf(QCoro::Task<T> task)
{
    // The exception is kept as a pointer instead of being examined here, so the caller can put one
    // failed call through both syncErrorOf and statusOf without running the task twice.
    try {
        await(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    // Null means the task finished without throwing. Such a result must not reach statusOf,
    // because std::rethrow_exception requires a non-null pointer.
    return nullptr;
}

// Rethrows the stored exception so that the catch clauses can sort it by type. An empty result has
// two meanings, a SyncException without a status or an exception of another type, so callers
// compare syncErrorOf first to tell them apart.
std::optional<int> statusOf(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const SyncException &error) {
        return error.status();
    } catch (...) {
        return std::nullopt;
    }
}

// Walks the recorded requests from the back, so the latest push wins over earlier ones. With no
// push at all the result is an empty object, whose "changes" reads as an empty array, and the
// caller's size check then fails cleanly.
QJsonObject lastPushedBody(const KorvelTestServer &server)
{
    const QList<RecordedRequest> requests = server.requests();
    for (auto it = requests.crbegin(); it != requests.crend(); ++it) {
        if (it->method == "POST" && it->path == SyncApi::changesPath)
            return QJsonDocument::fromJson(it->body).object();
    }
    return {};
}

} // namespace

// Each private slot is run by QtTest as a test, and a slot ending in _data supplies the rows for
// the slot of the same name. Tests that need the server start their own and then build an
// Installation on it, in that order, so no account, key or table carries over from one test to the
// next.
class TstSyncExchange : public QObject {
    Q_OBJECT

private slots:
    // Pushes three updates and a deletion in one call, then inspects the raw request the server
    // recorded and opens each body with a cipher made separately from the same key.
    void recordsTravelInTheirExactForms()
    {
        KorvelTestServer server;
        QVERIFY(server.start());
        Installation device(server);
        const SyncKey key = device.createChain();
        const SyncCipher cipher = SyncCipher::forKey(key);

        // The title has a non-ASCII letter, so a slip in text encoding between the JSON, the
        // encryption and the wire would show up in the comparison below.
        MediaItem item = makeTitle(QStringLiteral("t1"), QStringLiteral("Zürich"), QStringLiteral("603"));
        item.overview = QStringLiteral("An overview");
        item.note = QStringLiteral("A note");
        item.rating = 7;
        const OrderedJson itemBody = MediaItemJson::encode(item);
        const MediaList list = makeList(QStringLiteral("l1"), QStringLiteral("Watch later"));
        const OrderedJson listBody = MediaListJson::encode(list, false);
        const OrderedJson entryBody =
            MediaListJson::encodeEntry(QStringLiteral("l1"), MediaListEntry{QStringLiteral("t1"), instantFromMillis(5)});

        // The modification times run from 11 to 14, so a value attached to the wrong record is
        // noticed. The last record has no body, as a deletion has nothing to encode.
        const QList<SyncRecord> records{
            {SyncCollections::mediaItems, QStringLiteral("t1"), 11, false, itemBody},
            {SyncCollections::mediaLists, QStringLiteral("l1"), 12, false, listBody},
            {SyncCollections::listEntries, QStringLiteral("l1/t1"), 13, false, entryBody},
            {SyncCollections::mediaItems, QStringLiteral("gone"), 14, true, std::nullopt},
        };
        const PushAnswer answer = await(device.api->push(records));
        QVERIFY(answer.rejected.isEmpty() && answer.unreadable.isEmpty());
        QVERIFY2(server.violations().isEmpty(), qPrintable(server.violations().join(u'\n')));

        const QJsonArray sent = lastPushedBody(server).value(QStringLiteral("changes")).toArray();
        QCOMPARE(sent.size(), 4);
        // Only the three updates have an expected body. The deletion at index 3 is checked by
        // itself after the loop.
        const OrderedJson expected[] = {itemBody, listBody, entryBody};
        // Compares by position, so the test also requires the push to keep the order of the
        // records it was given.
        for (int i = 0; i < 3; ++i) {
            const QJsonObject record = sent[i].toObject();
            QCOMPARE(record.value("collection").toString(), records[i].collection);
            QCOMPARE(record.value("id").toString(), records[i].id);
            QCOMPARE(record.value("modifiedAt").toInteger(), records[i].modifiedAt);
            // The key must be absent altogether; a "deleted" of false would fail here too.
            QVERIFY2(!record.contains("deleted"), "an update carries no deletion flag");
            // The body opens to the exact form, keys in their fixed order.
            const OrderedJson opened =
                cipher.decryptRecordJson(records[i].collection, records[i].id, record.value("data").toString());
            QCOMPARE(opened.toCompactJson(), expected[i].toCompactJson());
        }
        const QJsonObject deletion = sent[3].toObject();
        QCOMPARE(deletion.value("deleted"), QJsonValue(true));
        QVERIFY2(!deletion.contains("data"), "a deletion carries no body");
    }

    // Separates two degrees of damage. A body that does not open costs only its own record, while
    // a field of the wrong JSON type fails the whole page, even though a sound record follows it.
    void pulledRecords_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("outcome"); // read, unreadable (set apart, the page goes on) or fails
        QTest::addColumn<SyncError>("error");

        // The error column is compared only in rows whose outcome is "fails"; in the other rows it
        // is a filler that the test never looks at.
        QTest::newRow("deleted without data is a deletion") << "deleted" << "read" << SyncError::server;
        QTest::newRow("deleted with a foreign body is still a deletion") << "deleted-junk" << "read" << SyncError::server;
        QTest::newRow("no data and no deletion flag") << "no-data" << "unreadable" << SyncError::decrypt;
        QTest::newRow("body moved to another collection") << "moved" << "unreadable" << SyncError::decrypt;
        QTest::newRow("body of another chain") << "other-key" << "unreadable" << SyncError::decrypt;
        QTest::newRow("a version that is no integer") << "version" << "fails" << SyncError::server;
        QTest::newRow("a time that is no integer") << "time" << "fails" << SyncError::server;
        QTest::newRow("an id that is no text") << "id" << "fails" << SyncError::server;
        QTest::newRow("an integer version is ignored") << "int-version" << "read" << SyncError::server;
    }

    // Sends a page of two records, the first bent according to the row and the second always
    // sound, and checks what the pull makes of both.
    void pulledRecords()
    {
        QFETCH(QString, shape);
        QFETCH(QString, outcome);
        QFETCH(SyncError, error);

        KorvelTestServer server;
        QVERIFY(server.start());
        Installation device(server);
        const SyncKey key = device.createChain();
        const SyncCipher cipher = SyncCipher::forKey(key);
        const QByteArray body = MediaItemJson::encode(makeTitle("t1", "Title")).toCompactJson();

        QJsonObject record{{"collection", "media_items"}, {"id", "t1"}, {"modifiedAt", 42}};
        // Chooses the body only. The shapes "version", "time", "id" and "int-version" fall through
        // to the last branch and get a valid one, so their result depends solely on the field
        // changed further down.
        if (shape == "deleted") {
            record.insert("deleted", true);
        } else if (shape == "deleted-junk") {
            record.insert("deleted", true);
            record.insert("data", 17);
        } else if (shape == "moved") {
            // Sealed under media_lists but delivered as media_items. The right key alone must not
            // open it, because the encryption is bound to the collection and id it was made for.
            record.insert("data", cipher.encryptRecordJson("media_lists", "t1", body));
        } else if (shape == "other-key") {
            record.insert("data", SyncCipher::forKey(SyncKey::generate()).encryptRecordJson("media_items", "t1", body));
        } else if (shape != "no-data") {
            record.insert("data", cipher.encryptRecordJson("media_items", "t1", body));
        }
        // A text "7" must fail the page, while the number 7 in the "int-version" row must be
        // accepted and have no effect.
        if (shape == "version")
            record.insert("version", "7");
        if (shape == "int-version")
            record.insert("version", 7);
        if (shape == "time")
            record.insert("modifiedAt", 42.5);
        // Replaces the id "t1" set above, since inserting an existing key into a QJsonObject
        // overwrites its value.
        if (shape == "id")
            record.insert("id", 3);
        // A sound record after it.
        const QByteArray secondBody = MediaItemJson::encode(makeTitle("t2", "Second")).toCompactJson();
        const QJsonObject second{{"collection", "media_items"},
                                 {"id", "t2"},
                                 {"modifiedAt", 43},
                                 {"data", cipher.encryptRecordJson("media_items", "t2", secondBody)}};
        answerPullWith(server, page(QJsonArray{record, second}));

        if (outcome == "fails") {
            const std::exception_ptr failure = failureOf(device.api->pull(0));
            QCOMPARE(syncErrorOf(failure), std::optional(error));
            return;
        }
        const SyncPage pulled = await(device.api->pull(0));
        // The cursor is taken over even when a record was unreadable, so one bad record does not
        // hold the page back.
        QCOMPARE(pulled.cursor, 7);
        // The sound record is last in either case: second of two when the first was read, and the
        // only one when the first was set apart.
        QCOMPARE(pulled.records.last().id, QStringLiteral("t2"));
        QCOMPARE(pulled.records.last().data->toCompactJson(), secondBody);
        if (outcome == "unreadable") {
            QCOMPARE(pulled.records.size(), 1);
            QCOMPARE(pulled.unreadable, QList<UnreadableRecord>({{"media_items", "t1"}}));
            return;
        }
        QVERIFY(pulled.unreadable.isEmpty());
        QCOMPARE(pulled.records.size(), 2);
        const SyncRecord &got = pulled.records.first();
        QCOMPARE(got.modifiedAt, 42);
        // The prefix matches both "deleted" and "deleted-junk", the two shapes that insert the
        // deletion flag.
        QCOMPARE(got.deleted, shape.startsWith("deleted"));
        // A body is present exactly when the record is not a deletion, so the stray 17 of
        // "deleted-junk" must have been dropped and not reported as unreadable.
        QCOMPARE(got.data.has_value(), !got.deleted);
        if (got.data)
            QCOMPARE(got.data->toCompactJson(), body);
    }

    void undecryptableRecordIsNamedInTheLogWithoutItsContent()
    {
        KorvelTestServer server;
        QVERIFY(server.start());
        Installation device(server);
        device.createChain();
        const QByteArray body = MediaItemJson::encode(makeTitle("t-secret", "Secret title")).toCompactJson();
        // Sealed with a freshly generated key, so this device cannot open it. The id and the title
        // are different texts, which lets the log be searched for each separately.
        const QJsonObject record{{"collection", "media_items"},
                                 {"id", "t-secret"},
                                 {"modifiedAt", 42},
                                 {"data", SyncCipher::forKey(SyncKey::generate()).encryptRecordJson("media_items", "t-secret", body)}};
        answerPullWith(server, page(QJsonArray{record}));
        // Has to exist before the pull, because the log line under test is written while the page
        // is being read.
        LogCapture log;
        const SyncPage pulled = await(device.api->pull(0));
        QVERIFY(pulled.records.isEmpty());
        QCOMPARE(pulled.unreadable, QList<UnreadableRecord>({{"media_items", "t-secret"}}));
        QVERIFY2(log.contains(QStringLiteral("media_items/t-secret")), qPrintable(log.lines().join(u'\n')));
        QVERIFY(!log.contains(QStringLiteral("Secret title")));
    }

    // A rejected push brings back the server's newer version, which must be decrypted like a
    // pulled record. If it does not open, it goes to the unreadable list and leaves the other
    // rejections intact.
    void rejectedRecordsThatDoNotOpenAreSetApart()
    {
        KorvelTestServer server;
        QVERIFY(server.start());
        Installation device(server);
        const SyncKey key = device.createChain();
        const QString user = device.client->account()->userId;
        // Newer versions on the server: one sealed with another chain's key.
        const auto sealed = [](const SyncKey &with, const QString &id) {
            return SyncCipher::forKey(with).encryptRecordJson(
                "media_items", id, MediaItemJson::encode(makeTitle(id, "Kept by the server")).toCompactJson());
        };
        server.storeRecord(user, "media_items", "t1", 50, sealed(SyncKey::generate(), "t1"));
        server.storeRecord(user, "media_items", "t2", 50, sealed(key, "t2"));
        // Both deletions carry time 10 and lose to the stored versions at time 50.
        const PushAnswer answer = await(device.api->push(
            {{"media_items", "t1", 10, true, std::nullopt}, {"media_items", "t2", 10, true, std::nullopt}}));
        QCOMPARE(answer.unreadable, QList<UnreadableRecord>({{"media_items", "t1"}}));
        QCOMPARE(answer.rejected.size(), 1);
        QCOMPARE(answer.rejected.first().id, QStringLiteral("t2"));
        // The time is 50 and not the pushed 10, which shows that the answer holds the server's
        // version and not an echo of what was sent.
        QCOMPARE(answer.rejected.first().modifiedAt, 50);
    }

    // The expected status accompanies the error because several rows share an error: a 500 and an
    // unusable 200 are both SyncError::server, but only the 500 reports a status.
    void failuresMapToSyncErrors_data()
    {
        QTest::addColumn<ServerFault::Kind>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<SyncError>("error");
        QTest::addColumn<int>("expectedStatus"); // -1: none

        const QByteArray reset = R"({"error":{"code":"sync_reset"}})";
        const QByteArray other = R"({"error":{"code":"conflict"}})";
        // This row and the next have the same status and differ only in the code within the body,
        // so the client must read that code to tell a reset from any other conflict.
        QTest::newRow("409 sync_reset") << ServerFault::Kind::Status << 409 << reset << SyncError::reset << 409;
        QTest::newRow("409 other code") << ServerFault::Kind::Status << 409 << other << SyncError::server << 409;
        QTest::newRow("401 after renewal") << ServerFault::Kind::Status << 401 << other << SyncError::sessionExpired << 401;
        QTest::newRow("403") << ServerFault::Kind::Status << 403 << other << SyncError::accountRequired << 403;
        QTest::newRow("500 with a code") << ServerFault::Kind::Status << 500 << other << SyncError::server << 500;
        QTest::newRow("503 without maintenance") << ServerFault::Kind::Status << 503 << QByteArray() << SyncError::server
                                                 << 503;
        // The HTTP exchange itself succeeded here, so the error concerns the content and carries
        // no status.
        QTest::newRow("200 not JSON") << ServerFault::Kind::Status << 200 << QByteArray("<html>") << SyncError::server
                                      << -1;
        QTest::newRow("200 an array") << ServerFault::Kind::Status << 200 << QByteArray("[]") << SyncError::server << -1;
        QTest::newRow("200 without changes") << ServerFault::Kind::Status << 200
                                             << QByteArray(R"({"cursor":1,"hasMore":false})") << SyncError::server << -1;
        QTest::newRow("connection dropped") << ServerFault::Kind::Close << 0 << QByteArray() << SyncError::network << -1;
        // The part that arrived is valid JSON with status 200, yet an incomplete transfer must
        // count as a network failure and not as a bad answer.
        QTest::newRow("truncated answer") << ServerFault::Kind::Truncated << 200 << QByteArray("{}") << SyncError::network
                                          << -1;
    }

    void failuresMapToSyncErrors()
    {
        QFETCH(ServerFault::Kind, kind);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(SyncError, error);
        QFETCH(int, expectedStatus);

        KorvelTestServer server;
        QVERIFY(server.start());
        Installation device(server);
        device.createChain();
        // Added only after createChain, so that the setup does not run into it. No method is set
        // and the path ends in a wildcard, because the same fault has to meet pulls, pushes and
        // blob downloads, and times is -1 so that it outlasts all three calls.
        ServerFault fault;
        fault.kind = kind;
        fault.path = QStringLiteral("/api/v1/sync/*");
        fault.status = status;
        fault.body = body;
        fault.times = -1;
        server.addFault(fault);

        // Repeats the row for a pull, a push and a blob download, since all three must map a
        // failure in the same way.
        for (int call = 0; call < 3; ++call) {
            std::exception_ptr failure;
            if (call == 0)
                failure = failureOf(device.api->pull(0));
            else if (call == 1)
                failure = failureOf(device.api->push({{"media_items", "t1", 1, true, std::nullopt}}));
            else if (status != 200) // a blob body is never read as JSON
                failure = failureOf(device.api->getBlob(QString(64, u'a')));
            else
                continue;
            QCOMPARE(syncErrorOf(failure), std::optional(error));
            QCOMPARE(statusOf(failure), expectedStatus < 0 ? std::nullopt : std::optional(expectedStatus));
        }
    }

    // With the access tokens expired and the refresh tokens revoked, the pull cannot renew its
    // session. That must surface as sessionExpired and also clear the stored account.
    void refusedRenewalIsAnExpiredSession()
    {
        KorvelTestServer server;
        QVERIFY(server.start());
        Installation device(server);
        device.createChain();
        server.expireAccessTokens();
        server.revokeRefreshTokens();
        const std::exception_ptr failure = failureOf(device.api->pull(0));
        QCOMPARE(syncErrorOf(failure), std::optional(SyncError::sessionExpired));
        QVERIFY2(!device.client->account(), "the refused account is forgotten");
    }

    // No createChain here, so the device has no account. The request count proves that the pull
    // was stopped on the client and not refused by the server.
    void signedOutFailsBeforeSending()
    {
        KorvelTestServer server;
        QVERIFY(server.start());
        Installation device(server);
        QCOMPARE(syncErrorOf(failureOf(device.api->pull(0))), std::optional(SyncError::accountRequired));
        QCOMPARE(syncErrorOf(failureOf(device.api->putBlob("cover"))), std::optional(SyncError::accountRequired));
        QCOMPARE(server.count("GET", SyncApi::changesPath), 0);
    }

    void outageInMaintenanceWindow()
    {
        KorvelTestServer server;
        QVERIFY(server.start());
        Installation device(server);
        device.createChain();
        // The window reaches an hour to each side of the current time, so a slow run still falls
        // inside it.
        const Instant now = SystemClock().now();
        server.setMaintenanceDocument(
            QJsonDocument(QJsonObject{{"schema", 1},
                                      {"maintenance", QJsonObject{{"code", "deploy"},
                                                                  {"start", encodeJsonDate(now - std::chrono::hours(1))},
                                                                  {"end", encodeJsonDate(now + std::chrono::hours(1))}}}})
                .toJson(QJsonDocument::Compact));
        // The error needs both the outage and a window covering the present. A plain 503 without a
        // maintenance document maps to SyncError::server, as the failure table shows.
        server.setOutage(true);
        QCOMPARE(syncErrorOf(failureOf(device.api->pull(0))), std::optional(SyncError::maintenance));
    }

    void blobsAreSealedRawBytes()
    {
        KorvelTestServer server;
        QVERIFY(server.start());
        Installation device(server);
        device.createChain();
        // Starts with a byte that is not valid UTF-8 on its own, so any detour through text would
        // damage the cover.
        const QByteArray cover = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(3000, 'x');
        // The same bytes twice are two blobs (fresh nonces).
        const QString first = await(device.api->putBlob(cover));
        const QString second = await(device.api->putBlob(cover));
        // The returned name follows the sealed bytes and not the cover, so it cannot be used to
        // find out whether a cover was already uploaded. The store's blob map tested in
        // bookkeeping links covers to hashes instead.
        QVERIFY(first != second);
        QVERIFY(QRegularExpression(QStringLiteral("\\A[0-9a-f]{64}\\z")).match(first).hasMatch());
        QCOMPARE(server.blobCount(device.client->account()->userId), 2);
        QVERIFY2(server.violations().isEmpty(), qPrintable(server.violations().join(u'\n')));
        QCOMPARE(await(device.api->getBlob(first)), std::optional(cover));
        // A blob the server does not have is an empty optional and not an exception.
        QCOMPARE(await(device.api->getBlob(QString(64, u'0'))), std::optional<QByteArray>());

        // A blob whose bytes are not this chain's box.
        ServerFault foreign;
        foreign.method = "GET";
        foreign.path = SyncApi::blobsPath + first;
        foreign.status = 200;
        foreign.contentType = "application/octet-stream";
        foreign.body = SyncCipher::forKey(SyncKey::generate()).encryptBlob(cover);
        server.addFault(foreign);
        QCOMPARE(syncErrorOf(failureOf(device.api->getBlob(first))), std::optional(SyncError::decrypt));

        // An empty cover is a 40-byte blob and comes back empty.
        const QString empty = await(device.api->putBlob(QByteArray()));
        // The optional must hold an empty array. An empty optional would mean that the blob is
        // missing.
        QCOMPARE(await(device.api->getBlob(empty)), std::optional(QByteArray()));
    }

    // One long scenario on a single database. The steps build on each other, so the outbox is
    // cleared between them and their order matters.
    void bookkeeping()
    {
        KorvelTestServer server;
        QVERIFY(server.start());
        Installation device(server);
        SyncStore &store = *device.store;

        SyncStateSnapshot state = await(store.loadState());
        QCOMPARE(state.cursor, 0);
        QVERIFY(!state.lastSyncedAt && !state.userId);
        await(device.database->read([](SqlConnection &connection) {
            SyncStore::saveState(connection, 41, instantFromMillis(1'700'000'000'123), QStringLiteral("u1"));
        }));
        state = await(store.loadState());
        QCOMPARE(state.cursor, 41);
        QCOMPARE(state.lastSyncedAt, std::optional(instantFromMillis(1'700'000'000'123)));
        QCOMPARE(state.userId, std::optional<QString>(QStringLiteral("u1")));
        // A stored cursor that is not a number reads as 0, the same as in a fresh database, and
        // does not raise an error.
        device.exec("UPDATE sync_state SET value = 'x1' WHERE key = 'cursor'");
        QCOMPARE(await(store.loadState()).cursor, 0);

        // Pending rows: lists, then titles, then memberships, oldest first.
        device.exec("DELETE FROM sync_outbox");
        // The times are set against the expected order: the entry at 1 and the unknown collection
        // at 0 are the oldest rows, yet both come after the titles. Time decides only within a
        // collection, which puts t1 at 3 before t2 at 5.
        device.exec("INSERT INTO sync_outbox VALUES ('list_entries', 'l1/t1', 1), ('media_items', 't2', 5), "
                    "('media_items', 't1', 3), ('media_lists', 'l1', 9), ('other', 'x', 0)");
        QList<PendingChange> pending = await(store.pendingChanges());
        QStringList order;
        for (const PendingChange &row : pending)
            order << row.collection + u'/' + row.id;
        QCOMPARE(order, QStringList({"media_lists/l1", "media_items/t1", "media_items/t2", "other/x",
                                     "list_entries/l1/t1"}));

        // A row changed after it was read stays pending with its new time.
        device.exec("UPDATE sync_outbox SET modified_at = 99 WHERE record_id = 't1'");
        await(device.database->read([pending](SqlConnection &connection) { SyncStore::removePending(connection, pending); }));
        QCOMPARE(device.outbox(), QList<PendingChange>({{"media_items", "t1", 99}}));
        QVERIFY(await(store.hasPendingChanges()));

        // At most one batch at a time.
        device.exec("DELETE FROM sync_outbox");
        // The number of rows must stay above pushBatchSize, otherwise the limit would not be put
        // to the test.
        for (int i = 0; i < 501; ++i)
            device.exec("INSERT INTO sync_outbox VALUES ('media_items', ?, ?)", {QStringLiteral("t%1").arg(i), i});
        QCOMPARE(await(store.pendingChanges()).size(), SyncStore::pushBatchSize);

        // Everything pending with its own time of last change; a row pending
        // with a later time keeps it. Blob map and state stay until reset.
        device.exec("DELETE FROM sync_outbox");
        device.save(makeTitle("t1", "One", std::nullopt, 1'700'000'000'111));
        device.save(makeTitle("t2", "Two", std::nullopt, 1'700'000'000'222));
        device.saveList(makeList("l1", "List", 1'700'000'000'333));
        device.addEntry("l1", "t1");
        // Empties the outbox once more after the saves, so that the two rows inserted next are the
        // only ones markAllPending finds.
        device.exec("DELETE FROM sync_outbox");
        device.exec("INSERT INTO sync_outbox VALUES ('media_items', 't2', 1800000000000)");
        device.exec("INSERT INTO sync_outbox VALUES ('media_lists', 'l1', 5)");
        await(store.rememberBlob(QStringLiteral("h1"), QStringLiteral("file:///c1.jpg")));
        // Covers three cases: t1 has no row and gets its own time, t2 keeps the later
        // 1800000000000 over its own time ending in 222, and l1 has its 5 raised to the time
        // ending in 333.
        await(device.database->read([](SqlConnection &connection) { SyncStore::markAllPending(connection); }));
        // The test did not create the favorites list, so its time is read from the database
        // instead of being written as a constant.
        const qint64 favoritesUpdated = device.integer("SELECT updated_at FROM media_lists WHERE id = 'favorites'");
        QCOMPARE(device.outbox(), QList<PendingChange>({{"list_entries", "l1/t1", 1'700'000'100'000},
                                                        {"media_items", "t1", 1'700'000'000'111},
                                                        {"media_items", "t2", 1'800'000'000'000},
                                                        {"media_lists", "favorites", favoritesUpdated},
                                                        {"media_lists", "l1", 1'700'000'000'333}}));
        QCOMPARE(await(store.coverForHash(QStringLiteral("h1"))), std::optional<QString>("file:///c1.jpg"));
        QCOMPARE(await(store.hashForCover(QStringLiteral("file:///c1.jpg"))), std::optional<QString>("h1"));

        // Forgets the blob map and the user but leaves all five records pending. The full reset
        // further down empties the outbox too.
        await(store.resetForAccount());
        QCOMPARE(device.outboxSize(), 5);
        QVERIFY(!await(store.coverForHash(QStringLiteral("h1"))));
        QVERIFY(!await(store.loadState()).userId);
        // The first reset already cleared the map, so a new pair is needed to show that the second
        // one clears it as well.
        await(store.rememberBlob(QStringLiteral("h2"), QStringLiteral("file:///c2.jpg")));
        await(store.reset());
        QCOMPARE(device.outboxSize(), 0);
        QVERIFY(!await(store.coverForHash(QStringLiteral("h2"))));
        QVERIFY(!await(store.hasPendingChanges()));
    }

    void entryIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("listId");
        QTest::addColumn<QString>("mediaId");
        QTest::newRow("plain") << "l1/t1" << "l1" << "t1";
        QTest::newRow("second slash stays with the title") << "l1/t/1" << "l1" << "t/1";
        QTest::newRow("no slash") << "l1" << "l1" << "";
    }

    // The id is split at its first slash, so a list id cannot contain one but a title id can:
    // "l1/t/1" gives "l1" and "t/1". Without a slash the whole text is the list id and the title
    // id is empty.
    void entryIds()
    {
        QFETCH(QString, id);
        QFETCH(QString, listId);
        QFETCH(QString, mediaId);
        const auto [list, media] = SyncCollections::splitEntryId(id);
        QCOMPARE(list, listId);
        QCOMPARE(media, mediaId);
    }

    void textForms()
    {
        QCOMPARE(SyncRecord({"media_items", "t1", 5, false, OrderedJson::object()}).toString(),
                 QStringLiteral("SyncRecord(media_items/t1 @5)"));
        QCOMPARE(SyncRecord({"list_entries", "l/t", 6, true, std::nullopt}).toString(),
                 QStringLiteral("SyncRecord(list_entries/l/t @6, deleted)"));
        // The status appears in the text only when there is one, as the next comparison without a
        // status shows.
        QCOMPARE(SyncException(SyncError::reset, 409).toString(), QStringLiteral("SyncException(reset, status 409)"));
        QCOMPARE(SyncException(SyncError::accountRequired).toString(), QStringLiteral("SyncException(accountRequired)"));
        // The media type is percent-encoded as a query value, so the slash in image/png becomes
        // %2F.
        QCOMPARE(ServeSyncEngine::blobAddress(QStringLiteral("ab12"), QStringLiteral("image/png")),
                 QStringLiteral("sync-blob:ab12?type=image%2Fpng"));
    }
};

// Runs the tests under a QCoreApplication, which gives the asynchronous calls an event loop
// without needing a display. The moc output is included below because the Q_OBJECT class is
// defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TstSyncExchange)
#include "tst_sync_exchange.moc"
