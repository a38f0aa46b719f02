/*
 * Reads catalogue JSON into plain structs and turns those into the search results the rest of the
 * program works with. The path has two stages: fromJson() checks types and ranges and throws
 * TmdbFormatError on a malformed answer, then toSearchResult() drops well-formed entries that
 * can't be shown, returning none instead of throwing. Missing and null texts are the same from the
 * first stage on, both an empty optional. toJson() writes the form that fromJson() reads.
 */
#include "features/search/data/tmdb_models.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QRegularExpression>

#include <cmath>

namespace korvel {

namespace {

// The largest unsigned 32-bit number. A double holds it exactly, so the comparison in fromJson()
// is not blurred by rounding.
constexpr qint64 maxCatalogueId = 4294967295LL;

// Keeps three cases apart: a missing or null key gives none, an empty text stays a present value,
// and any other type throws.
std::optional<QString> optionalText(const QJsonObject &json, QLatin1StringView key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw TmdbFormatError(QStringLiteral("\"%1\" is not a text").arg(key));
    return value.toString();
}

// Writes an explicit null instead of leaving the key out; optionalText() reads it back as none, so
// an item survives the round trip.
QJsonValue textOrNull(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QString textForm(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("null");
}

} // namespace

TmdbFormatError::TmdbFormatError(const QString &detail)
    : std::runtime_error(("TmdbFormatError(" + detail + ")").toStdString())
{
}

TmdbSearchItem TmdbSearchItem::fromJson(const QJsonObject &json)
{
    TmdbSearchItem item;
    const QJsonValue id = json.value(QLatin1StringView("id"));
    if (!id.isDouble())
        throw TmdbFormatError(QStringLiteral("\"id\" is not a number"));
    // A fraction is cut off; the range is checked on the double, since
    // narrowing a value that fits no integer is undefined.
    const double whole = std::trunc(id.toDouble());
    // Because the cut comes first, 1399.7 is accepted as 1399, while 0.5 becomes 0 and is refused.
    // The negated form also refuses a NaN, for which both comparisons are false.
    if (!(whole >= 1 && whole <= double(maxCatalogueId)))
        throw TmdbFormatError(QStringLiteral("\"id\" is out of range"));
    item.id = qint64(whole);
    item.mediaType = optionalText(json, QLatin1StringView("media_type"));
    item.title = optionalText(json, QLatin1StringView("title"));
    item.name = optionalText(json, QLatin1StringView("name"));
    item.releaseDate = optionalText(json, QLatin1StringView("release_date"));
    item.firstAirDate = optionalText(json, QLatin1StringView("first_air_date"));
    item.posterPath = optionalText(json, QLatin1StringView("poster_path"));
    item.overview = optionalText(json, QLatin1StringView("overview"));
    return item;
}

QJsonObject TmdbSearchItem::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("media_type"), textOrNull(mediaType)},
        {QStringLiteral("title"), textOrNull(title)},
        {QStringLiteral("name"), textOrNull(name)},
        {QStringLiteral("release_date"), textOrNull(releaseDate)},
        {QStringLiteral("first_air_date"), textOrNull(firstAirDate)},
        {QStringLiteral("poster_path"), textOrNull(posterPath)},
        {QStringLiteral("overview"), textOrNull(overview)},
    };
}

QString TmdbSearchItem::toString() const
{
    return QStringLiteral("TmdbSearchItem(id: ") + QString::number(id) + QStringLiteral(", mediaType: ")
           + textForm(mediaType) + QStringLiteral(", title: ") + textForm(title) + QStringLiteral(", name: ")
           + textForm(name) + QStringLiteral(", releaseDate: ") + textForm(releaseDate)
           + QStringLiteral(", firstAirDate: ") + textForm(firstAirDate) + QStringLiteral(", posterPath: ")
           + textForm(posterPath) + QStringLiteral(", overview: ") + textForm(overview) + QLatin1Char(')');
}

