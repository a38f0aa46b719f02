// The set-up, recovery-key and sync screens' objects against the program's
// registry and the local server: busy states, the texts of failures, and a
// second registry joining a chain by its twelve words.

#include "account_fixture.h"

#include "core/crypto/recovery_phrase.h"
#include "core/di/injection.h"
#include "core/di/service_locator.h"
#include "features/account/presentation/pairing_screen.h"
#include "features/sync/presentation/sync_cubit.h"
#include "features/sync/presentation/sync_screens.h"
#include "l10n/texts.h"
#include "support/idle_sync_engine.h"

#include <QCoroTimer>

using namespace korvel;
using namespace korvel::test;

namespace {

// These texts are compared whole with what the screens show, so they hold only while the language
// is English, which initTestCase sets. A change of wording in the program's texts has to be
// repeated here, down to the kind of apostrophe: the keyring texts use the curly one, the network
// text the straight one.
const QString unexpectedText = QStringLiteral("Something went wrong. Please try again.");
const QString networkText = QStringLiteral("Can't reach the server. Check your internet connection.");
const QString keyringText =
    QStringLiteral("Sync needs the desktop’s keyring (GNOME Keyring or KWallet) to keep this device signed in.");
const QString lockedText = QStringLiteral(
    "The desktop’s keyring is locked or refused access, so this device can’t stay signed in. Unlock it, then try again.");

// An account service whose chain operations fail in a way that is not the
// account layer's own.
class BrokenAccount final : public AccountService {
public:
    using AccountService::AccountService;
    // QCoro tasks start running when called, so the call is counted before the first suspension,
    // even if the caller has not awaited the task yet.
    QCoro::Task<void> createChain() override
    {
        ++calls;
        // After a moment, as a failure behind a request would.
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        // The task keeps the exception and throws it again in whoever awaits it. A plain
        // std::runtime_error carries no reason the screens could name, so they have to fall back
        // to their general text.
        throw std::runtime_error("broken");
    }
    // The words are not looked at, so any phrase the entry screen lets through ends in the same
    // failure.
    QCoro::Task<void> recover(QStringList) override
    {
        ++calls;
        // After a moment, as a failure behind a request would.
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        throw std::runtime_error("broken");
    }
    // Only these three operations are replaced. A test that needs a real chain before the failing
    // deletion calls AccountService::createChain() by its qualified name, which goes past the
    // override above.
    QCoro::Task<void> deleteChain() override
    {
        ++calls;
        // After a moment, as a failure behind a request would.
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        throw std::runtime_error("broken");
    }
    // One counter for all three operations; failuresToStart reads it to show that one press made
    // exactly one call.
    int calls = 0;
};

// Builds a fault that answers requests of one method and path with the given status. The body may
// be left out where only the status matters.
ServerFault fault(QByteArray method, QString path, int status, QByteArray body = {})
{
    ServerFault result;
    result.method = std::move(method);
    result.path = std::move(path);
    result.status = status;
    result.body = std::move(body);
    result.times = -1;
    return result;
}

} // namespace

// One server runs for the whole class, while the data directory, the secure store and the registry
// are made anew for each test. Accounts therefore pile up on the server from test to test, and the
// tests compare accountCount() with a value taken beforehand, not with a fixed number. Screens
// built without an argument are checked through sync() and client(), which look into the same
// registry; screens given a controller of their own still share the registry's client.
class TstSyncScreens : public QObject {
    Q_OBJECT

    KorvelTestServer server;
    // Started at the real time once and handed to the other devices the tests create, so that
    // these agree on what time it is.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(SystemClock().now());
    // Has to outlive the registry built on top of it: init creates it first and cleanup drops it
    // last.
    std::unique_ptr<TempDataDir> data;
    // The very store the registry was given, kept so that a test can make it fail after the
    // services are built. A new one comes with each init, so the flags a test sets don't reach the
    // next.
    std::shared_ptr<FakeSecureStore> secure;

    // Looked up at each call and not kept in a field, because the registry is reset after each
    // test and a kept pointer would belong to the previous one.
    static std::shared_ptr<SyncCubit> sync() { return serviceLocator().get<SyncCubit>(); }
    static std::shared_ptr<ServeClient> client() { return serviceLocator().get<ServeClient>(); }

