/*
 * Gives the lists tests short builders for lists and entries with fixed times, and a text form of
 * a list for failure messages.
 */
#pragma once

#include "../library/library_fixture.h"
#include "features/lists/domain/media_list.h"

namespace korvel {
// Argument-dependent lookup lets QCOMPARE print both lists on a mismatch; qstrdup allocates with
// new[], as QtTest frees the text with delete[].
inline char *toString(const MediaList &list)
{
    return qstrdup(list.toString().toUtf8().constData());
}
} // namespace korvel

namespace korvel::test {

inline MediaList makeList(const QString &id, const QString &name, QList<MediaListEntry> entries = {},
                          std::optional<QString> emoji = std::nullopt)
{
    MediaList list;
    list.id = id;
    list.name = name;
    list.emoji = std::move(emoji);
    list.createdAt = instantFromMillis(1'000);
    list.updatedAt = instantFromMillis(2'000);
    list.entries = std::move(entries);
    return list;
}

inline MediaListEntry entry(const QString &mediaId, qint64 addedMs)
{
    return MediaListEntry{mediaId, instantFromMillis(addedMs)};
}

} // namespace korvel::test
