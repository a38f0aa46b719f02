// The backup file: its exact layout, reading back what was written, and
// every kind of file that is refused.
#include "backup_fixture.h"

#include "core/json/json_date.h"
#include "core/json/ordered_json.h"
#include "features/backup/data/library_backup_codec.h"
#include "features/library/data/media_item_json.h"
#include "features/lists/data/media_list_json.h"

#include <QtTest>

using namespace korvel;
using namespace korvel::test;

// Lets the enum travel through QVariant, which the BackupError column of the refusal table and its
// QFETCH need. The macro specialises a Qt template, so it has to stand outside any namespace and
// before the first use.
Q_DECLARE_METATYPE(korvel::BackupError)

namespace {

// The layout test and backupText() spell this same instant out as text, so a change here also has
// to be made in the literal that writesTheFixedLayout() expects.
const Instant exportedAt = instantFromMillis(1'772'704'800'000); // 2026-03-05T10:00:00Z

// Turns a refusal into a value that QCOMPARE can check. Only BackupException is caught; any other
// exception passes through to the test.
BackupError errorOf(const QByteArray &text)
{
    try {
        LibraryBackupCodec::decode(text);
    } catch (const BackupException &failure) {
        return failure.error();
    }
    // Reached only when decode() accepted the text. Throwing keeps a wrongly accepted file from
    // being mistaken for one of the error values.
    throw std::runtime_error("the file was read");
}

// The same document written whole by the ordered JSON writer.
QByteArray wholeDocument(const QList<MediaItem> &items, const QList<MediaList> &lists)
{
    // The writer keeps keys in the order they are inserted, so the order of these calls is part of
    // the expected bytes: format, version, exportedAt, items, lists.
    OrderedJson document = OrderedJson::object();
    document.insert(QStringLiteral("format"), QStringLiteral("korvel-library"));
    document.insert(QStringLiteral("version"), 2);
    document.insert(QStringLiteral("exportedAt"), encodeJsonDate(exportedAt));
    OrderedJson itemArray = OrderedJson::array();
    for (const MediaItem &item : items)
        itemArray.append(MediaItemJson::encode(item));
    document.insert(QStringLiteral("items"), std::move(itemArray));
    OrderedJson listArray = OrderedJson::array();
    for (const MediaList &list : lists)
        listArray.append(MediaListJson::encode(list));
    document.insert(QStringLiteral("lists"), std::move(listArray));
    return document.toIndentedJson(2);
}

} // namespace

