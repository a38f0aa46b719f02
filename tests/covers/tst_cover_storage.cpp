/*
 * Exercises the cover store against real files in a temporary directory, from the names it gives
 * through reading, removing and sweeping to the small helpers for media types and data URIs. Most
 * tests store a picture, take the file URI that comes back and hand it to read() or remove(), then
 * look at the disk itself to see what happened. Others put files, links or a pipe into the folder
 * by hand, to see that the store leaves alone what is not its own. Tests in pairs share a data
 * function that lists the cases and a body that QtTest runs once for each row, on a fresh
 * directory.
 */
#include "cover_fixtures.h"
#include "core/storage/cover_storage.h"
#include "core/storage/unused_cover_files.h"
#include "support/test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>

using namespace korvel;
using namespace korvel::test;

namespace {
// Gives a FileCoverStorage its base directory without touching the user's own data folder; the
// store puts its covers folder below that path.
FileCoverStorage::BaseDirectoryProvider baseAt(QString path)
{
    // The path is captured by value because the provider outlives this call. A coroutine lambda
    // reads its captures from the closure object, so whoever holds the provider has to keep it
    // until the task is done.
    return [path]() -> QCoro::Task<QString> { co_return path; };
}

} // namespace

// The fixture's state is made anew by init(), so no row sees files of an earlier one. Tests that
// need another base directory build a FileCoverStorage of their own.
class CoverStorageTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this before each row. Replacing base_ deletes the previous temporary directory
    // with its contents.
    void init()
    {
        base_ = std::make_unique<QTemporaryDir>();
        QVERIFY(base_->isValid());
        // Only the path is worked out here; the folder does not exist until store() makes it or a
        // test does. The test for a missing folder relies on that.
        covers_ = QDir(base_->path()).filePath(QStringLiteral("covers"));
        storage_ = std::make_unique<FileCoverStorage>(baseAt(base_->path()));
    }

    // The expected prefix runs up to and including the hyphen before the stamp, so the body can
    // cut the stamp out by length, even where the id has hyphens itself.
    void storeWritesANewFileDirectlyInTheFolder_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("expectedPrefix");
        QTest::addColumn<QString>("expectedSuffix");
        QTest::newRow("uuid") << "0190c3a4-5b6e-7f00-8123-456789abcdef" << ".jpg" << "0190c3a4-5b6e-7f00-8123-456789abcdef-" << ".jpg";
        QTest::newRow("slashes and dots") << "../../etc/passwd" << ".png" << "______etc_passwd-" << ".png";
        QTest::newRow("absolute id") << "/tmp/x" << ".gif" << "_tmp_x-" << ".gif";
        // One underscore replaces one character, not one UTF-8 byte: the ü, the blank, the ö and
        // the ß each give a single one, hence two in a row in gr__en.
        QTest::newRow("non-ascii") << "fünf größen" << ".webp" << "f_nf_gr__en-" << ".webp";
        // The extension is always one of the store's own, that of the media
        // type it stands for, so that the start-up sweep can know its files.
        QTest::newRow("hostile extension") << "id" << "/../../x" << "id-" << ".jpg";
        QTest::newRow("upper-case extension") << "id" << ".PNG" << "id-" << ".png";
        QTest::newRow("extension without a dot") << "id" << "webp" << "id-" << ".webp";
        // Any id of another device fits a file name: its beginning and a hash of all of it.
        const QString longId = QString(300, u'a');
        // The first 16 hex digits are 8 bytes of the SHA-256. With 47 letters and the underscore
        // the id part comes to 47 + 1 + 16 = 64 characters, the most a name may have there.
        const QString hash = QString::fromLatin1(
            QCryptographicHash::hash(longId.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
        QTest::newRow("long id") << longId << ".png" << QString(47, u'a') + u'_' + hash + u'-' << ".png";
        // The longest id that is kept as it stands, without a hash; together with the row above it
        // fixes the limit at 64.
        QTest::newRow("id of 64") << QString(64, u'b') << ".png" << QString(64, u'b') + u'-' << ".png";
        QTest::newRow("long extension") << "id" << "." + QString(40, u'e') << "id-" << ".jpg";
    }

    void storeWritesANewFileDirectlyInTheFolder()
    {
        QFETCH(QString, id);
        QFETCH(QString, extension);
        QFETCH(QString, expectedPrefix);
        QFETCH(QString, expectedSuffix);
        // The length is given because the text holds a zero byte: 12 characters and 3 bytes make
        // 15. Without it the array would end before the zero.
        const QByteArray bytes("cover bytes \x00\x01\x02", 15);

        const QUrl uri = test::await(storage_->store(bytes, extension, id));

        QVERIFY(uri.isLocalFile());
        const QFileInfo info(uri.toLocalFile());
        QCOMPARE(info.absolutePath(), QDir(covers_).absolutePath());
        QVERIFY2(info.fileName().startsWith(expectedPrefix), qPrintable(info.fileName()));
        QVERIFY2(info.fileName().endsWith(expectedSuffix), qPrintable(info.fileName()));
        // What lies between prefix and suffix has to be the stamp, exactly 16 digits;
        // isCoverFileName() depends on that length to know the store's files.
        const QString stamp = info.fileName().mid(expectedPrefix.size(), info.fileName().size() - expectedPrefix.size() - expectedSuffix.size());
        QCOMPARE(stamp.size(), 16);
        bool digits = false;
        stamp.toLongLong(&digits);
        QVERIFY(digits);
        QCOMPARE(fileBytes(info.filePath()), bytes);
        // Nothing else appeared anywhere under the base directory.
        QCOMPARE(QDir(base_->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("covers")});
        QCOMPARE(QDir(covers_).entryList(QDir::Files).size(), 1);
    }

    // The start-up sweep deletes unused files of exactly the names this
    // store writes; whatever else lies in the folder is a person's own.
    void sweepDeletesOnlyNamesTheStoreWrites_data()
    {
        QTest::addColumn<QString>("name"); // a file put into the folder
        QTest::addColumn<QString>("id");   // or one the store writes
        QTest::addColumn<QString>("extension");
        // Foreign rows carry a name and own rows an empty one; the body tells the two kinds apart
        // by that alone.
        const auto foreign = [](const char *row, const QString &name) {
            QTest::newRow(row) << name << QString() << QString();
        };
        foreign("holiday photo", QStringLiteral("holiday-2023.jpg"));
        foreign("camera file", QStringLiteral("IMG-20240101.jpg"));
        foreign("numbered poster", QStringLiteral("poster-2.webp"));
        foreign("short", QStringLiteral("a-1"));
        foreign("date", QStringLiteral("2024-05-01"));
        // One digit short of the sixteen the store writes. The rows with 17, 19 and 20 digits
        // check the other side, so the length has to match exactly and not just reach a minimum.
        foreign("fifteen digits", QStringLiteral("x-123456789012345.jpg"));
        foreign("twenty digits", QStringLiteral("x-12345678901234567890.jpg"));
        foreign("no stamp", QStringLiteral("cover.jpg"));
        foreign("hidden", QStringLiteral(".hidden-1700000000000000.jpg"));
        foreign("blank in the name", QStringLiteral("my cover-1700000000000000.jpg"));
        foreign("hyphen in the extension", QStringLiteral("x-1700000000000000.j-pg"));
        foreign("two extensions", QStringLiteral("x-1700000000000000.jpg.txt"));
        foreign("extension too long", QStringLiteral("x-1700000000000000.") + QString(17, u'e'));
        // One letter beyond the 64 that the id part may have; the stamp and the extension would
        // pass.
        foreign("id part too long", QString(65, u'a') + QStringLiteral("-1700000000000000.jpg"));
        foreign("non-ascii", QStringLiteral("fünf-1700000000000000.jpg"));
        // Names that only look like the store's: a stamp of another length,
        // an extension the store never writes.
        foreign("camera file with milliseconds", QStringLiteral("IMG-20240101123456789.jpg"));
        // The stamp has the right sixteen digits here and in the next row, so only the extension
        // can tell that the file is not the store's.
        foreign("scanned document", QStringLiteral("scan-2024010112345678.pdf"));
        foreign("text file", QStringLiteral("notes-1234567890123456.txt"));
        foreign("screenshot", QStringLiteral("Screenshot-1234567890123456789.png"));
        foreign("seventeen digits", QStringLiteral("x-17000000000000000.jpg"));
        // The store writes extensions in lower case, so a capital one marks a file from elsewhere
        // even though the media type would fit.
        foreign("capital extension", QStringLiteral("x-1700000000000000.JPG"));
        foreign("jpeg spelled out", QStringLiteral("x-1700000000000000.jpeg"));
        foreign("no extension", QStringLiteral("x-1700000000000000"));
        const auto own = [](const char *row, const QString &id, const QString &extension) {
            QTest::newRow(row) << QString() << id << extension;
        };
        own("uuid, jpeg", QStringLiteral("0190c3a4-5b6e-7f00-8123-456789abcdef"), QStringLiteral(".jpg"));
        own("png", QStringLiteral("t1"), QStringLiteral(".png"));
        own("webp", QStringLiteral("t1"), QStringLiteral(".webp"));
        own("gif", QStringLiteral("t1"), QStringLiteral(".gif"));
        own("heic", QStringLiteral("t1"), QStringLiteral(".heic"));
        // Has to be stored as .jpg: a name ending in .jpeg counts as foreign above, and the sweep
        // would then leave the file for good.
        own("picked file's own extension", QStringLiteral("t1"), QStringLiteral(".JPEG"));
        own("plain part of a hostile id", QStringLiteral("../../etc/passwd"), QStringLiteral(".png"));
        own("long id, hashed", QString(300, u'a'), QStringLiteral(".png"));
        own("id of 64", QString(64, u'b'), QStringLiteral(".png"));
        own("long extension", QStringLiteral("id"), QStringLiteral(".") + QString(40, u'e'));
        own("extension without a dot", QStringLiteral("id"), QStringLiteral("png"));
        own("hostile extension", QStringLiteral("id"), QStringLiteral("/../../x"));
        // Falls back to .jpg, as an unknown extension does; without an extension the sweep would
        // not know the file.
        own("no extension", QStringLiteral("id"), QString());
        // Even with nothing to build the id part from, the store has to write a name that the
        // sweep recognises.
        own("empty id", QString(), QStringLiteral(".jpg"));
    }

    // Asks isCoverFileName() and the sweep about the same file, so the two cannot come to disagree
    // unnoticed. The sweep that lists the name as used runs first, since the other one may delete
    // the file.
    void sweepDeletesOnlyNamesTheStoreWrites()
    {
        QFETCH(QString, name);
        QFETCH(QString, id);
        QFETCH(QString, extension);
        // The name decides, not the id, because one of the store's own rows has an empty id.
        const bool written = name.isEmpty();
        QString path;
        if (written) {
            path = test::await(storage_->store(QByteArray("picture"), extension, id)).toLocalFile();
        } else {
            // For the store's rows store() creates the folder; a file put there by hand needs it
            // made first.
            QVERIFY(QDir().mkpath(covers_));
            path = QDir(covers_).filePath(name);
            writeFile(path, QByteArray("a person's own file"));
        }
        const QString fileName = QFileInfo(path).fileName();
        QCOMPARE(FileCoverStorage::isCoverFileName(fileName), written);

        // Named by a title or a synced cover: kept either way.
        QCOMPARE(deleteUnreferencedCoverFiles(covers_, {fileName}), 0);
        QVERIFY(QFile::exists(path));
        // Named by nothing: only what the store wrote goes.
        QCOMPARE(deleteUnreferencedCoverFiles(covers_, {}), written ? 1 : 0);
        QCOMPARE(QFile::exists(path), !written);
    }

    // With id, extension and bytes all equal only the stamp can differ, so two calls in quick
    // succession must still get different ones. Otherwise two titles could share a file, and
    // removing the cover of one would take that of the other.
    void storingTwiceKeepsBothFiles()
    {
        const QByteArray bytes("same");
        const QUrl first = test::await(storage_->store(bytes, QStringLiteral(".jpg"), QStringLiteral("title")));
        const QUrl second = test::await(storage_->store(bytes, QStringLiteral(".jpg"), QStringLiteral("title")));
        QVERIFY(first != second);
        QVERIFY(QFile::exists(first.toLocalFile()));
        QVERIFY(QFile::exists(second.toLocalFile()));
    }

    void storeFailsWhenTheFolderCannotBeCreated()
    {
        // The base "directory" is a file, so the covers folder cannot exist.
        const QString blocker = QDir(base_->path()).filePath(QStringLiteral("plain-file"));
        writeFile(blocker, "x");
        FileCoverStorage storage(baseAt(blocker));
        try {
            test::await(storage.store("bytes", QStringLiteral(".jpg"), QStringLiteral("id")));
            QFAIL("stored without a folder");
        } catch (const CoverStorageError &error) {
            // It says which folder and why, in the system's words.
            QVERIFY(error.failure());
            QCOMPARE(error.failure()->file, QDir(blocker).filePath(QStringLiteral("covers")));
            // Creating a folder below a plain file fails with ENOTDIR. The expected text is taken
            // from strerror() at run time, since its wording depends on the system and the locale.
            QCOMPARE(error.failure()->systemText, QString::fromLocal8Bit(std::strerror(ENOTDIR)));
        }
    }

    void readGivesStoredBytes()
    {
        // Large enough that a read stopping after its first small buffer would come back short.
        const QByteArray bytes = QByteArray(300'000, 'c');
        const QUrl uri = test::await(storage_->store(bytes, QStringLiteral(".png"), QStringLiteral("id")));
        const std::optional<QByteArray> read = test::await(storage_->read(uri));
        QVERIFY(read.has_value());
        QCOMPARE(*read, bytes);
    }

    void readDataUris_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QByteArray>("bytes");
        // Ten bytes with a zero as the ninth, so the length has to be given. The 0xff at the end
        // is not valid UTF-8 and would be lost if the content passed through text.
        const QByteArray binary("\x89PNG\r\n\x1a\n\x00\xff", 10);
        QTest::newRow("base64") << QStringLiteral("data:image/png;base64,") + QString::fromLatin1(binary.toBase64()) << true << binary;
        // The plus must not turn into a blank on its way through QUrl. Four letters of value 62,
        // 63, 62, 63 give the three bytes fb ff bf.
        QTest::newRow("base64 with + and /") << QStringLiteral("data:image/jpeg;base64,+/+/") << true << QByteArray::fromBase64("+/+/");
        // The first literal comma ends the header; the encoded one, %2C, belongs to the content.
        QTest::newRow("percent-encoded") << QStringLiteral("data:text/plain,a%20b%2Cc") << true << QByteArray("a b,c");
        QTest::newRow("no media type") << QStringLiteral("data:;base64,aGk=") << true << QByteArray("hi");
        QTest::newRow("empty content") << QStringLiteral("data:image/png;base64,") << true << QByteArray();
        QTest::newRow("broken base64") << QStringLiteral("data:image/png;base64,!!!!") << false << QByteArray();
        QTest::newRow("no comma") << QStringLiteral("data:image/png;base64") << false << QByteArray();
    }

    // A URI that cannot be decoded gives no value instead of an exception, while empty content
    // gives a value with no bytes. Presence is therefore compared first, and the optional is
    // opened only when it holds something.
    void readDataUris()
    {
        QFETCH(QString, uri);
        QFETCH(bool, present);
        QFETCH(QByteArray, bytes);
        const std::optional<QByteArray> read = test::await(storage_->read(QUrl(uri)));
        QCOMPARE(read.has_value(), present);
        if (present)
            QCOMPARE(*read, bytes);
    }

    // Inline pictures are read as Qt's strict base64 decoding reads them:
    // the same bytes, and refused where it refuses.
    void base64ContentReadsAsQtReadsIt_data()
    {
        QTest::addColumn<QByteArray>("content");
        QByteArray everyByte;
        for (int i = 0; i < 256; ++i)
            everyByte += char(i);
        // Lengths 0 to 6 pass through each remainder by three, and so through two, one and no
        // padding signs: the byte 0 gives AA==, 0 and 1 give AAE=, 0 to 2 give AAEC. The second
        // row of each length drops the signs.
        for (int length = 0; length < 7; ++length) {
            const QByteArray encoded = everyByte.left(length).toBase64();
            QTest::addRow("%d bytes", length) << encoded;
            QTest::addRow("%d bytes, no padding", length) << QByteArray(encoded).replace('=', QByteArray());
        }
        QTest::newRow("every byte") << everyByte.toBase64();
        // The later position is filled first; a blank and a tab put in at 20 beforehand would
        // shift what stands at 76 by two.
        QTest::newRow("every byte, folded") << everyByte.toBase64().insert(76, "\r\n").insert(20, " \t");
        QTest::newRow("one letter") << QByteArray("Y");
        // Y is 24 and R is 17, in bits 011000 010001. The first eight make the letter a, and the
        // last four, 0001, belong to no byte; in the usual YQ== they are 0000.
        QTest::newRow("unused bits set") << QByteArray("YR==");
        QTest::newRow("one padding short") << QByteArray("YQ=");
        QTest::newRow("three paddings") << QByteArray("YQ===");
        QTest::newRow("only padding") << QByteArray("====");
        QTest::newRow("padding inside") << QByteArray("YQ==YQ==");
        QTest::newRow("padding between letters") << QByteArray("YW=I");
        QTest::newRow("url alphabet") << QByteArray("-_-_");
        QTest::newRow("letter outside") << QByteArray("YWJj!");
        // Where char is signed these last two bytes are negative, so a table lookup by letter has
        // to treat them as unsigned.
        QTest::newRow("high byte") << QByteArray("YWJ\xc3\xa9");
    }

    // Qt's own strict decoder supplies the expected result, so the rows need none. It stops at
    // white space, which the store's decoder has to skip; that is why blanks, tabs and line ends
    // are taken out of its copy only.
    void base64ContentReadsAsQtReadsIt()
    {
        QFETCH(QByteArray, content);
        QByteArray plain = content;
        plain.replace(' ', QByteArray()).replace('\t', QByteArray()).replace('\r', QByteArray()).replace('\n', QByteArray());
        const auto expected =
            QByteArray::fromBase64Encoding(plain, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
        // Goes in as raw text, not as a QUrl, so that white space and high bytes reach the decoder
        // unchanged.
        const std::optional<DataUriContent> read = decodeDataUriText("data:image/png;base64," + content);
        QCOMPARE(read.has_value(), bool(expected));
        if (read)
            QCOMPARE(read->bytes, expected.decoded);
    }

    // The media type comes back in lower case and without its parameters, and base64 is recognised
    // after one. The lower case matters because extensionForMimeType() does not match capitals.
    void dataUriKeepsItsMediaType()
    {
        const auto content = decodeDataUri(QUrl(QStringLiteral("data:Image/PNG;name=x;base64,aGk=")));
        QVERIFY(content.has_value());
        QCOMPARE(content->mediaType, QStringLiteral("image/png"));
        QCOMPARE(content->bytes, QByteArray("hi"));
        // A comma alone does not make a data URI; the scheme has to be data.
        QVERIFY(!decodeDataUri(QUrl(QStringLiteral("https://example.org/a,b"))).has_value());
    }

    // Every URI below names something outside the covers folder (or nothing
    // a cover may be); none may be read, and deleting must leave the target.
    void urisOutsideTheFolderAreRefused_data()
    {
        // QtTest runs a data function before init(), when the row's directory does not exist yet.
        // The rows therefore write %base, and the body puts the path in.
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("victim"); // a file that must survive, relative to the base
        QTest::newRow("sibling of the folder") << "file://%base/secret.jpg" << "secret.jpg";
        QTest::newRow("dot-dot") << "file://%base/covers/../secret.jpg" << "secret.jpg";
        QTest::newRow("encoded dot-dot") << "file://%base/covers/%2E%2E/secret.jpg" << "secret.jpg";
        // While encoded, the slash separates nothing and ..%2Fsecret.jpg is a single segment; it
        // leads upwards only once decoded. A check made before decoding would miss it.
        QTest::newRow("encoded slashes") << "file://%base/covers/..%2Fsecret.jpg" << "secret.jpg";
        QTest::newRow("subfolder") << "file://%base/covers/sub/inner.jpg" << "covers/sub/inner.jpg";
        QTest::newRow("symlink in the folder") << "file://%base/covers/link.jpg" << "secret.jpg";
        // A remove() that deleted the folder itself would take the covers in it along, so one of
        // those is the file to survive.
        QTest::newRow("the folder itself") << "file://%base/covers" << "covers/kept.jpg";
        // Path and file are right here; the host alone must cause the refusal, and in the next row
        // the query alone.
        QTest::newRow("with a host") << "file://otherhost%base/covers/kept.jpg" << "covers/kept.jpg";
        QTest::newRow("with a query") << "file://%base/covers/kept.jpg?x=1" << "covers/kept.jpg";
        QTest::newRow("https") << "https://example.org/covers/kept.jpg" << "covers/kept.jpg";
        QTest::newRow("sync-blob") << "sync-blob:abc?type=image/png" << "covers/kept.jpg";
    }

    void urisOutsideTheFolderAreRefused()
    {
        QFETCH(QString, uri);
        QFETCH(QString, victim);
        QDir base(base_->path());
        QVERIFY(base.mkpath(QStringLiteral("covers/sub")));
        writeFile(base.filePath(QStringLiteral("secret.jpg")), "secret");
        writeFile(base.filePath(QStringLiteral("covers/sub/inner.jpg")), "inner");
        writeFile(base.filePath(QStringLiteral("covers/kept.jpg")), "kept");
        QVERIFY(QFile::link(base.filePath(QStringLiteral("secret.jpg")), base.filePath(QStringLiteral("covers/link.jpg"))));

        // Uses replace() and not arg(), which could take the %2 in %2E and %2F for a place marker.
        const QUrl url(QString(uri).replace(QStringLiteral("%base"), base_->path()));
        // Refusal is quiet on both calls: read() gives no value and remove() returns without an
        // exception.
        QCOMPARE(test::await(storage_->read(url)), std::optional<QByteArray>());
        test::await(storage_->remove(url));
        QVERIFY2(QFile::exists(base.filePath(victim)), qPrintable(victim));
        // exists() follows links, so the check above speaks only for the target. This one sees
        // that the link itself was not removed either.
        QVERIFY(QFileInfo(base.filePath(QStringLiteral("covers/link.jpg"))).isSymLink());
    }

    // The file that coverFileIn() named is opened as what stands there when
    // it is opened: a link put in its place after the look is refused by
    // the open itself, wherever it leads.
    void aCoverReplacedByALinkAfterTheCheckIsRefused_data()
    {
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<bool>("opens");
        QTest::newRow("the cover itself") << "none" << true;
        QTest::newRow("link out of the folder") << "link out" << false;
        // Refused although its target is a proper cover: being a link is enough, wherever it
        // points.
        QTest::newRow("link to another cover") << "link in" << false;
        // A plain open of a pipe for reading waits until somebody writes to it, so a wrong answer
        // here may show as a test that hangs.
        QTest::newRow("named pipe") << "pipe" << false;
    }
    void aCoverReplacedByALinkAfterTheCheckIsRefused()
    {
        QFETCH(QString, replacement);
        QFETCH(bool, opens);
        QDir base(base_->path());
        QVERIFY(base.mkpath(QStringLiteral("covers")));
        const QString covers = base.filePath(QStringLiteral("covers"));
        // This name has no sixteen-digit stamp. coverFileIn() has to accept it all the same, as it
        // goes by where the file lies, unlike isCoverFileName().
        const QString cover = QDir(covers).filePath(QStringLiteral("a-1.jpg"));
        writeFile(base.filePath(QStringLiteral("secret.jpg")), "secret");
        writeFile(QDir(covers).filePath(QStringLiteral("b-2.jpg")), "another cover");
        writeFile(cover, "cover");
        // The look happens while the real cover is still there; the same path is opened further
        // down, after the swap.
        const std::optional<QString> path = coverFileIn(covers, QUrl::fromLocalFile(cover));
        QVERIFY(path);

        // The cover has to go first, because neither QFile::link() nor mkfifo() replaces an
        // existing file.
        if (replacement != u"none")
            QVERIFY(QFile::remove(cover));
        if (replacement == u"link out")
            QVERIFY(QFile::link(base.filePath(QStringLiteral("secret.jpg")), cover));
        else if (replacement == u"link in")
            QVERIFY(QFile::link(QDir(covers).filePath(QStringLiteral("b-2.jpg")), cover));
        else if (replacement == u"pipe")
            QCOMPARE(::mkfifo(QFile::encodeName(cover).constData(), 0600), 0);

        QFile file;
        QString error;
        QCOMPARE(openCoverFile(file, *path, &error), opens);
        if (opens) {
            QCOMPARE(file.readAll(), QByteArray("cover"));
        } else {
            QVERIFY(!file.isOpen());
            QVERIFY(!error.isEmpty());
        }
    }

    // Titles keep the absolute addresses of their covers. After the whole
    // data folder was moved, those name the old folder: the files are found
    // in the covers folder of the new one, and only there.
    void aMovedDataFolderKeepsItsCovers()
    {
        QDir base(base_->path());
        FileCoverStorage before(baseAt(base.filePath(QStringLiteral("A"))));
        const QUrl kept = test::await(before.store("kept", QStringLiteral(".jpg"), QStringLiteral("a")));
        const QUrl dropped = test::await(before.store("dropped", QStringLiteral(".png"), QStringLiteral("b")));
        QVERIFY(base.rename(QStringLiteral("A"), QStringLiteral("B")));
        // A file of the same name where the old folder was is never read.
        QVERIFY(base.mkpath(QStringLiteral("A/covers")));
        // Only kept gets a decoy at its old address. So one cover is looked up with a file
        // standing in the old place and the other, dropped, with none.
        writeFile(kept.toLocalFile(), "not this one");

        // Works on the new folder while both URIs still name the old one, as stored titles would.
        FileCoverStorage after(baseAt(base.filePath(QStringLiteral("B"))));
        QCOMPARE(test::await(after.read(kept)), std::optional<QByteArray>("kept"));
        QCOMPARE(test::await(after.read(dropped)), std::optional<QByteArray>("dropped"));
        test::await(after.remove(dropped));
        QVERIFY(!QFile::exists(base.filePath(QStringLiteral("B/covers/")) + dropped.fileName()));
        test::await(after.remove(kept));
        QVERIFY(!QFile::exists(base.filePath(QStringLiteral("B/covers/")) + kept.fileName()));
        // With the cover gone from the new folder the answer is none; falling back to the old
        // address would find the decoy.
        QCOMPARE(test::await(after.read(kept)), std::optional<QByteArray>());
        QCOMPARE(fileBytes(kept.toLocalFile()), QByteArray("not this one"));
    }

    void removeDeletesOnlyTheNamedCover()
    {
        const QUrl keep = test::await(storage_->store("keep", QStringLiteral(".jpg"), QStringLiteral("a")));
        const QUrl drop = test::await(storage_->store("drop", QStringLiteral(".jpg"), QStringLiteral("b")));
        test::await(storage_->remove(drop));
        QVERIFY(!QFile::exists(drop.toLocalFile()));
        QVERIFY(QFile::exists(keep.toLocalFile()));
        // A second delete of the missing file is no error, and reading it gives none.
        test::await(storage_->remove(drop));
        QCOMPARE(test::await(storage_->read(drop)), std::optional<QByteArray>());
    }

    // A title may name a cover that is long gone, so neither call treats that as an error. They
    // must not create the folder as a side effect either.
    void readOfAMissingFileOrMissingFolderIsNone()
    {
        const QUrl uri = QUrl::fromLocalFile(QDir(covers_).filePath(QStringLiteral("never-1.jpg")));
        QCOMPARE(test::await(storage_->read(uri)), std::optional<QByteArray>());
        test::await(storage_->remove(uri));
        QVERIFY(!QDir(covers_).exists());
    }

    // Unlike a missing file, one that is there but cannot be read throws, so that a caller does
    // not take the cover for deleted.
    void readOfAnUnreadableFileFails()
    {
#ifdef Q_OS_UNIX
        if (::geteuid() == 0)
            QSKIP("root reads every file");
#endif
        const QUrl uri = test::await(storage_->store("bytes", QStringLiteral(".jpg"), QStringLiteral("id")));
        QVERIFY(QFile::setPermissions(uri.toLocalFile(), QFileDevice::Permissions()));
        QVERIFY_THROWS_EXCEPTION(CoverStorageError, test::await(storage_->read(uri)));
    }

    void defaultFolderIsCoversInTheDataDirectory()
    {
        // Stands before the storage so that it is in place when the default folder is worked out,
        // and is destroyed after it.
        korvel::test::TempDataDir data;
        FileCoverStorage storage;
        const QUrl uri = test::await(storage.store("x", QStringLiteral(".jpg"), QStringLiteral("id")));
        QCOMPARE(QFileInfo(uri.toLocalFile()).absolutePath(), QDir(FileCoverStorage::defaultCoversDirectory()).absolutePath());
        QVERIFY(uri.toLocalFile().startsWith(data.path()));
    }

    void mediaTypeOfExtension_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("mediaType");
        QTest::newRow("png") << ".png" << "image/png";
        QTest::newRow("PNG upper case") << ".PNG" << "image/png";
        QTest::newRow("webp") << ".webp" << "image/webp";
        QTest::newRow("gif") << ".Gif" << "image/gif";
        QTest::newRow("heic") << ".heic" << "image/heic";
        QTest::newRow("jpg") << ".jpg" << "image/jpeg";
        QTest::newRow("jpeg") << ".jpeg" << "image/jpeg";
        // The dot is needed here, although store() also takes an extension without one and has to
        // allow for that before asking for the type.
        QTest::newRow("no dot") << "png" << "image/jpeg";
        QTest::newRow("empty") << "" << "image/jpeg";
    }

    void mediaTypeOfExtension()
    {
        QFETCH(QString, extension);
        QFETCH(QString, mediaType);
        QCOMPARE(mimeTypeForExtension(extension), mediaType);
    }

    // Not a plain inverse of mimeTypeForExtension(): .jpeg maps to image/jpeg, which comes back as
    // .jpg. Unknown types, and known ones in capitals, end at .jpg as well.
    void extensionOfMediaType_data()
    {
        QTest::addColumn<QString>("mediaType");
        QTest::addColumn<QString>("extension");
        QTest::newRow("png") << "image/png" << ".png";
        QTest::newRow("webp") << "image/webp" << ".webp";
        QTest::newRow("gif") << "image/gif" << ".gif";
        QTest::newRow("heic") << "image/heic" << ".heic";
        QTest::newRow("jpeg") << "image/jpeg" << ".jpg";
        QTest::newRow("jpg is no media type") << "image/jpg" << ".jpg";
        QTest::newRow("upper case") << "IMAGE/PNG" << ".jpg";
        QTest::newRow("empty") << "" << ".jpg";
    }

    void extensionOfMediaType()
    {
        QFETCH(QString, mediaType);
        QFETCH(QString, extension);
        QCOMPARE(extensionForMimeType(mediaType), extension);
    }

    // The scheme decides, not the disk: the file in the first row need not exist. Covers that have
    // to be fetched from elsewhere, sync-blob among them, do not count as local.
    void localCovers_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<bool>("local");
        QTest::newRow("file") << "file:///x/covers/a.jpg" << true;
        QTest::newRow("data") << "data:image/png;base64,aGk=" << true;
        QTest::newRow("https") << "https://example.org/a.jpg" << false;
        QTest::newRow("http") << "http://example.org/a.jpg" << false;
        QTest::newRow("sync-blob") << "sync-blob:abcd?type=image/png" << false;
    }

    void localCovers()
    {
        QFETCH(QString, uri);
        QFETCH(bool, local);
        QCOMPARE(isLocalCover(QUrl(uri)), local);
    }

private:
    // Declared before storage_ and so destroyed after it: the directory is still there when the
    // store goes.
    std::unique_ptr<QTemporaryDir> base_;
    QString covers_;
    std::unique_ptr<FileCoverStorage> storage_;
};

// Starts a QCoreApplication only, so the tests run without a display.
QTEST_GUILESS_MAIN(CoverStorageTest)
#include "tst_cover_storage.moc"
