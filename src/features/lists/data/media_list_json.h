#pragma once

#include "core/json/ordered_json.h"
#include "features/lists/domain/media_list.h"

#include <QJsonObject>

namespace korvel {

// The one JSON form of a list and of one membership (backup files, sync).
class MediaListJson {
public:
    static OrderedJson encode(const MediaList &list, bool withEntries = true);
    // Throws FormatException (core/json/json_date.h) for an invalid record.
    static MediaList decode(const OrderedJson &object);
    static MediaList decode(const QJsonObject &object) { return decode(OrderedJson::fromJsonValue(object)); }
    static OrderedJson encodeEntry(const QString &listId, const MediaListEntry &entry);
    static MediaListEntry decodeEntry(const OrderedJson &object);
    static MediaListEntry decodeEntry(const QJsonObject &object)
    {
        return decodeEntry(OrderedJson::fromJsonValue(object));
    }
};

} // namespace korvel
