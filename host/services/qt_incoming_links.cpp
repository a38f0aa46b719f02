/*
 * Picks the program's own links out of command line arguments and passes them to a listener in the
 * order they came. Links that arrive while nobody listens are kept, up to a limit, and handed over
 * from the event loop once someone does.
 */
#include "services/qt_incoming_links.h"

#include <QTimer>

namespace korvel {

QtIncomingLinkSource::QtIncomingLinkSource(const QStringList &arguments, QObject *parent)
    : QObject(parent)
{
    for (const QUrl &link : linksIn(arguments))
        deliver(link);
}

QList<QUrl> QtIncomingLinkSource::linksIn(const QStringList &arguments)
{
    QList<QUrl> links;
    for (const QString &argument : arguments) {
        if (!argument.startsWith(QLatin1String("korvel:"), Qt::CaseInsensitive))
            continue;
        const QUrl link(argument, QUrl::StrictMode);
        if (link.isValid())
            links.append(link);
    }
    return links;
}

Subscription QtIncomingLinkSource::listen(StreamHandlers<QUrl> handlers)
{
    Subscription subscription = links_.listen(std::move(handlers));
    // After the listener has returned from subscribing: it may be a view
    // that is still being built.
    if (!waiting_.isEmpty())
        QTimer::singleShot(0, this, &QtIncomingLinkSource::flush);
    return subscription;
}

void QtIncomingLinkSource::receiveArguments(const QStringList &arguments)
{
    for (const QUrl &link : linksIn(arguments))
        deliver(link);
}

void QtIncomingLinkSource::deliver(const QUrl &link)
{
    // A new link must queue behind those still waiting, or it would overtake them.
    if (links_.hasListener() && waiting_.isEmpty()) {
        links_.add(link);
        return;
    }
    waiting_.append(link);
    // When the queue is full the oldest links go first.
    while (waiting_.size() > maxWaiting)
        waiting_.removeFirst();
    if (links_.hasListener())
        QTimer::singleShot(0, this, &QtIncomingLinkSource::flush);
}

void QtIncomingLinkSource::flush()
{
    // Checked before each link, as the listener may leave while handling one. A second flush finds
    // the queue empty and does nothing.
    while (links_.hasListener() && !waiting_.isEmpty())
        links_.add(waiting_.takeFirst());
}

} // namespace korvel
