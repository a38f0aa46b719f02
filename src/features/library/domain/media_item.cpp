/*
 * Gives titles their text forms, equality, hash, recency order and text search. The enum name
 * functions supply the short names that the toString() forms build on. The helpers that tidy a
 * title or overview return new values and leave their input alone. Equality and hash cover the
 * same fields and have to change together. searchMedia() is the text step that
 * LibraryFilter::apply() runs before sorting.
 */
#include "features/library/domain/media_item.h"

#include "core/json/json_date.h"
#include "core/text/graphemes.h"
#include "core/text/search_query.h"

#include <QHashFunctions>

namespace korvel {

namespace {
// An absent text prints as the word null, so the output can't tell it from a text that really
// reads "null".
QString optionalText(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("null");
}

// The form function runs only when there is a value, so it never has to handle absence itself.
template <class T, class F>
QString optionalForm(const std::optional<T> &value, F form)
{
    return value ? form(*value) : QStringLiteral("null");
}
} // namespace

QString mediaTypeName(MediaType type)
{
    return type == MediaType::series ? QStringLiteral("series") : QStringLiteral("movie");
}

std::optional<MediaType> mediaTypeFromName(QStringView name)
{
    if (name == u"series")
        return MediaType::series;
    if (name == u"movie")
        return MediaType::movie;
    return std::nullopt;
}

QString externalSourceName(ExternalSource source)
{
    return source == ExternalSource::tmdb ? QStringLiteral("tmdb") : QStringLiteral("tvdb");
}

std::optional<ExternalSource> externalSourceFromName(QStringView name)
{
    if (name == u"tmdb")
        return ExternalSource::tmdb;
    if (name == u"tvdb")
        return ExternalSource::tvdb;
    return std::nullopt;
}

QString toString(MediaType type)
{
    return QStringLiteral("MediaType.") + mediaTypeName(type);
}

QString toString(ExternalSource source)
{
    return QStringLiteral("ExternalSource.") + externalSourceName(source);
}

QString WatchProgress::toString() const
{
    return QStringLiteral("WatchProgress(season: %1, episode: %2)").arg(season).arg(episode);
}

size_t qHash(const WatchProgress &progress, size_t seed) noexcept
{
    // The mix depends on order, so season 1, episode 2 and season 2, episode 1 normally hash
    // apart.
    return qHashMulti(seed, progress.season, progress.episode);
}

// A three-way comparison with the newest first: -1 puts a before b. If a was updated at 10:00 and
// b at 9:00, the result is -1 whatever their addedAt. Only equal update times let addedAt decide,
// and 0 means that both times match, not that the titles are the same.
int MediaItem::byLastUpdate(const MediaItem &a, const MediaItem &b)
{
    if (a.updatedAt != b.updatedAt)
        return a.updatedAt > b.updatedAt ? -1 : 1;
    if (a.addedAt != b.addedAt)
        return a.addedAt > b.addedAt ? -1 : 1;
    return 0;
}

QString MediaItem::shownTitle(const QString &title)
{
    return shownText(title, maxShownTitleLength);
}

std::optional<QString> MediaItem::cleanOverview(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // Trimming comes before measuring, so outer spaces don't use up the length limit. Text made
    // only of spaces becomes nullopt, which leaves callers a single form of "no overview".
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // A cluster holds at least one code unit, so a short text needs no count.
    if (trimmed.size() > maxOverviewLength)
        return truncateGraphemes(trimmed, maxOverviewLength);
    return trimmed;
}

MediaItem MediaItem::keepingOverviewOf(const MediaItem &other) const
{
    // Only a gap is filled: an overview already present wins, even an empty one. The copy keeps
    // its own updatedAt, so its place in the recency order doesn't change.
    if (!overview && other.overview) {
        MediaItem copy = *this;
        copy.overview = other.overview;
        return copy;
    }
    return *this;
}

QString MediaItem::toString() const
{
    QStringList ids;
    for (auto it = externalIds.cbegin(); it != externalIds.cend(); ++it)
        ids << ::korvel::toString(it.key()) + QStringLiteral(": ") + it.value();
    // Taking qint64 lets one lambda print both the year and the rating.
    const auto number = [](qint64 n) { return QString::number(n); };
    return QStringLiteral("MediaItem(id: ") + id + QStringLiteral(", type: ") + ::korvel::toString(type)
           + QStringLiteral(", title: ") + title + QStringLiteral(", addedAt: ") + encodeJsonDate(addedAt)
           + QStringLiteral(", updatedAt: ") + encodeJsonDate(updatedAt) + QStringLiteral(", year: ")
           + optionalForm(year, number) + QStringLiteral(", cover: ")
           + optionalForm(cover, [](const QUrl &url) { return url.toString(); }) + QStringLiteral(", progress: ")
           + optionalForm(progress, [](const WatchProgress &p) { return p.toString(); })
           + QStringLiteral(", watchedAt: ") + optionalForm(watchedAt, encodeJsonDate) + QStringLiteral(", rating: ")
           + optionalForm(rating, number) + QStringLiteral(", note: ") + optionalText(note)
           + QStringLiteral(", overview: ") + optionalText(overview) + QStringLiteral(", externalIds: {")
           + ids.join(QStringLiteral(", ")) + QStringLiteral("})");
}

// The times count as well, so a title whose only change is updatedAt is unequal.
// SqliteLibraryRepository::readAll() shares titles that equal earlier ones, so a field left out
// here could keep an outdated title in use.
bool operator==(const MediaItem &a, const MediaItem &b)
{
    return a.id == b.id && a.type == b.type && a.title == b.title && a.addedAt == b.addedAt
           && a.updatedAt == b.updatedAt && a.year == b.year && a.cover == b.cover && a.progress == b.progress
           && a.watchedAt == b.watchedAt && a.rating == b.rating && a.note == b.note && a.overview == b.overview
           && a.externalIds == b.externalIds;
}

// Equal titles must hash alike, so nothing may be mixed in here that operator== ignores.
size_t qHash(const MediaItem &item, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, item.id);
    seed = combine(seed, int(item.type));
    seed = combine(seed, item.title);
    seed = combine(seed, item.addedAt.time_since_epoch().count());
    seed = combine(seed, item.updatedAt.time_since_epoch().count());
    // An absent number hashes as -1 and an absent note or overview as empty text. A title that
    // really holds such a value can collide with one that has none, which is harmless because
    // operator== still tells them apart.
    seed = combine(seed, item.year.value_or(-1));
    seed = combine(seed, item.cover ? qHash(*item.cover) : 0u);
    seed = combine(seed, item.progress ? qHash(*item.progress) : 0u);
    seed = combine(seed, item.watchedAt ? item.watchedAt->time_since_epoch().count() : -1);
    seed = combine(seed, item.rating.value_or(-1));
    seed = combine(seed, item.note.value_or(QString()));
    seed = combine(seed, item.overview.value_or(QString()));
    // Since mixing depends on order, equal id maps must be walked in the same order, as a QMap's
    // sorted keys ensure.
    for (auto it = item.externalIds.cbegin(); it != item.externalIds.cend(); ++it) {
        seed = combine(seed, int(it.key()));
        seed = combine(seed, it.value());
    }
    return seed;
}

QList<MediaItem> searchMedia(const QList<MediaItem> &items, const QString &query)
{
    const SearchQuery search(query);
    // A query with nothing to look for keeps every title, and returning the list itself is cheap
    // because QList shares its data.
    if (search.isEmpty())
        return items;
    QList<MediaItem> kept;
    for (const MediaItem &item : items) {
        // Title and year form one text, so a query can match on either: "Harbour" from 1979 is
        // searched as "Harbour 1979". Without a year only the trailing space remains.
        const QString text = item.title + QLatin1Char(' ') + (item.year ? QString::number(*item.year) : QString());
        // The text has to go through normalizeText() first, because matchesNormalized() is given
        // it as already normalised. Titles that match keep their relative order.
        if (search.matchesNormalized(normalizeText(text)))
            kept.append(item);
    }
    return kept;
}

} // namespace korvel
