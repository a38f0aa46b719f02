#include "features/library/data/media_item_json.h"

#include "core/json/json_date.h"


namespace korvel {

namespace {

[[noreturn]] void invalid(const QString &why)
{
    throw FormatException(QStringLiteral("Invalid title record: ") + why);
}

QString requiredText(const OrderedJson &object, const QString &key)
{
    const OrderedJson &value = object.value(key);
    if (!value.isString())
        invalid(QStringLiteral("\"%1\" must be a text").arg(key));
    return value.toString();
}


OrderedJson date(Instant instant)
{
    return encodeJsonDate(instant);
}

// decodeJsonDate's rule on our value: a text is parsed (and must be a date),
// anything else is none.
std::optional<Instant> dateOf(const OrderedJson &value)
{
    if (!value.isString())
        return std::nullopt;
    return parseIsoDate(value.toString());
}

} // namespace

OrderedJson MediaItemJson::encode(const MediaItem &item)
{
    OrderedJson json = OrderedJson::object();
    json.insert(QStringLiteral("id"), item.id);
    json.insert(QStringLiteral("type"), mediaTypeName(item.type));
    json.insert(QStringLiteral("title"), item.title);
    if (item.year)
        json.insert(QStringLiteral("year"), *item.year);
    if (item.cover)
        json.insert(QStringLiteral("cover"), QString::fromUtf8(item.cover->toEncoded()));
    if (item.progress) {
        OrderedJson progress = OrderedJson::object();
        progress.insert(QStringLiteral("season"), item.progress->season);
        progress.insert(QStringLiteral("episode"), item.progress->episode);
        json.insert(QStringLiteral("progress"), std::move(progress));
    }
    if (item.watchedAt)
        json.insert(QStringLiteral("watchedAt"), date(*item.watchedAt));
    if (item.rating)
        json.insert(QStringLiteral("rating"), *item.rating);
    if (item.note)
        json.insert(QStringLiteral("note"), *item.note);
    if (item.overview)
        json.insert(QStringLiteral("overview"), *item.overview);
    if (!item.externalIds.isEmpty()) {
        OrderedJson ids = OrderedJson::object();
        for (auto it = item.externalIds.cbegin(); it != item.externalIds.cend(); ++it)
            ids.insert(externalSourceName(it.key()), it.value());
        json.insert(QStringLiteral("externalIds"), std::move(ids));
    }
    json.insert(QStringLiteral("addedAt"), date(item.addedAt));
    json.insert(QStringLiteral("updatedAt"), date(item.updatedAt));
    return json;
}

MediaItem MediaItemJson::decode(const OrderedJson &object)
{
    if (!object.isObject())
        invalid(QStringLiteral("not an object"));
    MediaItem item;

    // parseIsoDate throws FormatException for a text that is no date.
    const std::optional<Instant> addedAt = dateOf(object.value(QStringLiteral("addedAt")));
    if (!addedAt)
        invalid(QStringLiteral("\"addedAt\" must be a date text"));
    item.addedAt = *addedAt;
    item.watchedAt = dateOf(object.value(QStringLiteral("watchedAt")));

    item.id = requiredText(object, QStringLiteral("id"));
    const std::optional<MediaType> type = mediaTypeFromName(requiredText(object, QStringLiteral("type")));
    if (!type)
        invalid(QStringLiteral("\"type\" must be \"series\" or \"movie\""));
    item.type = *type;
    item.title = requiredText(object, QStringLiteral("title"));

    // A whole number too large even for 64 bits is a year that does not fit:
    // no year. A fraction (2020.0) or anything else is an invalid record.
    const OrderedJson &year = object.value(QStringLiteral("year"));
    if (!year.isNull()) {
        if (!year.isWholeNumber())
            invalid(QStringLiteral("\"year\" must be an integer"));
        item.year = year.integer();
    }

    const OrderedJson &cover = object.value(QStringLiteral("cover"));
    if (cover.isString() && !cover.toString().isEmpty()) {
        const QUrl url(cover.toString(), QUrl::TolerantMode);
        if (!url.isValid())
            invalid(QStringLiteral("\"cover\" is not a valid address"));
        item.cover = url;
    }

    const OrderedJson &progress = object.value(QStringLiteral("progress"));
    if (progress.isObject()) {
        // Whole numbers of 64 bits, as the year; one beyond even that is no
        // number this program can store, so there is no progress.
        const std::optional<qint64> season = progress.value(QStringLiteral("season")).integer();
        const std::optional<qint64> episode = progress.value(QStringLiteral("episode")).integer();
        if (season && episode)
            item.progress = WatchProgress{*season, *episode};
    }

    // Anything but an integer 1..10 is no rating; nothing to narrow then.
    if (const auto rating = object.value(QStringLiteral("rating")).integer(); rating && *rating >= 1 && *rating <= 10)
        item.rating = int(*rating);

    const OrderedJson &note = object.value(QStringLiteral("note"));
    if (note.isString() && !note.toString().isEmpty())
        item.note = note.toString();

    const OrderedJson &overview = object.value(QStringLiteral("overview"));
    if (overview.isString())
        item.overview = MediaItem::cleanOverview(overview.toString());

    const OrderedJson &ids = object.value(QStringLiteral("externalIds"));
    if (!ids.isNull()) {
        if (!ids.isObject())
            invalid(QStringLiteral("\"externalIds\" must be an object"));
        for (const OrderedJson::Member &member : *ids.members()) {
            const std::optional<ExternalSource> source = externalSourceFromName(member.key);
            if (!source)
                continue; // a catalogue this version does not know
            if (!member.value.isString())
                invalid(QStringLiteral("\"externalIds.%1\" must be a text").arg(member.key));
            item.externalIds.insert(*source, member.value.toString());
        }
    }

    const std::optional<Instant> updatedAt = dateOf(object.value(QStringLiteral("updatedAt")));
    if (updatedAt)
        item.updatedAt = *updatedAt;
    else
        item.updatedAt = item.watchedAt && *item.watchedAt > item.addedAt ? *item.watchedAt : item.addedAt;
    return item;
}

} // namespace korvel
