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
    // Every key once, in the fixed order: the members are laid down as they
    // are (no search for an earlier key, no regrowth).
    OrderedJson::Object members;
    members.reserve(13);
    const auto add = [&members](const QString &key, OrderedJson value) {
        members.push_back(OrderedJson::Member{key, std::move(value)});
    };
    add(QStringLiteral("id"), item.id);
    add(QStringLiteral("type"), mediaTypeName(item.type));
    add(QStringLiteral("title"), item.title);
    if (item.year)
        add(QStringLiteral("year"), *item.year);
    if (item.cover)
        add(QStringLiteral("cover"), QString::fromUtf8(item.cover->toEncoded()));
    if (item.progress) {
        add(QStringLiteral("progress"),
            OrderedJson::object({{QStringLiteral("season"), item.progress->season},
                                 {QStringLiteral("episode"), item.progress->episode}}));
    }
    if (item.watchedAt)
        add(QStringLiteral("watchedAt"), date(*item.watchedAt));
    if (item.rating)
        add(QStringLiteral("rating"), *item.rating);
    if (item.note)
        add(QStringLiteral("note"), *item.note);
    if (item.overview)
        add(QStringLiteral("overview"), *item.overview);
    if (!item.externalIds.isEmpty()) {
        OrderedJson::Object ids;
        ids.reserve(size_t(item.externalIds.size()));
        for (auto it = item.externalIds.cbegin(); it != item.externalIds.cend(); ++it)
            ids.push_back(OrderedJson::Member{externalSourceName(it.key()), it.value()});
        add(QStringLiteral("externalIds"), OrderedJson::object(std::move(ids)));
    }
    add(QStringLiteral("addedAt"), date(item.addedAt));
    add(QStringLiteral("updatedAt"), date(item.updatedAt));
    return OrderedJson::object(std::move(members));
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
