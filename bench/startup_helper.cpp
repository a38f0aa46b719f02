// What bench_startup prepares outside the runs it times, in a program of its
// own so that bench_startup itself loads nothing of ours:
//
//     startup_helper --fake-secret-service
//         the desktop keyring of the tests (unlocked), on the session bus
//     startup_helper --seed <count> <cache folder>
//         <count> titles in the library of KORVEL_DATA_DIR, each with a cover
//         of its own in its covers folder (the pictures kept in the cache
//         folder for the next library)
//     startup_helper --store-secret <entry> <text>
//         an entry in the keyring, under the data folder's service name
#include "core/async/task.h"
#include "core/database/app_database.h"
#include "core/storage/app_paths.h"
#include "core/storage/cover_storage.h"
#include "features/library/data/sqlite_library_repository.h"
#include "services/qt_secure_store.h"
#include "support/fake_keyring.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

using namespace korvel;

namespace {

// A picture of its own for title `number`, as a JPEG file; kept in `cache`
// for the next library.
QByteArray coverBytes(int number, const QString &cache)
{
    const QString path = QDir(cache).filePath(QStringLiteral("cover-%1.jpg").arg(number));
    QFile kept(path);
    if (kept.open(QIODevice::ReadOnly))
        return kept.readAll();
    QImage image(200, 300, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 200, 300);
    gradient.setColorAt(0, QColor::fromHsv((number * 37) % 360, 160, 200));
    gradient.setColorAt(1, QColor::fromHsv((number * 37 + 120) % 360, 200, 90));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    painter.setFont(QFont(QStringLiteral("Sans"), 28));
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(number));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    if (kept.open(QIODevice::WriteOnly))
        kept.write(bytes);
    return bytes;
}

int seed(int count, const QString &cache)
{
    QDir().mkpath(cache);
    FileCoverStorage covers;
    QList<MediaItem> items;
    static const QStringList words{QStringLiteral("Night"), QStringLiteral("River"), QStringLiteral("Glass"),
                                   QStringLiteral("Winter"), QStringLiteral("Letters"), QStringLiteral("Harbour"),
                                   QStringLiteral("Crown"), QStringLiteral("Silent"), QStringLiteral("Orchard")};
    for (int i = 0; i < count; ++i) {
        MediaItem item;
        item.id = QStringLiteral("title-%1").arg(i, 5, 10, QLatin1Char('0'));
        item.title = words[i % words.size()] + QLatin1Char(' ') + words[(i / words.size()) % words.size()]
                     + QStringLiteral(" number ") + QString::number(i);
        item.type = i % 3 == 0 ? MediaType::series : MediaType::movie;
        item.year = 1960 + i % 65;
        if (i % 4)
            item.rating = 1 + i % 10;
        item.addedAt = instantFromMillis(1'500'000'000'000 + qint64(i) * 86'400'000);
        item.updatedAt = instantFromMillis(1'700'000'000'000 - qint64(i) * 1000);
        item.overview = QStringLiteral("A description of the title, long enough to be a realistic first line.");
        item.cover = runBlocking(covers.store(coverBytes(i, cache), QStringLiteral(".jpg"), item.id));
        if (item.type == MediaType::series && i % 2)
            item.progress = WatchProgress{1 + i % 5, 1 + i % 12};
        if (item.type == MediaType::movie && i % 2)
            item.watchedAt = instantFromMillis(1'600'000'000'000);
        item.externalIds.insert(ExternalSource::tmdb, QString::number(1000 + i));
        items.append(item);
    }
    auto database = runBlocking(AppDatabase::open());
    {
        auto repository = std::make_shared<SqliteLibraryRepository>(database);
        runBlocking(repository->saveAll(items));
        runBlocking(repository->dispose());
    }
    runBlocking(database->close());
    return 0;
}

int storeSecret(const QString &entry, const QString &text)
{
    // The service name follows the data folder's canonical path.
    QDir().mkpath(AppPaths::dataDirectory());
    QtKeychainSecureStore store;
    runBlocking(store.write(entry, text));
    if (runBlocking(store.read(entry)) != text || !store.isPersistent()) {
        std::fprintf(stderr, "startup_helper: the keyring did not keep the entry\n");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (const std::optional<int> code = test::runFakeKeyringIfAsked(argc, argv))
        return *code;
    const QStringList arguments = [&] {
        QStringList list;
        for (int i = 1; i < argc; ++i)
            list << QString::fromLocal8Bit(argv[i]);
        return list;
    }();
    try {
        if (arguments.size() == 3 && arguments[0] == QLatin1String("--seed")) {
            QGuiApplication app(argc, argv);
            return seed(arguments[1].toInt(), arguments[2]);
        }
        if (arguments.size() == 3 && arguments[0] == QLatin1String("--store-secret")) {
            QCoreApplication app(argc, argv);
            return storeSecret(arguments[1], arguments[2]);
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "startup_helper: %s\n", error.what());
        return 1;
    }
    std::fprintf(stderr, "usage: startup_helper --fake-secret-service | --seed <count> <cache folder> | "
                         "--store-secret <entry> <text>\n");
    return 2;
}
