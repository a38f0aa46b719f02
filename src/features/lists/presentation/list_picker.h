#pragma once

#include "features/lists/domain/media_list.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace korvel {

class MediaListsCubit;

// The custom lists as the list picker sheet shows them for one title: each
// with whether it holds the title.
class ListPicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *lists READ lists WRITE setLists NOTIFY listsChanged)
    Q_PROPERTY(QString mediaId READ mediaId WRITE setMediaId NOTIFY mediaIdChanged)
    // {listId, name, emoji, ticked} per custom list, in the lists' order.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(int count READ count NOTIFY rowsChanged)

public:
    explicit ListPicker(QObject *parent = nullptr);

    QObject *lists() const;
    void setLists(QObject *lists);
    QString mediaId() const { return mediaId_; }
    void setMediaId(const QString &id);
    QVariantList rows() const;
    int count() const { return int(rows_.size()); }

    Q_INVOKABLE void setMembership(const QString &listId, bool member);
    // Creates a list and puts the title into it.
    Q_INVOKABLE void createWithTitle(const QString &emoji, const QString &name);
    QCoro::Task<void> create(std::optional<QString> emoji, QString name);

Q_SIGNALS:
    void listsChanged();
    void mediaIdChanged();
    void rowsChanged();

private:
    struct Row {
        QString id;
        QString name;
        QString emoji;
        bool ticked = false;
        friend bool operator==(const Row &, const Row &) = default;
    };
    void read();

    QPointer<MediaListsCubit> lists_;
    QMetaObject::Connection connection_;
    QString mediaId_;
    QList<Row> rows_;
};

// Whether one title is a favourite, for the hearts: changes only when that
// answer does.
class FavoriteMark : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *lists READ lists WRITE setLists NOTIFY listsChanged)
    Q_PROPERTY(QString mediaId READ mediaId WRITE setMediaId NOTIFY mediaIdChanged)
    Q_PROPERTY(bool favorite READ favorite NOTIFY favoriteChanged)

public:
    explicit FavoriteMark(QObject *parent = nullptr);

    QObject *lists() const;
    void setLists(QObject *lists);
    QString mediaId() const { return mediaId_; }
    void setMediaId(const QString &id);
    bool favorite() const { return favorite_; }

    Q_INVOKABLE void toggle();

Q_SIGNALS:
    void listsChanged();
    void mediaIdChanged();
    void favoriteChanged();

private:
    void read();

    QPointer<MediaListsCubit> lists_;
    QMetaObject::Connection connection_;
    QString mediaId_;
    bool favorite_ = false;
};

} // namespace korvel
