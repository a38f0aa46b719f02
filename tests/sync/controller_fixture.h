/*
 * Lets a test move a SyncCubit forward step by step, because a sync run stays open until the test
 * ends it. The cubit gets the fake engine, change source and timers, while its account is a real
 * service on the local server. A test starts the cubit, ends a run with succeed() or fail(), and
 * reads the engine's counters to see what was asked of it.
 */
#pragma once

// Qt first: moc needs its configuration before the standard headers.
#include <QObject>

#include "core/async/shared_outcome.h"
#include "core/async/task.h"
#include "features/sync/presentation/sync_cubit.h"
#include "support/fake_timers.h"
#include "sync_fixture.h"

#include <QCoreApplication>

namespace korvel::test {

using namespace std::chrono_literals;

// An engine whose runs end when the test says so.
class FakeEngine final : public SyncEngine {
public:
    QCoro::Task<void> sync() override
    {
        ++syncCalls;
        // A call during an open run joins it: two overlapping calls give syncCalls 2 but runs 1.
        if (!running) {
            running.emplace();
            ++runs;
        }
        // A copy of its own, because finish() empties the member before it settles the outcome
        // that this coroutine still awaits.
        SharedOutcome<void> outcome = *running;
        co_await outcome;
    }
    QCoro::Task<void> reset() override
    {
        ++resets;
        co_await waitIfAsked();
    }
    QCoro::Task<std::optional<Instant>> lastSyncedAt() override { co_return lastSynced; }
    QCoro::Task<bool> namesAccount() override { co_return account; }
    QCoro::Task<bool> hasPendingChanges() override
    {
        ++pendingQuestions;
        co_return pending;
    }
    bool isAvailable() const override { return available; }

    // Ends the running run.
    void succeed(Instant at)
    {
        // Set before the run ends, so a caller woken by finish() already reads the new time.
        lastSynced = at;
        finish(nullptr);
    }
    void fail(std::exception_ptr failure) { finish(std::move(failure)); }
    bool isRunning() const { return running.has_value(); }

    int syncCalls = 0;
    int runs = 0;
    int resets = 0;
    int pendingQuestions = 0;
    bool pending = true;
    bool available = true;
    bool resetWaits = true;
    std::optional<Instant> lastSynced;
    // The bookkeeping names an account.
    bool account = false;

private:
    QCoro::Task<void> waitIfAsked()
    {
        if (resetWaits && running) {
            SharedOutcome<void> outcome = *running;
            // The reset only needs the run to be over, so a failed run counts as well as a
            // successful one.
            try {
                co_await outcome;
            } catch (...) {
            }
        }
    }
    void finish(std::exception_ptr failure)
    {
        if (!running)
            return;
        SharedOutcome<void> outcome = *running;
        // Emptied before settling, so a sync() made by a woken caller opens a new run instead of
        // joining the finished one.
        running.reset();
        if (failure)
            outcome.reject(failure);
        else
            outcome.resolve();
        QCoreApplication::processEvents();
    }
    std::optional<SharedOutcome<void>> running;
};

// Local changes announced by the repositories.
struct FakeLocalChanges {
    Broadcast<int> changes;
    LocalChangeSource source()
    {
        return [this](std::function<void()> onChange) {
            SubscriptionGroup group;
            group.add(changes.listen([onChange](const int &) { onChange(); }));
            return group;
        };
    }
    void edit() { changes.add(1); }
};

// The controller over a real account service on the local server, a fake
// engine and timers moved by hand.
struct Controller {
    KorvelTestServer server;
    std::unique_ptr<Installation> device;
    std::shared_ptr<FakeEngine> engineOwner = std::make_shared<FakeEngine>();
    // Must stay declared after engineOwner, from which the constructor initialises it.
    FakeEngine *engine;
    FakeLocalChanges local;
    std::shared_ptr<FakeTimers> timers = std::make_shared<FakeTimers>();
    std::unique_ptr<SyncCubit> cubit;

    explicit Controller(bool signedIn)
        : engine(engineOwner.get())
    {
        if (!server.start())
            qFatal("the local server could not listen");
        device = std::make_unique<Installation>(server);
        // The chain exists before the cubit is built, so the cubit meets an account that is
        // already signed in.
        if (signedIn)
            device->createChain();
        SyncCubitOptions options;
        options.timers = timers;
        cubit = std::make_unique<SyncCubit>(device->account, engineOwner, local.source(), options);
    }
    ~Controller() { cubit.reset(); }

    void start()
    {
        spawn(cubit->start());
        QCoreApplication::processEvents();
    }
    // What the server client does when the server refuses the account.
    void accountRefused() { await(device->client->forgetAccount()); }
};

} // namespace korvel::test
