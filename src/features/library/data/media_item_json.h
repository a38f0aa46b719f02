#pragma once

#include "core/json/ordered_json.h"
#include "features/library/domain/media_item.h"

#include <QJsonObject>

namespace korvel {

// The one JSON form of a title, shared by backup files and sync records.
class MediaItemJson {
public:
    // Keys in their fixed order; optional fields only when set.
    static OrderedJson encode(const MediaItem &item);
    // Throws FormatException (core/json/json_date.h) for an invalid record;
    // fields that are merely unusable are dropped as the format allows. Read
    // the text with OrderedJson::parse: only it tells 2020.0 from 2020.
    static MediaItem decode(const OrderedJson &object);
    static MediaItem decode(const QJsonObject &object) { return decode(OrderedJson::fromJsonValue(object)); }
};

} // namespace korvel
