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

// Runs a task to completion and rethrows its failure. (QCoro::waitFor, and
// with it test::await, never returns when the task throws.)
template <class T>
T settle(QCoro::Task<T> &&task, int timeoutMs = 10000)
{
    struct Outcome {
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
        std::exception_ptr error;
        bool done = false;
    };
    auto outcome = std::make_shared<Outcome>();
    auto run = [](QCoro::Task<T> task, std::shared_ptr<Outcome> out) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                out->value.emplace(true);
            } else {
                out->value.emplace(co_await std::move(task));
            }
        } catch (...) {
            out->error = std::current_exception();
        }
        out->done = true;
    };
    run(std::move(task), outcome);
    if (!outcome->done && !waitUntil([&] { return outcome->done; }, timeoutMs))
        throw std::runtime_error("task did not finish");
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}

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
