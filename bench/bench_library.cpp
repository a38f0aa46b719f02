// Library data layer timings with 10,000 titles and 50 lists holding 20,000
// memberships: loading all titles, one save until the state holder shows it,
// the UI thread's work per publication, and the memory the loaded state needs.

#include "app/app_bloc_observer.h"
#include "core/database/app_database.h"
#include "core/id/id_generator.h"
#include "core/storage/cover_storage.h"
#include "features/library/data/sqlite_library_repository.h"
#include "features/library/presentation/library_bloc.h"
#include "features/lists/data/sqlite_media_list_repository.h"
#include "support/process_memory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QCoroTask>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <sqlite3.h>

using namespace korvel;

namespace {

constexpr int titleCount = 10'000;
constexpr int listCount = 50;
// 50 lists of 400 entries make the 20,000 memberships.
constexpr int membershipsPerList = 400;
// An odd number, so the median is the true middle value, index 12 of 25.
constexpr int runs = 25;

// Lets the bloc be built without any picture or disk access: storing answers with an address made
// from the id, reading finds nothing and removing does nothing.
class NoCovers final : public CoverStorage {
public:
    QCoro::Task<QUrl> store(QByteArray, QString, QString id) override { co_return QUrl(QStringLiteral("file:///c/") + id); }
    QCoro::Task<std::optional<QByteArray>> read(QUrl) override { co_return std::nullopt; }
    QCoro::Task<void> remove(QUrl) override { co_return; }
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Turns nanoseconds into milliseconds: 1,500,000 gives 1.5.
double ms(qint64 nanos)
{
    return double(nanos) / 1e6;
}

// Sleeps until events arrive and tests the condition after handling them. The condition must
// therefore become true through an event on this thread; there is no time limit, so one that never
// does blocks for good.
template <class F>
void spinUntil(F done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Builds the same texts, numbers and times on every run, so that results can be compared between
// runs.
QList<MediaItem> makeTitles()
{
    const QString overviewBase = QStringLiteral(
        "A quiet drama about a family who run a small cinema in a harbour town, told across three summers. ");
    QString overview;
    while (overview.size() < 500)
        overview += overviewBase;
    overview.truncate(500);
    QList<MediaItem> items;
    items.reserve(titleCount);
    for (int i = 0; i < titleCount; ++i) {
        MediaItem item;
        // The time part of each id is one millisecond after the last, so ids follow the order of
        // the titles.
        item.id = UuidIdGenerator::v7(1'700'000'000'000 + i);
        // Every third title is a series, 3,334 of the 10,000, and only those get progress below.
        item.type = i % 3 == 0 ? MediaType::series : MediaType::movie;
        item.title = QStringLiteral("Title number %1").arg(i);
        item.year = 1950 + i % 75;
        item.cover = QUrl(QStringLiteral("https://image.tmdb.example/t/p/w500/%1.jpg").arg(i));
        if (item.type == MediaType::series)
            item.progress = WatchProgress{1 + i % 5, 1 + i % 12};
        item.rating = 1 + i % 10;
        item.note = QStringLiteral("Seen with friends, number %1 of the list.").arg(i);
        item.overview = overview;
        item.externalIds.insert(ExternalSource::tmdb, QStringLiteral("movie/%1").arg(100'000 + i));
        // Every second title has a second external id, which makes 15,000 in all.
        if (i % 2 == 0)
            item.externalIds.insert(ExternalSource::tvdb, QString::number(500'000 + i));
        // Titles are a minute apart and each is updated an hour after it was added. No two share
        // an update time, so sorting by it has no ties, and the title with the highest index is
        // the newest.
        item.addedAt = instantFromMillis(1'600'000'000'000 + qint64(i) * 60'000);
        item.updatedAt = item.addedAt + std::chrono::hours(1);
        items.append(item);
    }
    return items;
}

// The same rows read with the bare C API on the calling thread, touching
// every column; `sorted` adds the ORDER BY that getAll does in C++ instead.
double rawRead(const QString &path, bool sorted)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *ids = nullptr;
    sqlite3_stmt *rows = nullptr;
    // Both statements are prepared once, outside the timed loop, so the times cover only stepping
    // through the rows and reading them.
    sqlite3_prepare_v2(db, "SELECT media_id, source, external_id FROM media_external_ids", -1, &ids, nullptr);
    const char *plain = "SELECT id, type, title, year, cover, progress_season, progress_episode, watched_at, rating, "
                        "note, overview, added_at, updated_at FROM media_items";
    const char *ordered = "SELECT id, type, title, year, cover, progress_season, progress_episode, watched_at, rating, "
                          "note, overview, added_at, updated_at FROM media_items ORDER BY updated_at DESC, added_at DESC";
    sqlite3_prepare_v2(db, sorted ? ordered : plain, -1, &rows, nullptr);
    std::vector<double> times;
    // Gathers something from every column, so that none of the reads can be left out.
    size_t checksum = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        while (sqlite3_step(ids) == SQLITE_ROW) {
            for (int c = 0; c < 3; ++c)
                checksum += size_t(sqlite3_column_bytes(ids, c)) + (sqlite3_column_text(ids, c) ? 1 : 0);
        }
        // Rewinds the statement; without it the next run could not count on starting from the
        // first row.
        sqlite3_reset(ids);
        while (sqlite3_step(rows) == SQLITE_ROW) {
            for (int c = 0; c < 13; ++c) {
                // Text is fetched as text and everything else as an integer. A NULL column, such
                // as the progress of a movie, reads as 0.
                if (sqlite3_column_type(rows, c) == SQLITE_TEXT)
                    checksum += size_t(sqlite3_column_bytes(rows, c)) + (sqlite3_column_text(rows, c) ? 1 : 0);
                else
                    checksum += size_t(sqlite3_column_int64(rows, c));
            }
        }
        sqlite3_reset(rows);
        times.push_back(ms(timer.nsecsElapsed()));
    }
    sqlite3_finalize(ids);
    sqlite3_finalize(rows);
    sqlite3_close(db);
    if (checksum == 0)
        std::printf("(empty read)\n");
    return median(times);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Set before the bloc is created, so the observer is in place for its first event.
    setGlobalStateObserver(std::make_shared<AppBlocObserver>());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("korvel.db"));

    auto database = QCoro::waitFor(AppDatabase::open(path));
    auto titles = std::make_shared<SqliteLibraryRepository>(database);
    auto lists = std::make_shared<SqliteMediaListRepository>(database);

    const QList<MediaItem> items = makeTitles();
    QCoro::waitFor(titles->saveAll(items));
    QList<MediaList> made;
    for (int l = 0; l < listCount; ++l) {
        MediaList list;
        list.id = QStringLiteral("list-%1").arg(l);
        list.name = QStringLiteral("List %1").arg(l);
        list.createdAt = list.updatedAt = instantFromMillis(1'700'000'000'000);
        for (int m = 0; m < membershipsPerList; ++m) {
            // Within a list the index rises by 7 and spans at most 399 * 7 = 2793, less than the
            // number of titles, so no title appears twice. List 1, entry 2 gives 197 + 14 = 211;
            // the modulo brings later lists back to the start.
            const int index = (l * 197 + m * 7) % titleCount;
            list.entries.append(MediaListEntry{items[index].id, instantFromMillis(1'700'000'000'000 + m)});
        }
        made.append(list);
    }
    QCoro::waitFor(lists->saveAll(made));
    // Counted in the database and not from the constants, so the printed figure is what was really
    // stored.
    const qint64 memberships = QCoro::waitFor(database->read([](SqlConnection &c) {
        auto s = c.prepare("SELECT COUNT(*) FROM media_list_entries");
        s.step();
        return s.integer(0);
    }));
    std::printf("data: %d titles, %d lists, %lld memberships\n", titleCount, listCount, memberships);

    // 1. getAll: from the call until the list is ready on this thread.
    {
        QCoro::waitFor(titles->getAll()); // warm the page cache
        std::vector<double> times;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            const QList<MediaItem> all = QCoro::waitFor(titles->getAll());
            times.push_back(ms(timer.nsecsElapsed()));
            // A wrong count is only reported; the run goes on and its time still enters the
            // median.
            if (all.size() != titleCount)
                std::printf("wrong count %lld\n", qlonglong(all.size()));
        }
        // Opens its own connection to the same file, so the raw reads cover the rows saved above.
        // The plain variant leaves sorting out, the second one lets SQLite do it.
        const double raw = rawRead(path, false);
        const double rawSorted = rawRead(path, true);
        const double load = median(times);
        std::printf("getAll to a ready QList<MediaItem> (median of %d): %.1f ms (target < 60)\n", runs, load);
        std::printf("raw sqlite3 read of the same rows: %.1f ms; ratio %.1fx (with ORDER BY in SQL: %.1f ms, %.1fx)\n",
                    raw, load / raw, rawSorted, load / rawSorted);
    }

    // 2. and 3. One save until the new state, and the UI thread's share.
    {
        LibraryBloc bloc(titles, std::make_shared<UuidIdGenerator>(), std::make_shared<NoCovers>());
        // Listeners run in subscription order: one before and one after the
        // state holder bracket its work on this thread.
        QElapsedTimer clock;
        // All callbacks read this one clock, so their stamps can be subtracted from each other.
        clock.start();
        // The end stamp doubles as a flag: 0 means that no publication has come through since it
        // was last reset.
        qint64 deliveryStart = 0;
        qint64 deliveryEnd = 0;
        Subscription before = titles->watchAll({[&](const QList<MediaItem> &) { deliveryStart = clock.nsecsElapsed(); }, {}, {}});
        // The bracket depends on the order of these three statements. The bloc's own subscription
        // has to fall between the two listeners, or its work would lie outside the measured span.
        bloc.add(LibraryStarted{});
        Subscription after = titles->watchAll({[&](const QList<MediaItem> &) { deliveryEnd = clock.nsecsElapsed(); }, {}, {}});
        // Waits out the first publication, so the initial load does not leak into the first
        // measured save.
        spinUntil([&] { return bloc.state().isLoaded() && deliveryEnd > 0; });

        std::vector<double> saves;
        std::vector<double> changedBusy;
        bool changed = false;
        qint64 changedAt = 0;
        // Notes when the state changed. If one save changes it more than once, the last time
        // before the wait ends counts.
        QObject::connect(&bloc, &StateHolder::changed, [&] {
            changed = true;
            changedAt = clock.nsecsElapsed();
        });
        for (int run = 0; run < runs; ++run) {
            // Picks positions 0, 37, 74 up to 888, so the titles come from different places in the
            // list.
            const QString id = bloc.state().items().at(run * 37).id;
            // Both marks are cleared before the event is added; left over from the previous run,
            // they would end the wait at once.
            changed = false;
            deliveryEnd = 0;
            const qint64 start = clock.nsecsElapsed();
            // The new rating always differs from the old one, so each save is a real change: 4
            // becomes 5, and 10 wraps round to 1.
            bloc.add(LibraryRatingChanged{id, 1 + (bloc.state().itemById(id)->rating.value_or(1) % 10)});
            // All three are needed: the state has changed, the last listener has been called and
            // the bloc is idle. Otherwise the rest of this save could run into the next
            // measurement.
            spinUntil([&] { return changed && deliveryEnd > 0 && !bloc.isProcessing(); });
            // The first figure runs from adding the event to the new state; the second covers only
            // the time between the two listeners on this thread.
            saves.push_back(ms(changedAt - start));
            changedBusy.push_back(ms(deliveryEnd - deliveryStart));
        }
        std::printf("save of one title until the new LibraryState (median): %.1f ms (target < 80)\n", median(saves));
        std::printf("UI thread per publication, one title moved to the top (median): %.2f ms, max %.2f ms (target <= 8)\n",
                    median(changedBusy), *std::max_element(changedBusy.begin(), changedBusy.end()));

        // A publication that changes nothing compares all 10,000 titles.
        std::vector<double> sameBusy;
        for (int run = 0; run < runs; ++run) {
            // Cleared before the call, because the publication may already arrive while the next
            // line waits. The spin after it then returns at once.
            deliveryEnd = 0;
            QCoro::waitFor(titles->notifyChanged());
            spinUntil([&] { return deliveryEnd > 0; });
            sameBusy.push_back(ms(deliveryEnd - deliveryStart));
        }
        std::printf("UI thread per publication, nothing changed (median): %.2f ms, max %.2f ms\n", median(sameBusy),
                    *std::max_element(sameBusy.begin(), sameBusy.end()));
        // Closed while the repository is still open, since the titles are disposed only at the end
        // of main.
        bloc.close();
    }

    // 4. Resident memory of the loaded state (a fresh repository, so nothing
    // is shared with an earlier load).
    {
        auto fresh = std::make_shared<SqliteLibraryRepository>(database);
        // The result is thrown away. This load lets the new repository and the allocator grow
        // first, so that growth is not counted as part of the state.
        QCoro::waitFor(fresh->getAll());
        // Hands free heap pages back to the system. Otherwise the state could be placed in pages
        // that are already resident, and the difference would come out too small.
        malloc_trim(0);
        const long before = test::processStatusKiB("VmRSS:");
        LibraryState state = LibraryState::loaded(QCoro::waitFor(fresh->getAll()));
        // Returns what the load needed only for a while, so the second reading shows what the
        // state itself keeps. The state is still used below and therefore alive at this point.
        malloc_trim(0);
        const long after = test::processStatusKiB("VmRSS:");
        std::printf("resident memory of the %lld-title state: %.1f MB (target < 40)\n", qlonglong(state.items().size()),
                    double(after - before) / 1024.0);
    }

    // The repositories use the database, so they are disposed before it is closed.
    QCoro::waitFor(titles->dispose());
    QCoro::waitFor(lists->dispose());
    QCoro::waitFor(database->close());
    return 0;
}