// Qt Test runs each private slot as a test of its own. A slot ending in _data fills the table for
// the slot of the same name, which then runs once for each row. The class has no fields, so no
// test depends on what another left behind.
class BackupCodecTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void writesTheFixedLayout()
    {
        // One title with every field and one with few, a list without a name and one with an emoji
        // but no entries: together they cover optional values both present and absent.
        const QList<MediaItem> items{fullItem(QStringLiteral("a"), QStringLiteral("Ünïcode 🎬")),
                                     makeItem(QStringLiteral("b"))};
        const QList<MediaList> lists{makeList(QStringLiteral("favorites"), QString(),
                                              {MediaListEntry{QStringLiteral("a"), instantFromMillis(5'000)}}),
                                     makeList(QStringLiteral("l"), QStringLiteral("Weekend"), {}, QStringLiteral("🍿"))};
        const QByteArray text = LibraryBackupCodec::encode(items, exportedAt, lists);
        // Compares every byte with the document built through the general writer, including
        // indentation and key order.
        QCOMPARE(text, wholeDocument(items, lists));
        // The literal pins the layout independently: if the codec and the ordered writer changed
        // in the same way, the comparison above would still pass, but this one would not.
        QVERIFY(text.startsWith("{\n  \"format\": \"korvel-library\",\n  \"version\": 2,\n  \"exportedAt\": "
                                "\"2026-03-05T10:00:00.000Z\",\n  \"items\": [\n    {\n      \"id\": \"a\""));
        QVERIFY(!text.endsWith('\n'));
        // Characters outside ASCII as themselves.
        QVERIFY(text.contains("Ünïcode 🎬"));
    }

    void writesEmptyArraysOnOneLine()
    {
        const QByteArray text = LibraryBackupCodec::encode({}, exportedAt, {});
        // Empty arrays are a case of their own, as there is no element to put on an indented line:
        // they must come out as [] and not as brackets on two lines.
        QCOMPARE(text, wholeDocument({}, {}));
        QVERIFY(text.contains("\"items\": [],\n  \"lists\": []\n}"));
    }

    void readsBackWhatItWrote()
    {
        MediaItem withInlineCover = makeItem(QStringLiteral("c"), QStringLiteral("Inline"));
        // An inline cover has to survive as well: decode() is expected to give the data address
        // back in `cover`, whereas read() leaves that field empty and hands the picture over
        // separately.
        withInlineCover.cover = QUrl(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pictureBytes().toBase64()));
        const QList<MediaItem> items{fullItem(QStringLiteral("a"), QStringLiteral("Full")), makeItem(QStringLiteral("b")),
                                     withInlineCover};
        // The entries are neither in the order of the titles nor oldest first, so a codec that
        // sorted them would fail the comparison below.
        const QList<MediaList> lists{makeList(QStringLiteral("l"), QStringLiteral("Weekend"),
                                              {MediaListEntry{QStringLiteral("b"), instantFromMillis(7'000)},
                                               MediaListEntry{QStringLiteral("a"), instantFromMillis(6'000)}},
                                              QStringLiteral("🍿"))};
        const auto [readItems, readLists] = LibraryBackupCodec::decode(LibraryBackupCodec::encode(items, exportedAt, lists));
        QCOMPARE(readItems, items);
        QCOMPARE(readLists, lists);
    }

    void keepsInlinePicturesAsViewsIntoTheText()
    {
        const QByteArray picture = pictureBytes("JPEG");
        MediaItem item = makeItem(QStringLiteral("c"));
        // Builds the same address twice, plain and with each / written as \/, which JSON allows.
        // The second form cannot be used as raw text without undoing the escapes.
        const QByteArray uri = "data:image/jpeg;base64," + picture.toBase64();
        // Written by another program, with escaped slashes: the same picture.
        const QByteArray escaped = QByteArray(uri).replace("/", "\\/");
        const QByteArray text = backupText(
            "[{\"id\": \"c\", \"type\": \"movie\", \"title\": \"C\", \"cover\": \"" + uri
            + "\", \"addedAt\": \"2020-01-01T00:00:00Z\"}, {\"id\": \"d\", \"type\": \"movie\", \"title\": \"D\", "
              "\"cover\": \"" + escaped + "\", \"addedAt\": \"2020-01-01T00:00:00Z\"}]");
        const BackupContents contents = LibraryBackupCodec::read(text);
        QCOMPARE(contents.titles.size(), 2);
        for (const BackupTitle &title : contents.titles) {
            // The inline address is kept out of the item and sits in `embeddedCover`, still as
            // base64 text; decodeDataUriText() must get the same bytes from both spellings.
            QVERIFY(!title.item.cover);
            const std::optional<DataUriContent> content = decodeDataUriText(title.embeddedCover);
            QVERIFY(content);
            QCOMPARE(content->bytes, picture);
            QCOMPARE(content->mediaType, QStringLiteral("image/jpeg"));
        }
        // The plain one points into the text itself.
        const QByteArray &plain = contents.titles[0].embeddedCover;
        // A pointer within the half-open range of `text` proves that the picture was not copied.
        // It also means that `text` must outlive `contents` and stay unchanged while the views are
        // used.
        QVERIFY(plain.constData() >= text.constData() && plain.constData() < text.constData() + text.size());
    }

    void aLaterCoverKeyWins()
    {
        // The same key appears twice, first with an inline picture and then with a web address.
        // The second has to replace the first completely: setting `cover` is not enough, the view
        // kept from the first must be emptied too.
        const QByteArray text = backupText("[{\"id\": \"c\", \"type\": \"movie\", \"title\": \"C\", \"cover\": "
                                           "\"data:image/png;base64,AAAA\", \"cover\": \"https://image.tmdb.org/t/p/x.jpg\", "
                                           "\"addedAt\": \"2020-01-01T00:00:00Z\"}]");
        const BackupContents contents = LibraryBackupCodec::read(text);
        QVERIFY(contents.titles[0].embeddedCover.isEmpty());
        QCOMPARE(contents.titles[0].item.cover, QUrl(QStringLiteral("https://image.tmdb.org/t/p/x.jpg")));
    }

    void readsOlderAndUnversionedFiles_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("titles");
        QTest::addColumn<int>("lists");
        const QByteArray title = "{\"id\": \"a\", \"type\": \"movie\", \"title\": \"A\", \"addedAt\": \"2020-01-01T00:00:00Z\"}";
        const QByteArray list = "{\"id\": \"l\", \"name\": \"L\", \"createdAt\": \"2020-01-01T00:00:00Z\", "
                                "\"updatedAt\": \"2020-01-01T00:00:00Z\", \"entries\": []}";
        // Versions 1 and 2.5 are read, and so is the text "3", although the number 3 is refused as
        // newer in the table further down. Only whole numbers above 2 are shown to be refused.
        QTest::newRow("version 1") << backupText("[" + title + "]", "[" + list + "]", "1") << 1 << 1;
        QTest::newRow("version as text") << backupText("[" + title + "]", "[]", "\"3\"") << 1 << 0;
        QTest::newRow("version 2.5") << backupText("[" + title + "]", "[]", "2.5") << 1 << 0;
        // Built by hand because backupText() always writes a version and a "lists" key. With both
        // missing, the titles are still read and the lists come out empty, just as for a null
        // "lists".
        QTest::newRow("no version") << QByteArray("{\"format\": \"korvel-library\", \"items\": [" + title + "]}") << 1 << 0;
        QTest::newRow("lists null") << backupText("[" + title + "]", "null") << 1 << 0;
        QTest::newRow("unknown keys") << QByteArray("{\"format\": \"korvel-library\", \"extra\": {\"x\": [1]}, \"items\": []}")
                                      << 0 << 0;
    }

    void readsOlderAndUnversionedFiles()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, titles);
        QFETCH(int, lists);
        // Only the counts are compared here; readsBackWhatItWrote() checks the contents.
        const auto [items, readLists] = LibraryBackupCodec::decode(text);
        QCOMPARE(items.size(), titles);
        QCOMPARE(readLists.size(), lists);
    }

    void refusesWhatIsNoReadableBackup_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<BackupError>("error");
        const QByteArray title = "{\"id\": \"a\", \"type\": \"movie\", \"title\": \"A\", \"addedAt\": \"2020-01-01T00:00:00Z\"}";
        const QByteArray good = backupText("[" + title + "]");
        QTest::newRow("empty") << QByteArray() << BackupError::invalidJson;
        QTest::newRow("not json") << QByteArray("hello") << BackupError::invalidJson;
        // Half of a valid document leaves its braces open, so this fails as JSON before any key is
        // judged.
        QTest::newRow("truncated") << good.left(good.size() / 2) << BackupError::invalidJson;
        QTest::newRow("trailing text") << good + " x" << BackupError::invalidJson;
        // The mark is refused even though a complete, valid backup follows it.
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF") + good << BackupError::invalidJson;
        QTest::newRow("array") << QByteArray("[]") << BackupError::notABackup;
        QTest::newRow("other format") << QByteArray("{\"format\": \"other-app\", \"items\": []}") << BackupError::notABackup;
        QTest::newRow("no format") << QByteArray("{\"items\": []}") << BackupError::notABackup;
        QTest::newRow("format not a text") << QByteArray("{\"format\": 1, \"items\": []}") << BackupError::notABackup;
        QTest::newRow("newer version") << backupText("[" + title + "]", "[]", "3") << BackupError::newerVersion;
        // The version is looked at before the titles.
        QTest::newRow("newer version, broken titles") << backupText("[1, 2]", "[]", "3") << BackupError::newerVersion;
        // Several rows break two things at once to fix the order of the checks: the format comes
        // before the titles, so a foreign file is reported as no backup and not as a damaged one.
        QTest::newRow("other format and broken") << QByteArray("{\"format\": \"x\", \"items\": 5}") << BackupError::notABackup;
        QTest::newRow("no items") << QByteArray("{\"format\": \"korvel-library\", \"version\": 2}") << BackupError::corrupted;
        QTest::newRow("items not an array") << backupText("{}") << BackupError::corrupted;
        // One bad element refuses the whole file, even after a valid title; nothing is skipped.
        QTest::newRow("title not an object") << backupText("[" + title + ", 5]") << BackupError::corrupted;
        QTest::newRow("unknown type") << backupText("[{\"id\": \"a\", \"type\": \"book\", \"title\": \"A\", "
                                                    "\"addedAt\": \"2020-01-01T00:00:00Z\"}]")
                                      << BackupError::corrupted;
        QTest::newRow("no added date") << backupText("[{\"id\": \"a\", \"type\": \"movie\", \"title\": \"A\"}]")
                                       << BackupError::corrupted;
        QTest::newRow("lists not an array") << backupText("[" + title + "]", "{}") << BackupError::corrupted;
        QTest::newRow("list not an object") << backupText("[" + title + "]", "[\"l\"]") << BackupError::corrupted;
        QTest::newRow("list without id") << backupText("[" + title + "]", "[{\"name\": \"L\"}]") << BackupError::corrupted;
    }

    void refusesWhatIsNoReadableBackup()
    {
        QFETCH(QByteArray, text);
        QFETCH(BackupError, error);
        // A row that decodes without error also fails, because errorOf() throws then.
        QCOMPARE(errorOf(text), error);
    }

    void errorsHaveTheirTextForm()
    {
        // toString() and what() must give the same form, with the enumerator's name in brackets.
        // No row of the table above expects notText, so its name is checked only here.
        QCOMPARE(BackupException(BackupError::corrupted).toString(), QStringLiteral("BackupException(corrupted)"));
        QCOMPARE(QString::fromUtf8(BackupException(BackupError::notText).what()), QStringLiteral("BackupException(notText)"));
    }
};

// Runs with a QCoreApplication and so needs no display; QImage, which pictureBytes() uses, works
// without a GUI application. The .moc include has to follow because the Q_OBJECT class is defined
// in this source file.
QTEST_GUILESS_MAIN(BackupCodecTest)
#include "tst_backup_codec.moc"
