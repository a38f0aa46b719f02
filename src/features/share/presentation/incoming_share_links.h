#pragma once

#include "core/storage/broadcast.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace korvel {

// The listener of the library screen: while it lives, every share link the
// operating system hands over is announced with linkOpened (addresses that
// are no share link are ignored), so the screen opens the shared title on top
// of whatever screen shows.
class IncomingShareLinks : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
public:
    explicit IncomingShareLinks(QObject *parent = nullptr);
    ~IncomingShareLinks() override;

    void classBegin() override {}
    void componentComplete() override;

    // Reads `uri` as a share link on the server's address and announces it.
    void receive(const QUrl &uri);

Q_SIGNALS:
    // The catalogue path of the link ("tv/1399").
    void linkOpened(const QString &tmdbPath);

private:
    Subscription subscription_;
};

} // namespace korvel
