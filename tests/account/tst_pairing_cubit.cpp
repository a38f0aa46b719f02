#include "account_fixture.h"

#include "features/account/presentation/pairing_cubit.h"
#include "features/account/presentation/pairing_screen.h"
#include "l10n/texts.h"

using namespace korvel;
using namespace korvel::test;
using namespace std::chrono_literals;

namespace {

constexpr auto fastPolls = std::chrono::milliseconds(40);

std::shared_ptr<PairingCubit> pairing(AccountDevice &device)
{
    return std::make_shared<PairingCubit>(device.account, fastPolls);
}

QString shownText(const PairingCubit &cubit)
{
    return cubit.state().shown ? cubit.state().shown->code.text() : QString();
}

// An account service whose scanning, approving and showing fail with
// something that is not an account failure (a broken store, a bug).
class BrokenAccountService final : public AccountService {
public:
    using AccountService::AccountService;
    bool breakShowing = false;
    QCoro::Task<void> accept(PairingCode) override
    {
        throw std::runtime_error("store broke");
        co_return;
    }
    QCoro::Task<std::optional<QString>> inspectRequest(PairingCode) override
    {
        throw std::runtime_error("store broke");
        co_return std::nullopt;
    }
    QCoro::Task<ShownCodeRef> showRequest() override
    {
        if (breakShowing)
            throw std::runtime_error("store broke");
        co_return co_await AccountService::showRequest();
    }
    QCoro::Task<bool> claim(ShownCodeRef) override
    {
        throw std::runtime_error("store broke");
        co_return false;
    }
};

} // namespace

