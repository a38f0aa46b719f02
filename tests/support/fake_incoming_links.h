#pragma once

#include "core/platform/incoming_link_source.h"

namespace korvel::test {

// Links handed to the program by the test; what nobody hears is lost.
class FakeIncomingLinkSource final : public IncomingLinkSource {
public:
    Subscription listen(StreamHandlers<QUrl> handlers) override { return links.listen(std::move(handlers)); }
    void send(const QUrl &link) { links.add(link); }
    void fail(const QString &error) { links.addError(error); }
    bool hasListener() const { return links.hasListener(); }

    Broadcast<QUrl> links;
};

} // namespace korvel::test
