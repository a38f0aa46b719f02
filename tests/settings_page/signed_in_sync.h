#pragma once

#include "core/serve/serve_client.h"
#include "features/account/data/account_service.h"
#include "features/maintenance/data/http_maintenance_status.h"
#include "features/sync/presentation/sync_cubit.h"
#include "support/fake_platform.h"
#include "support/korvel_test_server.h"

#include <QNetworkAccessManager>
#include <memory>

namespace korvel::test {

// A device in a sync chain on the local server, its sync controller
// registered as the app-wide one and started. Sync runs do nothing. With
// `readLater` the device starts as the program does, its sign-in still to be
// read from the keyring, and the keyring holds every read until
// secure->releaseReads().
class SignedInSync {
public:
    explicit SignedInSync(bool readLater = false);
    ~SignedInSync();

    KorvelTestServer server;
    std::shared_ptr<QNetworkAccessManager> http = std::make_shared<QNetworkAccessManager>();
    std::shared_ptr<FakeSecureStore> secure = std::make_shared<FakeSecureStore>();
    std::shared_ptr<FakePreferenceStoreFactory> preferences = std::make_shared<FakePreferenceStoreFactory>();
    std::shared_ptr<ServeClient> client;
    std::shared_ptr<AccountService> account;
    std::shared_ptr<SyncCubit> cubit;
};

} // namespace korvel::test
