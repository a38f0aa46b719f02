/*
 * Subscribes to the incoming links once QML has set up the object, and turns those that parse into
 * a linkOpened signal. componentComplete() gets the stream from the service locator and gives it a
 * handler that calls receive(), which leaves the decision to ShareLink::parse(). An exception
 * while subscribing is only logged, so the screen still comes up.
 */
#include "features/share/presentation/incoming_share_links.h"

#include "app/app_info.h"
#include "core/di/service_locator.h"
#include "features/share/data/incoming_links.h"
#include "features/share/domain/share_link.h"

#include <QLoggingCategory>
#include <QPointer>

namespace korvel {

namespace {
Q_LOGGING_CATEGORY(lcIncomingLinks, "korvel.share.links")
}

IncomingShareLinks::IncomingShareLinks(QObject *parent)
    : QObject(parent)
{
}

IncomingShareLinks::~IncomingShareLinks() = default;

void IncomingShareLinks::componentComplete()
{
    ServiceLocator &registry = serviceLocator();
    if (!registry.isRegistered<IncomingLinks>())
        return;
    // The handler may outlive this object; the QPointer is then null and the link is dropped.
    QPointer<IncomingShareLinks> self(this);
    try {
        subscription_ = registry.get<IncomingLinks>()->links(StreamHandlers<QUrl>{
            [self](const QUrl &uri) {
                if (self)
                    self->receive(uri);
            },
            [](const QString &error) { qCDebug(lcIncomingLinks).noquote() << QStringLiteral("Incoming link failed: ") + error; },
            {}});
    } catch (const std::exception &error) {
        qCDebug(lcIncomingLinks).noquote() << QStringLiteral("Incoming link failed: ") + QString::fromUtf8(error.what());
    }
}

void IncomingShareLinks::receive(const QUrl &uri)
{
    if (const std::optional<ShareLink> link = ShareLink::parse(uri, AppInfo::serveUrl()))
        Q_EMIT linkOpened(link->tmdbPath());
}

} // namespace korvel
