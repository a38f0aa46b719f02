#pragma once

#include "features/library/presentation/keyed_list_model.h"
#include "features/search/domain/search_result.h"

#include <QtQml/qqmlregistration.h>

namespace korvel {

// One row of the search screen's result list.
struct SearchResultRow {
    SearchResult result;
    bool inLibrary = false;
    // "Series · 2011": the kind, and the year when known.
    QString meta;
    friend bool operator==(const SearchResultRow &, const SearchResultRow &) = default;
};

// The visible hits as QML rows, following each new list by diff: a changed
// library mark or language touches only the rows concerned.
class SearchResultListModel : public KeyedListModel<SearchResultRow> {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Role {
        ExternalIdRole = Qt::UserRole,
        TitleRole,
        IsSeriesRole,
        MetaRole,
        OverviewRole,
        CoverRole,
        InLibraryRole,
    };

    explicit SearchResultListModel(QObject *parent = nullptr)
        : KeyedListModel([](const SearchResultRow &row) { return row.result.externalId; }, parent)
    {
    }

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

} // namespace korvel
