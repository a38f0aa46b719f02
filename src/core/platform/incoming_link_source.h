#pragma once

#include "core/storage/broadcast.h"

#include <QUrl>

namespace korvel {

// Links the operating system hands to the program (on Linux: `korvel:`
// addresses given to a start of the program, the first one's or a later
// one's). Links that arrive while nobody listens are kept and delivered, in
// order, to the next listener, so a link that starts the program reaches the
// library screen once it listens.
class IncomingLinkSource {
public:
    virtual ~IncomingLinkSource() = default;
    virtual Subscription listen(StreamHandlers<QUrl> handlers) = 0;
};

} // namespace korvel
