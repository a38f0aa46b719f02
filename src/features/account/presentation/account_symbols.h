#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace korvel {

// The symbols of the sync, pairing and recovery screens as image addresses
// (vector images that IconImage tints): "back", "link", "qrCode",
// "qrScanner", "chevronRight", "cloudOff", "cloudSync", "sync", "key",
// "logout", "delete", "add", "phone", "globe", "computer", "close", "copy",
// "error", "camera". An unknown name gives an empty address.
class AccountSymbols : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE static QUrl url(const QString &name);
};

} // namespace korvel
