/*
 * Presents a flat list model as rows of several titles, so that a plain list view can show a grid.
 * Changes of the source's structure, and of the column count, go through follow(), which corrects
 * the number of rows and marks those whose titles shifted. Nothing is copied from the source:
 * data() reads the titles at the moment a view asks. Role names are resolved to the source's
 * numbers beforehand and must be resolved again whenever the source or its roles change.
 */
#include "features/library/presentation/grid_row_model.h"

#include <algorithm>

namespace korvel {

GridRowModel::GridRowModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

GridRowModel::~GridRowModel() = default;

void GridRowModel::setSource(QAbstractItemModel *source)
{
    if (source == source_)
        return;
    // The stored handles are needed because a connection to a lambda cannot be named by a member
    // function when disconnecting.
    for (const QMetaObject::Connection &connection : std::as_const(connections_))
        disconnect(connection);
    connections_.clear();
    source_ = source;
    if (source) {
        connections_ << connect(source, &QAbstractItemModel::dataChanged, this, &GridRowModel::sourceDataChanged)
                     << connect(source, &QAbstractItemModel::rowsInserted, this,
                                [this](const QModelIndex &, int first, int) { follow(first); })
                     << connect(source, &QAbstractItemModel::rowsRemoved, this,
                                [this](const QModelIndex &, int first, int) { follow(first); })
                     << connect(source, &QAbstractItemModel::rowsMoved, this,
                                [this](const QModelIndex &, int start, int, const QModelIndex &, int row) {
                                    // A move shifts every title between the two places, so the
                                    // smaller position is where the rows start to differ.
                                    follow(std::min(start, row));
                                })
                     << connect(source, &QAbstractItemModel::modelReset, this, [this] {
                            resolveRoles();
                            follow(0);
                        })
                     << connect(source, &QAbstractItemModel::layoutChanged, this, [this] { follow(0); });
    }
    // Roles come first, since the signals sent by follow() make views call data(), which already
    // uses them.
    resolveRoles();
    follow(0);
    Q_EMIT sourceChanged();
}

void GridRowModel::setColumns(int columns)
{
    // At least one column, as the row arithmetic divides by this number.
    columns = std::max(1, columns);
    if (columns == columns_)
        return;
    columns_ = columns;
    follow(0);
    Q_EMIT columnsChanged();
}

void GridRowModel::setRoles(const QStringList &roles)
{
    if (roles == roles_)
        return;
    roles_ = roles;
    resolveRoles();
    if (rows_ > 0)
        Q_EMIT dataChanged(index(0), index(rows_ - 1), {TilesRole});
    Q_EMIT rolesChanged();
}

void GridRowModel::resolveRoles()
{
    roleIds_.clear();
    const QHash<int, QByteArray> names = source_ ? source_->roleNames() : QHash<int, QByteArray>();
    // Keeps roleIds_ parallel to roles_, which tile() relies on; a name the source lacks takes the
    // place of its number with -1.
    for (const QString &role : std::as_const(roles_))
        roleIds_ << names.key(role.toUtf8(), -1);
}

int GridRowModel::rowsFor(int titles) const
{
    // Rounds up: 7 titles in 3 columns give (7 + 2) / 3 = 3 rows, 6 give 2, and none give 0.
    return (titles + columns_ - 1) / columns_;
}

void GridRowModel::follow(int first)
{
    const int titles = source_ ? source_->rowCount() : 0;
    const int rows = rowsFor(titles);
    // Rows come and go at the end only, wherever the titles changed; the shift inside the
    // remaining rows is reported below as changed data.
    if (rows > rows_) {
        beginInsertRows(QModelIndex(), rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    } else if (rows < rows_) {
        beginRemoveRows(QModelIndex(), rows, rows_ - 1);
        rows_ = rows;
        endRemoveRows();
    }
    // With 3 columns, a title inserted at 4 among 7 leaves 3 rows and marks rows 1 to 2. Removing
    // title 6 of those 7 leaves 2 rows, and row 2, now gone, is not signalled.
    const int firstRow = std::max(0, first) / columns_;
    if (firstRow < rows_)
        Q_EMIT dataChanged(index(firstRow), index(rows_ - 1));
    if (titles != titleCount_) {
        titleCount_ = titles;
        Q_EMIT titleCountChanged();
    }
}

void GridRowModel::sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                     const QList<int> &roles)
{
    // By Qt's convention an empty list means that any role may have changed, so it is never
    // skipped.
    if (!roles.isEmpty() && std::none_of(roles.begin(), roles.end(), [this](int role) { return roleIds_.contains(role); }))
        return;
    // Titles 4 to 7 in 3 columns touch rows 1 to 2. Without rows the last one is -1, and nothing
    // is signalled.
    const int firstRow = std::max(0, topLeft.row()) / columns_;
    const int lastRow = std::min(rows_ - 1, bottomRight.row() / columns_);
    if (firstRow <= lastRow)
        Q_EMIT dataChanged(index(firstRow), index(lastRow), {TilesRole});
}

int GridRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows_;
}

QVariantMap GridRowModel::tile(int position) const
{
    QVariantMap roles;
    if (!source_ || position < 0 || position >= source_->rowCount())
        return roles;
    const QModelIndex title = source_->index(position, 0);
    // A role unknown to the source still gets its key, with an invalid value.
    for (qsizetype i = 0; i < roles_.size(); ++i)
        roles.insert(roles_.at(i), roleIds_.at(i) >= 0 ? title.data(roleIds_.at(i)) : QVariant());
    return roles;
}

QVariant GridRowModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int first = index.row() * columns_;
    if (role == FirstRole)
        return first;
    if (role != TilesRole)
        return {};
    // The source may already be shorter than rows_ says, until follow() has caught up: row 2 of 3
    // columns starts at 6, and with 4 titles left the end is 4, so the list stays empty and the
    // reserve is held at 0.
    const int end = std::min(first + columns_, source_ ? source_->rowCount() : 0);
    QVariantList tiles;
    tiles.reserve(std::max(0, end - first));
    for (int position = first; position < end; ++position)
        tiles.append(tile(position));
    return tiles;
}

QHash<int, QByteArray> GridRowModel::roleNames() const
{
    return {{TilesRole, "tiles"}, {FirstRole, "first"}};
}

} // namespace korvel
