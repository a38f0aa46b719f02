#pragma once

#include "core/platform/incoming_link_source.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace korvel {

// The `korvel:` links given on the command line: those of this start (the
// desktop entry runs `korvel %u`), and those a later start hands over
// through the single-instance channel (receiveArguments). Links that come
// while nobody listens wait for the first listener.
class QtIncomingLinkSource final : public QObject, public IncomingLinkSource {
    Q_OBJECT
public:
    // At most this many links wait for a listener; older ones are dropped.
    static constexpr int maxWaiting = 32;

    // `arguments` without the program path.
    explicit QtIncomingLinkSource(const QStringList &arguments, QObject *parent = nullptr);

    Subscription listen(StreamHandlers<QUrl> handlers) override;

    // The `korvel:` links among command-line arguments, in order.
    static QList<QUrl> linksIn(const QStringList &arguments);

public Q_SLOTS:
    // The arguments of a later start (without the program path).
    void receiveArguments(const QStringList &arguments);

private:
    void deliver(const QUrl &link);
    void flush();

    Broadcast<QUrl> links_;
    QList<QUrl> waiting_;
};

} // namespace korvel
