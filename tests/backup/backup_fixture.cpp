// The backup tests use the same database fixture as the library tests.
#include "../library/library_fixture.cpp"

#include "backup_fixture.h"

#include "support/gif_picture.h"

#include <QBuffer>

namespace korvel::test {

QByteArray pictureBytes(const char *format, QSize size, QColor colour)
{
    // RGB32 has no alpha channel, so the fill is opaque. The buffer writes straight into `bytes`,
    // which needs no copying out after save().
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray gifBytes()
{
    static const unsigned char gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00,
                                        0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x00,
                                        0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02,
                                        0x44, 0x01, 0x00, 0x3b};
    // The size is passed because the table has zero bytes: read as a C string, the data would end
    // at the first of them.
    return QByteArray(reinterpret_cast<const char *>(gif), sizeof(gif));
}

QByteArray largeGif(QSize size)
{
    // 128 grey levels, the pixels as literal codes of 8 bits: a clear code
    // every 100 pixels keeps the code table from growing past them.
    constexpr int minimumCodeSize = 7;
    // The control codes follow the pixel values 0 to 127: clear is 128 and end is 129, so the
    // first free table entry is 130. The 100 codes after a clear add at most 99 entries, up to
    // 228, which still fits 8 bits.
    constexpr int clear = 1 << minimumCodeSize;
    constexpr int end = clear + 1;
    QByteArray palette;
    for (int i = 0; i < 128; ++i)
        palette += QByteArray(3, char(i * 2));

    QByteArray data;
    quint32 bits = 0;
    int count = 0;
    // Packs codes lowest bit first: a new code goes above the `count` bits still waiting, and full
    // bytes leave from the bottom. At 8 bits a code, each call adds one byte and leaves `count` at
    // 0.
    const auto code = [&](int value) {
        bits |= quint32(value) << count;
        count += minimumCodeSize + 1;
        while (count >= 8) {
            data += char(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    };
    const int pixels = size.width() * size.height();
    for (int i = 0; i < pixels; ++i) {
        if (i % 100 == 0)
            code(clear);
        // For width 200, pixel 1 gets 7 and pixel 200, the first of the second row, gets (1400 +
        // 13) % 128 = 5. The modulo keeps values below the clear code.
        code((i * 7 + i / size.width() * 13) % 128);
    }
    code(end);
    if (count > 0)
        data += char(bits & 0xFF);
    return gifPicture(size, palette, minimumCodeSize, data);
}

// Both repositories share the one database, and the service gets the same objects the tests reach
// through the fields. `clock` must stay declared before `service`, which takes it during
// construction.
BackupLibrary::BackupLibrary()
    : library(std::make_shared<SqliteLibraryRepository>(db.db))
    , listStore(std::make_shared<SqliteMediaListRepository>(db.db))
    , covers(std::make_shared<FileCoverStorage>())
    , service(std::make_shared<LibraryBackupService>(library, listStore, covers, clock))
{
}

QUrl BackupLibrary::storeCover(const QString &id, const QByteArray &bytes, const QString &extension)
{
    return settle(covers->store(bytes, extension, id));
}

void BackupLibrary::put(const QList<MediaItem> &items)
{
    settle(library->saveAll(items));
}

void BackupLibrary::putLists(const QList<MediaList> &lists)
{
    settle(listStore->saveAll(lists));
}

QList<MediaItem> BackupLibrary::titles()
{
    return settle(library->getAll());
}

QList<MediaList> BackupLibrary::lists()
{
    return settle(listStore->getAll());
}

std::optional<MediaItem> BackupLibrary::title(const QString &id)
{
    for (const MediaItem &item : titles()) {
        if (item.id == id)
            return item;
    }
    return std::nullopt;
}

QString BackupLibrary::coversDirectory() const
{
    return FileCoverStorage::defaultCoversDirectory();
}

QStringList BackupLibrary::coverFiles() const
{
    // Hidden files are listed too, so a leftover dot file also shows up in a test's comparison.
    QStringList names = QDir(coversDirectory()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

MediaItem fullItem(const QString &id, const QString &title)
{
    MediaItem item = makeItem(id, title, 1'600'000'000'123, 1'700'000'000'456, MediaType::series);
    item.year = 2019;
    item.cover = QUrl(QStringLiteral("https://image.tmdb.org/t/p/w500/abc.jpg"));
    item.progress = WatchProgress{2, 7};
    // The 789 microseconds lie below a millisecond, so a round trip that keeps only milliseconds
    // gives a different item.
    item.watchedAt = instantFromMillis(1'650'000'000'000) + std::chrono::microseconds(789);
    item.rating = 7;
    item.note = QStringLiteral("Note with ümlauts, \"quotes\" and a\nline break");
    item.overview = QStringLiteral("A description 日本語");
    item.externalIds.insert(ExternalSource::tmdb, QStringLiteral("tv/1399"));
    item.externalIds.insert(ExternalSource::tvdb, QStringLiteral("121361"));
    return item;
}

QByteArray backupText(const QByteArray &items, const QByteArray &lists, const QByteArray &version)
{
    // The arguments go in as raw JSON, unquoted and unchecked, so a test can pass 2.5, a quoted
    // "3" or a broken array.
    return "{\"format\": \"korvel-library\", \"version\": " + version
        + ", \"exportedAt\": \"2026-03-05T10:00:00.000Z\", \"items\": " + items + ", \"lists\": " + lists + "}";
}

} // namespace korvel::test
