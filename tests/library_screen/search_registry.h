#pragma once

#include "support/tmdb_stub.h"

#include <QNetworkAccessManager>
#include <memory>

namespace korvel::test {

class FakeIncomingLinkSource;

// Adds to a LibraryRegistry what the search and shared-title screens need:
// the catalogue (straight to a TMDB stub), the stored search kinds, the
// search state holder and the incoming links.
class SearchRegistry {
public:
    SearchRegistry();
    ~SearchRegistry();

    TmdbStub tmdb;
    std::shared_ptr<QNetworkAccessManager> http = std::make_shared<QNetworkAccessManager>();
    std::shared_ptr<FakeIncomingLinkSource> links;
};

} // namespace korvel::test
