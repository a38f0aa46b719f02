/*
 * Stores titles in SQLite, one row per title and one per catalogue id, and publishes the whole
 * library again after titles are written. Reads turn rows straight into MediaItem; title writes
 * run as a function on the connection, and notifyChanged follows once they are done. The list last
 * loaded for listeners stays in published_ and is handed to the next load, so equal titles share
 * their data and an unchanged library comes back as the same list. After dispose, write operations
 * throw.
 */
#include "features/library/data/sqlite_library_repository.h"

#include "core/database/app_database.h"
#include "core/storage/unused_cover_files.h"
#include "core/storage/watch_stream.h"
#include "core/text/utf8.h"

#include <QHash>
#include <limits>
#include <sqlite3.h>

namespace korvel {

namespace {

// Loading the library is the hot path (every publication reloads every
// title), so rows are read straight from the C API: UTF-8 decoded once by Qt,
// column types checked without extra SQL, no statement cache lookups.
class RowReader {
public:
    // Owns one prepared statement; the connection must outlive the reader, which reports errors
    // through it. The destructor does not run when a constructor throws, but SQLite leaves the
    // handle null on a failed prepare, so nothing remains to finalize.
    RowReader(SqlConnection &connection, const char *sql)
        : connection_(connection)
    {
        const int rc = sqlite3_prepare_v3(connection.handle(), sql, -1, 0, &statement_, nullptr);
        if (rc != SQLITE_OK)
            connection.fail(rc);
    }
    ~RowReader() { sqlite3_finalize(statement_); }
    // A copy would finalize the same statement a second time.
    RowReader(const RowReader &) = delete;
    RowReader &operator=(const RowReader &) = delete;

