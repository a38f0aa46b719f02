// Two installations (separate data folders) kept in step through the local
// server, which refuses and records anything it receives that is not
// ciphertext.

// Qt first: moc needs its configuration before the standard headers.
#include <QtTest>

#include "sync_fixture.h"

#include "features/library/data/media_item_json.h"
#include "features/lists/data/media_list_json.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace korvel;
using namespace korvel::test;

Q_DECLARE_METATYPE(SyncError)

namespace {

const QByteArray pngBytes = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(2048, 'p');
const QByteArray jpegBytes = QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray(4096, 'j');

// Everything a person sees of the library, covers as their bytes.
QStringList summary(Installation &device)
{
    QStringList lines;
    for (const MediaItem &item : device.titles()) {
        MediaItem shown = item;
        shown.cover.reset();
        QString cover = QStringLiteral("none");
        if (item.cover) {
            const std::optional<QByteArray> bytes = await(device.covers->read(*item.cover));
            cover = bytes ? QString::fromLatin1(QCryptographicHash::hash(*bytes, QCryptographicHash::Md5).toHex())
                          : item.cover->scheme();
        }
        lines << QString::fromUtf8(MediaItemJson::encode(shown).toCompactJson()) + QStringLiteral(" cover=") + cover;
    }
    for (const MediaList &list : device.lists()) {
        QStringList members;
        for (const MediaListEntry &entry : list.entries)
            members << entry.mediaId + u'@' + QString::number(toMillis(entry.addedAt));
        members.sort();
        lines << QStringLiteral("list %1 '%2' %3 [%4]")
                     .arg(list.id, list.name, list.emoji.value_or(QString()), members.join(u','));
    }
    lines.sort();
    return lines;
}

void requireNoViolations(const KorvelTestServer &server)
{
    QVERIFY2(server.violations().isEmpty(), qPrintable(server.violations().join(u'\n')));
}

// Puts a record on the server as another device of the chain would.
void pushRaw(Installation &device, const QList<SyncRecord> &records)
{
    const QList<SyncRecord> rejected = await(device.api->push(records));
    QVERIFY(rejected.isEmpty());
}

QString userOf(Installation &device)
{
    return device.client->account()->userId;
}

} // namespace

class TstSyncEngine : public QObject {
    Q_OBJECT

private slots:
    void devicesConverge()
    {
        KorvelTestServer server;
        QVERIFY(server.start());
        Installation a(server);
        Installation b(server);

        MediaItem withCover = makeTitle("t1", "Stalker", QStringLiteral("1398"));
        withCover.cover = a.storeCover(pngBytes, ".png", "t1");
        withCover.overview = QStringLiteral("A guide leads two men through the Zone.");
        withCover.rating = 9;
        withCover.progress = WatchProgress{2, 3};
        withCover.type = MediaType::series;
        a.save(withCover);
        MediaItem web = makeTitle("t2", "Solaris", QStringLiteral("593"));
        web.cover = QUrl(QStringLiteral("https://image.example/t/p/w500/solaris.jpg"));
        a.save(web);
        // Progress travels as written: specials are season 0.
        MediaItem special = makeTitle("t4", "Specials");
        special.type = MediaType::series;
        special.progress = WatchProgress{0, 4};
        a.save(special);
        MediaItem odd = makeTitle("t5", "Odd");
        odd.type = MediaType::series;
        odd.progress = WatchProgress{0, -1};
        a.save(odd);
        MediaList list = makeList("l1", "Tarkovsky");
        list.emoji = QStringLiteral("🎬");
        a.saveList(list);
        a.addEntry("l1", "t1");
        a.addEntry(MediaList::favoritesId, "t2");

        const SyncKey key = a.createChain();
        a.sync();
        b.join(key);
        b.sync();
        requireNoViolations(server);
        QCOMPARE(summary(b), summary(a));
        QCOMPARE(a.outboxSize(), 0);
        QCOMPARE(b.outboxSize(), 0);
        QCOMPARE(b.title("t4")->progress, std::optional(WatchProgress{0, 4}));
        QCOMPARE(b.title("t5")->progress, std::optional(WatchProgress{0, -1}));
        QVERIFY(b.title("t1")->cover->isLocalFile());
        QVERIFY2(b.title("t1")->cover->toLocalFile().startsWith(b.coversDirectory()), "the cover is B's own file");
        QVERIFY(b.titleNotifications > 0 && b.listNotifications > 0);

        // Edits and deletions both ways.
        MediaItem edited = *b.title("t2");
        edited.rating = 4;
        edited.note = QStringLiteral("Rewatch");
        edited.updatedAt = instantFromMillis(1'700'000'500'000);
        b.save(edited);
        await(b.listRepository->removeEntry("l1", "t1"));
        MediaItem added = makeTitle("t3", "Mirror");
        b.save(added);
        b.sync();
        const QString oldCover = a.title("t1")->cover->toLocalFile();
        a.remove("t1");
        a.sync();
        b.sync();
        a.sync();
        requireNoViolations(server);
        QCOMPARE(summary(a), summary(b));
        QCOMPARE(a.title("t2")->note, std::optional<QString>("Rewatch"));
        QVERIFY(a.title("t3"));
        QVERIFY(!b.title("t1"));
        QVERIFY(!a.list("l1")->contains("t1"));
        // The deleted title's cover file went with it on B.
        QCOMPARE(QDir(b.coversDirectory()).entryList(QDir::Files).size(), 0);
        Q_UNUSED(oldCover);

        // A run with nothing to do publishes nothing.
        const int before = a.titleNotifications;
        a.sync();
        QCOMPARE(a.titleNotifications, before);
    }

