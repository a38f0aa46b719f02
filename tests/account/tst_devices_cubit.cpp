/*
 * Tests DevicesCubit against a real AccountService talking to the fixture's test server. Each test
 * builds its own AccountFixture and creates a chain on the first device before the cubit loads.
 * Failures come from two sources: server faults that drop the sessions request, and a service
 * subclass that throws. A failed load ends up in the cubit's state, while a failed removal is
 * thrown to the caller.
 */
#include "account_fixture.h"

#include "features/account/presentation/devices_cubit.h"

using namespace korvel;
using namespace korvel::test;

namespace {

// Throws std::runtime_error rather than an account error, to exercise the cubit's mapping to
// AccountError::unexpected. Removal fails on every call, listing only while breakLoading is set.
class BrokenRemoval final : public AccountService {
public:
    using AccountService::AccountService;
    QCoro::Task<void> removeDevice(QString) override
    {
        throw std::runtime_error("broken");
        // Never reached, but it makes this function a coroutine: the exception is then stored in
        // the task and rethrown where it is awaited, not thrown by the call itself.
        co_return;
    }
    QCoro::Task<QList<SyncDevice>> devices() override
    {
        if (breakLoading)
            throw std::runtime_error("broken");
        co_return co_await AccountService::devices();
    }
    bool breakLoading = false;
};

ServerFault dropSessions()
{
    return dropped("GET", QStringLiteral("/api/v1/auth/sessions"));
}

} // namespace

class TstDevicesCubit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loadsTheChainsDevices()
    {
        AccountFixture fixture;
        succeed(fixture.first->account->createChain());
        DevicesCubit cubit(fixture.first->account);
        QVERIFY(!cubit.state().loading);
        QVERIFY(!cubit.state().devices);

        QList<bool> loading;
        // Records the flag at each change, so the comparison below also proves that one load emits
        // exactly two changes.
        connect(&cubit, &StateHolder::changed, this, [&] { loading << cubit.state().loading; });
        succeed(cubit.load());
        QCOMPARE(loading, (QList<bool>{true, false}));
        QCOMPARE(cubit.state().devices->size(), 1);
        QVERIFY(cubit.state().devices->first().current);
        QVERIFY(!cubit.state().error);
    }

    void failedLoads()
    {
        AccountFixture fixture;
        succeed(fixture.first->account->createChain());
        DevicesCubit cubit(fixture.first->account);
        fixture.server.addFault(dropSessions());
        succeed(cubit.load());
        QVERIFY(!cubit.state().loading);
        QVERIFY(!cubit.state().devices);
        QCOMPARE(errorName(cubit.state().error), errorName(AccountError::network));

        // Retry works; a later failure keeps the list shown.
        fixture.server.clearFaults();
        succeed(cubit.load());
        QCOMPARE(cubit.state().devices->size(), 1);
        fixture.server.addFault(dropSessions());
        succeed(cubit.load());
        QCOMPARE(cubit.state().devices->size(), 1);
        QCOMPARE(errorName(cubit.state().error), errorName(AccountError::network));
        QVERIFY(!cubit.state().loading);
    }

    void removal()
    {
        AccountFixture fixture;
        succeed(fixture.first->account->createChain());
        succeed(fixture.second->account->recover(*fixture.first->account->recoveryPhrase()));
        DevicesCubit cubit(fixture.first->account);
        succeed(cubit.load());
        QCOMPARE(cubit.state().devices->size(), 2);
        const auto &listed = *cubit.state().devices;
        // The list order is not assumed: if entry 0 is the current device, entry 1 is taken. The
        // copy is needed because it is used again after its removal from the list.
        const SyncDevice other = listed.at(0).current ? listed.at(1) : listed.at(0);
        QVERIFY(!other.current);

        succeed(cubit.remove(other));
        QCOMPARE(cubit.state().devices->size(), 1);
        QVERIFY(cubit.state().devices->first().current);

        // Gone on the server already: the error reaches the caller, the list stays.
        const DevicesState before = cubit.state();
        QCOMPARE(accountErrorOfTask(cubit.remove(other)), errorName(AccountError::pairingExpired));
        QCOMPARE(cubit.state(), before);
    }

    // Failures that are not the account layer's never leave a spinner or
    // an unshown failure.
    void otherFailures()
    {
        AccountFixture fixture;
        succeed(fixture.first->account->createChain());
        // Shares the first device's client, so it lists the chain created above.
        auto broken = std::make_shared<BrokenRemoval>(fixture.first->client, QStringLiteral("Korvel \u00B7 Linux"),
                                                      fixture.clock);
        DevicesCubit cubit(broken);
        succeed(cubit.load());
        const DevicesState loaded = cubit.state();
        QCOMPARE(accountErrorOfTask(cubit.remove(loaded.devices->first())), errorName(AccountError::unexpected));
        QCOMPARE(cubit.state(), loaded);

        // Set only now, because the removal above needed a successfully loaded list.
        broken->breakLoading = true;
        succeed(cubit.load());
        QVERIFY(!cubit.state().loading);
        QCOMPARE(errorName(cubit.state().error), errorName(AccountError::unexpected));
    }

    void nothingAfterClose()
    {
        AccountFixture fixture;
        succeed(fixture.first->account->createChain());
        auto cubit = std::make_shared<DevicesCubit>(fixture.first->account);
        // Set after the chain exists, so that only the load is slowed and is still running when
        // the cubit closes.
        fixture.server.setDelay(200);
        auto running = cubit->load();
        QVERIFY(cubit->state().loading);
        cubit->close();
        QSignalSpy changes(cubit.get(), &StateHolder::changed);
        // Lets the load finish after the close; without this wait, a count of zero would prove
        // nothing.
        await(std::move(running));
        QCOMPARE(changes.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TstDevicesCubit)
#include "tst_devices_cubit.moc"
