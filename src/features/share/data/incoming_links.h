#pragma once

#include "core/storage/broadcast.h"

#include <QUrl>
#include <memory>

namespace korvel {

class IncomingLinkSource;

// The links the operating system hands to the program, as one stream.
class IncomingLinks {
public:
    virtual ~IncomingLinks() = default;
    virtual Subscription links(StreamHandlers<QUrl> handlers) = 0;
};

// Forwards the host's incoming-link service. Without one (a program or test
// wired without it) the stream stays silent.
class PlatformIncomingLinks final : public IncomingLinks {
public:
    explicit PlatformIncomingLinks(std::shared_ptr<IncomingLinkSource> source);
    Subscription links(StreamHandlers<QUrl> handlers) override;

private:
    std::shared_ptr<IncomingLinkSource> source_;
};

} // namespace korvel