    void conflicts_data()
    {
        QTest::addColumn<qint64>("localOffset"); // B's outbox time relative to A's pushed time
        QTest::addColumn<QString>("winner");
        QTest::newRow("equal times go to the remote") << qint64(0) << "A";
        QTest::newRow("remote one millisecond older loses") << qint64(1) << "B";
        QTest::newRow("remote newer wins") << qint64(-1) << "A";
    }

    void conflicts()
    {
        QFETCH(qint64, localOffset);
        QFETCH(QString, winner);

        KorvelTestServer server;
        QVERIFY(server.start());
        Installation a(server);
        Installation b(server);
        const SyncKey key = a.createChain();
        a.save(makeTitle("t1", "Original"));
        a.sync();
        b.join(key);
        b.sync();

        const qint64 pushedAt = 1'800'000'000'000;
        a.save(makeTitle("t1", "A"));
        a.exec("UPDATE sync_outbox SET modified_at = ?", {pushedAt});
        a.sync();
        b.save(makeTitle("t1", "B"));
        b.exec("UPDATE sync_outbox SET modified_at = ?", {pushedAt + localOffset});
        b.sync();
        a.sync();
        QCOMPARE(b.title("t1")->title, winner);
        QCOMPARE(a.title("t1")->title, winner);
        QCOMPARE(b.outboxSize(), 0);
    }

    void membershipsNeverOvertakeTheirTitles()
    {
        KorvelTestServer server;
        QVERIFY(server.start());
        Installation a(server);
        Installation b(server);
        const SyncKey key = a.createChain();
        a.sync();

        a.saveList(makeList("l1", "All"));
        QList<MediaItem> items;
        for (int i = 0; i < 600; ++i)
            items << makeTitle(QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("Title %1").arg(i));
        await(a.titleRepository->saveAll(items));
        for (const MediaItem &item : items)
            a.addEntry("l1", item.id);
        // Memberships recorded before their titles: oldest first would send
        // them ahead of the titles they need.
        a.exec("UPDATE sync_outbox SET modified_at = 1000 WHERE collection = 'list_entries'");
        a.exec("UPDATE sync_outbox SET modified_at = 2000 WHERE collection <> 'list_entries'");

        // The second batch fails: B pulls between the two batches.
        ServerFault second;
        second.method = "POST";
        second.path = SyncApi::changesPath;
        second.skip = 1;
        second.status = 500;
        second.body = R"({"error":{"code":"internal"}})";
        server.addFault(second);
        QCOMPARE(syncErrorOf(a.syncFailure()), std::optional(SyncError::server));
        b.join(key);
        b.sync();
        a.sync();
        b.sync();
        requireNoViolations(server);
        QCOMPARE(b.list("l1")->entries.size(), 600);
        QCOMPARE(summary(b), summary(a));
    }

