/*
 * Hands the subscriber's handlers to the host's source; with a null source they are dropped and an
 * empty Subscription comes back.
 */
#include "features/share/data/incoming_links.h"

#include "core/platform/incoming_link_source.h"

namespace korvel {

PlatformIncomingLinks::PlatformIncomingLinks(std::shared_ptr<IncomingLinkSource> source)
    : source_(std::move(source))
{
}

Subscription PlatformIncomingLinks::links(StreamHandlers<QUrl> handlers)
{
    if (!source_)
        return {};
    return source_->listen(std::move(handlers));
}

} // namespace korvel
