#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace korvel {

// The symbols of the about screen, the licence pages and the feedback form
// as image addresses (vector images that IconImage tints): "person",
// "language", "feedback", "privacy", "gavel", "document", "chevron", "copy",
// "send", "tour", "info". An unknown name gives an empty address.
class AboutSymbols : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE static QUrl url(const QString &name);
};

} // namespace korvel
