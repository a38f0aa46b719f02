#pragma once

#include "features/library/presentation/keyed_list_model.h"
#include "features/lists/domain/media_list.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace korvel {

class LibraryBloc;
class MediaListsCubit;

// The card grid of the lists overview: how many columns a width gives and
// how tall a tile is (the collage at 4:3 and the caption below it).
class ListCardLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Free space left and right of the cards, and between them.
    Q_PROPERTY(qreal sidePadding MEMBER sidePadding CONSTANT)
    Q_PROPERTY(qreal gap MEMBER gap CONSTANT)
    // Below the collage: the list's icon, name and title count.
    Q_PROPERTY(qreal captionHeight MEMBER captionHeight CONSTANT)
public:
    static constexpr qreal sidePadding = 16;
    static constexpr qreal gap = 12;
    static constexpr qreal targetTile = 232 - gap;
    static constexpr qreal captionHeight = 64;

    using QObject::QObject;

    // ceil((width - 32 + 12) / 232), never fewer than 2 nor more than 8.
    Q_INVOKABLE static int columns(qreal width);
    Q_INVOKABLE static qreal tileWidth(qreal width, int columns);
    Q_INVOKABLE static qreal tileHeight(qreal width, int columns);
};

// One cover of a collage.
struct CollageCover {
    QString uri;
    bool isSeries = false;
    friend bool operator==(const CollageCover &, const CollageCover &) = default;
};

// One card of the overview.
struct ListCard {
    QString id;
    QString name; // as shown: "Favorites" in the interface language
    QString emoji;
    bool isFavorites = false;
    int itemCount = 0;
    // The count as shown ("5 titles") and what assistive technology reads
    // for the card (the name and the count), made here once per change of
    // the list rather than in each card's bindings while the view scrolls.
    QString countText;
    QString accessibleName;
    QList<CollageCover> covers; // of the first four titles
    friend bool operator==(const ListCard &, const ListCard &) = default;
};

class ListCardModel : public KeyedListModel<ListCard> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by MediaListsOverview")
public:
    enum Role {
        IdRole = Qt::UserRole,
        NameRole,
        EmojiRole,
        IsFavoritesRole,
        ItemCountRole,
        CoversRole,
        CountTextRole,
        AccessibleNameRole
    };
    Q_ENUM(Role)

    explicit ListCardModel(QObject *parent = nullptr)
        : KeyedListModel([](const ListCard &card) { return card.id; }, parent)
    {
    }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
};

// The lists overview: the favourites list and the custom lists as cards,
// narrowed by the query. Follows the lists state holder, the library's titles
// (for counts and collages) and the interface language.
class MediaListsOverview : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *lists READ lists WRITE setLists NOTIFY listsChanged)
    Q_PROPERTY(QObject *library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(ListCardModel *cards READ cards CONSTANT)
    // The favourites list and the custom lists.
    Q_PROPERTY(int listCount READ listCount NOTIFY changed)
    Q_PROPERTY(int shownCount READ shownCount NOTIFY changed)
    Q_PROPERTY(bool searchShown READ searchShown NOTIFY changed)
    Q_PROPERTY(bool noMatches READ noMatches NOTIFY changed)
    Q_PROPERTY(bool emptyHintShown READ emptyHintShown NOTIFY changed)
    Q_PROPERTY(QString trimmedQuery READ trimmedQuery NOTIFY queryChanged)

public:
    // From this many lists (the favourites list counted) on, a search field.
    static constexpr int searchThreshold = 6;

    explicit MediaListsOverview(QObject *parent = nullptr);
    ~MediaListsOverview() override;

    QObject *lists() const;
    void setLists(QObject *lists);
    QObject *library() const;
    void setLibrary(QObject *library);
    QString query() const { return query_; }
    void setQuery(const QString &query);
    ListCardModel *cards() { return &cards_; }

    int listCount() const { return listCount_; }
    int shownCount() const { return cards_.rowCount(); }
    bool searchShown() const;
    bool noMatches() const { return cards_.rowCount() == 0; }
    bool emptyHintShown() const;
    QString trimmedQuery() const { return query_.trimmed(); }

    // Creates a list (an empty emoji: no icon).
    Q_INVOKABLE void create(const QString &emoji, const QString &name);

    // Whether a search field belongs above `listCount` lists while `query`
    // is typed.
    static bool searchFieldShown(int listCount, const QString &query);

Q_SIGNALS:
    void listsChanged();
    void libraryChanged();
    void queryChanged();
    void changed();

private:
    void libraryStateChanged();
    void rebuild();

    QPointer<MediaListsCubit> lists_;
    QPointer<LibraryBloc> library_;
    QMetaObject::Connection listsConnection_;
    QMetaObject::Connection libraryConnection_;
    QString query_;
    QList<MediaItem> titles_;
    QHash<QString, MediaItem> titlesById_;
    ListCardModel cards_;
    int listCount_ = 1;
    bool loading_ = true;
    bool hasCustomLists_ = false;
};

} // namespace korvel
