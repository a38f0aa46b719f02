#pragma once

#include "core/database/database.h"

#include <QString>
#include <memory>
#include <stdexcept>
#include <vector>

namespace korvel {

// The file was written by a newer version of the program: its schema is
// unknown here, so it is neither read nor written.
class NewerDatabaseException : public std::runtime_error {
public:
    NewerDatabaseException(int found, int known);
    int found() const { return found_; }
    int known() const { return known_; }

private:
    int found_;
    int known_;
};

// The library database: schema version 7, reached by seven migration steps,
// with triggers that record every local change in sync_outbox.
class AppDatabase {
public:
    static constexpr int version = 7;

    // Opens (or creates) the database at `path`, default the data directory.
    static QCoro::Task<std::shared_ptr<Database>> open(QString path = {});

    // "korvel.db" in the application data directory, created when missing.
    static QString defaultDatabasePath();

    // Runs `action` in one transaction with change tracking switched off.
    template <class F>
    static auto untracked(Database &db, F action) -> QCoro::Task<std::invoke_result_t<F, SqlConnection &>>
    {
        return db.transaction([action = std::move(action)](SqlConnection &connection) mutable {
            return runUntracked(connection, action);
        });
    }

    // For code already inside a transaction on the worker. The flag is back
    // at 0 on every way out: a caller may catch the action's failure and
    // still commit, and a flag left at 1 would hide every later local change
    // from the outbox.
    template <class F>
    static auto runUntracked(SqlConnection &connection, F &action) -> std::invoke_result_t<F, SqlConnection &>
    {
        connection.exec("UPDATE sync_control SET applying = 1");
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F, SqlConnection &>>) {
                action(connection);
                connection.exec("UPDATE sync_control SET applying = 0");
            } else {
                auto result = action(connection);
                connection.exec("UPDATE sync_control SET applying = 0");
                return result;
            }
        } catch (...) {
            // Harmless when SQLite has already rolled the transaction back.
            try {
                connection.exec("UPDATE sync_control SET applying = 0");
            } catch (...) {
            }
            throw;
        }
    }

    // Configure and migrate a freshly opened connection (runs on the worker).
    // A file of a newer version throws NewerDatabaseException untouched.
    static void prepare(SqlConnection &connection);

    // The statements of the steps from `from` (inclusive) to `to` (exclusive).
    static std::vector<QByteArray> migrationStatements(int from, int to);
    static std::vector<QByteArray> outboxTriggers(const char *table, const char *collection, const char *recordId,
                                                  std::vector<const char *> events = {});
};

} // namespace korvel
