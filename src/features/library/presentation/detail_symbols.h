#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace korvel {

// The symbols of the title details screen that the list views do not use,
// as image addresses (vector images that IconImage tints): "back",
// "openInNew", "edit", "noteAdd", "restart", "undo", "close".
// An unknown name gives an empty address.
class DetailSymbols : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE static QUrl url(const QString &name);
};

} // namespace korvel
