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

// Runs the sync engines of separate installations against a local server and compares what each
// library ends up holding. A case builds a server, puts one or more installations on it, lets one
// create a chain and others join with its key, and then takes turns between edits and runs. A
// change leaves through its device's outbox and reaches another device only when the author has
// run and the other runs after that, so the order of the sync() calls is part of each scenario.
// Faults, delays, blob limits and resets are set on the server, which the installations of a case
// share. The cases then compare libraries, outboxes, bookkeeping rows and the requests the server
// recorded.
Q_DECLARE_METATYPE(SyncError)
Q_DECLARE_METATYPE(std::optional<SyncError>)

namespace {

// Covers travel only as whole pictures: a 12 x 18 PNG and JPEG.
const QByteArray pngBytes = QByteArray::fromHex(
    "89504e470d0a1a0a0000000d494844520000000c000000120802000000e0cba85b000000097048597300000ec400000e"
    "c401952b0e1b00000019494441542891633ca161c3400830115431aa685411951501003c4701502efe0cd30000000049"
    "454e44ae426082");
// Has to be a complete picture as it stands: one case expects it to be stored on the receiving
// device and its first half to be refused. Its length also serves as a blob limit in the case of
// the cover refused at first.
const QByteArray jpegBytes = QByteArray::fromHex(
    "ffd8ffe000104a46494600010101006000600000ffdb00430006040506050406060506070706080a100a0a09090a140e"
    "0f0c1017141818171416161a1d251f1a1b231c1616202c20232627292a29191f2d302d283025282928ffdb0043010707"
    "070a080a130a0a13281a161a282828282828282828282828282828282828282828282828282828282828282828282828"
    "2828282828282828282828282828ffc00011080012000c03012200021101031101ffc4001f0000010501010101010100"
    "000000000000000102030405060708090a0bffc400b5100002010303020403050504040000017d010203000411051221"
    "31410613516107227114328191a1082342b1c11552d1f02433627282090a161718191a25262728292a3435363738393a"
    "434445464748494a535455565758595a636465666768696a737475767778797a838485868788898a9293949596979899"
    "9aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1"
    "f2f3f4f5f6f7f8f9faffc4001f0100030101010101010101010000000000000102030405060708090a0bffc400b51100"
    "020102040403040705040400010277000102031104052131061241510761711322328108144291a1b1c109233352f015"
    "6272d10a162434e125f11718191a262728292a35363738393a434445464748494a535455565758595a63646566676869"
    "6a737475767778797a82838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4"
    "c5c6c7c8c9cad2d3d4d5d6d7d8d9dae2e3e4e5e6e7e8e9eaf2f3f4f5f6f7f8f9faffda000c03010002110311003f00e6"
    "e8a28ac0f850a28a2803ffd9");

// Everything a person sees of the library, covers as their bytes.
QStringList summary(Installation &device)
{
    // Two devices agree when their lists of lines are equal, so nothing that may differ between
    // them can go in: no file paths and no storage order.
    QStringList lines;
    for (const MediaItem &item : device.titles()) {
        // The cover is taken out of a copy before encoding, because each device keeps its own file
        // and the addresses would differ even when the pictures are the same.
        MediaItem shown = item;
        shown.cover.reset();
        QString cover = QStringLiteral("none");
        // A cover that can be read counts by the hash of its bytes. One that cannot counts by its
        // scheme alone, so an unresolved blob reference differs from a stored file, while two
        // unreadable covers with different addresses of one scheme look the same here.
        if (item.cover) {
            const std::optional<QByteArray> bytes = await(device.covers->read(*item.cover));
            cover = bytes ? QString::fromLatin1(QCryptographicHash::hash(*bytes, QCryptographicHash::Md5).toHex())
                          : item.cover->scheme();
        }
        lines << QString::fromUtf8(MediaItemJson::encode(shown).toCompactJson()) + QStringLiteral(" cover=") + cover;
    }
    for (const MediaList &list : device.lists()) {
        QStringList members;
        // The added time is part of each member, so a membership that arrives with another time
        // makes the summaries differ.
        for (const MediaListEntry &entry : list.entries)
            members << entry.mediaId + u'@' + QString::number(toMillis(entry.addedAt));
        members.sort();
        // The call of arg() with all values at once fills the places in one pass; chained calls
        // would also replace a "%2" that happens to stand in a list's name.
        lines << QStringLiteral("list %1 '%2' %3 [%4]")
                     .arg(list.id, list.name, list.emoji.value_or(QString()), members.join(u','));
    }
    // Titles and lists are sorted together as plain text, which takes the order each repository
    // returns them in out of the comparison.
    lines.sort();
    return lines;
}

void requireNoViolations(const KorvelTestServer &server)
{
    // A failed check returns from this helper only: the case is marked as failed but runs on, so
    // later checks may report follow-up failures. The joined text shows every violation at once.
    QVERIFY2(server.violations().isEmpty(), qPrintable(server.violations().join(u'\n')));
}

// Puts a record on the server as another device of the chain would.
void pushRaw(Installation &device, const QList<SyncRecord> &records)
{
    // Goes straight to the server, past the device's library, outbox and engine. The device that
    // lends its connection therefore does not hold the records itself, and a rejected record would
    // make the scenario meaningless, hence the check.
    const PushAnswer answer = await(device.api->push(records));
    QVERIFY(answer.rejected.isEmpty());
}

// Reads the account without testing for one, so the device must be signed in. Devices of one chain
// share the id: records stored under A's id reach B, and B's uploads are counted under it.
QString userOf(Installation &device)
{
    return device.client->account()->userId;
}

} // namespace

