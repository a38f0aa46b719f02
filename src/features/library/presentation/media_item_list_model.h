#pragma once

#include "features/library/domain/media_item.h"
#include "features/library/presentation/keyed_list_model.h"

#include <QHash>
#include <QMetaType>
#include <QPointer>
#include <QSet>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace korvel {

class LibraryBloc;
class MediaLabels;
class MediaListsCubit;

// Titles as QML passes them from a screen to its list or grid: one implicitly
// shared list, so handing it on copies nothing.
class MediaItemList {
    Q_GADGET
    Q_PROPERTY(int length READ length CONSTANT)
public:
    MediaItemList() = default;
    MediaItemList(QList<MediaItem> items)
        : items(std::move(items))
    {
    }
    int length() const { return int(items.size()); }
    friend bool operator==(const MediaItemList &, const MediaItemList &) = default;

    QList<MediaItem> items;
};

// The rows of a title list or grid. Each view owns one: it receives the
// screen's titles and follows every new list by diff, hides the titles the
// user swiped away, marks favourites from the lists state holder and sends
// removals to the library state holder.
class MediaItemListModel : public KeyedListModel<MediaItem> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(korvel::MediaItemList items READ items WRITE setItems NOTIFY itemsChanged)
    // The `MediaListsCubit` whose favourites list marks the rows.
    Q_PROPERTY(QObject *lists READ lists WRITE setLists NOTIFY listsChanged)
    // The `LibraryBloc` that removeFromLibrary() sends to.
    Q_PROPERTY(QObject *bloc READ bloc WRITE setBloc NOTIFY blocChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole,
        TitleRole,
        IsSeriesRole,
        YearRole,
        CoverRole,
        OverviewLineRole,
        RatingRole,
        RatingStarsRole,
        RatingLabelRole,
        MetaLabelRole,
        ProgressBadgeRole,
        StartedRole,
        WatchedRole,
        HasProgressRole,
        ShortProgressRole,
        StatusLineRole,
        WatchedOnShortRole,
        FavoriteRole,
    };
    Q_ENUM(Role)

    explicit MediaItemListModel(QObject *parent = nullptr);
    ~MediaItemListModel() override;

    MediaItemList items() const { return source_; }
    void setItems(const MediaItemList &items);
    void setItems(QList<MediaItem> items) { setItems(MediaItemList(std::move(items))); }

    QObject *lists() const;
    void setLists(QObject *lists);
    QObject *bloc() const;
    void setBloc(QObject *bloc);
    int count() const { return rowCount(); }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Hides a title at once (a row swiped away). It stays hidden while the
    // titles given still contain it.
    Q_INVOKABLE void dismiss(const QString &id);
    // Shows a hidden title again.
    Q_INVOKABLE void restore(const QString &id);
    Q_INVOKABLE bool isDismissed(const QString &id) const { return dismissed_.contains(id); }
    // Hides the title and asks the library to remove it. When the library
    // reports that the removal failed, the row comes back and
    // removalFailed() tells the view.
    Q_INVOKABLE void removeFromLibrary(const QString &id);
    // Adds the title to the favourites or takes it out.
    Q_INVOKABLE void toggleFavorite(const QString &id);
    // id, title and isSeries of a shown title; empty when there is none.
    Q_INVOKABLE QVariantMap get(const QString &id) const;
    // The row of a shown title, -1 when there is none.
    Q_INVOKABLE int indexOf(const QString &id) const { return rowOfKey(id); }

Q_SIGNALS:
    void itemsChanged();
    void listsChanged();
    void blocChanged();
    void countChanged();
    void removalFailed(const QString &id, const QString &title);

private:
    void rebuild();
    void updateFavorites();
    void languageChanged();
    void libraryRemovalFailed(const QString &id);
    MediaLabels labels() const;

    MediaItemList source_;
    QSet<QString> dismissed_;
    QSet<QString> favorites_;
    QPointer<MediaListsCubit> lists_;
    QPointer<LibraryBloc> bloc_;
    QMetaObject::Connection listsConnection_;
    QMetaObject::Connection blocConnection_;
    // Removals sent to the library whose title is still listed: id -> title.
    QHash<QString, QString> pendingRemovals_;
};

} // namespace korvel

Q_DECLARE_METATYPE(korvel::MediaItemList)
