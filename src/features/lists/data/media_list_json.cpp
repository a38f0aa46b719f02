/*
 * Converts media lists and single list entries to JSON records and back. A list record can carry
 * its entries inside it, while an entry record stands alone and names its list by listId. Decoding
 * checks the type of each field it reads, ignores other keys, and throws FormatException at the
 * first problem, so a caller gets a complete value or none.
 */
#include "features/lists/data/media_list_json.h"

#include "core/json/json_date.h"


namespace korvel {

namespace {

// Never returns, so callers may use the checked value right after the test. For example, "list"
// and "not an object" give "Invalid list record: not an object".
[[noreturn]] void invalid(const QString &what, const QString &why)
{
    throw FormatException(QStringLiteral("Invalid %1 record: ").arg(what) + why);
}

// Only the type is checked; an empty text passes.
QString requiredText(const OrderedJson &object, const QString &key, const QString &what)
{
    const OrderedJson &value = object.value(key);
    if (!value.isString())
        invalid(what, QStringLiteral("\"%1\" must be a text").arg(key));
    return value.toString();
}

// A number is refused even if it could be a timestamp. An error from parseIsoDate passes through
// as thrown, without the record's name.
Instant requiredDate(const OrderedJson &object, const QString &key, const QString &what)
{
    const OrderedJson &value = object.value(key);
    if (!value.isString())
        invalid(what, QStringLiteral("\"%1\" must be a date text").arg(key));
    return parseIsoDate(value.toString()); // throws FormatException for a text that is no date
}

OrderedJson entryObject(const MediaListEntry &entry)
{
    OrderedJson json = OrderedJson::object();
    json.insert(QStringLiteral("mediaId"), entry.mediaId);
    json.insert(QStringLiteral("addedAt"), encodeJsonDate(entry.addedAt));
    return json;
}

const QString listRecord = QStringLiteral("list");
const QString entryRecord = QStringLiteral("list entry");

} // namespace

// Optional parts are left out, not written as null: the name of the favourites list, a missing
// emoji, and the entries unless withEntries is set.
OrderedJson MediaListJson::encode(const MediaList &list, bool withEntries)
{
    OrderedJson json = OrderedJson::object();
    json.insert(QStringLiteral("id"), list.id);
    if (!list.isFavorites())
        json.insert(QStringLiteral("name"), list.name);
    if (list.emoji)
        json.insert(QStringLiteral("emoji"), *list.emoji);
    json.insert(QStringLiteral("createdAt"), encodeJsonDate(list.createdAt));
    json.insert(QStringLiteral("updatedAt"), encodeJsonDate(list.updatedAt));
    if (withEntries) {
        OrderedJson entries = OrderedJson::array();
        for (const MediaListEntry &entry : list.entries)
            entries.append(entryObject(entry));
        json.insert(QStringLiteral("entries"), std::move(entries));
    }
    return json;
}

MediaList MediaListJson::decode(const OrderedJson &object)
{
    if (!object.isObject())
        invalid(listRecord, QStringLiteral("not an object"));
    MediaList list;
    list.id = requiredText(object, QStringLiteral("id"), listRecord);
    // The id has to be read before this, as it is the only field filled in so far that isFavorites
    // can go by. A name in a favourites record is not read.
    if (!list.isFavorites())
        list.name = requiredText(object, QStringLiteral("name"), listRecord);
    const OrderedJson &emoji = object.value(QStringLiteral("emoji"));
    // A text is kept, null leaves the emoji unset, and anything else rejects the record.
    if (emoji.isString())
        list.emoji = emoji.toString();
    else if (!emoji.isNull())
        invalid(listRecord, QStringLiteral("\"emoji\" must be a text"));
    list.createdAt = requiredDate(object, QStringLiteral("createdAt"), listRecord);
    list.updatedAt = requiredDate(object, QStringLiteral("updatedAt"), listRecord);

    const OrderedJson &entries = object.value(QStringLiteral("entries"));
    if (entries.isArray()) {
        list.entries.reserve(qsizetype(entries.elements()->size()));
        // Entries keep the array's order, and repeated media ids are not filtered out. One bad
        // entry rejects the whole list, and the error names the record as "list".
        for (const OrderedJson &entry : *entries.elements()) {
            if (!entry.isObject())
                invalid(listRecord, QStringLiteral("every entry must be an object"));
            QString mediaId = requiredText(entry, QStringLiteral("mediaId"), listRecord);
            list.entries.append(MediaListEntry{std::move(mediaId), requiredDate(entry, QStringLiteral("addedAt"), listRecord)});
        }
    } else if (!entries.isNull()) {
        invalid(listRecord, QStringLiteral("\"entries\" must be an array"));
    }
    return list;
}

// Unlike entryObject, adds the listId, since this record is not nested in its list.
OrderedJson MediaListJson::encodeEntry(const QString &listId, const MediaListEntry &entry)
{
    OrderedJson json = OrderedJson::object();
    json.insert(QStringLiteral("listId"), listId);
    json.insert(QStringLiteral("mediaId"), entry.mediaId);
    json.insert(QStringLiteral("addedAt"), encodeJsonDate(entry.addedAt));
    return json;
}

MediaListEntry MediaListJson::decodeEntry(const OrderedJson &object)
{
    if (!object.isObject())
        invalid(entryRecord, QStringLiteral("not an object"));
    requiredText(object, QStringLiteral("listId"), entryRecord); // checked; the caller knows the list
    MediaListEntry entry;
    entry.mediaId = requiredText(object, QStringLiteral("mediaId"), entryRecord);
    entry.addedAt = requiredDate(object, QStringLiteral("addedAt"), entryRecord);
    return entry;
}

} // namespace korvel
