#pragma once

#include "features/account/data/account_service.h"
#include "serve/failure.h"
#include "support/fake_platform.h"
#include "support/korvel_test_server.h"
#include "support/test_support.h"

#include "core/serve/serve_client.h"
#include "features/maintenance/data/http_maintenance_status.h"

#include <QNetworkAccessManager>
#include <memory>

namespace korvel::test {

// One device: its own stores, server client and account service, talking
// to a shared local server.
class AccountDevice {
public:
    AccountDevice(KorvelTestServer &server, std::shared_ptr<FakeClock> clock);
    ~AccountDevice();

    bool signedIn() const { return client->account().has_value(); }

    std::shared_ptr<QNetworkAccessManager> http = std::make_shared<QNetworkAccessManager>();
    std::shared_ptr<FakeSecureStore> secure = std::make_shared<FakeSecureStore>();
    std::shared_ptr<FakePreferenceStoreFactory> preferences = std::make_shared<FakePreferenceStoreFactory>();
    std::shared_ptr<HttpMaintenanceStatus> maintenance;
    std::shared_ptr<KeyValueServeSessionStore> sessionStore;
    std::shared_ptr<SecureAccountSessionStore> accountStore;
    std::shared_ptr<ServeClient> client;
    std::shared_ptr<AccountService> account;
};

// A local server and two devices that may pair with each other.
class AccountFixture {
public:
    AccountFixture();

    KorvelTestServer server;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(SystemClock().now());
    std::unique_ptr<AccountDevice> first;
    std::unique_ptr<AccountDevice> second;
};

// The recovery words of a chain another device made (with stores of its
// own).
QStringList chainOfAnotherDevice(KorvelTestServer &server, std::shared_ptr<FakeClock> clock);

// How many requests the server received on paths beginning with `prefix`.
int requestsTo(const KorvelTestServer &server, const QString &prefix);

// Every request `method` sends to `path` loses its connection unanswered.
inline ServerFault dropped(QByteArray method, QString path)
{
    ServerFault result;
    result.method = std::move(method);
    result.path = std::move(path);
    result.kind = ServerFault::Kind::Close;
    result.times = -1;
    return result;
}

// The name of an account error, "none" without one: comparable and
// readable in a failed comparison.
inline QString errorName(const std::optional<AccountError> &error)
{
    return error ? accountErrorName(*error) : QStringLiteral("none");
}

// The name of the AccountError a task fails with; "none" when it succeeds,
// the failure's text when it fails otherwise.
template <class T>
QString accountErrorOfTask(QCoro::Task<T> &&task)
{
    const std::exception_ptr failure = failureOf(std::move(task));
    std::optional<AccountError> error;
    if (!failureIs<AccountException>(failure, [&](const AccountException &e) { error = e.error(); }) && failure)
        return QStringLiteral("other: ") + failureText(failure);
    return errorName(error);
}

} // namespace korvel::test
