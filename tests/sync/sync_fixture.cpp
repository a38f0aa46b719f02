/*
 * Builds one device in a temporary folder and gives tests blocking calls on it. The constructor
 * wires the database, repositories, server client and account service, then restartEngine() adds
 * the sync store, API and engine on top. Asynchronous work goes through await, so a helper returns
 * only when its operation has ended. Several installations can share one server: one creates a
 * chain, and others join with the key it returned. The free functions build records with fixed
 * times and turn failures into values a test can compare.
 */
#include "sync_fixture.h"

#include "core/crypto/recovery_phrase.h"
#include "core/state/state_holder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace korvel::test {

namespace {
// Binds by position, counting from 1. An empty QVariant becomes NULL and a QString becomes text;
// everything else passes through toLongLong(), so true is bound as 1 and a double loses its
// fraction.
void bindValues(SqlStatement &statement, const QVariantList &values)
{
    int index = 0;
    for (const QVariant &value : values) {
        ++index;
        if (value.isNull())
            statement.bindNull(index);
        else if (value.typeId() == QMetaType::QString)
            statement.bind(index, value.toString());
        else
            statement.bind(index, value.toLongLong());
    }
}
} // namespace

Installation::Installation(KorvelTestServer &server)
    : server(server)
{
    database = await(AppDatabase::open(dir.filePath(QStringLiteral("korvel.db"))));
    titleRepository = std::make_shared<SqliteLibraryRepository>(database);
    listRepository = std::make_shared<SqliteMediaListRepository>(database);
    // The lambda holds a copy of the path, so the cover storage does not depend on this object for
    // it.
    const QString base = dir.path();
    covers = std::make_shared<FileCoverStorage>([base]() -> QCoro::Task<QString> { co_return base; });

    HttpMaintenanceStatus::Options maintenanceOptions;
    maintenanceOptions.fetchTimeout = std::chrono::milliseconds(500);
    auto maintenancePreferences = await(HttpMaintenanceStatus::createPreferences(*preferences));
    maintenance = std::make_shared<HttpMaintenanceStatus>(http, server.maintenanceUrl(), maintenancePreferences,
                                                          SystemClock::shared(), maintenanceOptions);
    sessionStore = await(KeyValueServeSessionStore::create(*preferences, secure));
    accountStore = std::make_shared<SecureAccountSessionStore>(
        secure, await(preferences->open({SecureAccountSessionStore::storedKey})));
    ServeClientOptions options;
    options.limits.timeout = std::chrono::milliseconds(3000);
    client = std::make_shared<ServeClient>(std::nullopt, accountStore, server.baseUrl(), http, maintenance,
                                           sessionStore, options);

    account = std::make_shared<AccountService>(client, QStringLiteral("Korvel · Linux"));
    restartEngine();
}

// What survives a restart is what the database and the client hold. The notification counters are
// not reset, so they add up over all engines of this installation.
void Installation::restartEngine()
{
    store = std::make_shared<SyncStore>(database);
    api = std::make_shared<SyncApi>(client);
    // The listeners capture this object, so an engine must not run them after the installation is
    // gone.
    std::vector<ServeSyncEngine::ChangeListener> listeners{
        [this]() -> QCoro::Task<void> {
            ++titleNotifications;
            co_await titleRepository->notifyChanged();
        },
        [this]() -> QCoro::Task<void> {
            ++listNotifications;
            co_await listRepository->notifyChanged();
        }};
    engine = std::make_shared<ServeSyncEngine>(store, api, client, covers, std::move(listeners), SystemClock::shared());
}

Installation::~Installation()
{
    // Members are released only after this body, so the engine and repositories still hold the
    // database when it closes; a test must have finished its calls by then. The folder, declared
    // ahead of them, goes last.
    client->dispose();
    maintenance->dispose();
    await(database->close());
}

SyncKey Installation::createChain()
{
    await(account->createChain());
    // The key can be read only after createChain() has finished, since the client has to hold the
    // new account by then.
    const SyncKey key = client->account()->syncKey;
    server.forbidSecret(key.bytes());
    return key;
}

void Installation::join(const SyncKey &key)
{
    // Going through the phrase makes the join depend on both its encoding and the account's
    // recovery.
    await(account->recover(RecoveryPhrase::encode(key)));
}

void Installation::sync()
{
    try {
        await(engine->sync());
    } catch (...) {
        // QFAIL records the failure and leaves this helper; by default the calling test goes on
        // with its next line.
        QFAIL(qPrintable(QStringLiteral("sync failed: ") + failureText(std::current_exception())));
    }
}

std::exception_ptr Installation::syncFailure()
{
    try {
        await(engine->sync());
    } catch (...) {
        // Kept as a pointer, so failureText() and syncErrorOf() can examine it afterwards.
        return std::current_exception();
    }
    return nullptr;
}

