#include "core/database/database.h"

#include "core/storage/storage_failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <sqlite3.h>
#include <sys/stat.h>

namespace korvel {

namespace {

[[noreturn]] void notAFile(const QString &file)
{
    throw StorageError(QStringLiteral("%1 is not an ordinary file").arg(file).toStdString(),
                       StorageFailure{StorageProblem::notAFile, file, {}});
}

// Before SQLite opens anything: the database and its companion files must
// each be an ordinary file or absent. SQLite would read a pipe at any of
// them for good (a journal it finds at its first read), and tell of a
// device only by a wrong reason ("Illegal seek", "disk I/O error"). The
// database may be reached through a link (SQLite keeps its companions
// beside the file the link leads to); its companions are SQLite's own and
// are never written through one.
void checkDatabaseFiles(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode))
        notAFile(path);
    QStringList bases{path};
    const QString resolved = QFileInfo(path).canonicalFilePath();
    if (!resolved.isEmpty() && resolved != QFileInfo(path).absoluteFilePath())
        bases << resolved;
    for (const QString &base : std::as_const(bases)) {
        for (const char *suffix : {"-journal", "-wal", "-shm"}) {
            const QString companion = base + QLatin1String(suffix);
            if (::lstat(QFile::encodeName(companion).constData(), &status) == 0 && !S_ISREG(status.st_mode))
                notAFile(companion);
        }
    }
}

} // namespace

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
        jobs_.push_back(Queued{std::move(work), std::chrono::steady_clock::now()});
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
    using namespace std::chrono;
    // However long a job stood in line, it still tries a moment for a lock
    // that is about to go.
    constexpr milliseconds leastWait(100);
    for (;;) {
        Queued job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        connection_.setBusyDeadline(std::max(job.submitted + milliseconds(SqlConnection::busyTimeoutMs),
                                             steady_clock::now() + leastWait));
        job.work(connection_);
    }
}

QCoro::Task<void> Database::open(QString path, std::function<void(SqlConnection &)> setup)
{
    bool readOnly = false;
    co_await read([path, setup = std::move(setup), &readOnly](SqlConnection &connection) {
        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(folder)) {
            StorageFailure failure = probeWriteFailure(folder);
            throw StorageError(QStringLiteral("cannot create the folder %1").arg(folder).toStdString(),
                               std::move(failure));
        }
        checkDatabaseFiles(path);
        try {
            connection.open(path);
        } catch (const SqlError &error) {
            // SQLite tells the last thing it tried (a missing file, after
            // creating it was refused): the file system says why.
            if ((error.code() & 0xff) == SQLITE_CANTOPEN) {
                StorageFailure failure = QFileInfo::exists(path) ? probeReadFailure(path) : probeWriteFailure(path);
                if (failure.problem != StorageProblem::other)
                    throw StorageError(error.what(), std::move(failure));
            }
            throw;
        }
        // SQLite opens a file it may not write for reading only; without a
        // writable folder it cannot keep its journal either.
        readOnly = connection.isReadOnly() || !canWriteIn(folder);
        try {
            if (setup)
                setup(connection);
        } catch (...) {
            connection.close();
            throw;
        }
    });
    readOnly_ = readOnly;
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
