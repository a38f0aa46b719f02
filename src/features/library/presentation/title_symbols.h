#pragma once

#include <QHash>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace korvel {

// The small symbols of the title views as image addresses (vector images
// that IconImage tints with any colour): "list", "grid", "check", "star",
// "heart", "heartOutline", "info", "add", "remove", "delete", "series",
// "movie". An unknown name gives an empty address.
class TitleSymbols : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE static QUrl url(const QString &name);
};

// A symbol's shapes (SVG elements on a 24 px grid) as an image address.
QUrl symbolUrl(const QString &shapes);
// The address of the symbol called `name` in `symbols` (shapes by name);
// empty for an unknown name.
QUrl symbolUrl(const QHash<QString, QString> &symbols, const QString &name);

} // namespace korvel
