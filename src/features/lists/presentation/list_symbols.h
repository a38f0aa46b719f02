#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace korvel {

// The symbols of the lists screens, the cover picker and the cover viewer
// as image addresses (vector images that IconImage tints): "bulletList",
// "bookmark", "playlistAdd", "playlistRemove", "block", "addReaction",
// "addPhoto", "more". An unknown name gives an empty address.
class ListSymbols : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE static QUrl url(const QString &name);
};

} // namespace korvel
