/*
 * Builds a library on a real database in a temporary folder, for tests that need stored titles and
 * live state. The bloc writes through the flaky repository, which forwards to the same SQLite
 * repository that addTitles uses directly, so a test can make removals fail while its own setup
 * still saves. Construction returns after both state holders have loaded, and teardown runs in the
 * opposite direction.
 */
#include "controls_fixture.h"

#include "core/database/app_database.h"
#include "core/storage/cover_storage.h"
#include "features/library/data/sqlite_library_repository.h"
#include "features/lists/data/sqlite_media_list_repository.h"

#include <stdexcept>

namespace korvel::test {

QCoro::Task<void> FlakyLibraryRepository::remove(QString id)
{
    if (failRemovals) {
        // Fails the way a real write does: later, on the database thread.
        co_await inner_->getAll();
        // The inner remove has not been called at this point, so the title stays stored.
        throw std::runtime_error("disk full");
    }
    co_await inner_->remove(std::move(id));
}

TitleLibrary::TitleLibrary()
{
    db = await(AppDatabase::open(dir.filePath(QStringLiteral("korvel.db"))));
    titles = std::make_shared<SqliteLibraryRepository>(db);
    flaky = std::make_shared<FlakyLibraryRepository>(titles);
    listStore = std::make_shared<SqliteMediaListRepository>(db);
    bloc = std::make_unique<LibraryBloc>(flaky, std::make_shared<SequentialIds>(),
                                         std::make_shared<FileCoverStorage>());
    lists = std::make_unique<MediaListsCubit>(listStore, std::make_shared<SequentialIds>());
    bloc->add(LibraryStarted{});
    lists->start();
    QVERIFY(waitUntil([this] { return bloc->state().isLoaded() && !lists->state().isLoading; }));
}

TitleLibrary::~TitleLibrary()
{
    // The state holders close first because they use the repositories, and the repositories are
    // disposed before the database they read from.
    bloc->close();
    lists->close();
    await(static_cast<SqliteLibraryRepository &>(*titles).dispose());
    await(static_cast<SqliteMediaListRepository &>(*listStore).dispose());
    await(db->close());
}

void TitleLibrary::addTitles(int count)
{
    QList<MediaItem> items;
    // Subtracting i makes later titles older: t1 gets 9,999,999 ms and t2 gets 9,999,998.
    for (int i = 1; i <= count; ++i)
        items.append(makeTitle(QStringLiteral("t%1").arg(i), QStringLiteral("Title %1").arg(i), 10'000'000 - i));
    await(titles->saveAll(items));
    waitForItems(count);
}

void TitleLibrary::waitForItems(qsizetype count)
{
    // The count is the library's total, not the number added.
    QVERIFY(waitUntil([&] { return bloc->state().items().size() == count; }));
}

MediaItem makeTitle(const QString &id, const QString &title, qint64 updatedMs, MediaType type)
{
    MediaItem item;
    item.id = id;
    item.title = title;
    item.type = type;
    item.addedAt = instantFromMillis(1'000'000);
    item.updatedAt = instantFromMillis(updatedMs);
    return item;
}

} // namespace korvel::test