class TstPairingCubit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The chain device shows an offer, the new device scans it.
    void offerShownAndScanned()
    {
        AccountFixture fixture;
        succeed(fixture.first->account->createChain());
        auto chain = pairing(*fixture.first);
        auto added = pairing(*fixture.second);
        succeed(chain->start());
        succeed(added->start());
        QVERIFY(chain->state().shown->code.role() == PairingRole::offer);
        QVERIFY(added->state().shown->code.role() == PairingRole::request);

        succeed(added->scanned(shownText(*chain)));
        QVERIFY(added->state().done);
        QVERIFY(!added->state().busy);
        // The joining device is signed in by now; its confirmation still
        // follows the flow it took.
        QVERIFY(fixture.second->signedIn());
        QVERIFY(added->state().joined);
        QVERIFY(!added->state().pairedDeviceName);

        QVERIFY(waitUntil([&] { return chain->state().done; }));
        QVERIFY(!chain->state().joined);
        QCOMPARE(chain->state().pairedDeviceName, std::optional(QStringLiteral("Korvel \u00B7 Linux")));
        QCOMPARE(fixture.second->client->account()->syncKey, fixture.first->client->account()->syncKey);
        QVERIFY(fixture.server.violations().isEmpty());
    }

    // The new device shows a request, the chain device scans and approves
    // it, the new device's poll joins.
    void requestShownAndApproved()
    {
        AccountFixture fixture;
        succeed(fixture.first->account->createChain());
        auto chain = pairing(*fixture.first);
        auto added = pairing(*fixture.second);
        succeed(added->start());
        succeed(chain->start());

        succeed(chain->scanned(shownText(*added)));
        QVERIFY(!chain->state().busy);
        QVERIFY(chain->state().pendingApproval);
        QCOMPARE(chain->state().pendingDeviceName, std::optional(QStringLiteral("Korvel \u00B7 Linux")));
        // Still waiting for the approval.
        QTest::qWait(150);
        QVERIFY(!added->state().done);

        succeed(chain->approve());
        QVERIFY(chain->state().done);
        QVERIFY(!chain->state().joined);
        QCOMPARE(chain->state().pairedDeviceName, std::optional(QStringLiteral("Korvel \u00B7 Linux")));

        QVERIFY(waitUntil([&] { return added->state().done; }));
        QVERIFY(added->state().joined);
        QVERIFY(fixture.second->signedIn());
        QCOMPARE(fixture.second->client->account()->userId, fixture.first->client->account()->userId);
    }

    // An expired code is replaced on the next tick.
    void expiredCodeIsReplaced()
    {
        AccountFixture fixture;
        fixture.server.setPairingLifetime(60);
        auto cubit = pairing(*fixture.first);
        succeed(cubit->start());
        const ShownCodeRef first = cubit->state().shown;
        QVERIFY(first);

        fixture.clock->advance(60s);
        fixture.server.advanceClock(60);
        QVERIFY(waitUntil([&] { return cubit->state().shown && cubit->state().shown != first; }));
        QVERIFY(!cubit->state().error);
        QVERIFY(cubit->state().shown->code != first->code);
    }

    // The server forgetting the code (expired there first) gives a fresh one silently.
    void codeTheServerForgotIsReplaced()
    {
        AccountFixture fixture;
        fixture.server.setPairingLifetime(60);
        auto cubit = pairing(*fixture.first);
        succeed(cubit->start());
        const ShownCodeRef first = cubit->state().shown;
        fixture.server.advanceClock(61);
        QVERIFY(waitUntil([&] { return cubit->state().shown != first; }));
        QVERIFY(cubit->state().shown);
        QVERIFY(!cubit->state().error);
    }

    void usedCodeCannotBeScannedTwice()
    {
        AccountFixture fixture;
        succeed(fixture.first->account->createChain());
        auto chain = pairing(*fixture.first);
        succeed(chain->start());
        const QString offer = shownText(*chain);
        succeed(pairing(*fixture.second)->scanned(offer));
        QVERIFY(fixture.second->signedIn());

        AccountDevice third(fixture.server, fixture.clock);
        auto late = pairing(third);
        succeed(late->scanned(offer));
        QCOMPARE(errorName(late->state().error), errorName(AccountError::pairingExpired));
        QVERIFY(!late->state().busy);
        QVERIFY(!late->state().done);
        QVERIFY(!third.signedIn());
    }

    // The poll asks by whether the device is in a chain, not by the shown
    // code: an offer left on screen after the device left its chain is
    // claimed, which the server refuses as expired, and a request replaces
    // it without any error on the way.
    void offerLeftAfterTheChainWentIsReplacedByARequest_data()
    {
        QTest::addColumn<bool>("deleteChain");
        QTest::newRow("this device stopped syncing") << false;
        QTest::newRow("the chain was deleted") << true;
    }
    void offerLeftAfterTheChainWentIsReplacedByARequest()
    {
        QFETCH(bool, deleteChain);
        AccountFixture fixture;
        succeed(fixture.first->account->createChain());
        auto cubit = pairing(*fixture.first);
        succeed(cubit->start());
        const ShownCodeRef offer = cubit->state().shown;
        QVERIFY(offer && offer->code.role() == PairingRole::offer);
        // Polling the offer while still in the chain.
        QVERIFY(waitUntil([&] {
            return fixture.server.count("GET", QStringLiteral("/api/v1/auth/pairings/") + offer->code.id()) > 0;
        }));
        QStringList errors;
        connect(cubit.get(), &StateHolder::changed, this, [&] {
            if (cubit->state().error)
                errors << errorName(cubit->state().error);
        });

        succeed(deleteChain ? fixture.first->account->deleteChain() : fixture.first->account->signOut());
        QVERIFY(!fixture.first->signedIn());
        QVERIFY(waitUntil([&] {
            return cubit->state().shown && cubit->state().shown->code.role() == PairingRole::request;
        }));
        QVERIFY(cubit->state().shown->claimToken);
        QVERIFY(!cubit->state().error);
        QCOMPARE(errors, QStringList());
        // The offer was claimed; or a query of its progress, sent while the
        // device was still in the chain, reached the server once the device
        // had left, and found it gone just the same.
        const QString offerPath = QStringLiteral("/api/v1/auth/pairings/") + offer->code.id();
        bool left = false;
        bool askedAfterLeaving = false;
        for (const RecordedRequest &request : fixture.server.requests()) {
            if (request.path == AccountService::logoutPath
                || (request.method == "DELETE" && request.path == AccountService::accountPath))
                left = true;
            else if (left && request.method == "GET" && request.path == offerPath)
                askedAfterLeaving = true;
        }
        QVERIFY(fixture.server.count("POST", offerPath + QStringLiteral("/claim")) > 0 || askedAfterLeaving);

        // The request is a live one: a device of a chain approves it and the
        // poll joins.
        AccountDevice other(fixture.server, fixture.clock);
        succeed(other.account->createChain());
        succeed(other.account->approve(cubit->state().shown->code));
        QVERIFY(waitUntil([&] { return cubit->state().done; }));
        QVERIFY(cubit->state().joined);
        QCOMPARE(fixture.first->client->account()->userId, other.client->account()->userId);
        cubit->close();
    }

    // A code of the role this side does not expect, or no code at all.
    void wrongScans_data()
    {
        QTest::addColumn<bool>("inChain");
        QTest::addColumn<QString>("text");
        QTest::newRow("offer scanned in a chain") << true << PairingCode::generate(PairingRole::offer).text();
        QTest::newRow("request scanned outside") << false << PairingCode::generate(PairingRole::request).text();
        QTest::newRow("a web address") << false << QStringLiteral("https://example.org/");
        QTest::newRow("an older format") << true << QStringLiteral("KORVEL:PAIR:2:R:AAAAAAAAAAAAAAAAAAAAAAAAAA");
    }
    void wrongScans()
    {
        QFETCH(bool, inChain);
        QFETCH(QString, text);
        AccountFixture fixture;
        if (inChain)
            succeed(fixture.first->account->createChain());
        fixture.server.clearRequests();
        auto cubit = pairing(*fixture.first);
        succeed(cubit->scanned(text));
        QCOMPARE(errorName(cubit->state().error), errorName(AccountError::invalidCode));
        QVERIFY(!cubit->state().busy);
        QVERIFY(!cubit->state().pendingApproval);
        QVERIFY(fixture.server.requests().isEmpty());
    }

    // An approval the server refuses drops the request and says why.
    void refusedApproval()
    {
        AccountFixture fixture;
        succeed(fixture.first->account->createChain());
        fixture.server.setPairingLifetime(60);
        const ShownCodeRef request = succeed(fixture.second->account->showRequest());
        auto chain = pairing(*fixture.first);
        succeed(chain->scanned(request->code.text()));
        QVERIFY(chain->state().pendingApproval);

        fixture.server.advanceClock(61);
        succeed(chain->approve());
        QCOMPARE(errorName(chain->state().error), errorName(AccountError::pairingExpired));
        QVERIFY(!chain->state().pendingApproval);
        QVERIFY(!chain->state().pendingDeviceName);
        QVERIFY(!chain->state().busy);
        QVERIFY(!chain->state().done);
    }

    void declinedRequestSendsNothing()
    {
        AccountFixture fixture;
        succeed(fixture.first->account->createChain());
        const ShownCodeRef request = succeed(fixture.second->account->showRequest());
        auto chain = pairing(*fixture.first);
        succeed(chain->scanned(request->code.text()));
        fixture.server.clearRequests();
        chain->rejectPending();
        QVERIFY(!chain->state().pendingApproval);
        QVERIFY(!chain->state().pendingDeviceName);
        QVERIFY(fixture.server.requests().isEmpty());
    }

    // Without a connection no code shows; it appears once the server answers.
    void codeAppearsWhenTheServerIsBack()
    {
        AccountFixture fixture;
        ServerFault fault;
        fault.kind = ServerFault::Kind::Close;
        fault.path = QStringLiteral("/api/v1/auth/pairings/requests");
        fault.times = -1;
        fixture.server.addFault(fault);
        auto cubit = pairing(*fixture.first);
        succeed(cubit->start());
        QVERIFY(!cubit->state().shown);
        QCOMPARE(errorName(cubit->state().error), errorName(AccountError::network));

        fixture.server.clearFaults();
        QVERIFY(waitUntil([&] { return cubit->state().shown != nullptr; }));
        QVERIFY(!cubit->state().error);
    }

    // Too many attempts is shown and not retried.
    void rateLimitedIsNotRetried()
    {
        AccountFixture fixture;
        ServerFault fault;
        fault.method = "POST";
        fault.path = QStringLiteral("/api/v1/auth/pairings/requests");
        fault.status = 429;
        fault.body = R"({"error":{"code":"rate_limited"}})";
        fixture.server.addFault(fault);
        auto cubit = pairing(*fixture.first);
        succeed(cubit->start());
        QCOMPARE(errorName(cubit->state().error), errorName(AccountError::rateLimited));
        QTest::qWait(200);
        QCOMPARE(fixture.server.count("POST", QStringLiteral("/api/v1/auth/pairings/requests")), 1);
        QVERIFY(!cubit->state().shown);
    }

    // Failures that are not the account layer's still end the busy state
    // and show a message.
    void otherFailuresAreShown()
    {
        AccountFixture fixture;
        auto broken = std::make_shared<BrokenAccountService>(fixture.first->client, QStringLiteral("Korvel \u00B7 Linux"),
                                                             fixture.clock);
        auto cubit = std::make_shared<PairingCubit>(broken, fastPolls);
        QStringList reported;
        connect(cubit.get(), &StateHolder::errorReported, this, [&](const QString &error) { reported << error; });

        succeed(cubit->scanned(PairingCode::generate(PairingRole::offer).text()));
        QVERIFY(!cubit->state().busy);
        QCOMPARE(errorName(cubit->state().error), errorName(AccountError::unexpected));
        QVERIFY(!reported.isEmpty());

        // The poll's claim fails the same way: the code stays, the error shows.
        succeed(cubit->start());
        QVERIFY(cubit->state().shown);
        QVERIFY(waitUntil([&] { return cubit->state().error == AccountError::unexpected; }));
        QVERIFY(cubit->state().shown);

        broken->breakShowing = true;
        auto fresh = std::make_shared<PairingCubit>(broken, fastPolls);
        succeed(fresh->start());
        QVERIFY(!fresh->state().shown);
        QCOMPARE(errorName(fresh->state().error), errorName(AccountError::unexpected));
        fresh->close();
        cubit->close();
    }

    void otherFailuresWhileInspecting()
    {
        AccountFixture fixture;
        succeed(fixture.first->account->createChain());
        auto broken = std::make_shared<BrokenAccountService>(fixture.first->client, QStringLiteral("Korvel \u00B7 Linux"),
                                                             fixture.clock);
        auto cubit = std::make_shared<PairingCubit>(broken, fastPolls);
        succeed(cubit->scanned(PairingCode::generate(PairingRole::request).text()));
        QVERIFY(!cubit->state().busy);
        QVERIFY(!cubit->state().pendingApproval);
        QCOMPARE(errorName(cubit->state().error), errorName(AccountError::unexpected));
    }

    // Closing while a claim runs: nothing is emitted afterwards, although
    // the answer would have finished the pairing.
    void closedWhileClaiming()
    {
        AccountFixture fixture;
        succeed(fixture.first->account->createChain());
        auto cubit = pairing(*fixture.second);
        succeed(cubit->start());
        const PairingCode code = cubit->state().shown->code;
        const QString pairingPath = QStringLiteral("/api/v1/auth/pairings/") + code.id();
        // From here on every answer comes late: a claim that reaches the
        // server after the approval is still on its way back when the screen
        // closes, and no claim before it can have finished the pairing.
        fixture.server.setDelay(1000);
        bool approved = false;
        spawn([](std::shared_ptr<AccountService> account, PairingCode code, bool *approved) -> QCoro::Task<void> {
            co_await account->approve(code);
            *approved = true;
        }(fixture.first->account, code, &approved));
        const auto claimedAfterTheApproval = [&] {
            bool approval = false;
            for (const RecordedRequest &request : fixture.server.requests()) {
                if (request.method == "POST" && request.path == pairingPath + QStringLiteral("/approve"))
                    approval = true;
                else if (approval && request.method == "POST" && request.path == pairingPath + QStringLiteral("/claim"))
                    return true;
            }
            return false;
        };
        QVERIFY(waitUntil(claimedAfterTheApproval, 20000));
        QVERIFY(!cubit->state().done);
        QSignalSpy changes(cubit.get(), &StateHolder::changed);
        cubit->close();
        // The late answer joins the device to the chain; the closed state
        // holder says nothing of it.
        QVERIFY(waitUntil([&] { return fixture.second->signedIn() && approved; }, 20000));
        QTest::qWait(100);
        QCOMPARE(changes.count(), 0);
        QVERIFY(!cubit->state().done);
    }

    // The confirmation follows the role the device had, not whether it is
    // signed in by the time the pairing finishes.
    void confirmationFollowsTheRole()
    {
        Texts::instance()->setLanguage(QStringLiteral("en"));
        AccountFixture fixture;
        succeed(fixture.first->account->createChain());
        PairingScreen chain(pairing(*fixture.first));
        PairingScreen added(pairing(*fixture.second));
        QSignalSpy chainDone(&chain, &PairingScreen::finished);
        QSignalSpy addedDone(&added, &PairingScreen::finished);
        QVERIFY(chain.inChain());
        QVERIFY(!added.inChain());
        QVERIFY(waitUntil([&] { return !chain.codeText().isEmpty(); }));
        QVERIFY(chain.countdown().startsWith(QStringLiteral("Valid for 4:")) || chain.countdown() == "Valid for 5:00");

        added.scanned(chain.codeText());
        // Either side may finish first: the chain's poll can see the offer
        // taken before the joining side has stored its account.
        QTRY_COMPARE_WITH_TIMEOUT(addedDone.count(), 1, 10000);
        QVERIFY(added.inChain());
        QCOMPARE(addedDone.first().first().toString(), QStringLiteral("Connected – your library is being synced."));
        QTRY_COMPARE_WITH_TIMEOUT(chainDone.count(), 1, 10000);
        QCOMPARE(chainDone.first().first().toString(), QStringLiteral("“Korvel · Linux” was added."));
        QTest::qWait(100);
        QCOMPARE(addedDone.count(), 1);
        QCOMPARE(chainDone.count(), 1);
    }

    void approvalIsAskedOncePerScan()
    {
        Texts::instance()->setLanguage(QStringLiteral("en"));
        AccountFixture fixture;
        succeed(fixture.first->account->createChain());
        const ShownCodeRef request = succeed(fixture.second->account->showRequest());
        PairingScreen chain(pairing(*fixture.first));
        QSignalSpy asked(&chain, &PairingScreen::approvalRequested);
        chain.scanned(request->code.text());
        QTRY_COMPARE_WITH_TIMEOUT(asked.count(), 1, 10000);
        QCOMPARE(asked.first().first().toString(), QStringLiteral("Korvel · Linux"));
        chain.rejectPending();
        // The same code again asks again.
        chain.scanned(request->code.text());
        QTRY_COMPARE_WITH_TIMEOUT(asked.count(), 2, 10000);
    }

    void countdownText_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("299") << 299 << "4:59";
        QTest::newRow("7") << 7 << "0:07";
        QTest::newRow("600") << 600 << "10:00";
        QTest::newRow("0") << 0 << "0:00";
        QTest::newRow("past") << -12 << "0:00";
    }
    void countdownText()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(PairingScreen::durationText(std::chrono::seconds(seconds)), text);
    }

    void textForm()
    {
        PairingState state;
        state.shown = std::make_shared<ShownCode>(ShownCode{PairingCode::generate(PairingRole::request), Instant{},
                                                            QStringLiteral("claim-token")});
        state.pendingApproval = PairingCode::generate(PairingRole::request);
        state.error = AccountError::network;
        const QString text = state.toString();
        QVERIFY(text.startsWith(QStringLiteral("PairingState(shown: ShownCode, busy: false")));
        QVERIFY(text.contains(QStringLiteral("error: AccountError.network")));
        QVERIFY(!text.contains(QStringLiteral("claim-token")));
        QVERIFY(!text.contains(state.shown->code.text().mid(16)));
    }
};

QTEST_GUILESS_MAIN(TstPairingCubit)
#include "tst_pairing_cubit.moc"
