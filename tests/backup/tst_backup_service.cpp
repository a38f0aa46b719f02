// Export and import against a real database and covers folder: embedded
// covers, the merge and replace rules with their counts, covers from a file
// that are not kept, and imports that fail midway or read nothing.
#include "backup_fixture.h"

#include "core/storage/unused_cover_files.h"
#include "features/backup/data/embedded_cover.h"
#include "support/heic_picture.h"

#include "features/backup/data/dialog_backup_file_gateway.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace korvel;
using namespace korvel::test;

// Lets the enum travel in a QVariant, which the test data column of unreadableFilesChangeNothing
// needs. The macro has to stand outside every namespace and before the first use of the type
// there.
Q_DECLARE_METATYPE(korvel::BackupError)

namespace {

// Uses the export that builds the whole file in memory. The other overload writes to a sink and
// returns just the count.
QByteArray exportOf(BackupLibrary &library)
{
    return settle(library.service->exportLibrary()).bytes;
}

// An exception from the import comes out of settle unchanged. The tests of failing imports and
// importErrorOf below rely on that.
ImportSummary importInto(BackupLibrary &library, const QByteArray &bytes, ImportMode mode)
{
    return settle(library.service->importLibrary(bytes, mode));
}

// Catches refusals of the file alone. Any other exception passes through and fails the test, so a
// database error cannot be mistaken for an unreadable file. An empty result means the import
// succeeded.
std::optional<BackupError> importErrorOf(BackupLibrary &library, const QByteArray &bytes, ImportMode mode)
{
    try {
        importInto(library, bytes, mode);
    } catch (const BackupException &failure) {
        return failure.error();
    }
    return std::nullopt;
}

QByteArray fileBytes(const QUrl &uri)
{
    // The name has to be qualified. Unqualified lookup from inside this unnamed namespace stops at
    // the function being defined here and does not reach the one that takes a path.
    return test::fileBytes(uri.toLocalFile());
}

// A noise picture of at least `bytes` bytes as a JPEG (noise does not
// compress).
QByteArray noisePicture(qsizetype bytes)
{
    // Grows the picture from 120 x 180 in steps of 10 and 15 pixels until its JPEG is large
    // enough, so the result is the first size that fits and not far above the request. The loop
    // ends because noise makes the file grow with its area.
    for (int side = 120;; side += 10) {
        QImage image(side, side * 3 / 2, QImage::Format_RGB32);
        // Seeded with the side, so each size gives the same picture on every run.
        QRandomGenerator random(side);
        for (int y = 0; y < image.height(); ++y) {
            // Format_RGB32 stores each pixel as a 32-bit value whose top byte must be 0xff. The
            // random value fills that byte too, hence the mask below.
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                row[x] = random.generate() | 0xff000000;
        }
        const QByteArray jpeg = [&] {
            QByteArray out;
            QBuffer buffer(&out);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "JPEG", 60);
            return out;
        }();
        if (jpeg.size() >= bytes)
            return jpeg;
    }
}

// What an export writes, piece by piece.
class RecordingSink final : public BackupSink {
public:
    void write(QByteArrayView piece) override
    {
        // Copies the piece, so nothing points into the exporter's buffer after the call returns.
        bytes.append(piece);
        // The largest piece tells streaming from one big write: an export that collected
        // everything first would show up here as a piece the size of the file.
        largest = std::max(largest, piece.size());
        ++pieces;
    }
    QByteArray bytes;
    qsizetype largest = 0;
    int pieces = 0;
};

// Also used the other way round: a restored title gets the expected cover address, so that all its
// other fields can be compared in one go although the file name is new.
MediaItem withCover(MediaItem item, std::optional<QUrl> cover)
{
    item.cover = std::move(cover);
    return item;
}

// The id holds a kind and a number, such as movie/1 or tv/1. A merge uses it to match titles whose
// own ids differ.
MediaItem withTmdb(MediaItem item, const QString &id)
{
    item.externalIds.insert(ExternalSource::tmdb, id);
    return item;
}

// Random bytes, the same every run.
QByteArray noise(qsizetype size)
{
    // The seed is fixed, and the upper limit of bounded is exclusive, so every byte value from 0
    // to 255 can occur.
    QRandomGenerator random(21);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

// The JPEG with the size in its frame header changed to `size`.
QByteArray withJpegSize(QByteArray jpeg, QSize size)
{
    // FF C0 marks a baseline frame header. Two bytes of length and one of precision follow, so the
    // height is at offsets 5 and 6 and the width at 7 and 8, high byte first. A side of 9000 is
    // 0x2328 and is written as 23 28.
    const qsizetype frame = jpeg.indexOf(QByteArrayView("\xFF\xC0", 2));
    // Stops the whole program, because a picture returned unchanged would be an ordinary small one
    // and the test would no longer be about size.
    if (frame < 0)
        qFatal("no baseline frame header");
    jpeg[frame + 5] = char(size.height() >> 8);
    jpeg[frame + 6] = char(size.height() & 0xFF);
    jpeg[frame + 7] = char(size.width() >> 8);
    jpeg[frame + 8] = char(size.width() & 0xFF);
    return jpeg;
}

// The type is what the address claims, and it need not match the bytes. Several tests embed a JPEG
// or a GIF under the default type and still expect it to be kept.
QByteArray dataUri(const QByteArray &bytes, const QByteArray &type = "image/png")
{
    return "data:" + type + ";base64," + bytes.toBase64();
}

// One title in a backup file's JSON, with a cover text when given.
QByteArray titleJson(const QString &id, const QByteArray &cover = {}, const QByteArray &extra = {})
{
    // The texts are joined without escaping, so ids and covers must hold no quotes or backslashes.
    // The title is "T " and the id; the test that makes one title's write fail looks for "T b".
    QByteArray json = "{\"id\": \"" + id.toUtf8() + "\", \"type\": \"movie\", \"title\": \"T " + id.toUtf8() + "\"";
    if (!cover.isEmpty())
        json += ", \"cover\": \"" + cover + "\"";
    // The extra text is placed right after the previous field and has to bring its own leading
    // comma, as in ", \"year\": 5".
    json += extra + ", \"addedAt\": \"2020-01-01T00:00:00Z\"}";
    return json;
}

// The cover store of an import, watched: the files it was asked to write
// without waiting for the disk, the files it was asked to make durable, and
// the titles the library held at that moment. With `failFlush` the disk
// refuses them (a full disk shows only then on some file systems).
class FlushWatch final : public CoverStorage {
public:
    // Both objects are the ones the test's library uses. Files therefore land in its real covers
    // folder, where coverFiles() sees them, and the titles read at a flush are the ones the import
    // is about to change.
    FlushWatch(std::shared_ptr<FileCoverStorage> inner, std::shared_ptr<SqliteLibraryRepository> library)
        : inner_(std::move(inner))
        , library_(std::move(library))
    {
    }

    // Passed on without a record: a cover stored singly would be missing from the deferred list,
    // and the count of 40 would not be reached.
    QCoro::Task<QUrl> store(QByteArray bytes, QString extension, QString id) override
    {
        return inner_->store(std::move(bytes), std::move(extension), std::move(id));
    }
    QCoro::Task<QList<QUrl>> storeAll(QList<CoverFile> files, Flush flush) override
    {
        // The addresses exist only once the inner store has chosen the file names, so they are
        // recorded after the write. A write that throws records nothing.
        const QList<QUrl> written = co_await inner_->storeAll(std::move(files), flush);
        if (flush == Flush::later)
            deferred << written;
        co_return written;
    }
    QCoro::Task<void> makeDurable(QList<QUrl> uris) override
    {
        // Read before anything is flushed. If the commit had already happened, the imported ids
        // would be in this list. The list grows with each call, so a second flush would repeat the
        // ids and be noticed too.
        for (const MediaItem &item : co_await library_->getAll())
            titlesAtFlush << item.id;
        // Recorded before the refusal below, so the failing run can also check that all files were
        // asked for together.
        flushed << uris;
        if (failFlush)
            throw CoverStorageError("cannot write", StorageFailure{StorageProblem::diskFull, {}, {}});
        co_await inner_->makeDurable(std::move(uris));
    }
    QCoro::Task<std::optional<QByteArray>> read(QUrl uri) override { return inner_->read(std::move(uri)); }
    // Really deletes through the inner store. The failing run depends on it: the covers already
    // written must disappear from the folder again.
    QCoro::Task<void> remove(QUrl uri) override { return inner_->remove(std::move(uri)); }

    bool failFlush = false;
    QList<QUrl> deferred;
    QList<QUrl> flushed;
    QStringList titlesAtFlush;

private:
    std::shared_ptr<FileCoverStorage> inner_;
    std::shared_ptr<SqliteLibraryRepository> library_;
};

} // namespace

