/*
 * Gives QML the fields of each search hit by role. A new role needs both a case in data() and a
 * name in roleNames(), since delegates find it by that name.
 */
#include "features/search/presentation/search_result_list_model.h"

#include "features/library/domain/media_item.h"

namespace korvel {

QVariant SearchResultListModel::data(const QModelIndex &index, int role) const
{
    // A view may still ask for a row that has just gone; it gets an invalid QVariant.
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    const SearchResultRow &row = rowAt(index.row());
    switch (role) {
    case ExternalIdRole:
        return row.result.externalId;
    case TitleRole:
        return MediaItem::shownTitle(row.result.title);
    case IsSeriesRole:
        return row.result.type == MediaType::series;
    case MetaRole:
        return row.meta;
    case OverviewRole:
        return row.result.overview.value_or(QString());
    case CoverRole:
        // Percent-encoded, so a space in the address arrives as %20. A hit without a cover gives
        // an empty string.
        return row.result.cover ? row.result.cover->toString(QUrl::FullyEncoded) : QString();
    case InLibraryRole:
        return row.inLibrary;
    default:
        return {};
    }
}

QHash<int, QByteArray> SearchResultListModel::roleNames() const
{
    return {
        {ExternalIdRole, "externalId"}, {TitleRole, "title"},     {IsSeriesRole, "isSeries"},
        {MetaRole, "meta"},             {OverviewRole, "overview"}, {CoverRole, "cover"},
        {InLibraryRole, "inLibrary"},
    };
}

} // namespace korvel
