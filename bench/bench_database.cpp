// Round trip UI thread -> database worker -> UI thread, and opening an
// existing version-7 database with 10,000 titles.
#include "core/async/task.h"
#include "core/database/app_database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace korvel;

namespace {

// Sorts its own copy, so the caller's values keep their order. The vector must not be empty; an
// even count gives the upper middle value, index 1000 of 2000.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The index is p times the count, cut to a whole number: 0.99 of 2000 values is index 1980. The
// limit matters for p = 1, which would otherwise point one past the end.
double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * values.size()))];
}

void populate(Database &db, int titles)
{
    // One transaction covers all rows, so filling the database costs one commit and not one for
    // every insert.
    runBlocking(db.transaction([titles](SqlConnection &c) {
        const QString overview = QString(500, QLatin1Char('o'));
        for (int i = 0; i < titles; ++i) {
            // The counter is padded to 12 digits, so title 42 ends in 000000000042. The round-trip
            // query in main asks for exactly that id.
            const QString id = QStringLiteral("0190a1b2-0000-7000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
            auto s = c.prepare("INSERT INTO media_items (id, type, title, year, cover, progress_season, progress_episode, "
                               "added_at, watched_at, updated_at, rating, note, overview) "
                               "VALUES (?, 'series', ?, 2000, NULL, 1, 2, ?, NULL, ?, 7, ?, ?)");
            s.bindAll(id, QStringLiteral("Title %1").arg(i), qint64(1700000000000 + i), qint64(1700000000000 + i),
                      QStringLiteral("A note for %1").arg(i), overview);
            s.run();
            auto e = c.prepare("INSERT INTO media_external_ids (media_id, source, external_id) VALUES (?, 'tmdb', ?)");
            e.bindAll(id, QStringLiteral("tv/%1").arg(i));
            e.run();
        }
    }));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("korvel.db"));

    {
        // The scope ends with the database closed and its pointer released, so the openings timed
        // below start from a finished file.
        auto db = runBlocking(AppDatabase::open(path));
        populate(*db, 10000);

        std::vector<double> trips;
        for (int i = 0; i < 2000; ++i) {
            QElapsedTimer timer;
            timer.start();
            // The lambda runs on the database worker while this thread waits for its answer.
            // Preparing the statement is part of every trip.
            const QString title = runBlocking(db->read([](SqlConnection &c) {
                auto s = c.prepare("SELECT title FROM media_items WHERE id = ?");
                s.bind(1, QStringLiteral("0190a1b2-0000-7000-8000-000000000042"));
                return s.step() ? s.text(0) : QString();
            }));
            // Recorded before the result is checked, so the check costs no measured time. An empty
            // title means that the row was not found.
            trips.push_back(timer.nsecsElapsed() / 1e6);
            if (title.isEmpty())
                return 1;
        }
        std::printf("round trip (one-row read, 2000 runs): median %.3f ms, p99 %.3f ms\n", median(trips),
                    percentile(trips, 0.99));
        runBlocking(db->close());
    }

    std::vector<double> opens;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer timer;
        timer.start();
        auto db = runBlocking(AppDatabase::open(path));
        opens.push_back(timer.nsecsElapsed() / 1e6);
        // Closing lies outside the measured time, but it has to happen before the next round opens
        // the file again.
        runBlocking(db->close());
    }
    std::printf("open existing v7 database with 10,000 titles (20 runs): median %.2f ms, max %.2f ms\n", median(opens),
                *std::max_element(opens.begin(), opens.end()));
    return 0;
}
