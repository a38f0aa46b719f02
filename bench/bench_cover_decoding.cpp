// Covers that are small files of enormous pictures, offscreen: a backup with
// eight 8000 x 8000 HEIC covers imported, a backup with 32 PNG covers of
// 5600 x 5600 imported, and the eight HEIC covers then shown as grid tiles
// (eight requests at once, as a grid asks). For each step: wall time and
// the whole process's peak resident memory during the step (and its rise
// above the step's start).
//
//     QT_QPA_PLATFORM=offscreen build/bench/bench_cover_decoding [side]
#include "core/async/task.h"
#include "core/database/app_database.h"
#include "core/storage/cover_cache_manager.h"
#include "core/storage/cover_storage.h"
#include "core/time/clock.h"
#include "core/widgets/cover_image_provider.h"
#include "features/backup/data/library_backup_service.h"
#include "features/library/data/sqlite_library_repository.h"
#include "features/lists/data/sqlite_media_list_repository.h"
#include "support/heic_picture.h"
#include "support/process_memory.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQuickImageResponse>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstdio>

using namespace korvel;

namespace {

// The clock and the peak are both read here, so whatever the caller does between the end of its
// step and this call counts towards the step.
void report(const char *step, const QElapsedTimer &clock, const test::PeakMemory &memory)
{
    std::printf("%-34s %8.0f ms   process peak %6.0f MiB (+%5.0f MiB)\n", step, double(clock.nsecsElapsed()) / 1e6,
                memory.processPeakMiB(), memory.riseMiB());
}

QByteArray backupWith(const QByteArray &picture, const QByteArray &type, int covers)
{
    // The picture becomes a data URI, and base64 turns every 3 bytes into 4 characters. The same
    // URI goes into each item, so the backup text grows by the whole encoded picture for every
    // cover.
    const QByteArray uri = "data:" + type + ";base64," + picture.toBase64();
    QByteArray items;
    // Ids run t0, t1, t2 and so on, so items that share one picture are still separate titles.
    for (int i = 0; i < covers; ++i) {
        if (i > 0)
            items += ",\n";
        items += "{\"id\": \"t" + QByteArray::number(i) + "\", \"type\": \"movie\", \"title\": \"Title " + QByteArray::number(i)
            + "\", \"cover\": \"" + uri + "\", \"addedAt\": \"2020-01-01T00:00:00Z\"}";
    }
    return "{\"format\": \"korvel-library\", \"version\": 2, \"exportedAt\": \"2024-01-01T00:00:00Z\", \"items\": [" + items
        + "], \"lists\": []}";
}

// One flat colour compresses to a small file, while the decoded image needs 4 bytes a pixel: a
// side of 5600 makes 125,440,000 bytes, about 120 MiB.
QByteArray solidPng(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(QColor(90, 90, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Owns the whole storage stack for one run. The service shares the repositories and the cover
// storage, so it is built last.
struct Library {
    std::shared_ptr<Database> db;
    std::shared_ptr<SqliteLibraryRepository> titles;
    std::shared_ptr<SqliteMediaListRepository> lists;
    std::shared_ptr<FileCoverStorage> covers = std::make_shared<FileCoverStorage>();
    std::shared_ptr<LibraryBackupService> service;

    Library()
    {
        db = runBlocking(AppDatabase::open());
        titles = std::make_shared<SqliteLibraryRepository>(db);
        lists = std::make_shared<SqliteMediaListRepository>(db);
        service = std::make_shared<LibraryBackupService>(titles, lists, covers, SystemClock::shared());
    }
    // Each call blocks until it is done, and the order matters: the repositories work on the
    // database, so both are disposed before it is closed.
    ~Library()
    {
        runBlocking(titles->dispose());
        runBlocking(lists->dispose());
        runBlocking(db->close());
    }
};

void import(Library &library, const char *step, QByteArray file)
{
    // Taken before the file is moved into the import, since a moved-from byte array no longer
    // tells its size.
    const qsizetype size = file.size();
    // Made before the clock starts, so that setting up the memory measurement is not part of the
    // wall time.
    test::PeakMemory memory;
    QElapsedTimer clock;
    clock.start();
    // Replace mode drops what an earlier import left, so after the second import the library holds
    // the HEIC titles and not the PNG ones. Moving the file avoids keeping a second owner of its
    // bytes here during the measurement.
    const ImportSummary summary = runBlocking(library.service->importLibrary(std::move(file), ImportMode::replace));
    report(step, clock, memory);
    std::printf("%-34s %lld KiB file; %s\n", "", static_cast<long long>(size / 1024), qPrintable(summary.toString()));
}

} // namespace

int main(int argc, char **argv)
{
    // A platform chosen by the user wins. The variable must be set before QGuiApplication is
    // constructed, because the platform plugin is loaded there.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir data;
    qputenv("KORVEL_DATA_DIR", data.path().toUtf8());
    QGuiApplication app(argc, argv);
    // Line buffering brings each result out as its step ends, even when the output goes to a pipe
    // or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The argument changes the HEIC pictures only; the PNG side stays at 5600.
    const int side = argc > 1 ? std::atoi(argv[1]) : 8000;

    QElapsedTimer encoding;
    encoding.start();
    const std::optional<QByteArray> heic = test::encodedHeic(QSize(side, side), QColor(128, 128, 128));
    if (!heic) {
        std::fprintf(stderr, "this libheif cannot encode HEIC\n");
        return 1;
    }
    const QByteArray png = solidPng(5600);
    std::printf("encoded a %d x %d HEIC of %lld bytes and a 5600 x 5600 PNG of %lld bytes in %.1f s; resident %ld MiB\n",
                side, side, static_cast<long long>(heic->size()), static_cast<long long>(png.size()),
                double(encoding.nsecsElapsed()) / 1e9, test::processStatusKiB("VmRSS:") / 1024);

    // Declared after the application object and so destroyed before it, which lets the blocking
    // calls in the destructor still run under a live application.
    Library library;
    import(library, "import: 32 PNG of 5600 x 5600", backupWith(png, "image/png", 32));
    // A single arg fills both %1 places: a side of 8000 gives "8 HEIC of 8000 x 8000".
    const QString label = QStringLiteral("import: 8 HEIC of %1 x %1").arg(side);
    import(library, qPrintable(label), backupWith(*heic, "image/heic", 8));

    // The library's grid: every tile asks for its cover at once.
    CoverImageProvider provider(FileCoverStorage::defaultCoversDirectory(), &CoverCacheManager::instance());
    // Loaded before the clock starts, so the grid step does not include the database query.
    const QList<MediaItem> titles = runBlocking(library.titles->getAll());
    {
        test::PeakMemory memory;
        QElapsedTimer clock;
        clock.start();
        // The responses are owned here and must live until their errors are read. The spies are
        // declared later, so they are destroyed first.
        std::vector<std::unique_ptr<QQuickImageResponse>> responses;
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (const MediaItem &item : titles) {
            // An image provider gets its id without the scheme, the provider name and the leading
            // slash. The provider is called directly here, so the source URL has to be cut down by
            // hand in the same way.
            const QString id = coverImageSource(item.cover->toString(), true, 0.08).toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1);
            responses.emplace_back(provider.requestImageResponse(id, QSize(141, 212)));
            spies.push_back(std::make_unique<QSignalSpy>(responses.back().get(), &QQuickImageResponse::finished));
        }
        int shown = 0;
        for (size_t i = 0; i < responses.size(); ++i) {
            // A response may finish while an earlier one is awaited. Its spy then already holds
            // the signal, and wait would sit there for another one, so the spy is checked first.
            // After ten minutes without an answer the loop ends and the remaining tiles are not
            // counted.
            if (spies[i]->isEmpty() && !spies[i]->wait(600'000))
                break;
            shown += responses[i]->errorString().isEmpty() ? 1 : 0;
        }
        report(qPrintable(QStringLiteral("grid: %1 tiles of those covers").arg(titles.size())), clock, memory);
        std::printf("%-34s %d of %lld shown\n", "", shown, static_cast<long long>(titles.size()));
    }
    return 0;
}