    void coversTravelAsEncryptedBlobs()
    {
        KorvelTestServer server;
        QVERIFY(server.start());
        Installation a(server);
        Installation b(server);
        MediaItem file = makeTitle("t1", "File cover");
        file.cover = a.storeCover(jpegBytes, ".jpg", "t1");
        a.save(file);
        MediaItem inline_ = makeTitle("t2", "Inline cover");
        inline_.cover = QUrl(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pngBytes.toBase64()));
        a.save(inline_);
        MediaItem gone = makeTitle("t3", "Missing cover file");
        gone.cover = a.storeCover(pngBytes, ".png", "t3");
        a.save(gone);
        QVERIFY(QFile::remove(gone.cover->toLocalFile()));

        const SyncKey key = a.createChain();
        a.sync();
        requireNoViolations(server);
        QCOMPARE(server.blobCount(userOf(a)), 2);
        int puts = 0;
        for (const RecordedRequest &request : server.requests())
            puts += request.method == "PUT" ? 1 : 0;
        QCOMPARE(puts, 2);

        // B cannot reach the blobs at first: the references stay and are
        // resolved by a later run.
        ServerFault unreachable;
        unreachable.kind = ServerFault::Kind::Close;
        unreachable.method = "GET";
        unreachable.path = SyncApi::blobsPath + u'*';
        unreachable.times = -1;
        server.addFault(unreachable);
        b.join(key);
        b.sync();
        QCOMPARE(b.title("t1")->cover->scheme(), QStringLiteral("sync-blob"));
        QCOMPARE(QUrlQuery(*b.title("t2")->cover).queryItemValue("type", QUrl::FullyDecoded), QStringLiteral("image/png"));
        QVERIFY2(!b.title("t3")->cover, "a title whose cover file is gone travels without one");
        server.clearFaults();
        const int notified = b.titleNotifications;
        b.sync();
        QVERIFY(b.titleNotifications > notified);
        QCOMPARE(await(b.covers->read(*b.title("t1")->cover)), std::optional(jpegBytes));
        QCOMPARE(await(b.covers->read(*b.title("t2")->cover)), std::optional(pngBytes));
        QVERIFY(b.title("t2")->cover->toLocalFile().endsWith(".png"));
        QVERIFY(b.title("t1")->cover->toLocalFile().endsWith(".jpg"));

        // Nothing is uploaded again; B's covers are known by their blobs.
        server.clearRequests();
        MediaItem touched = *a.title("t1");
        touched.rating = 3;
        a.save(touched);
        a.sync();
        b.sync();
        for (const RecordedRequest &request : server.requests())
            QVERIFY2(request.method != "PUT" && !request.path.startsWith(SyncApi::blobsPath),
                     qPrintable(QString::fromLatin1(request.method) + u' ' + request.path));
        QCOMPARE(b.title("t1")->rating, std::optional(3));
        QCOMPARE(b.outboxSize(), 0);

