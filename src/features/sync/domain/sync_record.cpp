/*
 * Builds and splits the ids of list memberships and gives records a short text without their body.
 */
#include "features/sync/domain/sync_record.h"

namespace korvel {

QString SyncCollections::entryId(const QString &listId, const QString &mediaId)
{
    return listId + QLatin1Char('/') + mediaId;
}

std::pair<QString, QString> SyncCollections::splitEntryId(const QString &id)
{
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return {id, QString()};
    // "L1/a/b" splits into "L1" and "a/b", so entryId is undone correctly as long as the list id
    // has no slash.
    return {id.left(slash), id.mid(slash + 1)};
}

QString SyncRecord::toString() const
{
    return QStringLiteral("SyncRecord(") + collection + QLatin1Char('/') + id + QStringLiteral(" @")
        + QString::number(modifiedAt) + (deleted ? QStringLiteral(", deleted)") : QStringLiteral(")"));
}

} // namespace korvel
