#pragma once

#include "core/database/app_database.h"
#include "core/id/id_generator.h"
#include "features/library/domain/media_item.h"
#include "support/test_support.h"

#include <atomic>
#include <memory>

namespace korvel {
// Readable values in QCOMPARE failures.
inline char *toString(const MediaItem &item)
{
    return qstrdup(item.toString().toUtf8().constData());
}
} // namespace korvel

namespace korvel::test {

// A real database in a private data directory, with helpers to look at it
// from the test.
class LibraryDb {
public:
    LibraryDb();
    ~LibraryDb();

    std::shared_ptr<Database> db;

    // Result of a one-value SELECT, with an optional text parameter.
    qint64 scalar(const char *sql, const QString &param = {});
    QString text(const char *sql, const QString &param = {});
    // Makes every write of a title named `title` fail inside its transaction.
    void failWritesOfTitle(const QString &title);
    // Counts full loads of the title table and of the list table from now on.
    void countLoads();
    int titleLoads() const { return counters_->titles.load(); }
    int listLoads() const { return counters_->lists.load(); }

    struct Counters {
        std::atomic<int> titles{0};
        std::atomic<int> lists{0};
    };

private:
    TempDataDir dir_;
    std::shared_ptr<Counters> counters_ = std::make_shared<Counters>();
};

// Titles with predictable fields; dates are milliseconds since 1970.
MediaItem makeItem(const QString &id, const QString &title = QStringLiteral("Title"), qint64 addedMs = 1'000'000,
                   qint64 updatedMs = 1'000'000, MediaType type = MediaType::movie);

// Sequential ids "id-1", "id-2", ...
class SequentialIds final : public IdGenerator {
public:
    QString generate() override { return QStringLiteral("id-%1").arg(++next); }
    int next = 0;
};

} // namespace korvel::test
