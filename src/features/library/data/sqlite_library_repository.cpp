#include "features/library/data/sqlite_library_repository.h"

#include "core/database/app_database.h"
#include "core/storage/watch_stream.h"

#include <QHash>
#include <limits>
#include <sqlite3.h>

namespace korvel {

namespace {

#define KORVEL_TITLE_SELECT                                                                          \
    "SELECT id, type, title, "                                                                     \
    "CASE WHEN typeof(year) = 'integer' THEN year END, "                                           \
    "CASE WHEN typeof(cover) = 'text' THEN cover END, "                                            \
    "CASE WHEN typeof(progress_season) = 'integer' THEN progress_season END, "                     \
    "CASE WHEN typeof(progress_episode) = 'integer' THEN progress_episode END, "                   \
    "CASE WHEN typeof(watched_at) = 'integer' THEN watched_at END, "                               \
    "CASE WHEN typeof(rating) = 'integer' THEN rating END, "                                       \
    "CASE WHEN typeof(note) = 'text' THEN note END, "                                              \
    "CASE WHEN typeof(overview) = 'text' THEN overview END, "                                      \
    "added_at, updated_at, "                                                                       \
    "typeof(id) = 'text' AND typeof(type) = 'text' AND typeof(title) = 'text' "                    \
    "AND typeof(added_at) = 'integer' AND typeof(updated_at) = 'integer' "                         \
    "FROM media_items "

// Column types are checked in the statement itself: a required column of the
// wrong type marks the row unreadable (last column); an optional one of the
// wrong type reads as none.
constexpr const char *selectAllSql = KORVEL_TITLE_SELECT "ORDER BY updated_at DESC, added_at DESC";
constexpr const char *selectOneSql = KORVEL_TITLE_SELECT "WHERE id = ?";
#undef KORVEL_TITLE_SELECT

} // namespace

// A null QString would bind as SQL NULL; an empty text must stay ''.
QString sqlText(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

std::optional<QString> sqlText(const std::optional<QString> &text)
{
    return text ? std::optional<QString>(sqlText(*text)) : std::nullopt;
}

namespace {

std::optional<int> optionalInt(const SqlStatement &row, int column)
{
    const std::optional<qint64> value = row.optionalInteger(column);
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*value);
}

// One media_items row; `externalIds` are attached by the caller.
MediaItem readRow(const SqlStatement &row)
{
    if (row.integer(13) == 0)
        throw SqlError(SQLITE_MISMATCH, QStringLiteral("unreadable title row: a required column has the wrong type"));
    MediaItem item;
    item.id = row.text(0);
    const QString typeName = row.text(1);
    const std::optional<MediaType> type = mediaTypeFromName(typeName);
    if (!type)
        throw SqlError(SQLITE_MISMATCH, QStringLiteral("unreadable title row: unknown type ") + typeName);
    item.type = *type;
    item.title = row.text(2);
    item.year = optionalInt(row, 3);
    if (const std::optional<QString> cover = row.optionalText(4)) {
        QUrl url(*cover, QUrl::TolerantMode);
        if (url.isValid())
            item.cover = std::move(url);
    }
    const std::optional<int> season = optionalInt(row, 5);
    const std::optional<int> episode = optionalInt(row, 6);
    if (season && episode)
        item.progress = WatchProgress{*season, *episode};
    if (const std::optional<qint64> watched = row.optionalInteger(7))
        item.watchedAt = instantFromMillis(*watched);
    item.rating = optionalInt(row, 8);
    item.note = row.optionalText(9);
    item.overview = row.optionalText(10);
    item.addedAt = instantFromMillis(row.integer(11));
    item.updatedAt = instantFromMillis(row.integer(12));
    return item;
}

void bindOptionalInt(SqlStatement &statement, int index, const std::optional<int> &value)
{
    if (value)
        statement.bind(index, qint64(*value));
    else
        statement.bindNull(index);
}

// Binds the 13 row values from parameter `first` on, in column order.
void bindRow(SqlStatement &statement, int first, const MediaItem &item)
{
    int i = first;
    statement.bind(i++, mediaTypeName(item.type));
    statement.bind(i++, sqlText(item.title));
    bindOptionalInt(statement, i++, item.year);
    if (item.cover)
        statement.bind(i++, QString::fromUtf8(item.cover->toEncoded()));
    else
        statement.bindNull(i++);
    bindOptionalInt(statement, i++, item.progress ? std::optional<int>(item.progress->season) : std::nullopt);
    bindOptionalInt(statement, i++, item.progress ? std::optional<int>(item.progress->episode) : std::nullopt);
    if (item.watchedAt)
        statement.bind(i++, toMillis(*item.watchedAt));
    else
        statement.bindNull(i++);
    bindOptionalInt(statement, i++, item.rating);
    statement.bind(i++, sqlText(item.note));
    statement.bind(i++, sqlText(item.overview));
    statement.bind(i++, toMillis(item.addedAt));
    statement.bind(i++, toMillis(item.updatedAt));
}

} // namespace

SqliteLibraryRepository::SqliteLibraryRepository(std::shared_ptr<Database> database)
    : database_(std::move(database))
{
}

SqliteLibraryRepository::~SqliteLibraryRepository() = default;

void SqliteLibraryRepository::ensureOpen() const
{
    if (disposed_)
        throw RepositoryDisposedError("the title repository was disposed");
}

Subscription SqliteLibraryRepository::watchAll(StreamHandlers<QList<MediaItem>> handlers)
{
    std::weak_ptr<SqliteLibraryRepository> weak = weak_from_this();
    SqliteLibraryRepository *self = this;
    return watchStream<QList<MediaItem>>(
        changes_,
        [weak, self]() -> QCoro::Task<QList<MediaItem>> {
            // Repositories made without a shared_ptr (never in the app) are
            // trusted to outlive their listeners.
            if (auto strong = weak.lock())
                return strong->getAll();
            return self->getAll();
        },
        std::move(handlers));
}

QList<MediaItem> SqliteLibraryRepository::readAll(SqlConnection &connection)
{
    // Catalogue ids first, so each title row can take its own map.
    QHash<QString, ExternalIds> idsByTitle;
    {
        auto ids = connection.prepare("SELECT media_id, source, external_id FROM media_external_ids");
        while (ids.step()) {
            const std::optional<ExternalSource> source = externalSourceFromName(ids.text(1));
            if (!source)
                continue;
            idsByTitle[ids.text(0)].insert(*source, ids.text(2));
        }
    }
    QList<MediaItem> items;
    auto rows = connection.prepare(selectAllSql);
    while (rows.step()) {
        MediaItem item = readRow(rows);
        if (!idsByTitle.isEmpty()) {
            auto found = idsByTitle.find(item.id);
            if (found != idsByTitle.end())
                item.externalIds = std::move(found.value());
        }
        items.append(std::move(item));
    }
    return items;
}

std::optional<MediaItem> SqliteLibraryRepository::readItem(SqlConnection &connection, const QString &id)
{
    auto row = connection.prepare(selectOneSql);
    row.bind(1, sqlText(id));
    if (!row.step())
        return std::nullopt;
    MediaItem item = readRow(row);
    row.reset();
    auto ids = connection.prepare("SELECT source, external_id FROM media_external_ids WHERE media_id = ?");
    ids.bind(1, sqlText(id));
    while (ids.step()) {
        if (const std::optional<ExternalSource> source = externalSourceFromName(ids.text(0)))
            item.externalIds.insert(*source, ids.text(1));
    }
    return item;
}

void SqliteLibraryRepository::writeItem(SqlConnection &connection, const MediaItem &item)
{
    {
        auto update = connection.prepare(
            "UPDATE media_items SET type = ?, title = ?, year = ?, cover = ?, progress_season = ?, "
            "progress_episode = ?, watched_at = ?, rating = ?, note = ?, overview = ?, added_at = ?, updated_at = ? "
            "WHERE id = ?");
        bindRow(update, 1, item);
        update.bind(13, sqlText(item.id));
        update.run();
    }
    if (connection.changes() == 0) {
        auto insert = connection.prepare(
            "INSERT INTO media_items (id, type, title, year, cover, progress_season, progress_episode, watched_at, "
            "rating, note, overview, added_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        insert.bind(1, sqlText(item.id));
        bindRow(insert, 2, item);
        insert.run();
    }
    {
        auto clear = connection.prepare("DELETE FROM media_external_ids WHERE media_id = ?");
        clear.bind(1, sqlText(item.id));
        clear.run();
    }
    for (auto it = item.externalIds.cbegin(); it != item.externalIds.cend(); ++it) {
        auto insert = connection.prepare("INSERT INTO media_external_ids (media_id, source, external_id) VALUES (?, ?, ?)");
        insert.bindAll(sqlText(item.id), externalSourceName(it.key()), sqlText(it.value()));
        insert.run();
    }
}

QCoro::Task<QList<MediaItem>> SqliteLibraryRepository::getAll()
{
    auto keep = weak_from_this().lock();
    co_return co_await database_->read([](SqlConnection &connection) { return readAll(connection); });
}

QCoro::Task<void> SqliteLibraryRepository::notifyChanged()
{
    auto keep = weak_from_this().lock();
    if (disposed_ || !changes_.hasListener())
        co_return;
    QList<MediaItem> items = co_await getAll();
    // Delivered synchronously: listeners hold the new list before the write
    // that caused it returns to its caller.
    if (!disposed_)
        changes_.add(items);
}

QCoro::Task<void> SqliteLibraryRepository::write(std::function<void(SqlConnection &)> body)
{
    ensureOpen();
    auto keep = weak_from_this().lock();
    co_await database_->transaction(std::move(body));
    co_await notifyChanged();
}

QCoro::Task<void> SqliteLibraryRepository::save(MediaItem item)
{
    return write([item = std::move(item)](SqlConnection &connection) { writeItem(connection, item); });
}

QCoro::Task<void> SqliteLibraryRepository::saveAll(QList<MediaItem> items)
{
    return write([items = std::move(items)](SqlConnection &connection) {
        for (const MediaItem &item : items)
            writeItem(connection, item);
    });
}

QCoro::Task<void> SqliteLibraryRepository::replaceAll(QList<MediaItem> items)
{
    return write([items = std::move(items)](SqlConnection &connection) {
        connection.prepare("DELETE FROM media_items").run();
        for (const MediaItem &item : items)
            writeItem(connection, item);
    });
}

QCoro::Task<void> SqliteLibraryRepository::remove(QString id)
{
    return write([id = std::move(id)](SqlConnection &connection) {
        auto statement = connection.prepare("DELETE FROM media_items WHERE id = ?");
        statement.bind(1, sqlText(id));
        statement.run();
    });
}

QCoro::Task<void> SqliteLibraryRepository::saveOverviews(QMap<QString, QString> overviewById)
{
    ensureOpen();
    if (overviewById.isEmpty())
        co_return;
    auto keep = weak_from_this().lock();
    co_await AppDatabase::untracked(*database_, [overviewById = std::move(overviewById)](SqlConnection &connection) {
        for (auto it = overviewById.cbegin(); it != overviewById.cend(); ++it) {
            auto update = connection.prepare("UPDATE media_items SET overview = ? WHERE id = ?");
            update.bindAll(sqlText(it.value()), sqlText(it.key()));
            update.run();
        }
    });
    co_await notifyChanged();
}

QCoro::Task<void> SqliteLibraryRepository::dispose()
{
    disposed_ = true;
    changes_.close();
    co_return;
}

} // namespace korvel