TmdbSearchResponse TmdbSearchResponse::fromJson(const QJsonObject &json)
{
    TmdbSearchResponse response;
    const QJsonValue results = json.value(QLatin1StringView("results"));
    if (results.isUndefined() || results.isNull())
        return response;
    if (!results.isArray())
        throw TmdbFormatError(QStringLiteral("\"results\" is not a list"));
    const QJsonArray array = results.toArray();
    response.results.reserve(array.size());
    // One malformed entry fails the whole answer: the exception leaves the loop and the entries
    // read so far are discarded with it.
    for (const QJsonValue &entry : array) {
        if (!entry.isObject())
            throw TmdbFormatError(QStringLiteral("an entry of \"results\" is not an object"));
        response.results.append(TmdbSearchItem::fromJson(entry.toObject()));
    }
    return response;
}

QJsonObject TmdbSearchResponse::toJson() const
{
    QJsonArray array;
    for (const TmdbSearchItem &item : results)
        array.append(item.toJson());
    return QJsonObject{{QStringLiteral("results"), array}};
}

QString TmdbSearchResponse::toString() const
{
    QStringList items;
    for (const TmdbSearchItem &item : results)
        items << item.toString();
    return QStringLiteral("TmdbSearchResponse(results: [") + items.join(QStringLiteral(", ")) + QStringLiteral("])");
}

std::optional<int> yearOfDate(const QString &date)
{
    if (date.size() < 4)
        return std::nullopt;
    int year = 0;
    // Builds the number digit by digit: "1999-03-31" goes through 1, 19, 199 and 1999. Only ASCII
    // digits pass, whereas QChar::isDigit() would accept those of other scripts, for which
    // subtracting '0' gives a wrong value. What follows the fourth character is not looked at.
    for (int i = 0; i < 4; ++i) {
        const QChar c = date.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        year = year * 10 + (c.unicode() - '0');
    }
    return year;
}

bool isPosterPath(const QString &path)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("/[A-Za-z0-9._-]+")));
    // The first pattern allows dots, so it would accept "/." and "/..", which are directory steps
    // and not file names. A second slash fails the first pattern already.
    static const QRegularExpression dotsOnly(QRegularExpression::anchoredPattern(QStringLiteral("/\\.+")));
    return pattern.match(path).hasMatch() && !dotsOnly.match(path).hasMatch();
}

std::optional<SearchResult> toSearchResult(const TmdbSearchItem &item, const QUrl &imageBase)
{
    std::optional<MediaType> type;
    if (item.mediaType == QLatin1String("tv"))
        type = MediaType::series;
    else if (item.mediaType == QLatin1String("movie"))
        type = MediaType::movie;
    // A missing media type equals neither text above, so it ends here together with people and
    // unknown kinds.
    if (!type)
        return std::nullopt;

    // A blank title counts as none: such a hit could not be told apart.
    QString title;
    // The title is tried first, then the name. Trimming serves only the test: the text is stored
    // as it came.
    if (item.title && !item.title->trimmed().isEmpty())
        title = *item.title;
    else if (item.name && !item.name->trimmed().isEmpty())
        title = *item.name;
    else
        return std::nullopt;

    SearchResult result;
    result.source = ExternalSource::tmdb;
    result.type = *type;
    result.title = title;
    // Has the form "tv/1399", which TmdbApi::isDetailsPath() accepts, so a hit can be looked up
    // again by this id alone.
    result.externalId = *item.mediaType + QLatin1Char('/') + QString::number(item.id);
    // The first air date counts only when the release date is missing or null.
    result.year = yearOfDate(item.releaseDate.value_or(item.firstAirDate.value_or(QString())));
    result.overview = MediaItem::cleanOverview(item.overview);
    if (item.posterPath && isPosterPath(*item.posterPath)) {
        QUrl cover = imageBase;
        QString basePath = cover.path();
        while (basePath.endsWith(QLatin1Char('/')))
            basePath.chop(1);
        // The poster path brings its own leading slash: "/abc.jpg" on a base without a path gives
        // "/t/p/w342/abc.jpg". If the address turns out invalid, the result is still returned,
        // just without a cover.
        cover.setPath(basePath + QStringLiteral("/t/p/w342") + *item.posterPath, QUrl::StrictMode);
        cover.setQuery(QString());
        cover.setFragment(QString());
        if (cover.isValid())
            result.cover = cover;
    }
    return result;
}

} // namespace korvel