// The expected summaries list titles added, removed and updated, then covers left out. A missing
// last number means zero. The tests run against a BackupLibrary of their own, and those that copy
// a library use a second one as the target.
class BackupServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One title for each kind of cover address: a file that exists, a file that is gone, a web
    // address, and a path into a folder that no longer exists. The first and last are embedded,
    // the second title is exported without a cover, and the web address is written as it is.
    void exportEmbedsLocalCovers()
    {
        BackupLibrary library;
        const QByteArray picture = pictureBytes("PNG");
        // The extension is in capitals, and the exported address must still say image/png.
        const QUrl file = library.storeCover(QStringLiteral("a"), picture, QStringLiteral(".PNG"));
        const QUrl gone = library.storeCover(QStringLiteral("b"));
        QVERIFY(QFile::remove(gone.toLocalFile()));
        // Stored before the data folder was moved: the address names the old folder.
        const QByteArray movedPicture = pictureBytes("JPEG", QSize(10, 10));
        // Only the file name in this address is real. The export has to find the picture by that
        // name in the present covers folder, because the stored path leads nowhere.
        const QUrl moved = QUrl::fromLocalFile(QStringLiteral("/the/old/data/folder/covers/")
                                               + library.storeCover(QStringLiteral("d"), movedPicture, QStringLiteral(".jpg")).fileName());
        // The last numbers, 3000, 2000, 1000 and 500, are the update times. They fix the order a,
        // b, c, d in the file, on which the indexes below depend.
        library.put({withCover(makeItem(QStringLiteral("a"), QStringLiteral("A"), 1000, 3000), file),
                     withCover(makeItem(QStringLiteral("b"), QStringLiteral("B"), 1000, 2000), gone),
                     withCover(makeItem(QStringLiteral("c"), QStringLiteral("C"), 1000, 1000),
                               QUrl(QStringLiteral("https://image.tmdb.org/t/p/w500/c.jpg"))),
                     withCover(makeItem(QStringLiteral("d"), QStringLiteral("D"), 500, 500), moved)});

        const LibraryBackupService::Export exported = settle(library.service->exportLibrary());
        QCOMPARE(exported.count, 4);
        const auto [items, lists] = LibraryBackupCodec::decode(exported.bytes);
        QCOMPARE(items.size(), 4);
        // Most recently updated first.
        QCOMPARE(items[0].id, QStringLiteral("a"));
        QCOMPARE(items[0].cover->toEncoded(), dataUri(picture));
        QVERIFY(!items[1].cover);
        QCOMPARE(items[2].cover, QUrl(QStringLiteral("https://image.tmdb.org/t/p/w500/c.jpg")));
        QCOMPARE(items[3].id, QStringLiteral("d"));
        QVERIFY(items[3].cover);
        QCOMPARE(items[3].cover->toEncoded(), dataUri(movedPicture, "image/jpeg"));
        // The favourites list is always there.
        QCOMPARE(lists.size(), 1);
    }

    // The list is filled while title a exists, then a is removed. An entry for it in the file
    // would point to a title the file does not contain. Title b keeps the library from being
    // empty, and every list is checked, favourites included.
    void exportWritesEntriesOfLibraryTitlesOnly()
    {
        BackupLibrary library;
        library.put({makeItem(QStringLiteral("a"))});
        library.putLists({makeList(QStringLiteral("l"), QStringLiteral("L"),
                                   {MediaListEntry{QStringLiteral("a"), instantFromMillis(5000)}})});
        // A membership of a title that is gone (the store drops it anyway).
        settle(library.library->remove(QStringLiteral("a")));
        library.put({makeItem(QStringLiteral("b"))});
        const auto [items, lists] = LibraryBackupCodec::decode(exportOf(library));
        for (const MediaList &list : lists)
            QVERIFY2(list.entries.isEmpty(), qPrintable(list.toString()));
    }

    // Takes a title with every field and a local cover, one with a web cover, and one without a
    // cover through export and import into an empty library. All must come back equal, apart from
    // the address of the restored cover file.
    void roundTripOfAWholeLibrary()
    {
        BackupLibrary source;
        const QByteArray picture = pictureBytes("JPEG", QSize(40, 60));
        MediaItem full = fullItem(QStringLiteral("full"), QStringLiteral("Every field"));
        full.cover = source.storeCover(full.id, picture, QStringLiteral(".jpg"));
        const MediaItem web = withCover(makeItem(QStringLiteral("web"), QStringLiteral("Web")),
                                        QUrl(QStringLiteral("https://image.tmdb.org/t/p/w500/w.jpg")));
        const MediaItem plain = makeItem(QStringLiteral("plain"), QStringLiteral("Plain"), 500, 500);
        source.put({full, web, plain});
        const MediaList weekend = makeList(QStringLiteral("l"), QStringLiteral("Weekend"),
                                           {MediaListEntry{QStringLiteral("web"), instantFromMillis(9000)},
                                            MediaListEntry{QStringLiteral("full"), instantFromMillis(8000)}},
                                           QStringLiteral("🍿"));
        source.putLists({weekend});
        // The favourites list exists from the start, so the entry is added to it and no list is
        // created. This makes sure favourites travel as well as lists the user made.
        settle(source.listStore->addEntry(MediaList::favoritesId, MediaListEntry{QStringLiteral("plain"), instantFromMillis(7000)}));
        const QByteArray bytes = exportOf(source);

        BackupLibrary target;
        const ImportSummary summary = importInto(target, bytes, ImportMode::replace);
        QCOMPARE(summary, (ImportSummary{3, 0, 0}));
        for (const MediaItem &expected : source.titles()) {
            const std::optional<MediaItem> restored = target.title(expected.id);
            QVERIFY(restored);
            if (expected.id == u"full") {
                // A new file in this covers folder with the same picture.
                QVERIFY(restored->cover && restored->cover->isLocalFile());
                QVERIFY(restored->cover->toLocalFile().startsWith(target.coversDirectory()));
                QCOMPARE(fileBytes(*restored->cover), picture);
                // The restored file has a new name, so the two addresses differ by design. Putting
                // the expected one in lets every other field be compared; the picture itself was
                // compared just above.
                QCOMPARE(withCover(*restored, expected.cover), expected);
            } else {
                QCOMPARE(*restored, expected);
            }
        }
        QCOMPARE(target.lists(), source.lists());
    }

    // A library is written into the file as it is read, a few titles at a
    // time, never held whole; the file is the same byte for byte as one
    // written in memory, and it reads back whole.
    void aLargeLibraryIsWrittenAsAStreamAndReadsBackWhole()
    {
        constexpr int covers = 200;
        BackupLibrary source;
        // One picture serves all titles, as making noise is slow. Each title still stores its own
        // file, so the export has 200 files to read.
        const QByteArray picture = noisePicture(100 * 1024);
        QList<MediaItem> titles;
        for (int i = 0; i < covers + 50; ++i) {
            MediaItem item = fullItem(QStringLiteral("t%1").arg(i), QStringLiteral("Title %1").arg(i));
            // A catalogue id of its own for each title, so that no two of the 250 can be matched
            // to each other on import.
            item.externalIds = {{ExternalSource::tmdb, QStringLiteral("movie/%1").arg(i)}};
            item.cover = i < covers ? std::optional(source.storeCover(item.id, picture, QStringLiteral(".jpg")))
                                    : std::nullopt;
            titles << item;
        }
        source.put(titles);

        auto sink = std::make_shared<RecordingSink>();
        QCOMPARE(settle(source.service->exportLibrary(sink)), covers + 50);
        const qsizetype size = sink->bytes.size();
        // 200 covers of at least 100 KiB are 20,480,000 bytes before base64, which adds another
        // third. A file smaller than that would be missing pictures.
        QVERIFY2(size > covers * 100 * 1024, qPrintable(QString::number(size)));
        // The file has well over 20 million bytes. Pieces under 4 MiB, and more than ten of them,
        // show that neither the whole text nor a large share of it was handed over at once.
        QVERIFY2(sink->largest < 4 * 1024 * 1024 && sink->pieces > 10,
                 qPrintable(QStringLiteral("%1 pieces, the largest of %2 bytes").arg(sink->pieces).arg(sink->largest)));
        QCOMPARE(sink->bytes, exportOf(source));

        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("korvel-backup.json"));
        // Goes through the functions the real gateway uses for files, so writing to disk and
        // reading back are part of the round trip, without a dialog.
        DialogBackupFileGateway::writeFile(path, sink->bytes);
        BackupLibrary target;
        QCOMPARE(importInto(target, DialogBackupFileGateway::readFile(path), ImportMode::replace),
                 (ImportSummary{covers + 50, 0, 0}));
        for (const MediaItem &expected : source.titles()) {
            const std::optional<MediaItem> restored = target.title(expected.id);
            QVERIFY(restored);
            QCOMPARE(withCover(*restored, expected.cover), expected);
            if (expected.cover)
                QCOMPARE(fileBytes(*restored->cover), picture);
        }
    }

    void mergeAndReplaceCount_data()
    {
        QTest::addColumn<QStringList>("local");
        QTest::addColumn<QStringList>("backup");
        // The mode is passed as an int, which needs no metatype of its own, and is turned back
        // into an ImportMode in the test.
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("updated");
        QTest::addColumn<QStringList>("stored");
        // Ids with ":tmdb" carry that tmdb id.
        const QStringList five{"a", "b", "c", "d", "e"};
        QTest::newRow("merge the same library") << five << five << int(ImportMode::merge) << 0 << 0 << 5 << five;
        QTest::newRow("merge into nothing") << QStringList() << QStringList{"a", "b"} << int(ImportMode::merge) << 2 << 0
                                            << 0 << QStringList{"a", "b"};
        // Of the five local titles a is in the file and counts as updated. x is new. The other
        // four are not in the file, and a merge leaves them in place without counting them.
        QTest::newRow("merge keeps the rest") << five << QStringList{"a", "x"} << int(ImportMode::merge) << 1 << 0 << 1
                                              << QStringList{"a", "b", "c", "d", "e", "x"};
        // The ids differ but the catalogue id is the same, so z is taken as the local a. It is
        // stored under the local id, and no title z appears.
        QTest::newRow("merge by catalogue id") << QStringList{"a:movie/1"} << QStringList{"z:movie/1"}
                                               << int(ImportMode::merge) << 0 << 0 << 1 << QStringList{"a"};
        // Both z and y lead to the local a. The count is of stored titles and not of entries in
        // the file, so this is one update.
        QTest::newRow("two backup titles, one local title")
            << QStringList{"a:movie/1"} << QStringList{"z:movie/1", "y:movie/1"} << int(ImportMode::merge) << 0 << 0 << 1
            << QStringList{"a"};
        QTest::newRow("same id twice in the file") << QStringList() << QStringList{"n", "n"} << int(ImportMode::merge) << 1
                                                   << 0 << 0 << QStringList{"n"};
        // The file's b matches the local b by id and the local a by catalogue id. The id decides:
        // b is updated and a stays as it is.
        QTest::newRow("id before catalogue id") << QStringList{"a:movie/1", "b"} << QStringList{"b:movie/1"}
                                                << int(ImportMode::merge) << 0 << 0 << 1 << QStringList{"a", "b"};
        // Two of the three titles in the file, a and b, are known: 2 updated. x makes 1 added, and
        // of the five local titles c, d and e are not in the file: 3 removed.
        QTest::newRow("replace 5 by 3 sharing 2") << five << QStringList{"a", "b", "x"} << int(ImportMode::replace) << 1
                                                  << 3 << 2 << QStringList{"a", "b", "x"};
        // An empty backup is a valid one. In replace mode it empties the library, which is why a
        // cancelled dialog must not be treated as an empty file.
        QTest::newRow("replace with nothing") << five << QStringList() << int(ImportMode::replace) << 0 << 5 << 0
                                              << QStringList();
        // The second a in the file adds nothing to the counts: one update for a, one addition for
        // x, and nothing removed.
        QTest::newRow("replace, same id twice") << QStringList{"a"} << QStringList{"a", "a", "x"}
                                                << int(ImportMode::replace) << 1 << 0 << 1 << QStringList{"a", "x"};
    }

    void mergeAndReplaceCount()
    {
        QFETCH(QStringList, local);
        QFETCH(QStringList, backup);
        QFETCH(int, mode);
        QFETCH(int, added);
        QFETCH(int, removed);
        QFETCH(int, updated);
        QFETCH(QStringList, stored);
        // Splits at the colon: "a:movie/1" becomes title a with that tmdb id, and "a" alone gets
        // no catalogue id.
        auto make = [](const QString &spec) {
            const QStringList parts = spec.split(u':');
            MediaItem item = makeItem(parts[0], QStringLiteral("T ") + parts[0]);
            if (parts.size() > 1)
                item.externalIds.insert(ExternalSource::tmdb, parts[1]);
            return item;
        };
        BackupLibrary library;
        QList<MediaItem> localItems;
        for (const QString &spec : local)
            localItems << make(spec);
        library.put(localItems);
        QList<MediaItem> backupItems;
        for (const QString &spec : backup)
            backupItems << make(spec);
        const QByteArray file = LibraryBackupCodec::encode(backupItems, library.clock->now(), {});

        const ImportSummary summary = importInto(library, file, ImportMode(mode));
        QCOMPARE(summary, (ImportSummary{added, removed, updated}));
        QStringList ids;
        for (const MediaItem &item : library.titles())
            ids << item.id;
        // The library returns titles in its own order, while the expected ids are listed
        // alphabetically.
        ids.sort();
        QCOMPARE(ids, stored);
    }

    void mergeTakesTheFileButKeepsAKnownDescription()
    {
        BackupLibrary library;
        // The local title is newer than the one in the file, 9000 against 600, and has a
        // description the file lacks. The shared catalogue id is their only link, as their own ids
        // differ.
        MediaItem local = withTmdb(makeItem(QStringLiteral("local"), QStringLiteral("Old title"), 1000, 9000), QStringLiteral("movie/9"));
        local.overview = QStringLiteral("Local description");
        local.rating = 4;
        MediaItem other = makeItem(QStringLiteral("other"), QStringLiteral("Other"));
        other.overview = QStringLiteral("Other description");
        library.put({local, other});

        // Older than the local title, yet the file wins.
        MediaItem fromFile = withTmdb(makeItem(QStringLiteral("file-id"), QStringLiteral("New title"), 500, 600), QStringLiteral("movie/9"));
        fromFile.rating = 9;
        MediaItem otherFromFile = makeItem(QStringLiteral("other"), QStringLiteral("Other"));
        // The counterpart to the first title: here both sides have a description, and then the one
        // in the file is taken. A local description survives only where the file has none.
        otherFromFile.overview = QStringLiteral("Description from the file");
        importInto(library, LibraryBackupCodec::encode({fromFile, otherFromFile}, library.clock->now(), {}), ImportMode::merge);

        const MediaItem merged = *library.title(QStringLiteral("local"));
        QCOMPARE(merged.title, QStringLiteral("New title"));
        QCOMPARE(merged.rating, 9);
        // The time comes from the file too, although it is the older one. The merge does not
        // compare times to choose a side.
        QCOMPARE(merged.updatedAt, instantFromMillis(600));
        QCOMPARE(merged.overview, QStringLiteral("Local description"));
        QVERIFY(!library.title(QStringLiteral("file-id")));
        QCOMPARE(library.title(QStringLiteral("other"))->overview, QStringLiteral("Description from the file"));
    }

    void mergeMovesMembershipsAndRemovesNothing()
    {
        BackupLibrary library;
        library.put({withTmdb(makeItem(QStringLiteral("local")), QStringLiteral("tv/1")), makeItem(QStringLiteral("mine"))});
        library.putLists({makeList(QStringLiteral("l"), QStringLiteral("Mine"),
                                   {MediaListEntry{QStringLiteral("mine"), instantFromMillis(3000)},
                                    MediaListEntry{QStringLiteral("local"), instantFromMillis(1000)}}),
                          makeList(QStringLiteral("only-here"), QStringLiteral("Only here"))});
        // Within this merge "remote" and "local" are the same title, joined by tv/1. Both entries
        // therefore lead to a membership the local list already has, and neither 2000 nor 9000 may
        // replace its time of 1000.
        MediaList fromFile = makeList(QStringLiteral("l"), QStringLiteral("Renamed"),
                                      {MediaListEntry{QStringLiteral("remote"), instantFromMillis(2000)},
                                       MediaListEntry{QStringLiteral("local"), instantFromMillis(9000)}});
        fromFile.createdAt = instantFromMillis(50);
        importInto(library,
                   LibraryBackupCodec::encode({withTmdb(makeItem(QStringLiteral("remote")), QStringLiteral("tv/1"))},
                                              library.clock->now(), {fromFile}),
                   ImportMode::merge);

        QCOMPARE(library.titles().size(), 2);
        QList<MediaList> lists = library.lists();
        const auto find = [&lists](const QString &id) {
            return *std::find_if(lists.begin(), lists.end(), [&id](const MediaList &list) { return list.id == id; });
        };
        const MediaList merged = find(QStringLiteral("l"));
        QCOMPARE(merged.name, QStringLiteral("Renamed"));
        // The local list's creation time stays; its memberships stay with their own times.
        QCOMPARE(merged.createdAt, instantFromMillis(1000));
        // Two entries and not three or four: the file's entries are mapped to stored ids before
        // they are joined with the local ones, so nothing points to "remote" and no title is
        // listed twice.
        QCOMPARE(merged.entries, (QList<MediaListEntry>{MediaListEntry{QStringLiteral("mine"), instantFromMillis(3000)},
                                                         MediaListEntry{QStringLiteral("local"), instantFromMillis(1000)}}));
        QCOMPARE(find(QStringLiteral("only-here")).name, QStringLiteral("Only here"));
    }

    // The library imports its own export. The picture is the same, but the embedded copy is
    // written to a new file, the title is changed to name it, and then the old file is deleted. In
    // another order a failed import could leave the title without its picture.
    void mergeReplacesCoverFilesAfterCommit()
    {
        BackupLibrary library;
        const QUrl oldFile = library.storeCover(QStringLiteral("a"), pictureBytes("PNG", QSize(10, 10), Qt::red));
        library.put({withCover(makeItem(QStringLiteral("a")), oldFile)});
        const QByteArray bytes = exportOf(library);

        const ImportSummary summary = importInto(library, bytes, ImportMode::merge);
        QCOMPARE(summary, (ImportSummary{0, 0, 1}));
        const MediaItem merged = *library.title(QStringLiteral("a"));
        QVERIFY(merged.cover && *merged.cover != oldFile);
        QCOMPARE(fileBytes(*merged.cover), pictureBytes("PNG", QSize(10, 10), Qt::red));
        QVERIFY(!QFile::exists(oldFile.toLocalFile()));
        // Exactly one file remains, so neither the old cover nor a second copy is left in the
        // folder.
        QCOMPARE(library.coverFiles(), QStringList{merged.cover->fileName()});
    }

    // Titles that came with one synced blob share its file. A merge that
    // gives one of them a new cover leaves the file, and the synced-cover
    // map that names it, to the other; the last title to let go of it takes
    // both along.
    void aCoverFileSharedByTwoTitlesGoesWithTheLastOne()
    {
        BackupLibrary library;
        const QByteArray red = pictureBytes("PNG", QSize(10, 10), Qt::red);
        const QUrl shared = library.storeCover(QStringLiteral("a"), red);
        library.put({withCover(makeItem(QStringLiteral("a")), shared), withCover(makeItem(QStringLiteral("b")), shared)});
        const QString sharedText = QString::fromUtf8(shared.toEncoded());
        await(library.db.db->read([sharedText](SqlConnection &connection) {
            // Adds the row as a sync would have left it. The address is stored in its encoded
            // form, the text by which the map names the file.
            auto insert = connection.prepare("INSERT INTO sync_blobs (hash, cover) VALUES ('h', ?)");
            insert.bind(1, sharedText);
            insert.run();
        }));
        const auto mapped = [&library] {
            return await(library.db.db->read([](SqlConnection &connection) {
                auto rows = connection.prepare("SELECT COUNT(*) FROM sync_blobs");
                rows.step();
                return rows.integer(0);
            }));
        };

        const QByteArray green = pictureBytes("PNG", QSize(8, 8), Qt::green);
        // The file names title a alone. Its cover is replaced, but b still uses the shared file,
        // so both the file and its row in the map must remain.
        QCOMPARE(importInto(library, backupText("[" + titleJson(QStringLiteral("a"), dataUri(green)) + "]"), ImportMode::merge),
                 (ImportSummary{0, 0, 1}));
        QCOMPARE(fileBytes(*library.title(QStringLiteral("a"))->cover), green);
        QCOMPARE(library.title(QStringLiteral("b"))->cover, std::optional(shared));
        QCOMPARE(fileBytes(shared), red);
        QCOMPARE(mapped(), 1);

        const QByteArray blue = pictureBytes("PNG", QSize(9, 9), Qt::blue);
        QCOMPARE(importInto(library, backupText("[" + titleJson(QStringLiteral("b"), dataUri(blue)) + "]"), ImportMode::merge),
                 (ImportSummary{0, 0, 1}));
        // Now b has let go as well. The file and its row go together: a row left behind would name
        // a file that no longer exists.
        QVERIFY(!QFile::exists(shared.toLocalFile()));
        QCOMPARE(mapped(), 0);
        QCOMPARE(library.coverFiles().size(), 2);
    }

    // Both titles in the file carry movie/1 and become the local a, each with a picture of its
    // own. One title can keep only one of them, so the green picture and the old cover must both
    // be gone from the folder at the end.
    void twoFileTitlesForOneLocalTitleLeaveNoOrphanedCover()
    {
        BackupLibrary library;
        const QUrl oldFile = library.storeCover(QStringLiteral("a"));
        library.put({withCover(withTmdb(makeItem(QStringLiteral("a")), QStringLiteral("movie/1")), oldFile)});
        const QByteArray first = pictureBytes("PNG", QSize(8, 8), Qt::green);
        const QByteArray second = pictureBytes("PNG", QSize(9, 9), Qt::blue);
        const QByteArray file = backupText(
            "[" + titleJson(QStringLiteral("x"), dataUri(first), ", \"externalIds\": {\"tmdb\": \"movie/1\"}") + ", "
            + titleJson(QStringLiteral("y"), dataUri(second), ", \"externalIds\": {\"tmdb\": \"movie/1\"}") + "]");

        // Two entries in the file, but one stored title changed, so one update. The picture that
        // lost to the later one is not counted as a cover left out.
        QCOMPARE(importInto(library, file, ImportMode::merge), (ImportSummary{0, 0, 1}));
        const QList<MediaItem> titles = library.titles();
        QCOMPARE(titles.size(), 1);
        QCOMPARE(titles[0].id, QStringLiteral("a"));
        // The later one in the file wins; only its picture is on disk.
        QCOMPARE(fileBytes(*titles[0].cover), second);
        QCOMPARE(library.coverFiles(), QStringList{titles[0].cover->fileName()});
    }

    void replaceKeepsOnlyCoversAFileMayBring()
    {
        BackupLibrary library;
        const QUrl oldFile = library.storeCover(QStringLiteral("old"));
        library.put({withCover(makeItem(QStringLiteral("old")), oldFile)});
        // A GIF, so that the extension checked below must follow the kind of picture.
        const QByteArray picture = gifBytes();
        const QByteArray file = backupText(
            "[" + titleJson(QStringLiteral("tmdb"), "https://image.tmdb.org/t/p/w500/x.jpg") + ", "
            + titleJson(QStringLiteral("blob"), "sync-blob:abc?type=image%2Fjpeg") + ", "
            + titleJson(QStringLiteral("inline"), dataUri(picture, "image/gif")) + ", "
            + titleJson(QStringLiteral("other-host"), "https://tracker.example/pixel.png") + ", "
            + titleJson(QStringLiteral("plain-http"), "http://image.tmdb.org/t/p/w500/x.jpg") + ", "
            + titleJson(QStringLiteral("file"), "file:///etc/passwd") + ", "
            + titleJson(QStringLiteral("their-file"), QUrl::fromLocalFile(oldFile.toLocalFile()).toEncoded()) + ", "
            + titleJson(QStringLiteral("javascript"), "javascript:alert(1)") + "]");

        // Five addresses the file may not bring are left out.
        QCOMPARE(importInto(library, file, ImportMode::replace), (ImportSummary{8, 1, 0, 5}));
        QCOMPARE(library.title(QStringLiteral("tmdb"))->cover, QUrl(QStringLiteral("https://image.tmdb.org/t/p/w500/x.jpg")));
        QCOMPARE(library.title(QStringLiteral("blob"))->cover, QUrl(QStringLiteral("sync-blob:abc?type=image%2Fjpeg")));
        const MediaItem inlined = *library.title(QStringLiteral("inline"));
        QVERIFY(inlined.cover && inlined.cover->fileName().endsWith(QStringLiteral(".gif")));
        QCOMPARE(fileBytes(*inlined.cover), picture);
        // The list includes the right host over plain http, and a path into this library's own
        // covers folder. Such a path is refused like any other file address, and the file it names
        // goes with the old title anyway.
        for (const char *id : {"other-host", "plain-http", "file", "their-file", "javascript"})
            QVERIFY2(!library.title(QString::fromLatin1(id))->cover, id);
        // The old library's cover file went once the new titles were in.
        QVERIFY(!QFile::exists(oldFile.toLocalFile()));
        QCOMPARE(library.coverFiles(), QStringList{inlined.cover->fileName()});
    }

    void inlinePicturesAreCheckedBeforeAnythingIsWritten_data()
    {
        QTest::addColumn<QByteArray>("cover");
        QTest::newRow("text") << dataUri("hello, this is no picture");
        QTest::newRow("html named png") << dataUri("<html><script>alert(1)</script></html>", "image/png");
        // The literal is split because E is a hexadecimal digit: written in one piece, the escape
        // would run on into the letters. The length is given so that the array does not depend on
        // a terminating zero.
        QTest::newRow("executable") << dataUri(QByteArray("\x7f" "ELF\x02\x01\x01", 7) + QByteArray(100, '\0'));
        // A real picture that Qt can read, but not of a kind a cover may have. Being decodable is
        // not enough.
        QTest::newRow("bitmap") << dataUri(pictureBytes("BMP"), "image/bmp");
        // Holds the 8 bytes of the signature and 12 of the first chunk, so even the header is
        // incomplete.
        QTest::newRow("broken png") << dataUri(pictureBytes("PNG").left(20));
        QTest::newRow("bad base64") << QByteArray("data:image/png;base64,%%%%");
        // The signature takes 8 bytes, so this is 8 bytes over the limit.
        QTest::newRow("too large") << dataUri(QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(EmbeddedCovers::maxBytes, 'x'));
        // Signatures and headers that promise a picture the rest is not.
        QTest::newRow("heic header on a script")
            << dataUri(QByteArray("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24) + "#!/bin/sh\nrm -rf \"$HOME\"\n", "image/heic");
        QTest::newRow("png signature on noise") << dataUri(QByteArray("\x89PNG\r\n\x1a\n") + noise(300 * 1024));
        const QByteArray png = pictureBytes("PNG", QSize(400, 600));
        // The first 33 bytes are the 8 of the signature and the 25 of the complete header chunk.
        // Size and format can be read from them correctly; only decoding the rest shows that there
        // is no picture.
        QTest::newRow("png header on noise") << dataUri(png.left(33) + noise(300 * 1024));
        // 13 bytes are the 6 of the signature and the 7 that describe the screen, after which the
        // frames should begin.
        QTest::newRow("gif header on noise") << dataUri(gifBytes().left(13) + noise(100 * 1024), "image/gif");
        // Cut-off pictures, which decoders fill with grey instead of failing.
        const QByteArray jpeg = pictureBytes("JPEG", QSize(400, 600));
        QTest::newRow("first half of a jpeg") << dataUri(jpeg.left(jpeg.size() / 2), "image/jpeg");
        // A JPEG ends with the two-byte marker FF D9. Without it all the picture data is present,
        // and still the file counts as cut off.
        QTest::newRow("jpeg without its end") << dataUri(jpeg.left(jpeg.size() - 2), "image/jpeg");
        const QByteArray gif = largeGif();
        QTest::newRow("first half of a gif") << dataUri(gif.left(gif.size() / 2), "image/gif");
        // A GIF ends with a trailer byte, preceded by the zero that closes the last block. Taking
        // three bytes off thus reaches into the data of the last frame, while the frames before it
        // are complete.
        QTest::newRow("gif cut in its last frame") << dataUri(gif.left(gif.size() - 3), "image/gif");
        const QByteArray webp = pictureBytes("WEBP", QSize(300, 450));
        QTest::newRow("first half of a webp") << dataUri(webp.left(webp.size() / 2), "image/webp");
        QTest::newRow("first half of a png") << dataUri(png.left(png.size() / 2));
        // A few bytes may announce a picture that takes gigabytes to decode.
        QTest::newRow("jpeg of more pixels than a cover may have")
            << dataUri(withJpegSize(pictureBytes("JPEG", QSize(16, 16)), QSize(9000, 9000)), "image/jpeg");
    }

    // A title with a good picture comes second, which shows that one refused cover affects neither
    // its own title nor the next one.
    void inlinePicturesAreCheckedBeforeAnythingIsWritten()
    {
        QFETCH(QByteArray, cover);
        BackupLibrary library;
        const QByteArray file = backupText("[" + titleJson(QStringLiteral("bad"), cover) + ", "
                                           + titleJson(QStringLiteral("good"), dataUri(pictureBytes())) + "]");
        // The title is kept and the cover left out is counted.
        QCOMPARE(importInto(library, file, ImportMode::merge), (ImportSummary{2, 0, 0, 1}));
        // The title comes without its cover; nothing of it reached the disk.
        QVERIFY(!library.title(QStringLiteral("bad"))->cover);
        // The folder holds the good cover alone, so the refused bytes were not written under any
        // name.
        QCOMPARE(library.coverFiles(), QStringList{library.title(QStringLiteral("good"))->cover->fileName()});
    }

    void unreadableFilesChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<BackupError>("error");
        // A complete backup with one title and a picture. Its truncated form below has something
        // to lose, so a half-finished import would leave traces.
        const QByteArray good = backupText("[" + titleJson(QStringLiteral("n"), dataUri(pictureBytes())) + "]");
        // Apart from the two bytes FF FE this is valid JSON with the right format, so the encoding
        // must be what refuses it.
        QTest::newRow("not UTF-8") << QByteArray("{\"format\": \"korvel-library\", \"items\": [], \"x\": \"\xff\xfe\"}")
                                   << BackupError::notText;
        // The length is given because the text contains zero bytes, at which a plain literal would
        // end. It is a byte order mark and two characters of two bytes each.
        QTest::newRow("UTF-16") << QByteArray("\xff\xfe{\0\"\0", 6) << BackupError::notText;
        // These three bytes would be U+D800, half of a surrogate pair. UTF-8 does not allow it,
        // though the bytes are shaped like a valid sequence.
        QTest::newRow("encoded surrogate") << QByteArray("{\"x\": \"\xed\xa0\x80\"}") << BackupError::notText;
        QTest::newRow("not JSON") << QByteArray("korvel-library") << BackupError::invalidJson;
        // Taking off 40 bytes removes the closing brackets, so the JSON itself is incomplete.
        QTest::newRow("truncated") << good.left(good.size() - 40) << BackupError::invalidJson;
        QTest::newRow("not a backup") << QByteArray("{\"format\": \"other\", \"items\": []}") << BackupError::notABackup;
        QTest::newRow("newer version") << backupText("[]", "[]", "99") << BackupError::newerVersion;
        // The first title is fine and the second has a number for an id. The whole file is
        // refused, not just that entry, in contrast to a number out of range, which costs a title
        // no more than the field.
        QTest::newRow("corrupted") << backupText("[" + titleJson(QStringLiteral("n")) + ", {\"id\": 5}]")
                                   << BackupError::corrupted;
    }

    void unreadableFilesChangeNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(BackupError, error);
        BackupLibrary library;
        const QUrl cover = library.storeCover(QStringLiteral("a"));
        library.put({withCover(makeItem(QStringLiteral("a")), cover)});
        const QList<MediaItem> before = library.titles();
        // Both modes run on the same library, which works because the first attempt must change
        // nothing. Replace mode would show a library cleared before the file was checked.
        for (ImportMode mode : {ImportMode::merge, ImportMode::replace}) {
            QCOMPARE(importErrorOf(library, bytes, mode), std::optional<BackupError>(error));
            QCOMPARE(library.titles(), before);
            QCOMPARE(library.coverFiles(), QStringList{cover.fileName()});
        }
    }

    void aSaveThatFailsAfterCoversWereRestoredLosesNothing_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("merge") << int(ImportMode::merge);
        QTest::newRow("replace") << int(ImportMode::replace);
    }

    void aSaveThatFailsAfterCoversWereRestoredLosesNothing()
    {
        QFETCH(int, mode);
        BackupLibrary library;
        const QUrl cover = library.storeCover(QStringLiteral("a"));
        library.put({withCover(makeItem(QStringLiteral("a"), QStringLiteral("Mine")), cover)});
        const QList<MediaItem> before = library.titles();
        // The file's second title cannot be written: the whole save rolls back.
        const QByteArray file = backupText("[" + titleJson(QStringLiteral("a"), dataUri(pictureBytes("JPEG"))) + ", "
                                           + titleJson(QStringLiteral("b"), dataUri(gifBytes())) + "]");
        // Matches the title that titleJson gives to id b. As the second in the file it fails after
        // the first title has been handled and its cover restored, so there is something to undo.
        library.db.failWritesOfTitle(QStringLiteral("T b"));

        QVERIFY_THROWS_EXCEPTION(std::exception, importInto(library, file, ImportMode(mode)));
        // In both modes title a is in the file with a different name and cover. Equality with the
        // earlier list therefore shows that its update was undone, not just that it still exists.
        QCOMPARE(library.titles(), before);
        // The cover the library uses is still there; the restored ones are gone.
        QCOMPARE(fileBytes(cover), pictureBytes());
        QCOMPARE(library.coverFiles(), QStringList{cover.fileName()});
    }

    void coversReachTheDiskBeforeTheCommitNamesThem_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("failFlush");
        // Four rows: each mode once with a disk that accepts the files and once with one that
        // refuses them.
        for (ImportMode mode : {ImportMode::merge, ImportMode::replace}) {
            const char *name = mode == ImportMode::merge ? "merge" : "replace";
            QTest::addRow("%s", name) << int(mode) << false;
            QTest::addRow("%s, the disk refuses them", name) << int(mode) << true;
        }
    }

    // The pictures of an import are written first and made durable all
    // together, before the commit: a crash never leaves a title naming a
    // cover file that is not on the disk, and a disk that refuses them
    // leaves the library as it was.
    void coversReachTheDiskBeforeTheCommitNamesThem()
    {
        QFETCH(int, mode);
        QFETCH(bool, failFlush);
        BackupLibrary library;
        const QUrl cover = library.storeCover(QStringLiteral("a"));
        library.put({withCover(makeItem(QStringLiteral("a"), QStringLiteral("Mine")), cover)});
        const QList<MediaItem> before = library.titles();
        auto watch = std::make_shared<FlushWatch>(library.covers, library.library);
        watch->failFlush = failFlush;
        // Replaces the library's service, so importInto writes its covers through the watch. The
        // database, the lists and the folder remain the same ones.
        library.service = std::make_shared<LibraryBackupService>(library.library, library.listStore, watch, library.clock);
        QByteArray items = "[";
        // Forty separate pictures, enough to show that they are not made durable one at a time.
        for (int i = 0; i < 40; ++i)
            items += (i ? ", " : "") + titleJson(QStringLiteral("b%1").arg(i), dataUri(pictureBytes("JPEG")));
        const QByteArray file = backupText(items + "]");

        if (failFlush) {
            QVERIFY_THROWS_EXCEPTION(std::exception, importInto(library, file, ImportMode(mode)));
            // All 40 were asked for before the refusal. They had already been written to the
            // folder, so the import has to delete them again; the check of coverFiles() below
            // proves that it did.
            QCOMPARE(watch->flushed.size(), 40);
            QCOMPARE(library.titles(), before);
            QCOMPARE(library.coverFiles(), QStringList{cover.fileName()});
            return;
        }
        importInto(library, file, ImportMode(mode));
        // Written without waiting, all made durable in one go, all before
        // the commit.
        QCOMPARE(watch->deferred.size(), 40);
        // Compared as sets, because the order in which files are made durable does not matter,
        // only that they are the ones written without waiting.
        QCOMPARE(QSet<QUrl>(watch->flushed.cbegin(), watch->flushed.cend()),
                 QSet<QUrl>(watch->deferred.cbegin(), watch->deferred.cend()));
        // A single "a" says two things: the flush was requested once, and at that moment none of
        // the new titles was committed. In replace mode it also shows that the old title had not
        // been removed yet.
        QCOMPARE(watch->titlesAtFlush, QStringList{QStringLiteral("a")});
        for (int i = 0; i < 40; ++i) {
            const std::optional<MediaItem> title = library.title(QStringLiteral("b%1").arg(i));
            QVERIFY(title && title->cover);
            QVERIFY(watch->flushed.contains(*title->cover));
            QCOMPARE(fileBytes(*title->cover), pictureBytes("JPEG"));
        }
    }

    void aTitleWithANumberOutOfRangeDoesNotRejectTheFile()
    {
        BackupLibrary library;
        // The year has 21 digits and the episode 20, both beyond 64 bits, whose largest value has
        // 19. The rating is a valid number far outside any scale. Each field is dropped and both
        // titles are imported.
        const QByteArray file = backupText("[" + titleJson(QStringLiteral("huge"), {}, ", \"year\": 100000000000000000000, "
                                                                                       "\"rating\": 1e300, \"progress\": "
                                                                                       "{\"season\": 1, \"episode\": 99999999999999999999}")
                                           + ", " + titleJson(QStringLiteral("fine")) + "]");
        QCOMPARE(importInto(library, file, ImportMode::merge), (ImportSummary{2, 0, 0}));
        const MediaItem huge = *library.title(QStringLiteral("huge"));
        QVERIFY(!huge.year);
        QVERIFY(!huge.rating);
        // The season alone would be valid, but progress is a pair: with one half unusable the
        // whole of it is left out.
        QVERIFY(!huge.progress);
    }

    void everyKindOfPictureThatDecodesIsKept_data()
    {
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("extension");
        QTest::newRow("png") << pictureBytes("PNG", QSize(300, 450)) << QByteArray("image/png") << ".png";
        QTest::newRow("jpeg") << pictureBytes("JPEG", QSize(300, 450)) << QByteArray("image/jpeg") << ".jpg";
        QTest::newRow("gif") << gifBytes() << QByteArray("image/gif") << ".gif";
        QTest::newRow("larger gif") << largeGif() << QByteArray("image/gif") << ".gif";
        QTest::newRow("webp") << pictureBytes("WEBP", QSize(30, 45)) << QByteArray("image/webp") << ".webp";
        // Without a HEIC encoder the picture is an empty array, which the test takes as the sign
        // to skip this row.
        QTest::newRow("heic") << encodedHeic(QSize(64, 96)).value_or(QByteArray()) << QByteArray("image/heic") << ".heic";
    }

    void everyKindOfPictureThatDecodesIsKept()
    {
        QFETCH(QByteArray, picture);
        QFETCH(QByteArray, type);
        QFETCH(QString, extension);
        if (picture.isEmpty())
            QSKIP("no encoder for this kind here");
        BackupLibrary library;
        const QByteArray file = backupText("[" + titleJson(QStringLiteral("a"), dataUri(picture, type)) + "]");
        QCOMPARE(importInto(library, file, ImportMode::merge), (ImportSummary{1, 0, 0, 0}));
        const QUrl cover = *library.title(QStringLiteral("a"))->cover;
        QVERIFY(cover.fileName().endsWith(extension));
        // Byte for byte the same: the import decodes a picture to check it but stores the original
        // bytes and does not encode it again.
        QCOMPARE(fileBytes(cover), picture);
    }

    // Ids of other devices and hand-made files may be of any length; the
    // cover file name is not.
    void longIdsGetShortCoverFileNames()
    {
        BackupLibrary library;
        // The first two ids share 250 characters and differ only after that. A file name made by
        // cutting the id short would be the same for both, and one cover would overwrite the
        // other.
        const QString common = QString(250, u'x');
        const QString first = common + QString(50, u'a');
        const QString second = common + QString(50, u'b');
        // 300 characters take twice as many bytes, and many file systems limit a name to 255
        // bytes, not characters.
        const QString odd = QString(300, QChar(0x00e9)); // é: 600 bytes in UTF-8
        const QByteArray file = backupText("[" + titleJson(first, dataUri(pictureBytes())) + ", "
                                           + titleJson(second, dataUri(gifBytes(), "image/gif")) + ", "
                                           + titleJson(odd, dataUri(pictureBytes("JPEG"), "image/jpeg")) + ", "
                                           + titleJson(QStringLiteral("short-id"), dataUri(pictureBytes())) + "]");
        QCOMPARE(importInto(library, file, ImportMode::replace), (ImportSummary{4, 0, 0, 0}));
        QSet<QString> names;
        for (const QString &id : {first, second, odd}) {
            const QUrl cover = *library.title(id)->cover;
            QVERIFY2(cover.fileName().size() <= 100, qPrintable(cover.fileName()));
            names.insert(cover.fileName());
        }
        // Three different names, so whatever shortens an id keeps it distinct from ids with the
        // same beginning.
        QCOMPARE(names.size(), 3);
        QCOMPARE(fileBytes(*library.title(second)->cover), gifBytes());
        // A short id stays readable in its name.
        QVERIFY(library.title(QStringLiteral("short-id"))->cover->fileName().startsWith(QStringLiteral("short-id-")));
        QCOMPARE(library.coverFiles().size(), 4);
    }

    // The last statement of a replacement fails (as on a full disk): titles,
    // lists, memberships and covers are all as they were.
    void aReplaceFailingAtItsLastWriteChangesNothing()
    {
        BackupLibrary library;
        const QUrl cover = library.storeCover(QStringLiteral("a"));
        library.put({withCover(makeItem(QStringLiteral("a"), QStringLiteral("Mine")), cover), makeItem(QStringLiteral("b"))});
        // Both a list of the user and the favourites have an entry, so that the comparison after
        // the failure covers memberships in either kind of list.
        library.putLists({makeList(QStringLiteral("l"), QStringLiteral("Mine"),
                                   {MediaListEntry{QStringLiteral("a"), instantFromMillis(5)}}),
                          makeList(QString(MediaList::favoritesId), QString(),
                                   {MediaListEntry{QStringLiteral("b"), instantFromMillis(6)}})});
        const QList<MediaItem> titles = library.titles();
        const QList<MediaList> lists = library.lists();
        // The favourites list is made sure of last of all.
        await(library.db.db->read([](SqlConnection &connection) {
            // A temporary trigger belongs to the connection and is not saved in the database. It
            // lets every write pass until the favourites row is inserted and then raises an error,
            // by which time titles, lists and entries have already been replaced inside the
            // transaction.
            connection.exec("CREATE TEMP TRIGGER full_disk BEFORE INSERT ON media_lists WHEN NEW.id = 'favorites' "
                            "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
        }));
        // The file changes something everywhere: x is new with a cover, a loses its cover, b is
        // missing, and list m takes the place of l. Anything not rolled back would be visible.
        const QByteArray file = backupText(
            "[" + titleJson(QStringLiteral("x"), dataUri(pictureBytes("JPEG"))) + ", " + titleJson(QStringLiteral("a")) + "]",
            "[{\"id\": \"m\", \"name\": \"Theirs\", \"createdAt\": \"2020-01-01T00:00:00Z\", "
            "\"updatedAt\": \"2020-01-01T00:00:00Z\", \"entries\": [{\"mediaId\": \"x\", \"addedAt\": \"2020-01-02T00:00:00Z\"}]}]");

        QVERIFY_THROWS_EXCEPTION(std::exception, importInto(library, file, ImportMode::replace));
        QCOMPARE(library.titles(), titles);
        QCOMPARE(library.lists(), lists);
        QCOMPARE(fileBytes(cover), pictureBytes());
        // The old cover is still there and the restored JPEG of x is gone, although files are not
        // part of the database transaction and have to be cleaned up separately.
        QCOMPARE(library.coverFiles(), QStringList{cover.fileName()});
        // And the same file goes in whole once the disk has room again.
        await(library.db.db->read([](SqlConnection &connection) { connection.exec("DROP TRIGGER full_disk"); }));
        // x is added, b is removed and a is updated.
        QCOMPARE(importInto(library, file, ImportMode::replace), (ImportSummary{1, 1, 1, 0}));
        QVERIFY(library.title(QStringLiteral("x")));
        // The list m from the file and the favourites. The local list l is gone, as replace mode
        // takes over the lists as well.
        QCOMPARE(library.lists().size(), 2);
    }

    // Season 0 is how the catalogue numbers specials; the type sets no range.
    void progressTravelsAsWritten_data()
    {
        QTest::addColumn<qint64>("season");
        QTest::addColumn<qint64>("episode");
        QTest::newRow("special 0/4") << qint64(0) << qint64(4);
        QTest::newRow("0/-1") << qint64(0) << qint64(-1);
        QTest::newRow("-3/0") << qint64(-3) << qint64(0);
        QTest::newRow("32-bit extremes") << qint64(std::numeric_limits<int>::max()) << qint64(std::numeric_limits<int>::min());
        // The largest 32-bit int is 2,147,483,647, so 3,000,000,000 would be changed by any step
        // that narrows the number.
        QTest::newRow("beyond 32 bits") << qint64(3'000'000'000) << qint64(1);
        // A double holds integers exactly only up to 2^53. Passing the largest value through one
        // would turn 2^63 - 1 into 2^63, so this row fails if the JSON is read or written that
        // way.
        QTest::newRow("64-bit extremes") << std::numeric_limits<qint64>::max() << std::numeric_limits<qint64>::min();
    }

    // Checks the number after each stage: stored in the database, decoded from the exported file,
    // and imported into another library. A failure thus shows which stage changed it.
    void progressTravelsAsWritten()
    {
        QFETCH(qint64, season);
        QFETCH(qint64, episode);
        const WatchProgress progress{season, episode};
        BackupLibrary library;
        MediaItem series = makeItem(QStringLiteral("s"), QStringLiteral("Show"), 1'000'000, 1'000'000, MediaType::series);
        series.progress = progress;
        library.put({series});
        QCOMPARE(library.title(QStringLiteral("s"))->progress, std::optional(progress));

        const QByteArray exported = exportOf(library);
        const auto [items, lists] = LibraryBackupCodec::decode(exported);
        QCOMPARE(items.first().progress, std::optional(progress));
        BackupLibrary other;
        QCOMPARE(importInto(other, exported, ImportMode::merge), (ImportSummary{1, 0, 0, 0}));
        QCOMPARE(other.title(QStringLiteral("s"))->progress, std::optional(progress));
    }

    // Cover files written by an import that never committed (the program
    // was killed) go at the next start; every file a title or a synced cover
    // names stays, and so does anything this program did not write.
    void coverFilesNoTitleNamesAreClearedAtStart()
    {
        BackupLibrary library;
        // Two files that must stay, for different reasons: the first is named by a title, the
        // second only by the map of synced covers.
        const QUrl used = library.storeCover(QStringLiteral("a"));
        const QUrl synced = library.storeCover(QStringLiteral("synced"));
        library.put({withCover(makeItem(QStringLiteral("a")), used)});
        await(library.db.db->read([synced](SqlConnection &connection) {
            auto insert = connection.prepare("INSERT INTO sync_blobs (hash, cover) VALUES ('h', ?)");
            insert.bind(1, QString::fromUtf8(synced.toEncoded()));
            insert.run();
        }));
        // What an import cut short leaves behind.
        for (int i = 0; i < 5; ++i)
            library.storeCover(QStringLiteral("imported-%1").arg(i));
        const QString folder = library.coversDirectory();
        for (const char *foreign : {"notes.txt", ".hidden"}) {
            QFile file(QDir(folder).filePath(QString::fromLatin1(foreign)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // A folder whose name looks like that of a cover file. The cleaning must neither count it
        // nor stumble over it.
        QVERIFY(QDir(folder).mkdir(QStringLiteral("x-1.png")));

        // Five is the number of imported files that neither a title nor the map names. The two
        // foreign files are not counted.
        QCOMPARE(await(clearUnusedCoverFiles(library.db.db, folder)), 5);
        QStringList expected{used.fileName(), synced.fileName(), QStringLiteral("notes.txt"), QStringLiteral(".hidden")};
        expected.sort();
        QCOMPARE(library.coverFiles(), expected);
        QCOMPARE(fileBytes(used), pictureBytes());
        // A second run finds nothing, so the files were really deleted the first time and the
        // remaining ones are left alone.
        QCOMPARE(await(clearUnusedCoverFiles(library.db.db, folder)), 0);
    }

    void planDoesNotDependOnTheDatabase()
    {
        // Two backup titles under one stored id map both ids for the lists.
        MediaItem local = withTmdb(makeItem(QStringLiteral("a")), QStringLiteral("movie/1"));
        const QList<BackupTitle> backup{BackupTitle{withTmdb(makeItem(QStringLiteral("x")), QStringLiteral("movie/1")), {}},
                                        BackupTitle{withTmdb(makeItem(QStringLiteral("y")), QStringLiteral("movie/1")), {}}};
        // Called without a service: the plan is worked out from the two lists alone. x and y both
        // match a by movie/1, so there is one title to write but two entries in the id map.
        const LibraryBackupService::Plan plan = LibraryBackupService::planMerge(backup, {local});
        QCOMPARE(plan.titles.size(), 1);
        QCOMPARE(plan.storedIdOf.value(QStringLiteral("x")), QStringLiteral("a"));
        QCOMPARE(plan.storedIdOf.value(QStringLiteral("y")), QStringLiteral("a"));
        const QList<MediaList> merged = LibraryBackupService::mergeLists(
            {makeList(QStringLiteral("l"), QStringLiteral("L"),
                      {MediaListEntry{QStringLiteral("x"), instantFromMillis(2)},
                       MediaListEntry{QStringLiteral("y"), instantFromMillis(1)}})},
            {}, plan.storedIdOf);
        // Both entries become a, and a list may hold a title once. The entry with time 2 remains
        // and the one with time 1 is dropped.
        QCOMPARE(merged[0].entries, (QList<MediaListEntry>{MediaListEntry{QStringLiteral("a"), instantFromMillis(2)}}));
    }
};

// Needs no GUI application: QImage and its encoders work without one, and nothing here opens a
// dialog.
QTEST_GUILESS_MAIN(BackupServiceTest)
#include "tst_backup_service.moc"
