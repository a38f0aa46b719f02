#pragma once

#include "features/library/presentation/media_item_list_model.h"
#include "features/lists/domain/media_list.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace korvel {

class LibraryBloc;
class MediaListsCubit;

// The screen of one list: its titles (the library's titles of its entries,
// in entry order) narrowed by the query, and what the screen does to the
// list. Follows the lists state holder and the library; `found` turns false
// when the list goes (deleted here or on another device).
class MediaListDetail : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *lists READ lists WRITE setLists NOTIFY listsChanged)
    Q_PROPERTY(QObject *library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(QString listId READ listId WRITE setListId NOTIFY listIdChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)

    Q_PROPERTY(bool found READ found NOTIFY listChanged)
    Q_PROPERTY(bool isFavorites READ isFavorites NOTIFY listChanged)
    // As shown: "Favorites" in the interface language.
    Q_PROPERTY(QString displayName READ displayName NOTIFY listChanged)
    // The list's own name and icon, for the editor.
    Q_PROPERTY(QString name READ name NOTIFY listChanged)
    Q_PROPERTY(QString emoji READ emoji NOTIFY listChanged)

    Q_PROPERTY(korvel::MediaItemList titles READ titles NOTIFY titlesChanged)
    Q_PROPERTY(korvel::MediaItemList filtered READ filtered NOTIFY titlesChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY titlesChanged)
    Q_PROPERTY(int shownCount READ shownCount NOTIFY titlesChanged)
    Q_PROPERTY(bool searchShown READ searchShown NOTIFY titlesChanged)
    Q_PROPERTY(bool querying READ querying NOTIFY queryChanged)

public:
    // From this many titles on, a search field.
    static constexpr int searchThreshold = 10;

    explicit MediaListDetail(QObject *parent = nullptr);
    ~MediaListDetail() override;

    QObject *lists() const;
    void setLists(QObject *lists);
    QObject *library() const;
    void setLibrary(QObject *library);
    QString listId() const { return listId_; }
    void setListId(const QString &id);
    QString query() const { return query_; }
    void setQuery(const QString &query);

    bool found() const { return list_.has_value(); }
    bool isFavorites() const { return list_ && list_->isFavorites(); }
    QString displayName() const;
    QString name() const { return list_ ? list_->name : QString(); }
    QString emoji() const { return list_ ? list_->emoji.value_or(QString()) : QString(); }
    MediaItemList titles() const { return titles_; }
    MediaItemList filtered() const { return filtered_; }
    int totalCount() const { return int(titles_.items.size()); }
    int shownCount() const { return int(filtered_.items.size()); }
    bool querying() const { return !query_.trimmed().isEmpty(); }
    bool searchShown() const { return searchFieldShown(totalCount(), query_); }

    static bool searchFieldShown(int titleCount, const QString &query);

    // Takes the title out of this list (not out of the library) and offers
    // to undo that in a snack bar; undo puts the same entry back, with the
    // time it was first added, so it returns to its place.
    Q_INVOKABLE void removeFromList(const QString &mediaId);
    // Name and icon of a custom list; an empty emoji removes the icon.
    Q_INVOKABLE void edit(const QString &emoji, const QString &name);
    // Deletes a custom list (never the favourites list).
    Q_INVOKABLE void deleteList();

Q_SIGNALS:
    void listsChanged();
    void libraryChanged();
    void listIdChanged();
    void queryChanged();
    void listChanged();
    void titlesChanged();

private:
    void libraryStateChanged();
    void readList();
    void refresh();

    QPointer<MediaListsCubit> lists_;
    QPointer<LibraryBloc> library_;
    QMetaObject::Connection listsConnection_;
    QMetaObject::Connection libraryConnection_;
    QString listId_;
    QString query_;
    std::optional<MediaList> list_;
    QList<MediaItem> libraryTitles_;
    QHash<QString, MediaItem> titlesById_;
    MediaItemList titles_;
    MediaItemList filtered_;
};

} // namespace korvel
