// Pairing two devices against the local test server (on its own thread):
// the time from the code shown to both devices signed in, by offer and by
// request, once with the account service's calls back to back and once
// through the pairing state holders with their 2 s poll.

#include "core/async/task.h"
#include "features/account/data/account_service.h"
#include "features/account/presentation/pairing_cubit.h"
#include "features/maintenance/data/http_maintenance_status.h"
#include "support/fake_platform.h"
#include "support/korvel_test_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace korvel;
using namespace korvel::test;

namespace {

// Every device gets its own preference store, secure store and network manager, so two devices in
// a run meet only through the test server. A run makes one chain device and lets fresh devices
// join that chain, first by offer, then by request, with direct AccountService calls. The first
// five runs repeat both ways through pairs of PairingCubit, where codes pass as text between the
// two sides. Everything runs on the main thread, either in runBlocking or in waitFor, and the
// times collect in four vectors that report() sorts and prints at the end.
struct Device {
    // The member initialisers have already made http, preferences and secure when this body runs.
    // The maintenance status has to come before the client, which takes it, and the account
    // service comes last because it is built on the client. Both session stores are given the same
    // secure store.
    explicit Device(const TestServerThread &server)
    {
        auto maintenancePreferences = runBlocking(HttpMaintenanceStatus::createPreferences(*preferences));
        maintenance = std::make_shared<HttpMaintenanceStatus>(http, server.maintenanceUrl(), maintenancePreferences);
        auto sessions = runBlocking(KeyValueServeSessionStore::create(*preferences, secure));
        auto accounts = std::make_shared<SecureAccountSessionStore>(secure);
        client = std::make_shared<ServeClient>(std::nullopt, accounts, server.baseUrl(), http, maintenance, sessions);
        account = std::make_shared<AccountService>(client, QStringLiteral("Korvel \u00B7 Linux"));
    }
    // The client goes first because it was constructed with the maintenance status and holds a
    // reference to it.
    ~Device()
    {
        client->dispose();
        maintenance->dispose();
    }
    std::shared_ptr<QNetworkAccessManager> http = std::make_shared<QNetworkAccessManager>();
    std::shared_ptr<FakePreferenceStoreFactory> preferences = std::make_shared<FakePreferenceStoreFactory>();
    std::shared_ptr<FakeSecureStore> secure = std::make_shared<FakeSecureStore>();
    std::shared_ptr<HttpMaintenanceStatus> maintenance;
    std::shared_ptr<ServeClient> client;
    std::shared_ptr<AccountService> account;
};

double millisSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Returns as soon as the condition holds or after 20 s, without telling the caller which. It keeps
// processing events because the pairing holders need this thread's event loop to move on.
void waitFor(const std::function<bool()> &condition)
{
    QElapsedTimer limit;
    limit.start();
    while (!condition() && limit.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// Takes the times by value because it sorts them, and needs at least one. The median is the
// element at size / 2: index 10 of 20 runs, index 2 of 5.
void report(const char *label, std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    std::printf("%-44s median %8.1f ms  max %8.1f ms  (%zu runs)\n", label, times[times.size() / 2], times.back(),
                times.size());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestServerThread server;
    if (!server.start()) {
        std::fprintf(stderr, "bench_pairing: the local server could not listen\n");
        return 1;
    }
    constexpr int runs = 20;
    std::vector<double> offers, requests, offerHolders, requestHolders;
    for (int run = 0; run < runs; ++run) {
        // Made outside the timed blocks, so creating the chain is not counted. All devices added
        // in this run join this one chain.
        Device chain(server);
        runBlocking(chain.account->createChain());

        {
            Device added(server);
            QElapsedTimer timer;
            timer.start();
            const ShownCodeRef shown = runBlocking(chain.account->showOffer());
            runBlocking(added.account->accept(*PairingCode::parse(shown->code.text())));
            // Asked once, after accept() has finished, so no poll interval enters this time.
            runBlocking(chain.account->offerProgress(shown));
            offers.push_back(millisSince(timer));
        }
        {
            Device added(server);
            QElapsedTimer timer;
            timer.start();
            const ShownCodeRef shown = runBlocking(added.account->showRequest());
            const PairingCode scanned = *PairingCode::parse(shown->code.text());
            // The roles are turned round here: the new device shows the code, the chain device
            // inspects and approves it, and only then can the new device claim with the handle
            // from showRequest().
            runBlocking(chain.account->inspectRequest(scanned));
            runBlocking(chain.account->approve(scanned));
            runBlocking(added.account->claim(shown));
            requests.push_back(millisSince(timer));
        }
        // Runs 0 to 4 only, so the holder vectors end with five times each and the call vectors
        // with twenty.
        if (run < 5) {
            // Through the state holders, as the screens run them.
            Device added(server);
            auto chainSide = std::make_shared<PairingCubit>(chain.account);
            auto addedSide = std::make_shared<PairingCubit>(added.account);
            QElapsedTimer timer;
            timer.start();
            runBlocking(chainSide->start());
            runBlocking(addedSide->scanned(chainSide->state().shown->code.text()));
            // Each holder reports its own state, so both must be done before the offer counts as
            // complete.
            waitFor([&] { return chainSide->state().done && addedSide->state().done; });
            offerHolders.push_back(millisSince(timer));
            chainSide->close();
            addedSide->close();

            Device requesting(server);
            auto chainScan = std::make_shared<PairingCubit>(chain.account);
            auto requester = std::make_shared<PairingCubit>(requesting.account);
            // Restarting the timer drops the offer pairing and the construction of the requesting
            // device from this measurement.
            timer.start();
            runBlocking(requester->start());
            runBlocking(chainScan->scanned(requester->state().shown->code.text()));
            runBlocking(chainScan->approve());
            waitFor([&] { return requester->state().done; });
            requestHolders.push_back(millisSince(timer));
            chainScan->close();
            requester->close();
        }
    }
    report("offer: shown to both signed in (calls)", offers);
    report("request: shown to both signed in (calls)", requests);
    report("offer: through the pairing holders (2 s poll)", offerHolders);
    report("request: through the pairing holders (2 s poll)", requestHolders);
    server.stop();
    return 0;
}
