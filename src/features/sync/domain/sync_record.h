#pragma once

#include "core/json/ordered_json.h"

#include <QString>
#include <optional>
#include <utility>

namespace korvel {

// The collections of the sync chain and the id form of a list membership.
namespace SyncCollections {
inline const QString mediaItems = QStringLiteral("media_items");
inline const QString mediaLists = QStringLiteral("media_lists");
inline const QString listEntries = QStringLiteral("list_entries");

// List id, "/", title id.
QString entryId(const QString &listId, const QString &mediaId);
// Splits at the first "/": the title id keeps any later one. An id without
// "/" is all list id.
std::pair<QString, QString> splitEntryId(const QString &id);
} // namespace SyncCollections

// One unit of exchange with the chain: a title, a list row or a membership,
// or the deletion of one. The body is plaintext here; it is encrypted on the
// way out and decrypted on the way in.
struct SyncRecord {
    QString collection;
    QString id;
    qint64 modifiedAt = 0; // milliseconds since the epoch
    bool deleted = false;
    std::optional<OrderedJson> data; // none for deletions

    // "SyncRecord(media_items/<id> @<time>)", ", deleted" for deletions;
    // the body never shows.
    QString toString() const;
};

} // namespace korvel
