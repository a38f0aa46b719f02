#pragma once

#include "core/database/sql.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

namespace korvel {

// The one SQLite connection of the process, owned by a dedicated worker
// thread. The UI thread hands it jobs and awaits their results; jobs run one
// at a time in submission order, so a transaction never interleaves with any
// other statement. Job bodies are plain synchronous functions. A job waits
// for a lock another program holds only until its own wait is over, counted
// from when it was handed over: waiting in line behind a job that waited as
// well does not make it wait again.
class Database : public QObject {
    Q_OBJECT
public:
    explicit Database(QObject *parent = nullptr);
    ~Database() override;

    // Opens the file on the worker; `setup` runs right after (configuration
    // and migrations). On failure the connection is closed and the error thrown.
    QCoro::Task<void> open(QString path, std::function<void(SqlConnection &)> setup = {});
    QCoro::Task<void> close();
    bool isClosed() const { return closed_; }
    // Found when opening: the file, or its folder, cannot be written, so no
    // change will be saved.
    bool isReadOnly() const { return readOnly_; }

    // Runs `job(connection)` on the worker outside a transaction.
    template <class F>
    auto read(F job) -> QCoro::Task<std::invoke_result_t<F, SqlConnection &>>
    {
        using R = std::invoke_result_t<F, SqlConnection &>;
        co_return co_await Job<R>(this, std::function<R(SqlConnection &)>(std::move(job)));
    }

    // Runs `job(connection)` in one transaction; any exception rolls it back.
    template <class F>
    auto transaction(F job) -> QCoro::Task<std::invoke_result_t<F, SqlConnection &>>
    {
        using R = std::invoke_result_t<F, SqlConnection &>;
        std::function<R(SqlConnection &)> body = [job = std::move(job)](SqlConnection &connection) mutable -> R {
            return inTransaction(connection, job);
        };
        co_return co_await Job<R>(this, std::move(body));
    }

    template <class F>
    static auto inTransaction(SqlConnection &connection, F &job, const char *begin = "BEGIN IMMEDIATE")
        -> std::invoke_result_t<F, SqlConnection &>
    {
        connection.exec(begin);
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F, SqlConnection &>>) {
                job(connection);
                connection.exec("COMMIT");
            } else {
                auto result = job(connection);
                connection.exec("COMMIT");
                return result;
            }
        } catch (...) {
            if (connection.inTransaction()) {
                try {
                    connection.exec("ROLLBACK");
                } catch (...) {
                }
            }
            throw;
        }
    }

private:
    template <class R>
    struct Job {
        Database *database;
        std::function<R(SqlConnection &)> body;
        std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> result{};
        std::exception_ptr error;

        Job(Database *db, std::function<R(SqlConnection &)> fn)
            : database(db)
            , body(std::move(fn))
        {
        }
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            database->post([this, handle](SqlConnection &connection) {
                try {
                    if constexpr (std::is_void_v<R>)
                        body(connection);
                    else
                        result.emplace(body(connection));
                } catch (...) {
                    error = std::current_exception();
                }
                database->resumeOnOwner(handle);
            });
        }
        R await_resume()
        {
            if (error)
                std::rethrow_exception(error);
            if constexpr (!std::is_void_v<R>)
                return std::move(*result);
        }
    };

    void post(std::function<void(SqlConnection &)> work);
    void resumeOnOwner(std::coroutine_handle<> handle);
    void workerLoop();

    struct Queued {
        std::function<void(SqlConnection &)> work;
        std::chrono::steady_clock::time_point submitted;
    };

    SqlConnection connection_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Queued> jobs_;
    bool stopping_ = false;
    bool closed_ = false;
    bool readOnly_ = false;
    std::thread worker_;
};

} // namespace korvel