        // A new cover replaces the old file on the other device.
        const QString oldFile = b.title("t1")->cover->toLocalFile();
        MediaItem recovered = *a.title("t1");
        recovered.cover = a.storeCover(pngBytes, ".png", "t1");
        a.save(recovered);
        a.sync();
        b.sync();
        QVERIFY(!QFile::exists(oldFile));
        QCOMPARE(await(b.covers->read(*b.title("t1")->cover)), std::optional(pngBytes));
        requireNoViolations(server);
    }

    void firstJoinMergesTheLocalLibrary()
    {
        KorvelTestServer server;
        QVERIFY(server.start());
        Installation a(server);
        Installation b(server);
        a.save(makeTitle("a603", "Remote older", QStringLiteral("603"), 1'700'000'000'000));
        MediaItem remoteNewer = makeTitle("a604", "Remote newer", QStringLiteral("604"), 1'700'000'900'000);
        remoteNewer.overview = QStringLiteral("Remote overview");
        a.save(remoteNewer);
        a.save(makeTitle("a605", "Remote tie", QStringLiteral("605"), 1'700'000'000'000));
        a.saveList(makeList("la", "Watch later", 1'700'000'000'000));
        a.addEntry("la", "a604");
        const SyncKey key = a.createChain();
        a.sync();

        // B's own library before it joins.
        MediaItem localNewer = makeTitle("b603", "Local newer", QStringLiteral("603"), 1'700'000'500'000);
        localNewer.cover = b.storeCover(jpegBytes, ".jpg", "b603");
        b.save(localNewer);
        MediaItem duplicate = makeTitle("b603dup", "Local duplicate", QStringLiteral("603"), 1'700'000'400'000);
        b.save(duplicate);
        MediaItem localOlder = makeTitle("b604", "Local older", QStringLiteral("604"), 1'700'000'100'000);
        localOlder.cover = b.storeCover(pngBytes, ".png", "b604");
        b.save(localOlder);
        b.save(makeTitle("b605", "Local tie", QStringLiteral("605"), 1'700'000'000'000));
        b.save(makeTitle("b606", "Only here", QStringLiteral("606")));
        b.saveList(makeList("lb", "  watch LATER ", 1'700'000'800'000));
        b.saveList(makeList("lc", "Mine"));
        b.addEntry("lb", "b603");
        b.addEntry("lc", "b606");
        b.addEntry(MediaList::favoritesId, "b604");

        b.join(key);
        b.sync();
        a.sync();
        requireNoViolations(server);
        QCOMPARE(summary(b), summary(a));

        // Same catalogue id: re-keyed to the chain's id, the later version wins
        // (the remote one on a tie), duplicates collapse into one.
        QStringList ids;
        for (const MediaItem &item : b.titles())
            ids << item.id;
        ids.sort();
        QCOMPARE(ids, QStringList({"a603", "a604", "a605", "b606"}));
        QCOMPARE(b.title("a603")->title, QStringLiteral("Local newer"));
        QCOMPARE(await(b.covers->read(*b.title("a603")->cover)), std::optional(jpegBytes));
        QCOMPARE(b.title("a604")->title, QStringLiteral("Remote newer"));
        QCOMPARE(b.title("a605")->title, QStringLiteral("Remote tie"));
        // The losing local cover file is gone.
        QVERIFY(!QFile::exists(localOlder.cover->toLocalFile()));

        // Lists matched by name (case and spaces aside) take the chain's row;
        // memberships follow both their list and their title.
        QVERIFY(!b.list("lb"));
        QCOMPARE(b.list("la")->name, QStringLiteral("Watch later"));
        QCOMPARE(b.list("la")->entries.size(), 2);
        QVERIFY(b.list("la")->contains("a603") && b.list("la")->contains("a604"));
        QVERIFY(b.list("lc")->contains("b606"));
        QVERIFY(b.list(MediaList::favoritesId)->contains("a604"));
        QCOMPARE(b.outboxSize(), 0);
    }

    void serverResetUploadsEverythingAgain()
    {
        KorvelTestServer server;
        QVERIFY(server.start());
        Installation a(server);
        Installation b(server);
        MediaItem item = makeTitle("t1", "With cover");
        item.cover = a.storeCover(pngBytes, ".png", "t1");
        a.save(item);
        a.save(makeTitle("t2", "Plain"));
        const SyncKey key = a.createChain();
        a.sync();
        b.join(key);
        b.sync();

        server.resetSync(userOf(a));
        QCOMPARE(server.blobCount(userOf(a)), 0);
        a.sync();
        QCOMPARE(server.blobCount(userOf(a)), 1);
        QCOMPARE(server.recordCount(userOf(a)), 3); // two titles and the favourites
        b.sync();

        // A device that joins after the reset gets the cover, not a reference
        // to a blob the server no longer has.
        Installation c(server);
        c.join(key);
        c.sync();
        requireNoViolations(server);
        QVERIFY(c.title("t1")->cover->isLocalFile());
        QCOMPARE(await(c.covers->read(*c.title("t1")->cover)), std::optional(pngBytes));
        QCOMPARE(summary(c), summary(a));
        QCOMPARE(summary(b), summary(a));
    }

    void remoteRecordsThatChangeNothing()
    {
        KorvelTestServer server;
        QVERIFY(server.start());
        Installation a(server);
        Installation b(server);
        const SyncKey key = a.createChain();
        MediaItem item = makeTitle("t1", "Title");
        item.overview = QStringLiteral("Kept overview");
        a.save(item);
        a.sync();
        b.join(key);
        b.sync();

        // Another device sends the title without its overview, deletes the
        // favourites and adds a membership of a title nobody has.
        MediaItem bare = item;
        bare.overview.reset();
        bare.rating = 5;
        const qint64 later = 1'900'000'000'000;
        pushRaw(a, {{SyncCollections::mediaItems, "t1", later, false, MediaItemJson::encode(bare)},
                    {SyncCollections::mediaLists, MediaList::favoritesId, later, true, std::nullopt},
                    {SyncCollections::listEntries, "favorites/ghost", later, false,
                     MediaListJson::encodeEntry("favorites", MediaListEntry{"ghost", instantFromMillis(1)})}});
        b.sync();
        QCOMPARE(b.title("t1")->overview, std::optional<QString>("Kept overview"));
        QCOMPARE(b.title("t1")->rating, std::optional(5));
        QVERIFY(b.list(MediaList::favoritesId));
        QVERIFY(b.list(MediaList::favoritesId)->entries.isEmpty());
    }

    void faultsEndTheRunAndLoseNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<SyncError>("error");
        QTest::addColumn<QString>("logged");
        QTest::newRow("server unreachable") << "unreachable" << SyncError::network << "";
        QTest::newRow("maintenance") << "maintenance" << SyncError::maintenance << "";
        QTest::newRow("expired session") << "session" << SyncError::sessionExpired << "";
        QTest::newRow("reset during push") << "push-reset" << SyncError::reset << "";
        QTest::newRow("undecryptable record") << "undecryptable" << SyncError::decrypt << "media_items/bad";
        QTest::newRow("malformed record") << "malformed" << SyncError::server << "media_items/bad";
        QTest::newRow("server keeps saying there is more") << "stuck-cursor" << SyncError::server << "";
        QTest::newRow("answer that is no JSON object") << "not-json" << SyncError::server << "";
    }

    void faultsEndTheRunAndLoseNothing()
    {
        QFETCH(QString, fault);
        QFETCH(SyncError, error);
        QFETCH(QString, logged);

        KorvelTestServer server;
        QVERIFY(server.start());
        Installation a(server);
        Installation b(server);
        const SyncKey key = a.createChain();
        a.save(makeTitle("t1", "Shared"));
        a.sync();
        b.join(key);
        b.sync();
        // A remote change waiting for B, and newer local work on B.
        MediaItem remote = *a.title("t1");
        remote.rating = 8;
        a.save(remote);
        a.save(makeTitle("t3", "Only on A"));
        a.sync();
        b.save(makeTitle("t2", "Only on B"));
        MediaItem edited = *b.title("t1");
        edited.note = QStringLiteral("B's note");
        b.save(edited);
        const QStringList before = summary(b);
        const QList<PendingChange> pending = b.outbox();
        const qint64 cursor = await(b.store->loadState()).cursor;

        ServerFault answer;
        answer.method = "GET";
        answer.path = SyncApi::changesPath;
        answer.status = 200;
        answer.times = -1;
        if (fault == "unreachable") {
            answer.kind = ServerFault::Kind::Close;
            answer.method.clear();
            answer.path = QStringLiteral("/api/*");
            server.addFault(answer);
        } else if (fault == "maintenance") {
            const Instant now = SystemClock().now();
            server.setMaintenanceDocument(QJsonDocument(QJsonObject{
                                              {"schema", 1},
                                              {"maintenance", QJsonObject{{"code", "deploy"},
                                                                          {"start", encodeJsonDate(now - std::chrono::hours(1))},
                                                                          {"end", encodeJsonDate(now + std::chrono::hours(1))}}}})
                                              .toJson(QJsonDocument::Compact));
            server.setOutage(true);
        } else if (fault == "session") {
            server.expireAccessTokens();
            server.revokeRefreshTokens();
        } else if (fault == "push-reset") {
            answer.method = "POST";
            answer.status = 409;
            answer.body = R"({"error":{"code":"sync_reset"}})";
            server.addFault(answer);
        } else if (fault == "undecryptable" || fault == "malformed") {
            const QByteArray body = fault == "malformed" ? QByteArray(R"({"type":"film","title":3})")
                                                         : MediaItemJson::encode(makeTitle("bad", "x")).toCompactJson();
            const SyncCipher cipher = SyncCipher::forKey(fault == "malformed" ? key : SyncKey::generate());
            const QJsonObject record{{"collection", "media_items"},
                                     {"id", "bad"},
                                     {"modifiedAt", 5},
                                     {"data", cipher.encryptRecordJson("media_items", "bad", body)}};
            answer.body = QJsonDocument(QJsonObject{{"changes", QJsonArray{record}}, {"cursor", cursor + 1000}, {"hasMore", false}})
                              .toJson(QJsonDocument::Compact);
            server.addFault(answer);
        } else if (fault == "stuck-cursor") {
            answer.body = QByteArray(R"({"changes":[],"cursor":)") + QByteArray::number(cursor) + R"(,"hasMore":true})";
            server.addFault(answer);
        } else if (fault == "not-json") {
            answer.body = "null";
            server.addFault(answer);
        }

        LogCapture log;
        const std::exception_ptr failure = b.syncFailure();
        QVERIFY2(failure, "the run fails");
        QCOMPARE(syncErrorOf(failure), std::optional(error));
        if (!logged.isEmpty()) {
            QVERIFY2(log.contains(logged), qPrintable(log.lines().join(u'\n')));
            QVERIFY(!log.contains(QStringLiteral("film")));
        }
        QCOMPARE(b.outbox(), pending);
        // A failed pull applies nothing and keeps the cursor (a failed push
        // comes after a pull that went through).
        if (fault != "push-reset") {
            QCOMPARE(summary(b), before);
            QCOMPARE(await(b.store->loadState()).cursor, cursor);
        }

        // Once the server is well again, nothing was lost on either side.
        server.clearFaults();
        server.setOutage(false);
        server.setMaintenanceDocument(R"({"schema":1,"maintenance":null})");
        if (fault == "session") {
            a.join(key);
            b.join(key);
        }
        b.sync();
        a.sync();
        QCOMPARE(b.title("t1")->note, std::optional<QString>("B's note"));
        QCOMPARE(a.title("t1")->note, std::optional<QString>("B's note"));
        QVERIFY(a.title("t2"));
        QVERIFY(b.title("t3"));
        QCOMPARE(summary(a), summary(b));
    }

    void editsDuringARunReachTheOutbox()
    {
        KorvelTestServer server;
        QVERIFY(server.start());
        Installation a(server);
        Installation b(server);
        const SyncKey key = a.createChain();
        for (int i = 0; i < 50; ++i)
            a.save(makeTitle(QStringLiteral("t%1").arg(i), QStringLiteral("Title %1").arg(i)));
        a.sync();
        b.join(key);

        // Edits on B land while its first run is in flight.
        server.setDelay(40);
        bool done = false;
        std::exception_ptr failure;
        auto run = [](Installation *device, bool *done, std::exception_ptr *failure) -> QCoro::Task<void> {
            try {
                co_await device->engine->sync();
            } catch (...) {
                *failure = std::current_exception();
            }
            *done = true;
        };
        auto task = run(&b, &done, &failure);
        int edits = 0;
        while (!done) {
            QTest::qWait(15);
            if (done)
                break;
            const QString id = QStringLiteral("edit%1").arg(edits++);
            b.save(makeTitle(id, QStringLiteral("Edited during the run")));
        }
        QVERIFY2(!failure, qPrintable(failureText(failure)));
        QVERIFY(edits > 0);
        server.setDelay(0);
        b.sync();
        a.sync();
        for (int i = 0; i < edits; ++i)
            QVERIFY2(a.title(QStringLiteral("edit%1").arg(i)), qPrintable(QStringLiteral("edit%1").arg(i)));
        QCOMPARE(summary(a), summary(b));
    }

    void runsNeverOverlap()
    {
        KorvelTestServer server;
        QVERIFY(server.start());
        Installation a(server);
        a.createChain();
        a.sync();
        server.clearRequests();
        server.setDelay(30);

        int finished = 0;
        auto call = [](Installation *device, int *finished) -> QCoro::Task<void> {
            co_await device->engine->sync();
            ++*finished;
        };
        auto first = call(&a, &finished);
        auto second = call(&a, &finished);
        auto third = call(&a, &finished);
        // The follow-up run has begun: a call now asks for one more.
        QVERIFY(waitUntil([&] { return server.count("GET", SyncApi::changesPath) >= 2; }));
        auto fourth = call(&a, &finished);
        QVERIFY(waitUntil([&] { return finished == 4; }, 10000));
        // Three runs with nothing to send: one pull each.
        QCOMPARE(server.count("GET", SyncApi::changesPath), 3);
        QVERIFY(!a.engine->isRunning());
    }

    void resetWaitsForTheRunAndForgetsEverything()
    {
        KorvelTestServer server;
        QVERIFY(server.start());
        Installation a(server);
        a.save(makeTitle("t1", "One"));
        a.createChain();
        server.setDelay(30);
        bool synced = false;
        auto run = [](Installation *device, bool *synced) -> QCoro::Task<void> {
            co_await device->engine->sync();
            *synced = true;
        };
        auto task = run(&a, &synced);
        await(a.engine->reset());
        QVERIFY2(synced, "the reset waited for the run");
        QCOMPARE(a.outboxSize(), 0);
        const SyncStateSnapshot state = await(a.store->loadState());
        QVERIFY(!state.userId && !state.lastSyncedAt);
        QCOMPARE(state.cursor, 0);
        QCOMPARE(a.integer("SELECT COUNT(*) FROM sync_blobs"), 0);
    }

    void batchesOfFiveHundred_data()
    {
        QTest::addColumn<int>("pending");
        QTest::addColumn<int>("posts");
        QTest::newRow("499") << 499 << 1;
        QTest::newRow("500") << 500 << 1;
        QTest::newRow("501") << 501 << 2;
    }

    void batchesOfFiveHundred()
    {
        QFETCH(int, pending);
        QFETCH(int, posts);
        KorvelTestServer server;
        QVERIFY(server.start());
        Installation a(server);
        a.createChain();
        a.sync();
        QList<MediaItem> items;
        for (int i = 0; i < pending; ++i)
            items << makeTitle(QStringLiteral("t%1").arg(i), QStringLiteral("T"));
        await(a.titleRepository->saveAll(items));
        server.clearRequests();
        a.sync();
        QCOMPARE(server.count("POST", SyncApi::changesPath), posts);
        QCOMPARE(a.outboxSize(), 0);
        QCOMPARE(server.recordCount(userOf(a)), pending + 1); // and the favourites of the first run
    }
};

QTEST_GUILESS_MAIN(TstSyncEngine)
#include "tst_sync_engine.moc"