void Installation::save(const MediaItem &item)
{
    await(titleRepository->save(item));
}

void Installation::saveList(const MediaList &list)
{
    await(listRepository->saveDetails(list));
}

void Installation::addEntry(const QString &listId, const QString &mediaId)
{
    // Each entry gets this same time, 100 seconds after the default update time of makeTitle() and
    // makeList(), so entries cannot be told apart by it.
    await(listRepository->addEntry(listId, MediaListEntry{mediaId, instantFromMillis(1'700'000'100'000)}));
}

void Installation::remove(const QString &id)
{
    await(titleRepository->remove(id));
}

QList<MediaItem> Installation::titles()
{
    return await(titleRepository->getAll());
}

std::optional<MediaItem> Installation::title(const QString &id)
{
    return await(database->read([id](SqlConnection &connection) { return SqliteLibraryRepository::readItem(connection, id); }));
}

QList<MediaList> Installation::lists()
{
    return await(listRepository->getAll());
}

std::optional<MediaList> Installation::list(const QString &id)
{
    for (const MediaList &list : lists()) {
        if (list.id == id)
            return list;
    }
    return std::nullopt;
}

QList<PendingChange> Installation::outbox()
{
    return await(database->read([](SqlConnection &connection) {
        QList<PendingChange> rows;
        // The fixed order lets a test compare rows by position, whatever order the changes were
        // made in.
        auto statement = connection.prepare(
            "SELECT collection, record_id, modified_at FROM sync_outbox ORDER BY collection, record_id");
        while (statement.step())
            rows.append(PendingChange{statement.text(0), statement.text(1), statement.integer(2)});
        return rows;
    }));
}

int Installation::outboxSize()
{
    return int(outbox().size());
}

void Installation::exec(const QString &sql, const QVariantList &values)
{
    await(database->read([sql, values](SqlConnection &connection) {
        // Named so that the pointer given to prepare() stays valid while the statement is in use.
        const QByteArray text = sql.toUtf8();
        auto statement = connection.prepare(text.constData());
        bindValues(statement, values);
        statement.run();
    }));
}

qint64 Installation::integer(const QString &sql, const QVariantList &values)
{
    return await(database->read([sql, values](SqlConnection &connection) {
        const QByteArray text = sql.toUtf8();
        auto statement = connection.prepare(text.constData());
        bindValues(statement, values);
        // Gives -1 when the query finds no row. A COUNT(*) without grouping yields a row even for
        // an empty table, so it gives 0 instead.
        return statement.step() ? statement.integer(0) : qint64(-1);
    }));
}

QString Installation::coversDirectory() const
{
    return QDir(dir.path()).filePath(QStringLiteral("covers"));
}

QUrl Installation::storeCover(const QByteArray &bytes, const QString &extension, const QString &id)
{
    return await(covers->store(bytes, extension, id));
}

MediaItem makeTitle(const QString &id, const QString &name, std::optional<QString> tmdb, qint64 updatedMillis)
{
    MediaItem item;
    item.id = id;
    item.type = MediaType::movie;
    item.title = name;
    item.year = 2001;
    // Lies 10,000,000 seconds before the default update time. A caller that passes an earlier
    // updatedMillis gets a title updated before it was added.
    item.addedAt = instantFromMillis(1'690'000'000'000);
    item.updatedAt = instantFromMillis(updatedMillis);
    if (tmdb)
        item.externalIds.insert(ExternalSource::tmdb, *tmdb);
    return item;
}

MediaList makeList(const QString &id, const QString &name, qint64 updatedMillis)
{
    MediaList list;
    list.id = id;
    list.name = name;
    list.createdAt = instantFromMillis(1'690'000'000'000);
    list.updatedAt = instantFromMillis(updatedMillis);
    return list;
}

void nextMillisecond()
{
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    // With a start of 1000 the loop ends at the first reading of 1001 or more. If the clock is set
    // back meanwhile, it waits until that time is passed again.
    while (QDateTime::currentMSecsSinceEpoch() <= start)
        QThread::usleep(100);
}

QString failureText(const std::exception_ptr &failure)
{
    if (!failure)
        return QStringLiteral("no failure");
    try {
        // Rethrowing is how the type behind the pointer is found: a SyncException gives its own
        // text, anything else goes to describeException().
        std::rethrow_exception(failure);
    } catch (const SyncException &error) {
        return error.toString();
    } catch (...) {
        return describeException(failure);
    }
}

std::optional<SyncError> syncErrorOf(const std::exception_ptr &failure)
{
    // Checked first because std::rethrow_exception must not be given a null pointer.
    if (!failure)
        return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const SyncException &error) {
        return error.error();
    } catch (...) {
        return SyncError::server;
    }
}

} // namespace korvel::test