    // A controller over `account` that is not the registry's.
    static std::shared_ptr<SyncCubit> controllerOf(std::shared_ptr<AccountService> account)
    {
        // The function passed last ignores its callback and returns an empty group, so no notice
        // from that side reaches this controller. It is also not started here: a test that needs
        // it to follow the account calls start() itself.
        return std::make_shared<SyncCubit>(std::move(account), std::make_shared<IdleEngine>(),
                                           [](std::function<void()>) { return SubscriptionGroup(); });
    }

    // Counts by prefix, so requests to longer paths count too: with "/a", both "/a" and "/a/1" are
    // counted. It covers only what came in since the last clearRequests().
    int requestsTo(const QString &path) const
    {
        int count = 0;
        for (const RecordedRequest &request : server.requests())
            count += request.path.startsWith(path) ? 1 : 0;
        return count;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server.start());
        useTestServer(server);
        Texts::instance()->setLanguage(QStringLiteral("en"));
    }

    // Runs before each row of a data-driven test as well, so no row sees the sign-in or the store
    // of the row before it.
    void init()
    {
        data = std::make_unique<TempDataDir>();
        PlatformServices platform = fakePlatform();
        // The cast is not checked at run time; it relies on fakePlatform() putting a
        // FakeSecureStore in this place.
        secure = std::static_pointer_cast<FakeSecureStore>(platform.secureStore);
        // Awaited to the end, since sync() just below already looks into the registry this fills.
        await(configureDependencies(platform));
        // As the program does at start: the controller follows the account.
        spawn(sync()->start(), "starting sync");
        // Cleared after the registry is built, so that tests expecting an empty list of requests
        // don't count those of the set-up.
        server.clearFaults();
        server.clearRequests();
    }

    // The registry goes first and is awaited, so that its services are finished before the
    // directory under them disappears.
    void cleanup()
    {
        await(serviceLocator().reset());
        data.reset();
    }

    void startingANewChain()
    {
        const int accountsBefore = server.accountCount();
        SyncSetupScreen screen;
        QSignalSpy started(&screen, &SyncSetupScreen::started);
        QVERIFY(screen.recoveryPhrase().isEmpty());
        screen.startNew();
        // Checked without a turn of the event loop: the state has to be set before startNew()
        // returns, or a quick second press would slip through.
        QVERIFY(screen.busy());
        // A second press while the first runs starts nothing.
        screen.startNew();
        // wait() runs the event loop and reports only signals that arrive after it is called. That
        // is enough here, because the server's answer can't be handled before the loop runs.
        QVERIFY(started.wait(5000));
        // One signal here and one more account below show together that the second press had no
        // effect.
        QCOMPARE(started.size(), 1);
        QVERIFY(!screen.busy());
        QVERIFY(screen.errorText().isEmpty());
        // The words are the sync key in another form, so they must match an encoding of the key
        // the client now holds.
        QCOMPARE(screen.recoveryPhrase(), RecoveryPhrase::encode(client()->account()->syncKey));
        QCOMPARE(server.accountCount(), accountsBefore + 1);
        // The controller hears of the new account separately from the screen and may be a moment
        // behind the signal, hence the wait.
        QVERIFY(waitUntil([] { return sync()->signedIn(); }));
    }

    // Every failure ends the busy state with its text, also one that is not
    // the account layer's own; none leaves a chain on the server.
    void failuresToStart_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        QTest::newRow("too many attempts") << "rate" << "Too many attempts. Please wait a few minutes.";
        QTest::newRow("no connection") << "network" << networkText;
        QTest::newRow("keyring refuses the session after its check") << "store" << unexpectedText;
        QTest::newRow("another failure") << "other" << unexpectedText;
    }
    // Each row breaks one stage: the server's answer, the connection, the storing of the session,
    // or the service itself. The checks after the branches are the same for all, and the rows with
    // a real service then try again and must succeed.
    void failuresToStart()
    {
        QFETCH(QString, situation);
        QFETCH(QString, message);
        const int accountsBefore = server.accountCount();
        std::shared_ptr<SyncCubit> controller = sync();
        // Stays null except in the "other" row; the checks further down use it to tell whether a
        // real service is behind the screen.
        std::shared_ptr<BrokenAccount> broken;
        if (situation == QLatin1String("rate")) {
            server.addFault(fault("POST", AccountService::accountsPath, 429, R"({"error":{"code":"rate_limited"}})"));
        } else if (situation == QLatin1String("network")) {
            server.addFault(dropped("POST", AccountService::accountsPath));
        } else if (situation == QLatin1String("store")) {
            // Only the entry of the session is refused, not every write as failWrites would do.
            // The check of the keyring thus passes and the failure comes later, when the session
            // is to be kept; the account count below shows that nothing begun on the server by
            // then remains.
            secure->failingKeys = {SecureAccountSessionStore::entryKey};
        } else {
            broken = std::make_shared<BrokenAccount>(client(), QStringLiteral("Korvel \u00B7 Linux"));
            controller = controllerOf(broken);
        }
        SyncSetupScreen screen(controller);
        QSignalSpy started(&screen, &SyncSetupScreen::started);
        screen.startNew();
        QVERIFY(screen.busy());
        // No signal is expected on failure, so the end of the busy state is what tells that the
        // try is over.
        QVERIFY(waitUntil([&] { return !screen.busy(); }));
        QCOMPARE(screen.errorText(), message);
        QVERIFY(started.isEmpty());
        QVERIFY(!client()->account());
        QCOMPARE(server.accountCount(), accountsBefore);
        if (broken)
            QCOMPARE(broken->calls, 1);

        // The error stays until the next try, which clears it.
        server.clearFaults();
        secure->failWrites = false;
        secure->failingKeys.clear();
        // BrokenAccount fails on each call, so a second try could not end in the success expected
        // below.
        if (broken)
            return;
        screen.startNew();
        // Read before the event loop runs again, so it is the start of the new try that clears the
        // text, not its success.
        QVERIFY(screen.errorText().isEmpty());
        QVERIFY(started.wait(5000));
    }

    // A second registry joins the chain of another device by its words.
    void recoveringAChain()
    {
        // A device with a client of its own on the same server; what it does leaves the registry's
        // account untouched.
        AccountDevice other(server, clock);
        succeed(other.account->createChain());
        const QStringList words = *other.account->recoveryPhrase();
        const QString userId = other.client->account()->userId;

        RecoveryEntryScreen screen;
        QSignalSpy joined(&screen, &RecoveryEntryScreen::joined);
        QSignalSpy textChanged(&screen, &RecoveryEntryScreen::textChanged);
        // Capitals and new lines, as pasted from a note.
        screen.setText(words.join(QLatin1Char('\n')).toUpper());
        // A paste of twelve words is one change of the text, not one for each word.
        QCOMPARE(textChanged.size(), 1);
        QCOMPARE(screen.countText(), QStringLiteral("12 of 12 words"));
        QVERIFY(screen.ready());
        screen.submit();
        QVERIFY(screen.busy());
        QVERIFY(joined.wait(5000));
        QVERIFY(!screen.busy());
        QVERIFY(screen.errorText().isEmpty());
        QVERIFY(client()->account());
        // The same user id means the chain was joined and no new one created. The equal sync key
        // below matters as much, since it comes from the words.
        QCOMPARE(client()->account()->userId, userId);
        QCOMPARE(client()->account()->syncKey, other.client->account()->syncKey);
        // One session for the device that made the chain and one for this device.
        QCOMPARE(server.sessionCount(userId), 2);
        QVERIFY(waitUntil([] { return sync()->signedIn(); }));
    }

    // Words that are no phrase never reach the server: too few, an unknown
    // word, or (caught by the service, not the entry) a wrong checksum.
    void phrasesThatAreNotSent_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("message");
        QTest::newRow("eleven words") << "eleven" << false << QString();
        QTest::newRow("an unknown word") << "unknown" << false << QString();
        QTest::newRow("a wrong checksum") << "checksum" << true
                                          << "These words aren't a valid recovery key. Check them for typos.";
    }
    void phrasesThatAreNotSent()
    {
        QFETCH(QString, kind);
        QFETCH(bool, ready);
        QFETCH(QString, message);
        // Each row starts from a valid phrase and spoils one thing, so nothing else can be the
        // cause of the refusal.
        QStringList words = RecoveryPhrase::encode(SyncKey::generate());
        // In the checksum row the last word is always swapped for a different one: "zoo" becomes
        // "zone", anything else becomes "zoo". The loop after it steps to the next word of the
        // list while the phrase still decodes; the remainder wraps the end, as index 2047 gives
        // 2048 % 2048 = 0, so it can't run past the list.
        if (kind == QLatin1String("eleven"))
            words.removeLast();
        else if (kind == QLatin1String("unknown"))
            words[4] = QStringLiteral("korvel");
        else
            words.last() = words.last() == QLatin1String("zoo") ? QStringLiteral("zone") : QStringLiteral("zoo");
        // Twelve list words may still carry the right checksum by chance
        // (one in sixteen): the last word is changed until it does not.
        while (kind == QLatin1String("checksum") && RecoveryPhrase::decode(words))
            words.last() = RecoveryPhrase::wordList().at((RecoveryPhrase::wordList().indexOf(words.last()) + 1) % 2048);

        RecoveryEntryScreen screen;
        QSignalSpy joined(&screen, &RecoveryEntryScreen::joined);
        screen.setText(words.join(QLatin1Char(' ')));
        // The entry counts the words and looks them up in the list but does not test the checksum,
        // so the third row is ready although its phrase is wrong.
        QCOMPARE(screen.ready(), ready);
        // Called even when the entry is not ready: the screen has to ignore it by itself and not
        // count on a disabled button. No error text appears in that case.
        screen.submit();
        QVERIFY(waitUntil([&] { return !screen.busy(); }));
        // In the rows that are not ready the wait above ends at once, so this pause gives a
        // request or signal that should not exist the time to show up.
        QTest::qWait(50);
        QCOMPARE(screen.errorText(), message);
        QVERIFY(joined.isEmpty());
        QVERIFY(server.requests().isEmpty());
        QVERIFY(!client()->account());
    }

    void failuresToRecover_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        QTest::newRow("no such chain") << "unknown" << "There's no sync for this recovery key.";
        QTest::newRow("no connection") << "network" << networkText;
        QTest::newRow("another failure") << "other" << unexpectedText;
    }
    void failuresToRecover()
    {
        QFETCH(QString, situation);
        QFETCH(QString, message);
        // The "unknown" row has no branch below: it uses the real controller, and the server
        // itself answers that it has no such chain.
        std::shared_ptr<SyncCubit> controller = sync();
        if (situation == QLatin1String("network")) {
            server.addFault(dropped("POST", AccountService::recoverPath));
        } else if (situation == QLatin1String("other")) {
            controller = controllerOf(std::make_shared<BrokenAccount>(client(), QStringLiteral("Korvel \u00B7 Linux")));
        }
        // A fresh key: no chain on the server has it.
        RecoveryEntryScreen screen(controller);
        // A generated key encodes to a phrase with a correct checksum, so the words pass every
        // check on the device and the failure comes from behind it.
        screen.setText(RecoveryPhrase::encode(SyncKey::generate()).join(QLatin1Char(' ')));
        screen.submit();
        QVERIFY(screen.busy());
        QVERIFY(waitUntil([&] { return !screen.busy(); }));
        QCOMPARE(screen.errorText(), message);
        // The error stays while the text is edited, until the next try.
        screen.setText(screen.text() + QLatin1Char(' '));
        QCOMPARE(screen.errorText(), message);
        QVERIFY(!client()->account());
    }

    // On a desktop without a keyring, or with one that is locked, every
    // screen that would sign this device in says so before anything starts,
    // and what is pressed anyway sends nothing: a session the device would
    // lose at the next start (or could not even store) never comes into
    // being. A device already in a chain still shows its offer.
    void withoutAKeyringNothingSignsIn_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("locked");
        // Two states of the keyring times four ways to sign in make eight rows.
        for (const bool locked : {false, true}) {
            const char *keyring = locked ? "locked keyring" : "no keyring";
            QTest::addRow("%s, set-up: start", keyring) << "setup" << locked;
            QTest::addRow("%s, recovery key", keyring) << "recovery" << locked;
            QTest::addRow("%s, pairing: request", keyring) << "pairing" << locked;
            QTest::addRow("%s, pairing: scanned offer", keyring) << "scan" << locked;
        }
    }
    // Each branch tries its step and copies what the screen shows into the variables declared
    // before it, because the screen is gone when the branch ends. The checks after the branches
    // are then the same for all the screens.
    void withoutAKeyringNothingSignsIn()
    {
        QFETCH(QString, screen);
        QFETCH(bool, locked);
        AccountDevice other(server, clock);
        succeed(other.account->createChain());
        const QStringList words = *other.account->recoveryPhrase();
        // The offer is a real one from a device in a chain, so a refused scan can't be blamed on a
        // bad code.
        const QString offer = succeed(other.account->showOffer())->code.text();
        const int accounts = server.accountCount();
        // Comes after the other device's own traffic, so that the comparison with zero at the end
        // concerns this device alone.
        server.clearRequests();
        // A locked keyring reads as empty and keeps no write.
        secure->persistent = locked;
        // The two flags change together: without a keyring, persistent is false and writes
        // succeed; with a locked one, persistent is true and writes fail. They are set after the
        // registry is built, so the screens have to ask the store's present state.
        secure->failWrites = locked;

        // What the screen shows once its step is tried: the notice (telling
        // a locked keyring from none), and the step's error text.
        bool keyringNeeded = false;
        bool keyringLocked = false;
        QString message;
        if (screen == QLatin1String("setup")) {
            SyncSetupScreen setup;
            // The notice has to be there before anything is pressed.
            QVERIFY(setup.keyringNeeded());
            QSignalSpy started(&setup, &SyncSetupScreen::started);
            setup.startNew();
            QVERIFY(waitUntil([&] { return !setup.busy(); }));
            QVERIFY(started.isEmpty());
            keyringNeeded = setup.keyringNeeded();
            keyringLocked = setup.keyringLocked();
            message = setup.errorText();
        } else if (screen == QLatin1String("recovery")) {
            RecoveryEntryScreen entry;
            QVERIFY(entry.keyringNeeded());
            entry.setText(words.join(QLatin1Char(' ')));
            // The words themselves are fine, so what stops submit() can only be the keyring.
            QVERIFY(entry.ready());
            entry.submit();
            QVERIFY(waitUntil([&] { return !entry.busy(); }));
            keyringNeeded = entry.keyringNeeded();
            keyringLocked = entry.keyringLocked();
            message = entry.errorText();
        } else {
            // Serves both remaining rows. In "pairing" nothing is pressed, as the screen starts
            // its request by itself; "scan" hands it the offer as well.
            PairingScreen pairing;
            QVERIFY(!pairing.inChain());
            QVERIFY(pairing.keyringNeeded());
            if (screen == QLatin1String("scan"))
                pairing.scanned(offer);
            // Not being busy is not enough to wait for, since that may also be true before the try
            // has begun; the error text marks its end.
            QVERIFY(waitUntil([&] { return !pairing.busy() && !pairing.errorText().isEmpty(); }));
            // No code to scan, and none comes with the ticks.
            QTest::qWait(100);
            QVERIFY(pairing.codeText().isEmpty());
            QVERIFY(!pairing.done());
            keyringNeeded = pairing.keyringNeeded();
            keyringLocked = pairing.keyringLocked();
            message = pairing.errorText();
        }
        QVERIFY(keyringNeeded);
        QCOMPARE(keyringLocked, locked);
        QCOMPARE(message, locked ? lockedText : keyringText);
        QCOMPARE(server.requests().size(), 0);
        QVERIFY(!client()->account());
        QCOMPARE(server.accountCount(), accounts);
        // Only the device that created the chain has a session; this one did not join.
        QCOMPARE(server.sessionCount(other.client->account()->userId), 1);
    }

    void aChainDeviceWithoutAKeyringStillShowsItsOffer()
    {
        succeed(sync()->createChain());
        QVERIFY(waitUntil([] { return sync()->signedIn(); }));
        // Switched only after the chain exists, since createChain() needs a keyring that keeps the
        // session. From here on the device is signed in, and showing an offer stores no new
        // session on it.
        secure->persistent = false;
        PairingScreen pairing;
        QVERIFY(pairing.inChain());
        QVERIFY(!pairing.keyringNeeded());
        QVERIFY(waitUntil([&] { return !pairing.codeText().isEmpty(); }));
        QVERIFY(pairing.errorText().isEmpty());
    }

    void theDeviceList()
    {
        succeed(sync()->createChain());
        QVERIFY(waitUntil([] { return sync()->signedIn(); }));
        const QString userId = client()->account()->userId;
        // Two more devices of the chain, one of them without a name.
        AccountDevice phone(server, clock);
        // A second service over the same client, made only to choose the device name that the
        // server will list.
        auto phoneAccount = std::make_shared<AccountService>(phone.client, QStringLiteral("Korvel \u00B7 iOS"), clock);
        succeed(phoneAccount->recover(*sync()->recoveryPhrase()));
        AccountDevice nameless(server, clock);
        // The empty name leads to the "Unnamed device" row below.
        auto namelessAccount = std::make_shared<AccountService>(nameless.client, QString(), clock);
        succeed(namelessAccount->recover(*sync()->recoveryPhrase()));

        SyncScreen screen;
        // Nobody calls load() here: the screen fetches its list when it is created.
        QVERIFY(waitUntil([&] { return screen.devicesLoaded(); }));
        QVERIFY(screen.signedIn());
        QVERIFY(screen.devicesErrorText().isEmpty());
        // By title; the server orders devices made in the same second by id.
        QMap<QString, QVariantMap> byTitle;
        for (const QVariant &device : screen.devices())
            byTitle.insert(device.toMap().value(QStringLiteral("title")).toString(), device.toMap());
        // keys() comes sorted by character code, not in the server's order: after the common
        // "Korvel · ", the capital L (76) sorts before the small i (105), and U comes after K.
        QCOMPARE(byTitle.keys(), (QStringList{QStringLiteral("Korvel \u00B7 Linux"), QStringLiteral("Korvel \u00B7 iOS"),
                                              QStringLiteral("Unnamed device")}));
        const QVariantMap self = byTitle.value(QStringLiteral("Korvel \u00B7 Linux"));
        QCOMPARE(self.value(QStringLiteral("subtitle")).toString(), QStringLiteral("This device"));
        QCOMPARE(self.value(QStringLiteral("symbol")).toString(), QStringLiteral("computer"));
        QVERIFY(self.value(QStringLiteral("current")).toBool());
        const QVariantMap other = byTitle.value(QStringLiteral("Korvel \u00B7 iOS"));
        QCOMPARE(other.value(QStringLiteral("symbol")).toString(), QStringLiteral("phone"));
        QVERIFY(!other.value(QStringLiteral("current")).toBool());
        QVERIFY(other.value(QStringLiteral("subtitle")).toString().startsWith(QStringLiteral("Last active: ")));
        const QVariantMap unnamed = byTitle.value(QStringLiteral("Unnamed device"));
        QCOMPARE(unnamed.value(QStringLiteral("symbol")).toString(), QStringLiteral("computer"));
        QVERIFY(!unnamed.value(QStringLiteral("current")).toBool());

        // Removing the phone ends its session and drops its row.
        const QString phoneId = other.value(QStringLiteral("id")).toString();
        QSignalSpy removeFailed(&screen, &SyncScreen::removeFailed);
        screen.remove(phoneId);
        QVERIFY(waitUntil([&] { return screen.devices().size() == 2; }));
        // Three sessions less the phone's: this device and the nameless one.
        QCOMPARE(server.sessionCount(userId), 2);
        QVERIFY(removeFailed.isEmpty());

        // A device the server has already forgotten stays with a message.
        const QString namelessId = unnamed.value(QStringLiteral("id")).toString();
        // The nameless device signs out by itself and the screen does not reload, so its row is
        // still there while its session on the server is gone.
        succeed(namelessAccount->signOut());
        screen.remove(namelessId);
        QVERIFY(removeFailed.wait(5000));
        QCOMPARE(removeFailed.first().first().toString(),
                 QStringLiteral("The code has expired or was already used. Scan the new code."));
        QCOMPARE(screen.devices().size(), 2);
    }

    void aFailedFirstLoadShowsItsError()
    {
        succeed(sync()->createChain());
        // Has to be in place before the screen is created, as its creation already starts the
        // first load.
        server.addFault(dropped("GET", AccountService::sessionsPath));
        SyncScreen screen;
        QVERIFY(waitUntil([&] { return !screen.devicesErrorText().isEmpty(); }));
        QCOMPARE(screen.devicesErrorText(), networkText);
        QVERIFY(!screen.devicesLoaded());
        server.clearFaults();
        screen.load();
        QVERIFY(waitUntil([&] { return screen.devicesLoaded(); }));
        QVERIFY(screen.devicesErrorText().isEmpty());
        // A later failure keeps the list and shows no error row.
        server.addFault(dropped("GET", AccountService::sessionsPath));
        // Forgets the two earlier loads, so that the wait below can only be ended by the request
        // of the third.
        server.clearRequests();
        screen.load();
        // This failure changes nothing on the screen that could be waited for. The test watches
        // for the request on the server instead, then pauses so that the dropped answer can be
        // handled.
        QVERIFY(waitUntil([&] { return requestsTo(AccountService::sessionsPath) > 0; }));
        QTest::qWait(100);
        QVERIFY(screen.devicesLoaded());
        QCOMPARE(screen.devices().size(), 1);
        QVERIFY(screen.devicesErrorText().isEmpty());
    }

    void deletingTheChain()
    {
        succeed(sync()->createChain());
        QVERIFY(waitUntil([] { return sync()->signedIn(); }));
        // Taken after the chain is created, so a successful deletion leaves one fewer.
        const int accountsBefore = server.accountCount();
        SyncScreen screen;
        QSignalSpy failed(&screen, &SyncScreen::deleteFailed);
        QSignalSpy deleted(&screen, &SyncScreen::deleted);

        // Without a connection the chain and the sign-in stay.
        server.addFault(dropped("DELETE", AccountService::accountPath));
        screen.deleteChain();
        QVERIFY(screen.deleting());
        QVERIFY(failed.wait(5000));
        QVERIFY(!screen.deleting());
        QCOMPARE(failed.first().first().toString(), networkText);
        QVERIFY(screen.signedIn());
        // A deletion that did not reach the server must not sign the device out, or the chain
        // would live on there without this device being able to delete it.
        QVERIFY(client()->account());

        server.clearFaults();
        screen.deleteChain();
        QVERIFY(deleted.wait(5000));
        QVERIFY(!screen.deleting());
        QCOMPARE(server.accountCount(), accountsBefore - 1);
        // The signal may come before the controller has followed the account's change, so the
        // sign-in is waited for and not read at once.
        QVERIFY(waitUntil([&] { return !screen.signedIn(); }));
        // Leaving by choice is no error.
        QVERIFY(!sync()->state().error);
    }

    void aDeletionThatFailsOtherwise()
    {
        auto broken = std::make_shared<BrokenAccount>(client(), QStringLiteral("Korvel \u00B7 Linux"));
        // The qualified call runs the real operation instead of the override that throws, so there
        // is a true account that the failing deletion has to leave alone.
        succeed(broken->AccountService::createChain());
        auto controller = controllerOf(broken);
        // The device list gets the same service as the controller; otherwise the screen would mix
        // two services.
        SyncScreen screen(controller, std::make_shared<DevicesCubit>(broken));
        QSignalSpy failed(&screen, &SyncScreen::deleteFailed);
        screen.deleteChain();
        QVERIFY(failed.wait(5000));
        QVERIFY(!screen.deleting());
        QCOMPARE(failed.first().first().toString(), unexpectedText);
        QVERIFY(client()->account());
    }

    void leaving()
    {
        succeed(sync()->createChain());
        QVERIFY(waitUntil([] { return sync()->signedIn(); }));
        SyncScreen screen;
        // Created after the sign-in is complete, so that the signals it collects belong to
        // leaving.
        QSignalSpy status(&screen, &SyncScreen::statusChanged);
        QCOMPARE(screen.recoveryPhrase().size(), 12);
        screen.signOut();
        QVERIFY(waitUntil([&] { return !screen.signedIn(); }));
        QVERIFY(!status.isEmpty());
        QVERIFY(!sync()->state().error);
        QVERIFY(!client()->account());
        QVERIFY(screen.recoveryPhrase().isEmpty());
    }

    // Before all data is deleted the device leaves sync; the deletion goes
    // on only when that worked.
    void leavingBeforeDeletingAllData_data()
    {
        QTest::addColumn<bool>("deleteChain");
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        QTest::newRow("stop syncing") << false << "ok" << QString();
        // Stopping sync has to work offline: the device forgets its account though the logout
        // request is dropped. Deleting the chain can't, as only the server can do that, so the
        // same situation gives an error further down.
        QTest::newRow("stop syncing without a connection") << false << "network" << QString();
        QTest::newRow("delete the chain") << true << "ok" << QString();
        QTest::newRow("delete the chain without a connection") << true << "network" << networkText;
        // There is no such row for stopping, because BrokenAccount replaces the deletion but not
        // the sign-out.
        QTest::newRow("delete the chain, another failure") << true << "other" << unexpectedText;
    }
    void leavingBeforeDeletingAllData()
    {
        QFETCH(bool, deleteChain);
        QFETCH(QString, situation);
        QFETCH(QString, message);
        std::shared_ptr<SyncCubit> controller = sync();
        if (situation == QLatin1String("other")) {
            auto broken = std::make_shared<BrokenAccount>(client(), QStringLiteral("Korvel \u00B7 Linux"));
            succeed(broken->AccountService::createChain());
            controller = controllerOf(broken);
            // init starts only the registry's controller. This one would not learn of the account
            // without its own start, and the wait below would run out.
            succeed(controller->start());
        } else {
            succeed(sync()->createChain());
        }
        QVERIFY(waitUntil([&] { return controller->signedIn(); }));
        const int accountsBefore = server.accountCount();
        if (situation == QLatin1String("network")) {
            // Both ways of leaving are cut off, so the one set-up serves the rows for stopping and
            // for deleting.
            server.addFault(dropped("POST", AccountService::logoutPath));
            server.addFault(dropped("DELETE", AccountService::accountPath));
        }

        SyncLeaving leaving(controller);
        QVERIFY(leaving.signedIn());
        QSignalSpy left(&leaving, &SyncLeaving::left);
        QSignalSpy failed(&leaving, &SyncLeaving::failed);
        leaving.leave(deleteChain);
        QVERIFY(leaving.busy());
        // A second answer while the first runs starts nothing.
        leaving.leave(deleteChain);
        QVERIFY(waitUntil([&] { return !leaving.busy(); }));
        // A second signal from the second call could come just after the first; the pause lets it
        // arrive before the signals are counted.
        QTest::qWait(20);
        if (message.isEmpty()) {
            QCOMPARE(left.size(), 1);
            QVERIFY(failed.isEmpty());
            QVERIFY(!client()->account());
            // The controller follows the account's change.
            QVERIFY(waitUntil([&] { return !leaving.signedIn(); }));
            // Stopping leaves the chain on the server for its other devices; only the deletion
            // takes the account away.
            QCOMPARE(server.accountCount(), deleteChain ? accountsBefore - 1 : accountsBefore);
        } else {
            QVERIFY(left.isEmpty());
            QCOMPARE(failed.size(), 1);
            QCOMPARE(failed.first().first().toString(), message);
            // The deletion does not go on, and sync stays as it was.
            QVERIFY(client()->account());
            QVERIFY(leaving.signedIn());
            QCOMPARE(server.accountCount(), accountsBefore);
        }
    }

    void leavingWhileSignedOutSendsNothing()
    {
        SyncLeaving leaving;
        QVERIFY(!leaving.signedIn());
        QSignalSpy left(&leaving, &SyncLeaving::left);
        leaving.leave(true);
        // With nothing to leave, the answer is given inside leave() itself, before any turn of the
        // event loop. A caller therefore has to be connected to the signal before it calls.
        QCOMPARE(left.size(), 1);
        QVERIFY(!leaving.busy());
        QTest::qWait(20);
        QVERIFY(server.requests().isEmpty());
    }

    void deviceSymbols_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("iOS in capitals") << "Korvel · IOS" << "phone";
        QTest::newRow("Android") << "Korvel · Android" << "phone";
        QTest::newRow("web") << "Korvel · Web" << "globe";
        // The name contains both "Android" and "Web", so the row fixes the order of the checks:
        // phones are looked for first.
        QTest::newRow("phone before web") << "Android Webview" << "phone";
        QTest::newRow("Linux") << "Korvel · Linux" << "computer";
        QTest::newRow("no name") << QString() << "computer";
    }
    void deviceSymbols()
    {
        QFETCH(QString, name);
        QFETCH(QString, symbol);
        // Only a null QString, as in the last row, is turned into an absent name; an empty but
        // non-null one would be passed on as a name.
        QCOMPARE(SyncScreen::deviceSymbol(name.isNull() ? std::nullopt : std::optional(name)), symbol);
    }
};

// Runs the private slots as tests, with init and cleanup around each. As the class is declared in
// a source file, its moc output has to be included after it, or the meta-object would be missing
// when linking.
QTEST_MAIN(TstSyncScreens)
#include "tst_sync_screens.moc"
