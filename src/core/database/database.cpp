#include "core/database/database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <sqlite3.h>

namespace korvel {

Database::Database(QObject *parent)
    : QObject(parent)
{
    worker_ = std::thread([this] { workerLoop(); });
}

Database::~Database()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (worker_.joinable())
        worker_.join();
    connection_.close();
}

void Database::post(std::function<void(SqlConnection &)> work)
{
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void Database::resumeOnOwner(std::coroutine_handle<> handle)
{
    // Resume the awaiting coroutine on the thread that owns this object (the
    // UI thread). If the database is gone by then, the waiter is dropped.
    QMetaObject::invokeMethod(this, [handle] { handle.resume(); }, Qt::QueuedConnection);
}

void Database::workerLoop()
{
    for (;;) {
        std::function<void(SqlConnection &)> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job(connection_);
    }
}

QCoro::Task<void> Database::open(QString path, std::function<void(SqlConnection &)> setup)
{
    co_await read([path, setup = std::move(setup)](SqlConnection &connection) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        connection.open(path);
        try {
            if (setup)
                setup(connection);
        } catch (...) {
            connection.close();
            throw;
        }
    });
    closed_ = false;
}

QCoro::Task<void> Database::close()
{
    if (closed_)
        co_return;
    closed_ = true;
    co_await read([](SqlConnection &connection) { connection.close(); });
}

} // namespace korvel