    void bindText(int index, const QString &value)
    {
        const QByteArray text = storableUtf8(value);
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, because text is gone when this
        // method returns. Parameter indexes start at 1, while the column numbers below start at 0.
        const int rc = sqlite3_bind_text(statement_, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        if (rc != SQLITE_OK)
            connection_.fail(rc);
    }

    bool step()
    {
        const int rc = sqlite3_step(statement_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        // fail() must not return: this path has no result to give.
        connection_.fail(rc);
    }

    // Ask for the type before reading the column as text: sqlite3_column_text may convert the
    // value, and SQLite leaves the reported type undefined after that.
    int type(int column) const { return sqlite3_column_type(statement_, column); }
    bool isText(int column) const { return type(column) == SQLITE_TEXT; }
    bool isInteger(int column) const { return type(column) == SQLITE_INTEGER; }
    QByteArrayView bytes(int column) const
    {
        // The text call comes first, since it produces the UTF-8 form whose length
        // sqlite3_column_bytes then reports. The view points into SQLite's memory and is valid
        // only until the next step or the end of the reader. A NULL column gives an empty view.
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(statement_, column));
        return QByteArrayView(data, sqlite3_column_bytes(statement_, column));
    }
    QString text(int column) const { return QString::fromUtf8(bytes(column)); }
    qint64 integer(int column) const { return sqlite3_column_int64(statement_, column); }
    std::optional<QString> optionalText(int column) const
    {
        return isText(column) ? std::optional<QString>(text(column)) : std::nullopt;
    }
    std::optional<qint64> optionalInteger(int column) const
    {
        return isInteger(column) ? std::optional<qint64>(integer(column)) : std::nullopt;
    }
    // An integer from `low` to `high`; none for anything else.
    std::optional<int> intIn(int column, int low, int high) const
    {
        // The range is checked on the 64-bit value before narrowing: 4294967301 is refused, where
        // a plain cast to 32 bits would make it 5.
        const std::optional<qint64> value = optionalInteger(column);
        if (!value || *value < low || *value > high)
            return std::nullopt;
        return int(*value);
    }

private:
    SqlConnection &connection_;
    sqlite3_stmt *statement_ = nullptr;
};

// readRow reads these columns by position, 0 for id to 12 for updated_at, so a change of order
// here must be made there too. Both statements below share the one list.
#define KORVEL_TITLE_SELECT                                                                                  \
    "SELECT id, type, title, year, cover, progress_season, progress_episode, watched_at, rating, note, "   \
    "overview, added_at, updated_at FROM media_items"

constexpr const char *selectAllSql = KORVEL_TITLE_SELECT;
constexpr const char *selectOneSql = KORVEL_TITLE_SELECT " WHERE id = ?";
#undef KORVEL_TITLE_SELECT

[[noreturn]] void unreadable(const QString &why)
{
    throw SqlError(SQLITE_MISMATCH, QStringLiteral("unreadable title row: ") + why);
}

// One media_items row; `externalIds` are attached by the caller. Required
// columns of the wrong type fail the read; optional ones read as none, and so
// do values no title can have (a rating outside 1..10, a date beyond the
// calendar), which a damaged file or another program may have stored. A
// season or episode is kept as stored, whatever whole number: specials are
// season 0. Required dates beyond the calendar are clamped.
MediaItem readRow(const RowReader &row)
{
    // Columns 0 to 2 are id, type and title; 11 and 12 are added_at and updated_at.
    if (!row.isText(0) || !row.isText(1) || !row.isText(2) || !row.isInteger(11) || !row.isInteger(12))
        unreadable(QStringLiteral("a required column has the wrong type"));
    MediaItem item;
    item.id = row.text(0);
    // Compared as raw bytes, which spares building a QString per row. The view is used up before
    // the reader steps on.
    const QByteArrayView type = row.bytes(1);
    if (type == "series")
        item.type = MediaType::series;
    else if (type == "movie")
        item.type = MediaType::movie;
    else
        unreadable(QStringLiteral("unknown type ") + QString::fromUtf8(type));
    item.title = row.text(2);
    item.year = row.optionalInteger(3);
    // An address QUrl cannot parse is dropped, and the title is kept without a cover.
    if (row.isText(4)) {
        QUrl url(row.text(4), QUrl::TolerantMode);
        if (url.isValid())
            item.cover = std::move(url);
    }
    const std::optional<qint64> season = row.optionalInteger(5);
    const std::optional<qint64> episode = row.optionalInteger(6);
    // Progress needs both numbers; a season without an episode reads as no progress.
    if (season && episode)
        item.progress = WatchProgress{*season, *episode};
    if (row.isInteger(7))
        item.watchedAt = heldInstantFromMillis(row.integer(7));
    item.rating = row.intIn(8, 1, 10);
    item.note = row.optionalText(9);
    item.overview = row.optionalText(10);
    item.addedAt = instantFromMillis(row.integer(11));
    item.updatedAt = instantFromMillis(row.integer(12));
    return item;
}

std::optional<ExternalSource> sourceOf(QByteArrayView name)
{
    // Names other than these two give none, and both readers then skip the row instead of failing
    // the load.
    if (name == "tmdb")
        return ExternalSource::tmdb;
    if (name == "tvdb")
        return ExternalSource::tvdb;
    return std::nullopt;
}

template <class T>
void bindOptionalInt(SqlStatement &statement, int index, const std::optional<T> &value)
{
    // The cast lets an int rating and a 64-bit year share this helper. An absent value is written
    // as NULL, which overwrites one stored earlier.
    if (value)
        statement.bind(index, qint64(*value));
    else
        statement.bindNull(index);
}

// Binds the 13 row values from parameter `first` on, in column order.
void bindRow(SqlStatement &statement, int first, const MediaItem &item)
{
    // The id is not bound here, because its place differs: with first = 1 the values take
    // parameters 1 to 12 and the UPDATE has its id at 13; with first = 2 they take 2 to 13, after
    // the INSERT's id at 1.
    int i = first;
    statement.bind(i++, mediaTypeName(item.type));
    statement.bind(i++, item.title);
    bindOptionalInt(statement, i++, item.year);
    // Each branch uses up exactly one parameter, so an absent value does not shift those after it.
    if (item.cover)
        statement.bind(i++, QString::fromUtf8(item.cover->toEncoded()));
    else
        statement.bindNull(i++);
    bindOptionalInt(statement, i++, item.progress ? std::optional<qint64>(item.progress->season) : std::nullopt);
    bindOptionalInt(statement, i++, item.progress ? std::optional<qint64>(item.progress->episode) : std::nullopt);
    if (item.watchedAt)
        statement.bind(i++, toMillis(*item.watchedAt));
    else
        statement.bindNull(i++);
    bindOptionalInt(statement, i++, item.rating);
    statement.bind(i++, item.note);
    statement.bind(i++, item.overview);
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
    // The loader captures a weak pointer, so a subscription does not keep the repository alive by
    // itself. The strong pointer below covers only the call; loadForListeners takes its own for
    // the time it runs.
    std::weak_ptr<SqliteLibraryRepository> weak = weak_from_this();
    SqliteLibraryRepository *self = this;
    return watchStream<QList<MediaItem>>(
        changes_,
        [weak, self]() -> QCoro::Task<QList<MediaItem>> {
            // Repositories made without a shared_ptr (never in the app) are
            // trusted to outlive their listeners.
            if (auto strong = weak.lock())
                return strong->loadForListeners();
            return self->loadForListeners();
        },
        std::move(handlers));
}

// Reads both tables with one plain scan each and joins them in memory by id. A join in SQL would
// repeat a title's columns for each of its catalogue ids.
QList<MediaItem> SqliteLibraryRepository::readAll(SqlConnection &connection, const QList<MediaItem> &previous)
{
    std::vector<MediaItem> rows;
    QHash<QString, size_t> rowById; // keys share the items' id texts
    {
        RowReader reader(connection, selectAllSql);
        while (reader.step()) {
            rows.push_back(readRow(reader));
            // A position stays valid when the vector grows and moves its rows; a pointer would
            // not.
            rowById.insert(rows.back().id, rows.size() - 1);
        }
    }
    {
        RowReader ids(connection, "SELECT media_id, source, external_id FROM media_external_ids");
        while (ids.step()) {
            const std::optional<ExternalSource> source = sourceOf(ids.bytes(1));
            if (!source)
                continue;
            // Checked after the source, so a row of an unknown source is skipped whatever its
            // other columns hold.
            if (!ids.isText(0) || !ids.isText(2))
                unreadable(QStringLiteral("a catalogue id row has the wrong type"));
            const auto found = rowById.constFind(ids.text(0));
            // Catalogue ids whose title was not read are ignored.
            if (found != rowById.cend())
                rows[found.value()].externalIds.insert(*source, ids.text(2));
        }
    }
    // Most recently updated first, then most recently added: sorting here
    // moves only small handles, where SQL would sort whole rows.
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Being stable, the sort leaves titles that compare equal in the order the query returned
    // them. Only the positions move, so those in rowById would still be right.
    std::stable_sort(order.begin(), order.end(),
                     [&rows](size_t a, size_t b) { return MediaItem::lessByLastUpdate(rows[a], rows[b]); });
    QList<MediaItem> items;
    items.reserve(qsizetype(rows.size()));
    // A title equal to the one at the same place of the previous load is
    // taken from there: its texts are then shared, so comparing the lists on
    // the UI thread is a pointer check, and an unchanged load is the very
    // same list.
    bool unchanged = qsizetype(rows.size()) == previous.size();
    for (size_t i : order) {
        const qsizetype at = items.size();
        // The id comparison is a quick way out before the full one. Example: the previous list is
        // A, B, C and B was edited, giving B, A, C. Places 0 and 1 hold other titles and take the
        // new rows; place 2 reuses the old C.
        if (at < previous.size() && previous[at].id == rows[i].id && previous[at] == rows[i]) {
            items.append(previous[at]);
        } else {
            unchanged = false;
            // Moving is fine because each position occurs once in order, so the emptied row is not
            // read again.
            items.append(std::move(rows[i]));
        }
    }
    // The sizes were compared at the start because the loop cannot notice a missing tail: after A,
    // B, C a load of A, B matches at both places, yet must not return the old list.
    return unchanged ? previous : items;
}

std::optional<MediaItem> SqliteLibraryRepository::readItem(SqlConnection &connection, const QString &id)
{
    // Filled in an inner scope, so the title's statement is finalized before the catalogue ids are
    // queried.
    std::optional<MediaItem> item;
    {
        RowReader row(connection, selectOneSql);
        row.bindText(1, id);
        if (!row.step())
            return std::nullopt;
        item = readRow(row);
    }
    RowReader ids(connection, "SELECT source, external_id FROM media_external_ids WHERE media_id = ?");
    ids.bindText(1, id);
    while (ids.step()) {
        if (const std::optional<ExternalSource> source = sourceOf(ids.bytes(0)))
            item->externalIds.insert(*source, ids.text(1));
    }
    return item;
}

void SqliteLibraryRepository::writeItem(SqlConnection &connection, const MediaItem &item)
{
    {
        // Tries the update first and inserts only if no row has this id. The existing row stays in
        // place, where INSERT OR REPLACE would delete it and add a new one. The steps belong
        // together, so the caller has to provide the transaction.
        auto update = connection.prepare(
            "UPDATE media_items SET type = ?, title = ?, year = ?, cover = ?, progress_season = ?, "
            "progress_episode = ?, watched_at = ?, rating = ?, note = ?, overview = ?, added_at = ?, updated_at = ? "
            "WHERE id = ?");
        bindRow(update, 1, item);
        update.bind(13, item.id);
        update.run();
    }
    // Read directly after the UPDATE, since a later statement would replace the count. SQLite
    // counts matched rows even if their values stay the same, so zero means the id is new.
    if (connection.changes() == 0) {
        auto insert = connection.prepare(
            "INSERT INTO media_items (id, type, title, year, cover, progress_season, progress_episode, watched_at, "
            "rating, note, overview, added_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        insert.bind(1, item.id);
        bindRow(insert, 2, item);
        insert.run();
    }
    {
        // The catalogue ids are replaced as a set: one that is no longer in the item disappears,
        // and the inserts below meet no earlier row of this title.
        auto clear = connection.prepare("DELETE FROM media_external_ids WHERE media_id = ?");
        clear.bind(1, item.id);
        clear.run();
    }
    for (auto it = item.externalIds.cbegin(); it != item.externalIds.cend(); ++it) {
        auto insert = connection.prepare("INSERT INTO media_external_ids (media_id, source, external_id) VALUES (?, ?, ?)");
        insert.bindAll(item.id, externalSourceName(it.key()), it.value());
        insert.run();
    }
}

QCoro::Task<QList<MediaItem>> SqliteLibraryRepository::getAll()
{
    // Keeps a shared repository alive until the read is over. For one not owned by a shared_ptr,
    // lock() gives null and the caller must keep it alive.
    auto keep = weak_from_this().lock();
    // The previous list is copied into the function, which is cheap with Qt's implicit sharing, so
    // the read does not touch the member while it may change.
    co_return co_await database_->read(
        [previous = published_](SqlConnection &connection) { return readAll(connection, previous); });
}

QCoro::Task<QList<MediaItem>> SqliteLibraryRepository::loadForListeners()
{
    auto keep = weak_from_this().lock();
    QList<MediaItem> items = co_await getAll();
    // Only loads for listeners set this reference; a plain getAll compares against it but leaves
    // it alone.
    published_ = items;
    co_return items;
}

QCoro::Task<void> SqliteLibraryRepository::notifyChanged()
{
    auto keep = weak_from_this().lock();
    if (disposed_ || !changes_.hasListener()) {
        // With no listener there is nothing to compare for, so the list is released; the next load
        // builds its titles anew.
        published_ = {};
        co_return;
    }
    // The repository can be disposed during this wait, which is why disposed_ is tested again
    // before delivery.
    QList<MediaItem> items = co_await loadForListeners();
    // Delivered synchronously: listeners hold the new list before the write
    // that caused it returns to its caller.
    if (!disposed_)
        changes_.add(items);
}

QCoro::Task<void> SqliteLibraryRepository::write(std::function<void(SqlConnection &)> body)
{
    // In a coroutine this exception is kept in the task and reaches the caller on awaiting it, not
    // at the call.
    ensureOpen();
    auto keep = weak_from_this().lock();
    // Listeners are notified only after the transaction has ended; if it throws, the line below is
    // not reached and they keep their list.
    co_await database_->transaction(std::move(body));
    co_await notifyChanged();
}

QCoro::Task<void> SqliteLibraryRepository::save(MediaItem item)
{
    // The item moves into the function object, so nothing refers to this call's parameter after
    // the return.
    return write([item = std::move(item)](SqlConnection &connection) { writeItem(connection, item); });
}

QCoro::Task<void> SqliteLibraryRepository::saveAll(QList<MediaItem> items)
{
    // One transaction and one notification for the whole list. If an id occurs twice, the later
    // item overwrites the earlier one.
    return write([items = std::move(items)](SqlConnection &connection) {
        for (const MediaItem &item : items)
            writeItem(connection, item);
    });
}

void SqliteLibraryRepository::replaceAllItems(SqlConnection &connection, const QList<MediaItem> &items)
{
    // Has to run inside the caller's transaction; otherwise a failure at a later item would leave
    // the library emptied or half filled. An empty list clears it.
    connection.prepare("DELETE FROM media_items").run();
    for (const MediaItem &item : items)
        writeItem(connection, item);
}

const std::shared_ptr<Database> &SqliteLibraryRepository::database() const
{
    ensureOpen();
    return database_;
}

QCoro::Task<void> SqliteLibraryRepository::replaceAll(QList<MediaItem> items)
{
    return write([items = std::move(items)](SqlConnection &connection) { replaceAllItems(connection, items); });
}

QCoro::Task<void> SqliteLibraryRepository::remove(QString id)
{
    // An unknown id deletes nothing and raises no error. Listeners are still notified, with the
    // same list as before if nothing else changed.
    return write([id = std::move(id)](SqlConnection &connection) {
        auto statement = connection.prepare("DELETE FROM media_items WHERE id = ?");
        statement.bind(1, id);
        statement.run();
    });
}

QCoro::Task<QList<QUrl>> SqliteLibraryRepository::releaseCovers(QList<QUrl> covers)
{
    ensureOpen();
    auto keep = weak_from_this().lock();
    if (covers.isEmpty())
        co_return {};
    // Does not go through write(), which has no result to hand back and would reload the library
    // for listeners.
    co_return co_await database_->transaction(
        [covers = std::move(covers)](SqlConnection &connection) { return releaseUnusedCovers(connection, covers); });
}

QCoro::Task<void> SqliteLibraryRepository::saveOverviews(QMap<QString, QString> overviewById)
{
    ensureOpen();
    if (overviewById.isEmpty())
        co_return;
    auto keep = weak_from_this().lock();
    co_await AppDatabase::untracked(*database_, [overviewById = std::move(overviewById)](SqlConnection &connection) {
        // Only titles still without a description: one typed by hand or
        // brought by sync while the catalogue was asked stays.
        for (auto it = overviewById.cbegin(); it != overviewById.cend(); ++it) {
            // A title deleted in the meantime matches no row and is passed over, as the number of
            // changed rows is not checked.
            auto update = connection.prepare("UPDATE media_items SET overview = ? WHERE id = ? AND overview IS NULL");
            update.bindAll(it.value(), it.key());
            update.run();
        }
    });
    // One reload after the whole batch, not one per title.
    co_await notifyChanged();
}

QCoro::Task<void> SqliteLibraryRepository::dispose()
{
    // Set before the stream closes, so a notifyChanged still waiting for its load sees the flag
    // and adds nothing afterwards.
    disposed_ = true;
    published_ = {};
    changes_.close();
    co_return;
}

} // namespace korvel
