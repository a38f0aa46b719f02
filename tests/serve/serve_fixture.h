#pragma once

#include "core/serve/serve_client.h"
#include "features/maintenance/data/http_maintenance_status.h"
#include "support/fake_platform.h"
#include "support/korvel_test_server.h"
#include "support/log_capture.h"
#include "support/test_support.h"

#include <QNetworkAccessManager>
#include <QStringList>
#include <memory>

namespace korvel::test {

// A client wired to a fresh local server, with fake stores and clock.
class ServeFixture {
public:
    ServeFixture();
    ~ServeFixture();

    // Builds the client (again) over the current stores.
    void buildClient(std::optional<AccountSession> account = std::nullopt);
    // A new chain on the server, adopted by the client; its key is registered
    // as a secret the server must never see.
    AccountSession createAccount();
    // A new chain on the server that the client does not adopt.
    AccountSession newChainSession();
    // The client's clock at `remaining` before the given expiry.
    template <class D>
    void setRemaining(Instant expiresAt, D remaining)
    {
        clock->set(expiresAt - std::chrono::duration_cast<std::chrono::microseconds>(remaining));
    }

    ServeResponse sendFeedback();

    KorvelTestServer server;
    std::shared_ptr<QNetworkAccessManager> http = std::make_shared<QNetworkAccessManager>();
    std::shared_ptr<FakeSecureStore> secure = std::make_shared<FakeSecureStore>();
    std::shared_ptr<FakePreferenceStoreFactory> preferences = std::make_shared<FakePreferenceStoreFactory>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(SystemClock().now());
    std::shared_ptr<HttpMaintenanceStatus> maintenance;
    std::shared_ptr<KeyValueServeSessionStore> sessionStore;
    std::shared_ptr<SecureAccountSessionStore> accountStore;
    std::shared_ptr<ServeClient> client;
    ServeClientOptions options;
    HttpMaintenanceStatus::Options maintenanceOptions;
};

// The Maintenance document of one window, relative to `now`.
QByteArray maintenanceDocument(Instant start, Instant end, const QString &code = QStringLiteral("deploy"));

} // namespace korvel::test
