/*
 * Runs the real program as a child process for tests and looks at what it leaves behind.
 * `startProgram` gives it a data folder of its own, `waitForListener` tells when it answers, and
 * `stopProgram` or `killProgram` ends it. Seeding goes through the application's database class,
 * while stored values are read with plain SQLite beside a program that may still run.
 */
#include "program_fixture.h"

#include "single_instance.h"

#include "core/database/app_database.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>
#include <sqlite3.h>

namespace korvel::test {

QString hostProgram()
{
    // Relative to the test's executable, so the working directory does not matter but the build
    // layout does.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../host/korvel");
}

QProcessEnvironment programEnvironment(const QString &dataRoot, const QList<std::pair<QString, QString>> &extra)
{
    // Comes before the environment is copied, so that variables it sets reach the program.
    usePrivateRuntimeFolder();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KORVEL_DATA_DIR"), dataRoot);
    // Inserted last, so `extra` can replace the values above.
    for (const auto &[name, value] : extra)
        env.insert(name, value);
    return env;
}

bool startProgram(QProcess &program, const QString &dataRoot, const QStringList &arguments,
                  const QList<std::pair<QString, QString>> &extra)
{
    program.setProcessEnvironment(programEnvironment(dataRoot, extra));
    program.start(hostProgram(), arguments);
    // True means the process exists, not that it is ready; `waitForListener` covers that.
    return program.waitForStarted(5000);
}

bool stopProgram(QProcess &program)
{
    // A program that ended earlier is judged by the same measure, so a crash before the stop is
    // still reported.
    if (program.state() == QProcess::NotRunning)
        return program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
    program.terminate();
    if (!program.waitForFinished(15000)) {
        killProgram(program);
        return false;
    }
    return program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
}

void killProgram(QProcess &program)
{
    if (program.state() == QProcess::NotRunning)
        return;
    program.kill();
    program.waitForFinished(5000);
}

bool waitForListener(const QString &dataDirectory, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    const QString name = SingleInstance::serverName(dataDirectory);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(200)) {
            // Only the connection matters; nothing is sent.
            socket.abort();
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

QByteArray collectErrors(QProcess &program)
{
    // Reading drains the process's buffer, so earlier output is kept in a property on the process
    // itself.
    QByteArray all = program.property("collectedErrors").toByteArray();
    all += program.readAllStandardError();
    program.setProperty("collectedErrors", all);
    return all;
}

void seedMovie(const QString &id, const QString &cover)
{
    auto db = await(AppDatabase::open());
    await(db->transaction([id, cover](SqlConnection &connection) {
        std::optional<QString> address;
        if (!cover.isEmpty())
            address = cover;
        connection
            .prepare("INSERT INTO media_items (id, type, title, cover, added_at, updated_at) VALUES (?, 'movie', ?, ?, 1, 1)")
            .bindAll(id, QStringLiteral("Seeded"), address)
            .run();
    }));
    // Closed before returning, so a program started next does not meet this connection.
    await(db->close());
}

namespace {
template <class T, class Read>
std::optional<T> storedValue(const QString &databasePath, const char *sql, Read read)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it must be closed too.
        sqlite3_close(db);
        return std::nullopt;
    }
    sqlite3_busy_timeout(db, 2000);
    std::optional<T> value;
    sqlite3_stmt *statement = nullptr;
    // NULL is checked here because SQLite would read it as 0 in an integer column.
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW
        && sqlite3_column_type(statement, 0) != SQLITE_NULL)
        value = read(statement);
    // The statement goes first, as SQLite refuses to close a connection with open statements;
    // `value` is already a copy.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}
} // namespace

std::optional<qint64> storedInteger(const QString &databasePath, const char *sql)
{
    return storedValue<qint64>(databasePath, sql, [](sqlite3_stmt *statement) { return sqlite3_column_int64(statement, 0); });
}

std::optional<QString> storedText(const QString &databasePath, const char *sql)
{
    return storedValue<QString>(databasePath, sql, [](sqlite3_stmt *statement) {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)),
                                 sqlite3_column_bytes(statement, 0));
    });
}

QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // An empty file still gives 32 bytes, so it differs from an unreadable one.
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace korvel::test
