#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace korvel {

// The titles of a grid as rows of `columns` tiles, for a ListView of rows:
// a ListView reuses the rows it scrolls past, with their tiles, where a
// GridView builds and drops a tile for every title.
//
// Each row carries, for each of its titles, the `roles` of the source model
// by name. The rows follow the source without a reset, so the view keeps its
// rows and its scroll position: a change of titles changes the count at the
// end and reports the rows from the first changed title on as changed.
class GridRowModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged)
    // Names of the source's roles each tile gets.
    Q_PROPERTY(QStringList roles READ roles WRITE setRoles NOTIFY rolesChanged)
    // Titles in the source.
    Q_PROPERTY(int titleCount READ titleCount NOTIFY titleCountChanged)

public:
    enum Role {
        // A list with a map of roles for each title of the row.
        TilesRole = Qt::UserRole,
        // The position of the row's first title in the source.
        FirstRole,
    };
    Q_ENUM(Role)

    explicit GridRowModel(QObject *parent = nullptr);
    ~GridRowModel() override;

    QAbstractItemModel *source() const { return source_.data(); }
    void setSource(QAbstractItemModel *source);
    int columns() const { return columns_; }
    void setColumns(int columns);
    QStringList roles() const { return roles_; }
    void setRoles(const QStringList &roles);
    int titleCount() const { return titleCount_; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The roles of the title at `position` in the source; empty when there
    // is none.
    Q_INVOKABLE QVariantMap tile(int position) const;

Q_SIGNALS:
    void sourceChanged();
    void columnsChanged();
    void rolesChanged();
    void titleCountChanged();

private:
    void resolveRoles();
    int rowsFor(int titles) const;
    // Brings the row count to the source's and reports the rows from the
    // one holding title `first` on as changed.
    void follow(int first);
    void sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles);

    QPointer<QAbstractItemModel> source_;
    QList<QMetaObject::Connection> connections_;
    int columns_ = 1;
    QStringList roles_;
    // The source's role ids of `roles_` (-1 for a name it does not have).
    QList<int> roleIds_;
    int titleCount_ = 0;
    int rows_ = 0;
};

} // namespace korvel