// Holds no members: what a case needs is local to it, so cases can run alone or in any order. The
// server is declared before the installations everywhere, and because locals are destroyed in
// reverse order it outlives the devices that talk to it.
class TstSyncEngine : public QObject {
    Q_OBJECT

private slots:
    // Goes through three stages on the same pair of devices: a first upload and join, edits and
    // deletions crossing in both directions, and at last a run with nothing to do. Each stage
    // starts from the state the one before it left.
    void devicesConverge()
    {
        KorvelTestServer server;
        QVERIFY(server.start());
        Installation a(server);
        Installation b(server);

        MediaItem withCover = makeTitle("t1", "Stalker", QStringLiteral("1398"));
        // The one cover file in this case. B gets its own copy of it, and when the title is
        // deleted later, B's covers folder has to be empty again.
        withCover.cover = a.storeCover(pngBytes, ".png", "t1");
        withCover.overview = QStringLiteral("A guide leads two men through the Zone.");
        withCover.rating = 9;
        withCover.progress = WatchProgress{2, 3};
        withCover.type = MediaType::series;
        a.save(withCover);
        MediaItem web = makeTitle("t2", "Solaris", QStringLiteral("593"));
        // A web address is not a file to be stored: if B turned it into one, the count of files in
        // its covers folder at the end would be 1 instead of 0.
        web.cover = QUrl(QStringLiteral("https://image.example/t/p/w500/solaris.jpg"));
        a.save(web);
        // Progress travels as written: specials are season 0.
        MediaItem special = makeTitle("t4", "Specials");
        special.type = MediaType::series;
        special.progress = WatchProgress{0, 4};
        a.save(special);
        MediaItem odd = makeTitle("t5", "Odd");
        odd.type = MediaType::series;
        // A negative episode has to arrive unchanged as well; a range check or clamp to 0 anywhere
        // on the way would show in the comparison on B.
        odd.progress = WatchProgress{0, -1};
        a.save(odd);
        // Any 64-bit number, as the year.
        MediaItem wide = makeTitle("t6", "Wide");
        wide.type = MediaType::series;
        // 3'000'000'000 is above the 32-bit maximum of 2'147'483'647, and the lowest qint64 has no
        // positive counterpart, so narrowing either number to 32 bits or negating the second on
        // the way would be noticed.
        wide.progress = WatchProgress{3'000'000'000, std::numeric_limits<qint64>::min()};
        a.save(wide);
        MediaList list = makeList("l1", "Tarkovsky");
        list.emoji = QStringLiteral("🎬");
        a.saveList(list);
        a.addEntry("l1", "t1");
        // The favourites list is there without being saved first, and it travels as a record of
        // its own.
        a.addEntry(MediaList::favoritesId, "t2");

        const SyncKey key = a.createChain();
        a.sync();
        b.join(key);
        b.sync();
        requireNoViolations(server);
        QCOMPARE(summary(b), summary(a));
        // Both outboxes must be empty: a pulled record that B noted as a change of its own would
        // be sent back, and the devices would never come to rest.
        QCOMPARE(a.outboxSize(), 0);
        QCOMPARE(b.outboxSize(), 0);
        QCOMPARE(b.title("t4")->progress, std::optional(WatchProgress{0, 4}));
        QCOMPARE(b.title("t5")->progress, std::optional(WatchProgress{0, -1}));
        QCOMPARE(b.title("t6")->progress, std::optional(WatchProgress{3'000'000'000, std::numeric_limits<qint64>::min()}));
        QVERIFY(b.title("t1")->cover->isLocalFile());
        QVERIFY2(b.title("t1")->cover->toLocalFile().startsWith(b.coversDirectory()), "the cover is B's own file");
        // B's screens learn of pulled changes through these notifications, so a run that writes
        // titles and lists has to publish both.
        QVERIFY(b.titleNotifications > 0 && b.listNotifications > 0);

        // Edits and deletions both ways.
        MediaItem edited = *b.title("t2");
        edited.rating = 4;
        edited.note = QStringLiteral("Rewatch");
        edited.updatedAt = instantFromMillis(1'700'000'500'000);
        b.save(edited);
        // Removes the membership only. B's next run thus carries three kinds of change: an edited
        // title, a membership taken away and a new title.
        await(b.listRepository->removeEntry("l1", "t1"));
        MediaItem added = makeTitle("t3", "Mirror");
        b.save(added);
        b.sync();
        const QString oldCover = a.title("t1")->cover->toLocalFile();
        // The deletion is made before A has pulled B's edits, so A's next run both sends and
        // receives. B's second run then applies the deletion, and A's last run fetches whatever B
        // sent in that one.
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
        // With A's change at 1'800'000'000'000, an offset of 0 gives both the same time and the
        // remote copy stays; 1 makes B's change a millisecond later, so it wins; -1 makes it
        // earlier, so it loses.
        QTest::newRow("equal times go to the remote") << qint64(0) << "A";
        QTest::newRow("remote one millisecond older loses") << qint64(1) << "B";
        QTest::newRow("remote newer wins") << qint64(-1) << "A";
    }

    // Sets the outbox times by hand instead of relying on the clock, since a difference of one
    // millisecond decides. Both devices change the same title, A sends first, and B meets A's copy
    // while its own change is still waiting.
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
        // B must already hold the title as part of the chain. Otherwise its copy would go through
        // the merge of a first join, which follows other rules than two edits in a running chain.
        b.sync();

        const qint64 pushedAt = 1'800'000'000'000;
        a.save(makeTitle("t1", "A"));
        // The statement needs no WHERE: the run before emptied the outbox, so the title just saved
        // is the one row in it.
        a.exec("UPDATE sync_outbox SET modified_at = ?", {pushedAt});
        a.sync();
        b.save(makeTitle("t1", "B"));
        b.exec("UPDATE sync_outbox SET modified_at = ?", {pushedAt + localOffset});
        // Decides the conflict on B. Where A wins, B's waiting change is dropped rather than sent,
        // which is why the outbox is empty in each row; where B wins, A learns of it in the run
        // that follows.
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
        // Sends what a new chain starts with, so the batches counted off below hold only this
        // case's own records.
        a.sync();

        a.saveList(makeList("l1", "All"));
        QList<MediaItem> items;
        // 600 titles, 600 memberships and one list make 1201 pending records, which do not fit
        // into one batch of 500. The first batch can therefore be kept apart from the rest.
        for (int i = 0; i < 600; ++i)
            items << makeTitle(QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("Title %1").arg(i));
        await(a.titleRepository->saveAll(items));
        for (const MediaItem &item : items)
            a.addEntry("l1", item.id);
        // Memberships recorded before their titles: oldest first would send
        // them ahead of the titles they need.
        a.exec("UPDATE sync_outbox SET modified_at = 1000 WHERE collection = 'list_entries'");
        // Strictly by time, the first batch would be 500 memberships without their titles. A
        // membership of an unknown title is not added on arrival, so B would end up with fewer
        // than 600 entries if the order in the outbox decided.
        a.exec("UPDATE sync_outbox SET modified_at = 2000 WHERE collection <> 'list_entries'");

        // The second batch fails: B pulls between the two batches.
        ServerFault second;
        second.method = "POST";
        second.path = SyncApi::changesPath;
        // Lets the first matching request through and hits the second. The fault is not cleared
        // later, yet A's next run has to succeed, so it must not strike without end.
        second.skip = 1;
        second.status = 500;
        second.body = R"({"error":{"code":"internal"}})";
        server.addFault(second);
        QCOMPARE(syncErrorOf(a.syncFailure()), std::optional(SyncError::server));
        b.join(key);
        // B pulls while the chain holds the first batch only. After A's next run has sent the
        // rest, B's second run has to bring the list to its full 600 entries.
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
        // This cover has no file at all; its bytes are in the address. They are uploaded as a blob
        // like a file's, and B ends up with an ordinary .png file.
        inline_.cover = QUrl(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pngBytes.toBase64()));
        a.save(inline_);
        MediaItem gone = makeTitle("t3", "Missing cover file");
        gone.cover = a.storeCover(pngBytes, ".png", "t3");
        a.save(gone);
        // Removed after the title was saved, so the title still names a file that is not there.
        // The run must not fail over it, and there is nothing to upload: two blobs for three
        // titles.
        QVERIFY(QFile::remove(gone.cover->toLocalFile()));

        const SyncKey key = a.createChain();
        a.sync();
        requireNoViolations(server);
        QCOMPARE(server.blobCount(userOf(a)), 2);
        int puts = 0;
        for (const RecordedRequest &request : server.requests())
            puts += request.method == "PUT" ? 1 : 0;
        // Counted besides the stored blobs, because an upload made twice for one cover would leave
        // the same number of blobs on the server.
        QCOMPARE(puts, 2);

        // B cannot reach the blobs at first: the references stay and are
        // resolved by a later run.
        ServerFault unreachable;
        // Drops the connection for blob downloads only, and keeps doing so until the faults are
        // cleared. The records still come through, which makes B hold titles whose covers it could
        // not fetch.
        unreachable.kind = ServerFault::Kind::Close;
        unreachable.method = "GET";
        unreachable.path = SyncApi::blobsPath + u'*';
        unreachable.times = -1;
        server.addFault(unreachable);
        b.join(key);
        b.sync();
        QCOMPARE(b.title("t1")->cover->scheme(), QStringLiteral("sync-blob"));
        // The reference carries the picture's type in its query, in encoded form, hence the full
        // decoding before the comparison.
        QCOMPARE(QUrlQuery(*b.title("t2")->cover).queryItemValue("type", QUrl::FullyDecoded), QStringLiteral("image/png"));
        QVERIFY2(!b.title("t3")->cover, "a title whose cover file is gone travels without one");
        server.clearFaults();
        const int notified = b.titleNotifications;
        b.sync();
        // A sent nothing new in between. B changes its titles only by replacing the waiting
        // references with files, and that too has to be published, or the screens would keep the
        // placeholder.
        QVERIFY(b.titleNotifications > notified);
        QCOMPARE(await(b.covers->read(*b.title("t1")->cover)), std::optional(jpegBytes));
        QCOMPARE(await(b.covers->read(*b.title("t2")->cover)), std::optional(pngBytes));
        QVERIFY(b.title("t2")->cover->toLocalFile().endsWith(".png"));
        QVERIFY(b.title("t1")->cover->toLocalFile().endsWith(".jpg"));

        // Nothing is uploaded again; B's covers are known by their blobs.
        server.clearRequests();
        // An edit that leaves the cover alone still sends the whole title. A has to know the blob
        // of its file, and B the file of that blob, or the picture would travel again with every
        // change of a rating.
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
        // No other title uses the old file, so it has to go as soon as the new cover is in place;
        // the case after this one covers a file that is still in use.
        QVERIFY(!QFile::exists(oldFile));
        QCOMPARE(await(b.covers->read(*b.title("t1")->cover)), std::optional(pngBytes));
        requireNoViolations(server);
    }

    // Titles that share one blob share its file on the other device: a new
    // cover for one of them leaves the file to the other, still known by
    // its blob; the last title to let go of it takes both along.
    void aCoverFileSharedByTwoTitlesGoesWithTheLastOne()
    {
        KorvelTestServer server;
        QVERIFY(server.start());
        Installation a(server);
        Installation b(server);
        // One address for both titles, so A uploads one blob, and B has to answer two references
        // with a single file.
        const QUrl file = a.storeCover(jpegBytes, ".jpg", "t1");
        MediaItem first = makeTitle("t1", "First");
        first.cover = file;
        a.save(first);
        MediaItem second = makeTitle("t2", "Second");
        second.cover = file;
        a.save(second);
        const SyncKey key = a.createChain();
        a.sync();
        QCOMPARE(server.blobCount(userOf(a)), 1);
        b.join(key);
        b.sync();
        const QUrl shared = *b.title("t1")->cover;
        QVERIFY(shared.isLocalFile());
        QCOMPARE(b.title("t2")->cover, std::optional(shared));
        // The bookkeeping keeps cover addresses as encoded text, and the query must use the same
        // form. The expected count of 1 below shows that it does; with another form, the count of
        // 0 at the end would hold without proving anything.
        const QString sharedText = QString::fromUtf8(shared.toEncoded());

        MediaItem changed = *a.title("t1");
        changed.cover = a.storeCover(pngBytes, ".png", "t1");
        a.save(changed);
        a.sync();
        b.sync();
        QCOMPARE(await(b.covers->read(*b.title("t1")->cover)), std::optional(pngBytes));
        // Only the first title changed. Its old file may not be deleted with it, because the
        // second title still shows that very file.
        QCOMPARE(b.title("t2")->cover, std::optional(shared));
        QCOMPARE(await(b.covers->read(shared)), std::optional(jpegBytes));
        QCOMPARE(b.integer("SELECT COUNT(*) FROM sync_blobs WHERE cover = ?", {sharedText}), 1);

        // With the second title gone, nothing uses the file any longer. The file and its row must
        // go together: a row that stayed would name a file that no longer exists.
        a.remove("t2");
        a.sync();
        b.sync();
        QVERIFY(!b.title("t2"));
        QVERIFY(!QFile::exists(shared.toLocalFile()));
        QCOMPARE(b.integer("SELECT COUNT(*) FROM sync_blobs WHERE cover = ?", {sharedText}), 0);
        requireNoViolations(server);
    }

    // A blob is stored only when it holds one whole picture within the
    // limits, with the check every picture from outside gets; what is
    // refused leaves the reference, and the placeholder shows.
    void onlyWholePicturesAreStoredFromBlobs_data()
    {
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<bool>("stored");
        QTest::newRow("whole jpeg") << jpegBytes << true;
        // Begins like any whole JPEG, so a look at the first bytes would let it pass; only a check
        // of the complete picture refuses it.
        QTest::newRow("first half of a jpeg") << jpegBytes.left(jpegBytes.size() / 2) << false;
        QTest::newRow("no picture") << QByteArray("#!/bin/sh\nrm -rf \"$HOME\"\n") << false;
    }

    void onlyWholePicturesAreStoredFromBlobs()
    {
        QFETCH(QByteArray, picture);
        QFETCH(bool, stored);
        KorvelTestServer server;
        QVERIFY(server.start());
        Installation a(server);
        Installation b(server);
        MediaItem item = makeTitle("t1", "Cover");
        // Each row's bytes are stored under the same .jpg name. A uploads them whatever they are,
        // since B is left with a blob reference in the refused rows, so it is the receiver's check
        // that is tried here.
        item.cover = a.storeCover(picture, ".jpg", "t1");
        a.save(item);
        const SyncKey key = a.createChain();
        a.sync();
        b.join(key);
        b.sync();
        const QUrl cover = *b.title("t1")->cover;
        if (stored) {
            QCOMPARE(await(b.covers->read(cover)), std::optional(picture));
        } else {
            QCOMPARE(cover.scheme(), QStringLiteral("sync-blob"));
            QVERIFY(QDir(b.coversDirectory()).entryList(QDir::Files).isEmpty());
            // Without a row for the blob, B does not take the picture for one it already holds,
            // and the reference stays the only trace of it.
            QCOMPARE(b.integer("SELECT COUNT(*) FROM sync_blobs"), 0);
        }
        requireNoViolations(server);
    }

    // Both devices fill a library on their own before B joins, with catalogue ids, list names and
    // times chosen to overlap. B's first run has to fold its library into the chain's, and A's run
    // afterwards has to arrive at the same result.
    void firstJoinMergesTheLocalLibrary()
    {
        KorvelTestServer server;
        QVERIFY(server.start());
        Installation a(server);
        Installation b(server);
        // Counted from this time, A's titles stand at 0, 900 and 0 seconds, and B's at 500, 100
        // and 0. So 603 keeps B's version, 604 keeps A's, and the tie on 605 goes to A as the
        // chain's copy.
        a.save(makeTitle("a603", "Remote older", QStringLiteral("603"), 1'700'000'000'000));
        MediaItem remoteNewer = makeTitle("a604", "Remote newer", QStringLiteral("604"), 1'700'000'900'000);
        remoteNewer.overview = QStringLiteral("Remote overview");
        remoteNewer.cover = a.storeCover(jpegBytes, ".jpg", "a604");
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
        // A second local row for catalogue id 603, 100 seconds older than b603. Both would map to
        // the chain's a603, so they have to become one, and the later of the two gives its title.
        MediaItem duplicate = makeTitle("b603dup", "Local duplicate", QStringLiteral("603"), 1'700'000'400'000);
        b.save(duplicate);
        MediaItem localOlder = makeTitle("b604", "Local older", QStringLiteral("604"), 1'700'000'100'000);
        localOlder.cover = b.storeCover(pngBytes, ".png", "b604");
        b.save(localOlder);
        b.save(makeTitle("b605", "Local tie", QStringLiteral("605"), 1'700'000'000'000));
        b.save(makeTitle("b606", "Only here", QStringLiteral("606")));
        // Saved 800 seconds after the chain's list, and still the chain's spelling has to stay:
        // for lists matched by name, the later time does not decide.
        b.saveList(makeList("lb", "  watch LATER ", 1'700'000'800'000));
        b.saveList(makeList("lc", "Mine"));
        // The three memberships cover the ways an id can change: list and title both re-keyed,
        // neither re-keyed, and only the title re-keyed.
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
        // Checking the ids themselves shows that B took over the chain's ids; a comparison with A
        // alone would also pass if both had settled on B's.
        for (const MediaItem &item : b.titles())
            ids << item.id;
        ids.sort();
        QCOMPARE(ids, QStringList({"a603", "a604", "a605", "b606"}));
        QCOMPARE(b.title("a603")->title, QStringLiteral("Local newer"));
        QCOMPARE(await(b.covers->read(*b.title("a603")->cover)), std::optional(jpegBytes));
        QCOMPARE(b.title("a604")->title, QStringLiteral("Remote newer"));
        QCOMPARE(await(b.covers->read(*b.title("a604")->cover)), std::optional(jpegBytes));
        QCOMPARE(b.title("a605")->title, QStringLiteral("Remote tie"));
        // The losing local cover file is gone.
        QVERIFY(!QFile::exists(localOlder.cover->toLocalFile()));

        // Lists matched by name (case and spaces aside) take the chain's row;
        // memberships follow both their list and their title.
        QVERIFY(!b.list("lb"));
        QCOMPARE(b.list("la")->name, QStringLiteral("Watch later"));
        // One membership is A's own a604, the other is B's b603, which now appears as a603 in the
        // list la.
        QCOMPARE(b.list("la")->entries.size(), 2);
        QVERIFY(b.list("la")->contains("a603") && b.list("la")->contains("a604"));
        QVERIFY(b.list("lc")->contains("b606"));
        QVERIFY(b.list(MediaList::favoritesId)->contains("a604"));
        QCOMPARE(b.outboxSize(), 0);
    }

    void firstJoinKeepsWhatEitherCopyKnows_data()
    {
        // Each copy holds its own value of every field it lists; the merged
        // copy holds the listed fields with the copy each must come from.
        QTest::addColumn<bool>("sameId");        // the device already had the chain's id, else matched by catalogue id
        // Offsets are in milliseconds: 500'000 puts the device's copy 500 seconds after the
        // chain's, and a negative value puts it before. This sign decides the title, while the
        // added date follows its own offset.
        QTest::addColumn<qint64>("localUpdated"); // the device's updatedAt relative to the chain's
        QTest::addColumn<qint64>("localAdded");   // the device's addedAt relative to the chain's
        QTest::addColumn<QStringList>("local");
        QTest::addColumn<QStringList>("remote");
        QTest::addColumn<QString>("title");       // whose title wins
        QTest::addColumn<QStringList>("merged");

        const QStringList all{"rating", "note", "progress", "watched", "overview", "cover"};
        // Built from the same names, so a field added to the full list is expected from the chain
        // in the first row without further changes.
        QStringList allRemote;
        for (const QString &field : all)
            allRemote << field + ":remote";
        QTest::newRow("newer bare copy from the catalogue keeps all the chain knew")
            << false << qint64(500'000) << qint64(900'000) << QStringList() << all << "local" << allRemote;
        // The later device copy brings rating and overview, so these are local. Note and progress
        // exist only in the chain's copy and fill its gaps. Watched and cover are in neither list
        // and must come out empty.
        QTest::newRow("newer copy's own values win, its gaps are filled")
            << false << qint64(500'000) << qint64(900'000) << QStringList({"rating", "overview"})
            << QStringList({"rating", "note", "progress", "overview"}) << "local"
            << QStringList({"rating:local", "note:remote", "progress:remote", "overview:local"});
        // Here the chain's copy is later. It wins the rating that both have and keeps its watched
        // date, while note, progress and cover, known only to the device, survive the merge.
        QTest::newRow("newer chain copy keeps what only the device knew")
            << false << qint64(-500'000) << qint64(-900'000) << QStringList({"rating", "note", "progress", "cover"})
            << QStringList({"rating", "watched"}) << "remote"
            << QStringList({"rating:remote", "note:local", "progress:local", "watched:remote", "cover:local"});
        // Equal times count as a win for the chain: of the two notes its own stays, and the rating
        // that only the device has is still filled in.
        QTest::newRow("a tie goes to the chain, gaps filled from the device")
            << false << qint64(0) << qint64(0) << QStringList({"note", "rating"}) << QStringList({"note"}) << "remote"
            << QStringList({"note:remote", "rating:local"});
        // The remaining rows repeat the merge without a change of id, so that filling the gaps
        // does not depend on the title having been matched by its catalogue id.
        QTest::newRow("same id: newer bare copy keeps the chain's fields")
            << true << qint64(500'000) << qint64(900'000) << QStringList() << QStringList({"rating", "note", "progress"})
            << "local" << QStringList({"rating:remote", "note:remote", "progress:remote"});
        QTest::newRow("same id: newer chain copy keeps the device's fields")
            << true << qint64(-500'000) << qint64(-900'000) << QStringList({"note", "cover", "rating"})
            << QStringList({"rating"}) << "remote" << QStringList({"rating:remote", "note:local", "cover:local"});
    }

    // Gives the two copies different values in each field they share, so that the origin of every
    // merged value can be told, and then checks each field against the copy the row names. A run
    // on A at the end shows that the merged copy also went back to the chain.
    void firstJoinKeepsWhatEitherCopyKnows()
    {
        QFETCH(bool, sameId);
        QFETCH(qint64, localUpdated);
        QFETCH(qint64, localAdded);
        QFETCH(QStringList, local);
        QFETCH(QStringList, remote);
        QFETCH(QString, title);
        QFETCH(QStringList, merged);

        KorvelTestServer server;
        QVERIFY(server.start());
        Installation a(server);
        Installation b(server);
        const qint64 updated = 1'700'000'000'000;
        const qint64 added = 1'690'000'000'000;

        // One copy of the title with the given fields, each with its owner's value.
        auto copy = [&](Installation &device, const QString &owner, const QString &id, const QStringList &fields,
                        qint64 updatedAt, qint64 addedAt) {
            // From here on the owner alone picks between two fixed values per field; a field that
            // the row does not list stays empty, which makes a gap different from a value.
            const bool isLocal = owner == "local";
            MediaItem item = makeTitle(id, owner == "local" ? "Device copy" : "Chain copy", QStringLiteral("1399"), updatedAt);
            item.type = MediaType::series;
            item.addedAt = instantFromMillis(addedAt);
            if (fields.contains("rating"))
                item.rating = isLocal ? 4 : 2;
            if (fields.contains("note"))
                item.note = isLocal ? QStringLiteral("A note") : QStringLiteral("B note");
            if (fields.contains("progress"))
                item.progress = isLocal ? WatchProgress{1, 2} : WatchProgress{2, 6};
            if (fields.contains("watched"))
                item.watchedAt = instantFromMillis(isLocal ? 1'695'000'000'000 : 1'696'000'000'000);
            if (fields.contains("overview"))
                item.overview = isLocal ? QStringLiteral("Device overview") : QStringLiteral("Chain overview");
            if (fields.contains("cover"))
                item.cover = device.storeCover(isLocal ? jpegBytes : pngBytes, isLocal ? ".jpg" : ".png", id);
            // Saved and returned in the same state, so the checks below can compare the result
            // with what was really put into the library.
            device.save(item);
            return item;
        };
        const MediaItem chainCopy = copy(a, "remote", "c1", remote, updated, added);
        const SyncKey key = a.createChain();
        a.sync();
        // Made before B joins, so that it counts as part of the library B brings along. In the
        // rows with the same id, B holds "c1" without having pulled it.
        const MediaItem deviceCopy =
            copy(b, "local", sameId ? "c1" : "d1", local, updated + localUpdated, added + localAdded);
        b.join(key);
        b.sync();
        a.sync();
        requireNoViolations(server);
        QCOMPARE(summary(b), summary(a));
        QCOMPARE(b.titles().size(), 1);
        QVERIFY2(b.title("c1"), "kept under the chain's id");

        const MediaItem got = *b.title("c1");
        const MediaItem &winner = title == "local" ? deviceCopy : chainCopy;
        QCOMPARE(got.title, winner.title);
        QCOMPARE(got.updatedAt, winner.updatedAt);
        // The added date is merged on its own: the earlier one stays, whichever copy wins. In the
        // first row the device's date is 900 seconds later, so the chain's is kept although the
        // device's title wins.
        QCOMPARE(got.addedAt, std::min(deviceCopy.addedAt, chainCopy.addedAt));
        // Looks up which copy a field must come from. A null result means that neither copy had
        // the field, and the merged title must not have it either.
        auto from = [&](const QString &field) -> const MediaItem * {
            for (const QString &entry : merged) {
                // The colon is part of the prefix, so a field cannot match an entry whose name
                // merely begins the same way.
                if (entry.startsWith(field + u':'))
                    return entry.endsWith(":local") ? &deviceCopy : &chainCopy;
            }
            return nullptr;
        };
        // Takes a pointer to the member, so one check serves fields of different types. A failure
        // leaves only this lambda; the checks after it still run, each naming its own field.
        auto expect = [&](const QString &field, auto member) {
            const MediaItem *source = from(field);
            QVERIFY2(got.*member == (source ? source->*member : decltype(got.*member){}), qPrintable(field));
        };
        expect("rating", &MediaItem::rating);
        expect("note", &MediaItem::note);
        expect("progress", &MediaItem::progress);
        expect("watched", &MediaItem::watchedAt);
        expect("overview", &MediaItem::overview);
        // The cover is left out of the check above because B holds its own file under its own
        // address. What has to match is the bytes: JPEG from the device's copy, PNG from the
        // chain's.
        const MediaItem *coverSource = from("cover");
        QCOMPARE(got.cover.has_value(), coverSource != nullptr);
        if (coverSource)
            QCOMPARE(await(b.covers->read(*got.cover)), std::optional(coverSource == &deviceCopy ? jpegBytes : pngBytes));
        QCOMPARE(b.outboxSize(), 0);
    }

    void joiningAChainKeepsWhatWasEditedHere_data()
    {
        QTest::addColumn<bool>("left");      // B left sync on purpose before its edit
        QTest::addColumn<bool>("sameChain"); // B joins the chain it was in, else another one
        QTest::addColumn<bool>("olderDatabase"); // B's bookkeeping as earlier versions kept it
        // The rows differ in what B has left to tell edits from untouched titles: its full
        // bookkeeping, only the time of the last run, or none at all after it left sync.
        QTest::newRow("edited since the last run, joins another chain") << false << false << false;
        QTest::newRow("edited since the last run, bookkeeping of an earlier version") << false << false << true;
        QTest::newRow("edited after leaving sync, joins another chain") << true << false << false;
        QTest::newRow("edited after leaving sync, joins its chain again") << true << true << false;
    }

    // A device that already synced joins a chain. Its titles meet the
    // chain's copies as on a first join, except that one edited here since
    // the last run, or since it left sync, is the person's latest word as it
    // stands.
    void joiningAChainKeepsWhatWasEditedHere()
    {
        QFETCH(bool, left);
        QFETCH(bool, sameChain);
        QFETCH(bool, olderDatabase);
        KorvelTestServer server;
        QVERIFY(server.start());
        Installation b(server);
        Installation c(server);
        // Two titles, so that each run shows both rules side by side: 603 is edited on B before it
        // joins, 604 is not. The chain has a note on both, which is what an unwanted filling of
        // gaps would bring back.
        MediaItem chainEdited = makeTitle("y603", "Chain copy", QStringLiteral("603"), 1'700'000'000'000);
        chainEdited.rating = 8;
        chainEdited.note = QStringLiteral("Chain note");
        c.save(chainEdited);
        MediaItem chainUntouched = makeTitle("y604", "Chain copy", QStringLiteral("604"), 1'700'000'000'000);
        chainUntouched.note = QStringLiteral("Chain note");
        c.save(chainUntouched);
        const SyncKey other = c.createChain();
        c.sync();

        // The edited title has the chain's id if B has been in this chain before, and B's own id
        // if not. After the join it is looked up as y603 in both cases.
        QString editedId = QStringLiteral("y603");
        if (sameChain) {
            b.join(other);
        } else {
            // 100 seconds later than the chain's copies, so B's version wins both titles by time.
            // The outcome then differs only in whether empty fields are filled.
            MediaItem edited = makeTitle("b603", "Device copy", QStringLiteral("603"), 1'700'000'100'000);
            edited.rating = 6;
            b.save(edited);
            MediaItem untouched = makeTitle("b604", "Device copy", QStringLiteral("604"), 1'700'000'100'000);
            untouched.rating = 5;
            b.save(untouched);
            b.createChain();
            editedId = QStringLiteral("b603");
        }
        b.sync();
        // Everything B holds has been sent at this point. What enters the outbox from now on is
        // the one edit below, and the title left alone must not look edited.
        QCOMPARE(b.outboxSize(), 0);
        if (olderDatabase) {
            // Earlier versions told edits apart by the time of the last run alone.
            QCOMPARE(b.integer("SELECT COUNT(*) FROM sync_state WHERE key = 'last_synced_at'"), 1);
            // Leaves just the three rows that the older bookkeeping had, so the run has to work
            // out from the time of the last run which titles were edited since.
            b.exec("DELETE FROM sync_state WHERE key NOT IN ('user_id', 'cursor', 'last_synced_at')");
        }
        if (left) {
            // "Stop syncing": signed out, the bookkeeping forgotten.
            await(b.account->signOut());
            // Signing out alone keeps the bookkeeping; the reset drops it, so B later joins
            // without a record of what it had already sent.
            await(b.engine->reset());
        }
        MediaItem edited = *b.title(editedId);
        // Clears fields instead of changing them. An empty field is the hard case, as it looks the
        // same as one the device never knew.
        edited.rating.reset();
        edited.note.reset();
        edited.updatedAt = instantFromMillis(1'700'000'500'000);
        b.save(edited);

        // In the rows where B did not leave, it goes from one chain directly to the other, with
        // the edit still waiting in its outbox.
        b.join(other);
        b.sync();
        c.sync();
        requireNoViolations(server);
        QCOMPARE(summary(b), summary(c));
        const QString copy = sameChain ? QStringLiteral("Chain copy") : QStringLiteral("Device copy");
        // Edited here: what was cleared stays cleared, nothing is filled in.
        QCOMPARE(b.title("y603")->title, copy);
        QCOMPARE(b.title("y603")->rating, std::optional<int>());
        QCOMPARE(b.title("y603")->note, std::optional<QString>());
        QCOMPARE(b.title("y603")->updatedAt, instantFromMillis(1'700'000'500'000));
        // Not edited since: its gaps are filled from the chain.
        QCOMPARE(b.title("y604")->title, copy);
        // In the same chain, 604 has had no rating from the start. Otherwise B's own 5 is there,
        // and the chain's note joins it, as no edit since the last run forbids filling the gap.
        QCOMPARE(b.title("y604")->rating, sameChain ? std::nullopt : std::optional(5));
        QCOMPARE(b.title("y604")->note, std::optional<QString>("Chain note"));
        QCOMPARE(b.titles().size(), 2);
        QCOMPARE(b.outboxSize(), 0);
    }

    void aJoinNeverOutranksAnEditNotSentYet_data()
    {
        // What C holds when it joins: its own copy of the catalogue title,
        // or the chain's title or list, edited after C left sync.
        QTest::addColumn<QString>("merged");
        QTest::newRow("title matched by its catalogue id") << "catalogue";
        QTest::newRow("title of the same id") << "title";
        QTest::newRow("list of the same id") << "list";
    }

    // B edits and has not sent the edit yet (offline, or its session was
    // refused) when C joins and merges its own copy into the chain's. The
    // merged copy goes out with the times of the copies it was made from,
    // so B's later edit still wins on every device once B sends it.
    void aJoinNeverOutranksAnEditNotSentYet()
    {
        // In each row C's merge reaches the server before B's waiting edit does. B's edit is later
        // than anything that went into the merge and has to win on all three devices.
        QFETCH(QString, merged);
        KorvelTestServer server;
        QVERIFY(server.start());
        Installation a(server);
        Installation b(server);
        Installation c(server);
        const qint64 base = 1'700'000'000'000;
        if (merged == "catalogue") {
            // Older and bare: the merge changes only the added date.
            MediaItem own = makeTitle("c603", "Shared", QStringLiteral("603"), base - 1000);
            // Earlier than the chain's added date, so the merge really changes something and C has
            // a record to send. Without that the row would test nothing.
            own.addedAt = instantFromMillis(1'680'000'000'000);
            c.save(own);
        }
        MediaItem shared = makeTitle("t1", "Shared", QStringLiteral("603"), base);
        shared.rating = 8;
        shared.note = QStringLiteral("A's note");
        a.save(shared);
        a.saveList(makeList("l1", "Watch later", base));
        const SyncKey key = a.createChain();
        a.sync();
        b.join(key);
        b.sync();
        if (merged != "catalogue") {
            c.join(key);
            c.sync();
            // C leaves on purpose and forgets its bookkeeping, so its edit is made outside the
            // chain and meets the chain's copy through the merge of a join.
            await(c.account->signOut());
            await(c.engine->reset());
            // Times count in whole milliseconds, and on a tie the remote copy wins, so the edit
            // must not fall into the same millisecond as the run before it.
            nextMillisecond();
            if (merged == "title") {
                MediaItem edited = *c.title("t1");
                edited.note = QStringLiteral("C's note");
                edited.updatedAt = instantFromMillis(base + 300);
                c.save(edited);
            } else {
                MediaList renamed = *c.list("l1");
                renamed.name = QStringLiteral("C's name");
                renamed.updatedAt = instantFromMillis(base + 300);
                c.saveList(renamed);
            }
        }

        // Keeps B's edits later than C's by the clock too, in step with the dates they carry: base
        // + 500 against base + 300.
        nextMillisecond();
        MediaItem cleared = *b.title("t1");
        cleared.rating.reset();
        cleared.note.reset();
        cleared.updatedAt = instantFromMillis(base + 500);
        b.save(cleared);
        MediaList renamed = *b.list("l1");
        renamed.name = QStringLiteral("B's name");
        renamed.updatedAt = instantFromMillis(base + 500);
        b.saveList(renamed);

        // If the merged copy went out with the time of the join, it would be later than B's
        // waiting edit, and B's next run would lose the edit. With the times of the copies it came
        // from, B's edit stays the latest.
        c.join(key);
        c.sync();
        b.sync();
        a.sync();
        // B's edits reach the server only after C's first run, so C needs this second one to see
        // them.
        c.sync();
        requireNoViolations(server);
        for (Installation *device : {&a, &b, &c}) {
            QVERIFY(device->title("t1") && device->list("l1"));
            QCOMPARE(device->title("t1")->rating, std::optional<int>());
            QCOMPARE(device->title("t1")->note, std::optional<QString>());
            QCOMPARE(device->title("t1")->updatedAt, instantFromMillis(base + 500));
            QCOMPARE(device->list("l1")->name, QStringLiteral("B's name"));
            QCOMPARE(device->outboxSize(), 0);
        }
        QCOMPARE(summary(c), summary(a));
        QCOMPARE(summary(b), summary(a));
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

        // The server now has neither records nor blobs, but A still remembers having sent them.
        // Nothing was edited, so the run that follows has to notice the reset by itself.
        server.resetSync(userOf(a));
        QCOMPARE(server.blobCount(userOf(a)), 0);
        a.sync();
        // A must also forget which blobs it has uploaded; otherwise it would send the title with a
        // reference to a blob that is gone.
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

    void resetKeepsTheNewestEdit()
    {
        KorvelTestServer server;
        QVERIFY(server.start());
        Installation a(server);
        Installation e(server);
        a.save(makeTitle("t1", "Shared", QStringLiteral("603"), 1'700'000'000'000));
        a.saveList(makeList("l1", "Watch later", 1'700'000'000'000));
        a.addEntry("l1", "t1");
        const SyncKey key = a.createChain();
        a.sync();
        e.join(key);
        e.sync();

        // A's edits reach the server, E never pulls them before the reset.
        MediaItem edited = *a.title("t1");
        edited.rating = 8;
        edited.note = QStringLiteral("A's note");
        edited.updatedAt = instantFromMillis(1'700'000'500'000);
        a.save(edited);
        MediaList renamed = *a.list("l1");
        renamed.name = QStringLiteral("Tonight");
        renamed.updatedAt = instantFromMillis(1'700'000'500'000);
        a.saveList(renamed);
        a.sync();
        // The server loses A's edits before E has seen them. A then sends them again, and E
        // follows with its older copies. If those counted as new at the time of the upload, they
        // would overwrite the edits, so each copy has to keep the time of its own change.
        server.resetSync(userOf(a));
        a.sync();
        // E uploads its older copies again afterwards.
        e.sync();
        // Needed to show that E's upload did not reach A as something newer: A must still have its
        // own rating, note and list name.
        a.sync();
        requireNoViolations(server);
        for (Installation *device : {&a, &e}) {
            QVERIFY(device->title("t1") && device->list("l1"));
            QCOMPARE(device->title("t1")->rating, std::optional(8));
            QCOMPARE(device->title("t1")->note, std::optional<QString>("A's note"));
            QCOMPARE(device->list("l1")->name, QStringLiteral("Tonight"));
            QVERIFY(device->list("l1")->contains("t1"));
            QCOMPARE(device->outboxSize(), 0);
        }
        QCOMPARE(summary(e), summary(a));
    }

    void runsGoPastWhatCannotBeReadOrSent_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<std::optional<SyncError>>("error");
        QTest::newRow("record sealed with another key") << "other-key" << std::optional(SyncError::decrypt);
        QTest::newRow("record that does not decode") << "undecodable" << std::optional(SyncError::decrypt);
        QTest::newRow("cover blob sealed with another key") << "blob" << std::optional(SyncError::decrypt);
        // No error is expected here, unlike in the rows above: a refused upload only means that
        // the title travels without its cover.
        QTest::newRow("cover refused as too large") << "too-large" << std::optional<SyncError>();
    }

    // Puts one obstacle into B's way with ordinary changes waiting in both directions. The
    // obstacle may set the error of the run, but the changes around it must go through, and the
    // run after that must not stumble over the leftovers.
    void runsGoPastWhatCannotBeReadOrSent()
    {
        QFETCH(QString, fault);
        QFETCH(std::optional<SyncError>, error);

        KorvelTestServer server;
        QVERIFY(server.start());
        Installation a(server);
        Installation b(server);
        const SyncKey key = a.createChain();
        a.save(makeTitle("t1", "Shared"));
        a.sync();
        b.join(key);
        b.sync();

        // Waiting for B: an edit from A, and what B cannot read or send.
        MediaItem remote = *a.title("t1");
        remote.rating = 8;
        a.save(remote);
        if (fault == "blob") {
            MediaItem withCover = makeTitle("t3", "Cover from A");
            withCover.cover = a.storeCover(pngBytes, ".png", "t3");
            a.save(withCover);
        }
        a.sync();
        if (fault == "other-key" || fault == "undecodable") {
            // Two ways to fail at different steps: the first body is sealed with the chain's key
            // and opens, but has a number as its title; the second is a proper title under a key
            // nobody in the chain has.
            const QByteArray body = fault == "undecodable" ? QByteArray(R"({"type":"film","title":3})")
                                                           : MediaItemJson::encode(makeTitle("bad", "Secret")).toCompactJson();
            const SyncCipher cipher = SyncCipher::forKey(fault == "undecodable" ? key : SyncKey::generate());
            // Stored directly on the server because an engine would not send such a record. It is
            // addressed by A's user id, so both devices get to read it.
            server.storeRecord(userOf(a), "media_items", "bad", 1'900'000'000'000,
                               cipher.encryptRecordJson("media_items", "bad", body));
        } else if (fault == "blob") {
            ServerFault garbage;
            garbage.method = "GET";
            garbage.path = SyncApi::blobsPath + u'*';
            garbage.status = 200;
            // The download itself succeeds, with 200 bytes that are not a sealed blob. This sets
            // it apart from an unreachable server: the failure comes only when the cover is
            // opened.
            garbage.body = QByteArray(200, 'g');
            garbage.contentType = "application/octet-stream";
            garbage.times = -1;
            server.addFault(garbage);
        } else {
            ServerFault tooLarge;
            tooLarge.method = "PUT";
            tooLarge.path = SyncApi::blobsPath + u'*';
            tooLarge.status = 413;
            tooLarge.body = R"({"error":{"code":"too_large"}})";
            tooLarge.times = -1;
            server.addFault(tooLarge);
            MediaItem withCover = makeTitle("t2", "Cover too large");
            withCover.cover = b.storeCover(jpegBytes, ".jpg", "t2");
            b.save(withCover);
        }
        // B's own unrelated edit.
        b.save(makeTitle("t4", "Only on B"));

        // Has to exist before the run, since the messages looked for below are written while the
        // run is going on.
        LogCapture log;
        // The error is reported at the end rather than at the first obstacle: the checks that
        // follow find A's rating on B and B's outbox already sent.
        QCOMPARE(syncErrorOf(b.syncFailure()), error);
        requireNoViolations(server);
        // The rest of the run went through both ways.
        QCOMPARE(b.title("t1")->rating, std::optional(8));
        QCOMPARE(b.outboxSize(), 0);
        // A meets the same record once.
        const bool badRecord = fault == "other-key" || fault == "undecodable";
        // The unreadable record is met by A too, as it belongs to the chain. The faulty blob is
        // not, as A has the cover as its own file and has no need to fetch it.
        QCOMPARE(syncErrorOf(a.syncFailure()), badRecord ? error : std::nullopt);
        QVERIFY(a.title("t4"));
        if (badRecord) {
            QVERIFY(!b.title("bad"));
            QVERIFY2(log.contains(QStringLiteral("media_items/bad")), qPrintable(log.lines().join(u'\n')));
            // The log may name the record by collection and id but show nothing of its content:
            // "Secret" is the title in one of the rows, "film" the type in the other.
            QVERIFY(!log.contains(QStringLiteral("Secret")) && !log.contains(QStringLiteral("film")));
        } else if (fault == "blob") {
            // The title came; its cover stays a reference for a later run.
            QVERIFY(b.title("t3") && b.title("t3")->cover);
            QCOMPARE(b.title("t3")->cover->scheme(), QStringLiteral("sync-blob"));
        } else {
            // Sent as a title without a cover; B keeps its own file.
            QVERIFY(a.title("t2"));
            QVERIFY(!a.title("t2")->cover);
            QVERIFY(b.title("t2")->cover);
            QVERIFY(b.title("t2")->cover->isLocalFile());
            QCOMPARE(server.blobCount(userOf(a)), 0);
        }

        // The next run is no different from any other: nothing left over to
        // send. A refused cover is offered once more when its title changes;
        // refused again, the title travels without it as before.
        server.clearRequests();
        if (fault == "too-large") {
            MediaItem rated = *b.title("t2");
            rated.rating = 6;
            b.save(rated);
        }
        // A bad record was passed in the first run and must not be reported again. The blob still
        // cannot be opened, because its fault stays active, so that row fails in the same way a
        // second time.
        const std::exception_ptr again = b.syncFailure();
        if (fault == "blob")
            QCOMPARE(syncErrorOf(again), error);
        else
            QVERIFY2(!again, qPrintable(failureText(again)));
        int uploads = 0;
        for (const RecordedRequest &request : server.requests())
            uploads += request.method == "PUT" ? 1 : 0;
        // One upload where the title was changed, since the cover is offered again with the edit;
        // no upload elsewhere, which shows that nothing is retried without a cause.
        QCOMPARE(uploads, fault == "too-large" ? 1 : 0);
        a.sync();
        if (fault == "too-large") {
            QCOMPARE(a.title("t2")->rating, std::optional(6));
            QVERIFY(b.title("t2")->cover && b.title("t2")->cover->isLocalFile());
        }
    }

    // A cover the server refused exists only on the device that has it: no
    // edit from another device takes it away, before or after a restart, and
    // it is offered to the server again with each edit of its title here.
    void refusedCoverStaysWithItsTitle()
    {
        KorvelTestServer server;
        QVERIFY(server.start());
        server.setBlobLimit(2000);
        Installation a(server);
        Installation b(server);
        // Counts the attempts since the requests were last cleared, whether or not the server
        // accepted them. The number of blobs could not tell a refused upload from one never tried.
        auto uploads = [&] {
            int count = 0;
            for (const RecordedRequest &request : server.requests())
                count += request.method == "PUT" ? 1 : 0;
            return count;
        };
        const qint64 base = 1'700'000'000'000;
        // 333'828 bytes against a limit of 2000, so the server refuses it. B never receives it, so
        // it need not be a whole picture.
        const QByteArray large = QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray(326 * 1024, 'j');
        MediaItem item = makeTitle("t1", "Large cover", std::nullopt, base);
        item.cover = a.storeCover(large, ".jpg", "t1");
        a.save(item);
        const QString file = item.cover->toLocalFile();
        const SyncKey key = a.createChain();
        a.sync();
        // Tried once and refused, and the title was sent without it. From here on, A's file is the
        // only copy of the cover.
        QCOMPARE(uploads(), 1);
        QCOMPARE(server.blobCount(userOf(a)), 0);
        b.join(key);
        b.sync();
        QVERIFY(b.title("t1"));
        QVERIFY(!b.title("t1")->cover);

        // One round in which B changes the rating of a title it knows without a cover. A must take
        // the rating but not the missing cover, which would cost it both the address and the file.
        auto editOnB = [&](int rating) {
            MediaItem edited = *b.title("t1");
            edited.rating = rating;
            // The rating also orders the edits: 6 gives base + 6000 and 7 gives base + 7000. A's
            // own edits below use 7500 and 8000, so each change in this case is later than the one
            // before.
            edited.updatedAt = instantFromMillis(base + rating * 1000);
            b.save(edited);
            b.sync();
            a.sync();
            QCOMPARE(a.title("t1")->rating, std::optional(rating));
            QCOMPARE(a.title("t1")->cover, item.cover);
            QVERIFY2(QFile::exists(file), "the only copy of the cover is still there");
        };
        editOnB(6);
        // A failed check inside the lambda ends only the lambda. Without this test the case would
        // go on from a state that is already wrong.
        if (QTest::currentTestFailed())
            return;

        // The program starts again: the refusal is remembered when the next
        // edit comes in, and A's own edits travel without offering the
        // cover again.
        a.restartEngine();
        // Cleared before B's edit, not after it, so the single upload counted below also proves
        // that applying the edit did not offer the cover.
        server.clearRequests();
        editOnB(7);
        if (QTest::currentTestFailed())
            return;
        MediaItem local = *a.title("t1");
        local.note = QStringLiteral("Edited on A");
        local.updatedAt = instantFromMillis(base + 7500);
        a.save(local);
        a.sync();
        QCOMPARE(uploads(), 1); // refused once more
        b.sync();
        QCOMPARE(b.title("t1")->note, std::optional<QString>("Edited on A"));
        QVERIFY(!b.title("t1")->cover);
        QCOMPARE(a.title("t1")->cover, item.cover);

        // A new cover is offered to the server, and travels.
        server.clearRequests();
        // The array is well below 1000 bytes, so left() returns all of it. It has to stay whole,
        // because B stores only complete pictures, and it fits the limit of 2000.
        const QByteArray small = pngBytes.left(1000);
        MediaItem changed = *a.title("t1");
        changed.cover = a.storeCover(small, ".png", "t1");
        changed.updatedAt = instantFromMillis(base + 8000);
        a.save(changed);
        a.sync();
        QCOMPARE(uploads(), 1);
        b.sync();
        QVERIFY(b.title("t1")->cover && b.title("t1")->cover->isLocalFile());
        QCOMPARE(await(b.covers->read(*b.title("t1")->cover)), std::optional(small));
        // A's newer record with the new cover must still carry the rating that came from B.
        QCOMPARE(b.title("t1")->rating, std::optional(7));
        // The old refusal is not kept for a cover no title uses.
        QCOMPARE(a.integer("SELECT COUNT(*) FROM sync_state WHERE key GLOB 'refused_cover:*'"), 0);
        requireNoViolations(server);
    }

    void aRefusedCoverTravelsOnceTheServerTakesIt_data()
    {
        QTest::addColumn<bool>("serverReset");
        QTest::newRow("with the title's next edit") << false;
        QTest::newRow("when the server's reset sends everything again") << true;
    }

    // The server refused a cover as too large and takes larger files later:
    // the title's next upload brings its cover, and from then on the cover
    // is the chain's like any other.
    void aRefusedCoverTravelsOnceTheServerTakesIt()
    {
        QFETCH(bool, serverReset);
        KorvelTestServer server;
        QVERIFY(server.start());
        // A limit of exactly the picture's size is already too low: the case expects the upload to
        // be refused, so what is sent must count as larger than the picture.
        server.setBlobLimit(jpegBytes.size());
        Installation a(server);
        Installation b(server);
        const qint64 base = 1'700'000'000'000;
        MediaItem item = makeTitle("t1", "Cover refused at first", std::nullopt, base);
        item.cover = a.storeCover(jpegBytes, ".jpg", "t1");
        a.save(item);
        const SyncKey key = a.createChain();
        a.sync();
        b.join(key);
        b.sync();
        QVERIFY(b.title("t1") && !b.title("t1")->cover);
        QCOMPARE(server.blobCount(userOf(a)), 0);

        // Takes the limit away: the same file that was refused before is stored by the next
        // upload.
        server.setBlobLimit(0);
        if (serverReset) {
            // Here the title is not edited at all; it goes out again only because the server lost
            // everything, and its cover has to be offered along with it.
            server.resetSync(userOf(a));
        } else {
            MediaItem rated = *a.title("t1");
            rated.rating = 6;
            rated.updatedAt = instantFromMillis(base + 1000);
            a.save(rated);
        }
        a.sync();
        QCOMPARE(server.blobCount(userOf(a)), 1);
        b.sync();
        QVERIFY(b.title("t1")->cover && b.title("t1")->cover->isLocalFile());
        QCOMPARE(await(b.covers->read(*b.title("t1")->cover)), std::optional(jpegBytes));
        // A rating exists only in the row with the edit. In the other the title must arrive just
        // as it was, with its cover as the only difference.
        QCOMPARE(b.title("t1")->rating, serverReset ? std::nullopt : std::optional(6));
        QCOMPARE(a.title("t1")->cover, item.cover);

        // No longer refused: a removal on another device removes it here too.
        MediaItem bare = *b.title("t1");
        bare.cover.reset();
        bare.updatedAt = instantFromMillis(base + 2000);
        b.save(bare);
        b.sync();
        a.sync();
        QVERIFY(!a.title("t1")->cover);
        QCOMPARE(a.integer("SELECT COUNT(*) FROM sync_state WHERE key GLOB 'refused_cover:*'"), 0);
        requireNoViolations(server);
    }

    // Titles keep the absolute addresses their covers were stored under: in
    // a data folder that was moved, these name the old folder. The files
    // are found in the folder the program uses now, and travel.
    void aMovedDataFolderUploadsItsCovers()
    {
        KorvelTestServer server;
        QVERIFY(server.start());
        Installation a(server);
        Installation b(server);
        const QUrl file = a.storeCover(pngBytes, ".png", "t1");
        MediaItem item = makeTitle("t1", "Stored before the move");
        // The folder does not exist; only the file name at the end is real. The cover can be found
        // by that name alone, in the folder the device uses now.
        item.cover = QUrl::fromLocalFile(QStringLiteral("/the/old/data/folder/covers/") + file.fileName());
        a.save(item);
        const SyncKey key = a.createChain();
        a.sync();
        b.join(key);
        b.sync();
        requireNoViolations(server);
        QVERIFY(b.title("t1")->cover && b.title("t1")->cover->isLocalFile());
        QCOMPARE(await(b.covers->read(*b.title("t1")->cover)), std::optional(pngBytes));
        // The stored address keeps its form.
        QCOMPARE(a.title("t1")->cover, item.cover);
    }

    void pullsAgainAfterAPushOfNothing()
    {
        KorvelTestServer server;
        QVERIFY(server.start());
        Installation a(server);
        Installation b(server);
        const SyncKey key = a.createChain();
        // Empties A's outbox, so that the run under test has nothing to push. It must pull a
        // second time all the same.
        a.sync();
        b.join(key);
        b.sync();

        // B sends a title while A's run waits for its first pull.
        server.setDelay(300);
        bool done = false;
        std::exception_ptr failure;
        // The coroutine takes pointers as parameters instead of capturing. Parameters are kept in
        // the coroutine's own frame, whereas captures belong to the lambda object and could be
        // gone when the coroutine resumes.
        auto run = [](Installation *device, bool *done, std::exception_ptr *failure) -> QCoro::Task<void> {
            try {
                co_await device->engine->sync();
            } catch (...) {
                *failure = std::current_exception();
            }
            *done = true;
        };
        server.clearRequests();
        auto task = run(&a, &done, &failure);
        // The first pull has reached the server and its answer is held back by the delay, so the
        // title sent next falls into the middle of the run.
        QVERIFY(waitUntil([&] { return server.count("GET", SyncApi::changesPath) == 1; }));
        pushRaw(b, {{SyncCollections::mediaItems, "t9", 1'800'000'000'000, false,
                     MediaItemJson::encode(makeTitle("t9", "Sent meanwhile"))}});
        QVERIFY(waitUntil([&] { return done; }, 10000));
        server.setDelay(0);
        QVERIFY2(!failure, qPrintable(failureText(failure)));
        QCOMPARE(server.count("POST", SyncApi::changesPath), 1); // B's, none from A
        QVERIFY2(a.title("t9"), "what B sent during the run arrived with it");
        QCOMPARE(a.title("t9")->title, QStringLiteral("Sent meanwhile"));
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
        // The record is later than B's copy but has no overview. B takes the new rating and keeps
        // its overview, so a missing overview does not count as cleared, unlike a missing rating
        // or note in other cases.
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
        // The deletion is later than anything B has, and still the favourites must stay: this list
        // cannot be removed from another device.
        QVERIFY(b.list(MediaList::favoritesId));
        // The membership names a title that B does not have, so it must not appear as an entry
        // without a title.
        QVERIFY(b.list(MediaList::favoritesId)->entries.isEmpty());
    }

    void faultsEndTheRunAndLoseNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<SyncError>("error");
        QTest::newRow("server unreachable") << "unreachable" << SyncError::network;
        QTest::newRow("maintenance") << "maintenance" << SyncError::maintenance;
        QTest::newRow("expired session") << "session" << SyncError::sessionExpired;
        QTest::newRow("reset during push") << "push-reset" << SyncError::reset;
        QTest::newRow("server keeps saying there is more") << "stuck-cursor" << SyncError::server;
        QTest::newRow("answer that is no JSON object") << "not-json" << SyncError::server;
    }

    // B has changes waiting in both directions when its run fails. The case compares its library,
    // outbox and cursor with those before the run, and then lets both devices run against a
    // working server to see that every change still arrives.
    void faultsEndTheRunAndLoseNothing()
    {
        QFETCH(QString, fault);
        QFETCH(SyncError, error);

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
        // The cursor marks how far B has read. If a failed pull moved it, the records in between
        // would never be asked for again.
        const qint64 cursor = await(b.store->loadState()).cursor;

        // Starts as an endless fault on pulls with status 200; the branches change what they need.
        // Two of them leave it unused and act on the server itself.
        ServerFault answer;
        answer.method = "GET";
        answer.path = SyncApi::changesPath;
        answer.status = 200;
        answer.times = -1;
        if (fault == "unreachable") {
            answer.kind = ServerFault::Kind::Close;
            // An empty method matches requests of every kind, so with this path no request to the
            // API gets an answer.
            answer.method.clear();
            answer.path = QStringLiteral("/api/*");
            server.addFault(answer);
        } else if (fault == "maintenance") {
            // The window runs from an hour ago to an hour ahead, so the present lies inside it
            // however long the case takes. The document is what tells an announced maintenance
            // from a mere outage.
            const Instant now = SystemClock().now();
            server.setMaintenanceDocument(QJsonDocument(QJsonObject{
                                              {"schema", 1},
                                              {"maintenance", QJsonObject{{"code", "deploy"},
                                                                          {"start", encodeJsonDate(now - std::chrono::hours(1))},
                                                                          {"end", encodeJsonDate(now + std::chrono::hours(1))}}}})
                                              .toJson(QJsonDocument::Compact));
            server.setOutage(true);
        } else if (fault == "session") {
            // Both calls are needed: with only the access tokens expired, the client could renew
            // its session and the run would succeed.
            server.expireAccessTokens();
            server.revokeRefreshTokens();
        } else if (fault == "push-reset") {
            // Pulls are left alone, so the run fails only when it pushes. By then it has applied
            // the remote changes, which is why the comparison of library and cursor leaves this
            // row out.
            answer.method = "POST";
            answer.status = 409;
            answer.body = R"({"error":{"code":"sync_reset"}})";
            server.addFault(answer);
        } else if (fault == "stuck-cursor") {
            // Promises more but hands back B's own cursor, so asking again would never get any
            // further. The run has to give up with an error instead of repeating the request
            // forever.
            answer.body = QByteArray(R"({"changes":[],"cursor":)") + QByteArray::number(cursor) + R"(,"hasMore":true})";
            server.addFault(answer);
        } else if (fault == "not-json") {
            // Valid JSON, so parsing succeeds; it is the missing object that has to be noticed.
            answer.body = "null";
            server.addFault(answer);
        }

        const std::exception_ptr failure = b.syncFailure();
        QVERIFY2(failure, "the run fails");
        QCOMPARE(syncErrorOf(failure), std::optional(error));
        // Checked in every row, the failed push included: a change may leave the outbox only after
        // the server has accepted it.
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
            // The refresh tokens of both devices were revoked, not just B's, so both have to join
            // again before they can run.
            a.join(key);
            b.join(key);
        }
        // B runs first, so its changes are on the server when A runs; what A had sent before the
        // fault has been waiting there for B.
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
        // Saves titles for as long as the run lasts, so the edits fall into its different stages
        // instead of one chosen moment.
        while (!done) {
            // Waiting also runs the event loop, without which the run could not go on and the loop
            // would never end.
            QTest::qWait(15);
            // The run may have finished during the wait. An edit saved now would no longer be one
            // made during the run and would weaken the count checked below.
            if (done)
                break;
            const QString id = QStringLiteral("edit%1").arg(edits++);
            b.save(makeTitle(id, QStringLiteral("Edited during the run")));
        }
        QVERIFY2(!failure, qPrintable(failureText(failure)));
        QVERIFY(edits > 0);
        server.setDelay(0);
        // Sends the edits the first run did not take along. An edit that the run had overwritten
        // or wrongly marked as sent would be missing on A.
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
        // Leaves nothing to send, so that each later run makes the same number of pulls and the
        // runs can be counted by them.
        a.sync();
        server.clearRequests();
        server.setDelay(30);

        int finished = 0;
        auto call = [](Installation *device, int *finished) -> QCoro::Task<void> {
            co_await device->engine->sync();
            ++*finished;
        };
        // The first call starts a run, and the next two arrive during it and share one follow-up.
        // The fourth comes during that follow-up and gets another. That makes three runs and 6
        // pulls; a run for each call would make 8.
        auto first = call(&a, &finished);
        auto second = call(&a, &finished);
        auto third = call(&a, &finished);
        // The follow-up run has begun: a call now asks for one more.
        QVERIFY(waitUntil([&] { return server.count("GET", SyncApi::changesPath) >= 3; }));
        auto fourth = call(&a, &finished);
        QVERIFY(waitUntil([&] { return finished == 4; }, 10000));
        // Three runs with nothing to send: two pulls each.
        QCOMPARE(server.count("GET", SyncApi::changesPath), 6);
        // All four calls have returned, so no further run may be left over that nobody waits for.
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
        // A QCoro task starts as soon as it is called, so the run is under way when the reset is
        // asked for, and the delay keeps it from ending too soon.
        auto task = run(&a, &synced);
        // The flag is read directly after this, without any further waiting. If the reset overtook
        // the run, the run would write its cursor and time into bookkeeping that had just been
        // cleared.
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
        // A batch filled exactly must not be followed by an empty one; the next row, with one
        // change more, is the first that needs a second request.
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
        // Sends the favourites ahead, so the outbox holds exactly the row's number of titles.
        // Otherwise 500 titles would make 501 records and two requests.
        a.sync();
        QList<MediaItem> items;
        for (int i = 0; i < pending; ++i)
            items << makeTitle(QStringLiteral("t%1").arg(i), QStringLiteral("T"));
        // Saved in one call, yet each title has to be recorded as a change of its own, since the
        // batches are counted in records.
        await(a.titleRepository->saveAll(items));
        server.clearRequests();
        a.sync();
        QCOMPARE(server.count("POST", SyncApi::changesPath), posts);
        QCOMPARE(a.outboxSize(), 0);
        QCOMPARE(server.recordCount(userOf(a)), pending + 1); // and the favourites of the first run
    }
};

// Runs the cases with an event loop but without a graphical platform, so they also work on a
// machine that has no display.
QTEST_GUILESS_MAIN(TstSyncEngine)
#include "tst_sync_engine.moc"
