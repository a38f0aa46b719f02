// Sync on a desktop whose keyring is there but locked, and whose unlock
// prompt cannot show (every unlock is refused): QtKeychain against a Secret
// Service on a private session bus. The screens say why and nothing that
// would sign this device in reaches the server; a device already in a chain
// says why it is signed out and takes its sign-in back once the keyring is
// unlocked.

#include "account_fixture.h"

#include "core/di/injection.h"
#include "core/di/service_locator.h"
#include "core/storage/app_reset.h"
#include "core/widgets/snack_bars.h"
#include "features/library/domain/library_repository.h"
#include "features/settings/data/key_value_settings_repository.h"
#include "features/settings/domain/settings_repository.h"
#include "features/settings/presentation/settings_cubit.h"
#include "features/settings/presentation/settings_labels.h"
#include "features/sync/presentation/sync_cubit.h"
#include "l10n/app_localizations.h"
#include "l10n/texts.h"
#include "services/qt_secure_store.h"
#include "support/fake_keyring.h"
#include "support/page_host.h"
#include "support/qml_types.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

using namespace korvel;
using namespace korvel::test;

namespace {

const QString lockedText = QStringLiteral(
    "The desktop\u2019s keyring is locked or refused access, so this device can\u2019t stay signed in. Unlock it, "
    "then try again.");
const QString lockedSignInText = QStringLiteral(
    "The desktop\u2019s keyring is locked, so this device\u2019s sync sign-in can\u2019t be read. Unlock the "
    "keyring, then open this entry to reconnect.");
const QString connectedText = QStringLiteral("Connected \u2013 your library is being synced.");
const QString disconnectedText = QStringLiteral(
    "This device is no longer part of sync. Your library and its changes are kept here \u2013 connect it again to "
    "sync them.");

// Generous: the machine may be busy.
constexpr int patience = 30'000;

QObject *findNamed(QObject *root, const QString &name)
{
    if (QQuickItem *item = findVisible(root, name))
        return item;
    return root->findChild<QObject *>(name);
}

} // namespace

class TstLockedKeyring : public QObject {
    Q_OBJECT

    FakeKeyring keyring;
    KorvelTestServer server;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(SystemClock().now());
    std::unique_ptr<TempDataDir> data;
    // Of the program running now; its preferences outlast it, as a file would.
    PlatformServices platform;
    std::shared_ptr<PreferenceStoreFactory> preferences;
    std::unique_ptr<QQuickView> view;
    QObject *navigator = nullptr;

    static std::shared_ptr<SyncCubit> sync() { return serviceLocator().get<SyncCubit>(); }
    static std::shared_ptr<ServeClient> client() { return serviceLocator().get<ServeClient>(); }

    SnackBars *snackBars() const
    {
        return view->engine()->singletonInstance<SnackBars *>(qmlTypeId("Korvel", 1, 0, "SnackBars"));
    }
    QObject *currentPage() const { return navigator->property("currentItem").value<QObject *>(); }
    int depth() const { return navigator->property("depth").toInt(); }
    bool showing(const QString &objectName) const
    {
        return currentPage() && currentPage()->objectName() == objectName && !navigator->property("busy").toBool();
    }
    QObject *tile() const { return navigator->findChild<QObject *>(QStringLiteral("syncSettingsTile")); }
    QString tileText(const char *part) const
    {
        return tile()->findChild<QObject *>(QString::fromLatin1(part))->property("text").toString();
    }

    // Requests that sign in, or would once answered: creating, recovering,
    // pairing.
    int signInRequests() const { return requestsTo(server, QStringLiteral("/api/v1/auth/")); }

    // The program as it starts on this data folder: the desktop keyring,
    // the registry, the sync controller and the settings' sync entry on a
    // navigator.
    void startProgram()
    {
        platform = fakePlatform();
        QtKeychainSecureStore::Options options;
        options.timeout = std::chrono::milliseconds(patience);
        options.probeTimeout = std::chrono::milliseconds(patience);
        platform.secureStore = std::make_shared<QtKeychainSecureStore>(options);
        platform.preferences = preferences;
        await(configureDependencies(platform));
        spawn(sync()->start(), "starting sync");
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(view->engine());
        component.setData(R"(
import QtQuick
import QtQuick.Controls
import Korvel

StackView {
    objectName: "navigator"
    initialItem: Item {
        objectName: "settingsScreen"
        SyncSettingsTile { objectName: "syncSettingsTile" }
    }
    function open(url) { return push(url) }
}
)",
                          QUrl(QStringLiteral("qrc:/keyring-test/Host.qml")));
        auto *root = qobject_cast<QQuickItem *>(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        view->setContent(QUrl(), &component, root);
        view->resize(480, 800);
        view->show();
        navigator = root;
        QVERIFY(tile());
        tile()->setProperty("cubit", QVariant::fromValue<QObject *>(sync().get()));
    }

    void stopProgram()
    {
        view.reset();
        navigator = nullptr;
        await(serviceLocator().reset());
    }

    // A device in a chain (its sign-in in the keyring) starts again with the
    // keyring locked: the user id of its chain.
    QString restartInAChainWithTheKeyringLocked()
    {
        succeed(sync()->createChain());
        const bool synced =
            waitUntil([] { return sync()->signedIn() && sync()->state().lastSyncedAt.has_value(); }, patience);
        if (!synced)
            return {};
        const QString userId = client()->account()->userId;
        stopProgram();
        if (!keyring.setLocked(true))
            return {};
        server.clearRequests();
        startProgram();
        return userId;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString problem = keyring.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY(server.start());
        useTestServer(server);
        Texts::instance()->setLanguage(QStringLiteral("en"));
        registerQmlTypes();
    }

    void init()
    {
        QVERIFY(keyring.reset());
        data = std::make_unique<TempDataDir>();
        preferences = std::make_shared<FakePreferenceStoreFactory>();
        startProgram();
        server.clearFaults();
        server.clearRequests();
    }

    void cleanup()
    {
        stopProgram();
        data.reset();
    }

    // Each screen that would sign this device in says why it cannot, and
    // pressing its button anyway asks the keyring again and sends nothing.
    void aLockedKeyringSignsNothingIn_data()
    {
        QTest::addColumn<QString>("pageName");
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("press");
        QTest::newRow("set-up") << "SyncSetupPage" << "syncSetupPage" << "startNewCard";
        QTest::newRow("recovery key") << "RecoveryEntryPage" << "recoveryEntryPage" << "connectButton";
        QTest::newRow("pairing") << "PairingPage" << "pairingPage" << QString();
    }
    void aLockedKeyringSignsNothingIn()
    {
        QFETCH(QString, pageName);
        QFETCH(QString, objectName);
        QFETCH(QString, press);
        const QStringList words = chainOfAnotherDevice(server, clock);
        server.clearRequests();
        QVERIFY(keyring.setLocked(true));

        QObject *page = openPage(navigator, pageName);
        QVERIFY(waitUntil([&] { return showing(objectName); }));
        if (QObject *field = findNamed(page, QStringLiteral("recoveryField")))
            field->setProperty("text", words.join(QLatin1Char(' ')));
        QVERIFY(waitUntil([&] { return findVisible(page, QStringLiteral("keyringNotice")); }, patience));
        QCOMPARE(findNamed(findVisible(page, QStringLiteral("keyringNotice")), QStringLiteral("keyringNoticeText"))
                     ->property("text")
                     .toString(),
                 lockedText);
        QVERIFY(keyring.prompts() > 0);
        // Said once; no code to scan.
        for (const QString &name : {QStringLiteral("setupError"), QStringLiteral("recoveryError"),
                                    QStringLiteral("pairingError"), QStringLiteral("pairingCode")})
            QVERIFY2(!findVisible(page, name), qPrintable(name));

        if (!press.isEmpty()) {
            // Trying again asks the keyring again.
            QObject *button = findNamed(page, press);
            QVERIFY(button->property("enabled").toBool());
            const int prompts = keyring.prompts();
            QMetaObject::invokeMethod(button, "clicked");
            QVERIFY(waitUntil([&] { return keyring.prompts() > prompts; }, patience));
            QObject *screen = page->findChild<QObject *>(objectName == QLatin1String("syncSetupPage")
                                                             ? QStringLiteral("syncSetupScreen")
                                                             : QStringLiteral("recoveryEntryScreen"));
            QVERIFY(waitUntil([&] { return !screen->property("busy").toBool(); }, patience));
            QVERIFY(findVisible(page, QStringLiteral("keyringNotice")));
        }
        QVERIFY(showing(objectName));
        QCOMPARE(signInRequests(), 0);
        QVERIFY(!client()->account());
        QVERIFY(keyring.items().isEmpty());
    }

    // Once the keyring is unlocked, the next try goes through.
    void unlockingLetsTheNextTrySignIn()
    {
        QVERIFY(keyring.setLocked(true));
        QObject *setup = openPage(navigator, QStringLiteral("SyncSetupPage"));
        QVERIFY(waitUntil([&] { return findVisible(setup, QStringLiteral("keyringNotice")); }, patience));
        QVERIFY(keyring.setLocked(false));
        QMetaObject::invokeMethod(findNamed(setup, QStringLiteral("startNewCard")), "clicked");
        QVERIFY(waitUntil([&] { return showing(QStringLiteral("recoveryPhrasePage")); }, patience));
        QVERIFY(client()->account());
        QVERIFY(keyring.items().contains(QtKeychainSecureStore::Options().service + QStringLiteral("/korvel.account")));
    }

    // A device in a chain whose keyring is locked at start keeps its stored
    // sign-in, says why it is signed out, and is back in its chain once the
    // keyring is unlocked and the entry (or the recovery-key entry) opened.
    void aChainDeviceWithALockedKeyringSaysWhyAndComesBack_data()
    {
        QTest::addColumn<bool>("fromTheEntry");
        QTest::newRow("sync entry") << true;
        QTest::newRow("recovery-key entry") << false;
    }
    void aChainDeviceWithALockedKeyringSaysWhyAndComesBack()
    {
        QFETCH(bool, fromTheEntry);
        const QString userId = restartInAChainWithTheKeyringLocked();
        QVERIFY(!userId.isEmpty());
        QVERIFY(waitUntil([&] { return tileText("syncTileSubtitle") == lockedSignInText; }, patience));
        QCOMPARE(tileText("syncTileTitle"), QStringLiteral("Set up sync"));
        QVERIFY(!client()->account());
        QCOMPARE(signInRequests(), 0);
        const QString entry = QtKeychainSecureStore::Options().service + QStringLiteral("/korvel.account");
        QVERIFY(keyring.items().contains(entry));

        QVERIFY(keyring.setLocked(false));
        if (fromTheEntry)
            QMetaObject::invokeMethod(tile(), "clicked");
        else
            QVERIFY(openPage(navigator, QStringLiteral("RecoveryEntryPage")));
        QVERIFY(waitUntil([&] { return client()->account().has_value(); }, patience));
        QCOMPARE(client()->account()->userId, userId);
        // The screen opened closes again: the device is in its chain.
        QVERIFY(waitUntil([&] { return depth() == 1 && !navigator->property("busy").toBool(); }, patience));
        if (fromTheEntry)
            QCOMPARE(snackBars()->message(), connectedText);
        QVERIFY(waitUntil([&] { return tileText("syncTileTitle") == QLatin1String("Sync is on"); }, patience));
        QCOMPARE(signInRequests(), 0);
    }

    // The set-up opened while the keyring was still locked; "Start new"
    // pressed once it is unlocked takes the held-back sign-in back rather
    // than putting a new chain in its place.
    void startingNewTakesTheHeldBackSignInBack()
    {
        const QString userId = restartInAChainWithTheKeyringLocked();
        QVERIFY(!userId.isEmpty());
        QVERIFY(waitUntil([&] { return tileText("syncTileSubtitle") == lockedSignInText; }, patience));
        const int accounts = server.accountCount();
        QMetaObject::invokeMethod(tile(), "clicked");
        QVERIFY(waitUntil([&] { return showing(QStringLiteral("syncSetupPage")); }));
        QObject *setup = currentPage();
        QVERIFY(waitUntil([&] { return findVisible(setup, QStringLiteral("keyringNotice")); }, patience));

        QVERIFY(keyring.setLocked(false));
        QMetaObject::invokeMethod(findNamed(setup, QStringLiteral("startNewCard")), "clicked");
        QVERIFY(waitUntil([&] { return depth() == 1 && !navigator->property("busy").toBool(); }, patience));
        QVERIFY(client()->account());
        QCOMPARE(client()->account()->userId, userId);
        QCOMPARE(server.accountCount(), accounts);
        QCOMPARE(snackBars()->message(), connectedText);
    }

    // Deleting all data while the keyring is locked: the report says that
    // the sign-in and the TMDB key could not be deleted, and why; the next
    // start with the keyring unlocked deletes them before anything reads
    // them, so the wiped library stays empty and out of its chain.
    void aWipeUnderALockedKeyringLeavesNothingToSignInWith()
    {
        await(serviceLocator().get<SettingsCubit>()->setTmdbApiKey(QStringLiteral("key-of-the-library")));
        await(serviceLocator().get<LibraryRepository>()->save(
            MediaItem{QStringLiteral("a"), MediaType::movie, QStringLiteral("Alien"), instantFromMillis(1),
                      instantFromMillis(1)}));
        const QString userId = restartInAChainWithTheKeyringLocked();
        QVERIFY(!userId.isEmpty());
        QVERIFY(server.recordCount(userId) > 0);
        QVERIFY(waitUntil([&] { return tileText("syncTileSubtitle") == lockedSignInText; }, patience));
        const QString service = QtKeychainSecureStore::Options().service;
        const QStringList kept{service + QStringLiteral("/korvel.account"),
                               service + QStringLiteral("/search.tmdbApiKey")};
        for (const QString &entry : kept)
            QVERIFY2(keyring.items().contains(entry), qPrintable(entry));

        view.reset();
        navigator = nullptr;
        const std::set<AppDataLocation> failed = await(wipeAllData(platform));
        QCOMPARE(failed, std::set<AppDataLocation>{AppDataLocation::secureStorage});
        const QString report = SettingsLabels::wipeIncompleteMessage(AppLocalizations::forLanguage(u"en"),
                                                                     {appDataLocationName(*failed.begin())});
        QVERIFY2(report.contains(QStringLiteral("• Sync sign-in\n\nThe sync sign-in and your TMDB API key are still "
                                                "in the desktop\u2019s keyring, which is locked or refused access.")),
                 qPrintable(report));
        stopProgram();

        QVERIFY(keyring.setLocked(false));
        server.clearRequests();
        startProgram();
        QVERIFY(waitUntil([] { return sync()->signInRead(); }, patience));
        auto settings = serviceLocator().get<SettingsRepository>();
        await(settings->readCredential());
        // Whatever a start would send has gone out by now.
        QTest::qWait(500);
        QCOMPARE(requestsTo(server, QStringLiteral("/api/v1/")), 0);
        QVERIFY(!client()->account());
        QCOMPARE(tileText("syncTileTitle"), QStringLiteral("Set up sync"));
        QCOMPARE(settings->load().tmdbApiKey, QString());
        QVERIFY(await(serviceLocator().get<LibraryRepository>()->getAll()).isEmpty());
        for (const QString &entry : keyring.items())
            QVERIFY2(!kept.contains(entry), qPrintable(entry));
    }

    // Leaving sync while the keyring is locked: the keyring answers the
    // deletion of the sign-in without deleting anything. The device is
    // signed out all the same, and the next start with the keyring unlocked
    // deletes the sign-in before anything reads it: nothing speaks as the
    // account it left, not even where the server still knows its session.
    void leavingUnderALockedKeyringIsForGood_data()
    {
        QTest::addColumn<bool>("deleteChain");
        QTest::addColumn<bool>("connected");
        QTest::newRow("stop syncing") << false << true;
        QTest::newRow("stop syncing without a connection") << false << false;
        QTest::newRow("delete the chain") << true << true;
    }
    void leavingUnderALockedKeyringIsForGood()
    {
        QFETCH(bool, deleteChain);
        QFETCH(bool, connected);
        succeed(sync()->createChain());
        QVERIFY(waitUntil([] { return sync()->signedIn() && sync()->state().lastSyncedAt.has_value(); }, patience));
        const AccountSession left = *client()->account();
        const QString entry = QtKeychainSecureStore::Options().service + QStringLiteral("/korvel.account");
        QVERIFY(keyring.setLocked(true));
        if (!connected)
            server.addFault(dropped("POST", AccountService::logoutPath));
        succeed(deleteChain ? sync()->deleteChain() : sync()->signOut());
        QVERIFY(!client()->account());
        QVERIFY(waitUntil([] { return !sync()->signedIn(); }, patience));
        QVERIFY(keyring.items().contains(entry));
        stopProgram();

        QVERIFY(keyring.setLocked(false));
        server.clearFaults();
        server.clearRequests();
        startProgram();
        QVERIFY(waitUntil([] { return sync()->signInRead(); }, patience));
        QVERIFY(!client()->account());
        QVERIFY(!keyring.items().contains(entry));
        // Whatever a start would send has gone out by now.
        QTest::qWait(500);
        int asTheAccount = 0;
        for (const RecordedRequest &request : server.requests())
            asTheAccount +=
                request.bearer() == left.accessToken || request.body.contains(left.refreshToken.toUtf8()) ? 1 : 0;
        QCOMPARE(asTheAccount, 0);
        QVERIFY(!sync()->signedIn());
        QCOMPARE(tileText("syncTileTitle"), QStringLiteral("Set up sync"));
        QCOMPARE(sync()->state().error, std::nullopt);
    }

    // An entry cleared while the keyring is locked: the TMDB key emptied in
    // the settings, the server session the server refused (the one the
    // keyring holds, from before it locked). The locked keyring answers the
    // deletion without deleting anything; the next start with it unlocked
    // deletes the entry before anything reads it, so the key stays cleared
    // and the refused session is never presented again.
    void entriesClearedUnderALockedKeyringStayGone_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("TMDB key") << QString(KeyValueSettingsRepository::tmdbApiKeyEntry);
        QTest::newRow("server session") << KeyValueServeSessionStore::tokenKey;
    }
    void entriesClearedUnderALockedKeyringStayGone()
    {
        QFETCH(QString, entry);
        const bool tmdbKey = entry == QLatin1String(KeyValueSettingsRepository::tmdbApiKeyEntry);
        const QString item = QtKeychainSecureStore::Options().service + QLatin1Char('/') + entry;
        const auto search = [] {
            return await(client()->get(QStringLiteral("/api/v1/tmdb/search"), {{QStringLiteral("query"), QStringLiteral("alien")}}));
        };
        QString refused;
        if (tmdbKey) {
            succeed(serviceLocator().get<SettingsCubit>()->setTmdbApiKey(QStringLiteral("key-of-the-library")));
        } else {
            QCOMPARE(search().status, 200);
            refused = server.requests().constLast().bearer();
            QVERIFY(!refused.isEmpty());
        }
        QVERIFY(keyring.items().contains(item));

        QVERIFY(keyring.setLocked(true));
        if (tmdbKey) {
            succeed(serviceLocator().get<SettingsCubit>()->setTmdbApiKey(QString()));
        } else {
            // The locked keyring cannot be read: a session of this run's
            // memory, which the server then refuses, and the session goes.
            QCOMPARE(search().status, 200);
            server.revokeAnonymousTokens();
            server.clearRequests();
            QCOMPARE(search().status, 200);
            QCOMPARE(server.count("GET", QStringLiteral("/api/v1/tmdb/search")), 2);
        }
        // Kept by the locked keyring.
        QVERIFY(keyring.items().contains(item));
        stopProgram();

        QVERIFY(keyring.setLocked(false));
        server.clearRequests();
        startProgram();
        QVERIFY(waitUntil([] { return sync()->signInRead(); }, patience));
        if (tmdbKey) {
            auto settings = serviceLocator().get<SettingsRepository>();
            await(settings->readCredential());
            QCOMPARE(settings->load().tmdbApiKey, QString());
            QVERIFY(!keyring.items().contains(item));
        } else {
            // The next session is kept again: only the refused one is gone.
            QCOMPARE(search().status, 200);
            for (const RecordedRequest &request : server.requests())
                QVERIFY2(request.bearer() != refused, qPrintable(request.path));
            QCOMPARE(server.count("GET", QStringLiteral("/api/v1/tmdb/search")), 1);
        }
    }

    // A device whose session the server refused has no sign-in stored any
    // more: its next start asks nothing of the keyring (a locked one would
    // show its unlock prompt), and says that it is out of its chain, not that
    // a sign-in can't be read.
    void aRefusedSessionAsksNoKeyringAtTheNextStart()
    {
        succeed(sync()->createChain());
        QVERIFY(waitUntil([] { return sync()->signedIn() && sync()->state().lastSyncedAt.has_value(); }, patience));
        server.revokeRefreshTokens();
        server.expireAccessTokens();
        spawn(sync()->syncNow());
        QVERIFY(waitUntil([] { return !sync()->signedIn() && sync()->state().error == SyncError::sessionExpired; },
                          patience));
        stopProgram();

        QVERIFY(keyring.setLocked(true));
        const int prompts = keyring.prompts();
        const QStringList items = keyring.items();
        startProgram();
        QVERIFY(waitUntil([&] { return tileText("syncTileSubtitle") == disconnectedText; }, patience));
        QTest::qWait(500);
        QCOMPARE(keyring.prompts(), prompts);
        QCOMPARE(keyring.items(), items);
        QCOMPARE(tileText("syncTileSubtitle"), disconnectedText);
    }

    // The access token is due for renewal while the keyring is locked: the
    // refresh token is not spent on a session that could not be kept. The
    // status says why; once the keyring is unlocked sync carries on, and
    // after a restart the device is still in its chain.
    void aKeyringLockedBeforeARenewalKeepsTheDeviceInItsChain()
    {
        succeed(sync()->createChain());
        QVERIFY(waitUntil([] { return sync()->signedIn() && sync()->state().lastSyncedAt.has_value(); }, patience));
        const QString userId = client()->account()->userId;
        QVERIFY(keyring.setLocked(true));
        server.expireAccessTokens();
        server.clearRequests();
        spawn(sync()->syncNow());
        QVERIFY(waitUntil([] { return !sync()->syncing() && sync()->state().error.has_value(); }, patience));
        QCOMPARE(sync()->state().error, std::optional(SyncError::sessionUnkept));
        QCOMPARE(tileText("syncTileTitle"), QStringLiteral("Sync is on"));
        QCOMPARE(tileText("syncTileSubtitle"), lockedText);
        QCOMPARE(server.count("POST", ServeClient::tokenPath), 0);

        QVERIFY(keyring.setLocked(false));
        spawn(sync()->syncNow());
        QVERIFY(waitUntil([] { return !sync()->syncing() && !sync()->state().error; }, patience));
        QCOMPARE(server.count("POST", ServeClient::tokenPath), 1);
        stopProgram();

        startProgram();
        QVERIFY(waitUntil([] { return sync()->signedIn() && !sync()->syncing() && sync()->state().lastSyncedAt; },
                          patience));
        QCOMPARE(sync()->state().error, std::nullopt);
        QCOMPARE(client()->account()->userId, userId);
        QCOMPARE(server.spentRefreshTokenUses(), 0);
    }

    // A device that is out of its chain after a restart (its session was
    // refused; its data folder was moved, and its sign-in stayed with the
    // old one) says so in the sync entry and on the set-up screen, and that
    // its library and changes are kept.
    void aDeviceOutOfItsChainSaysSoAfterARestart_data()
    {
        QTest::addColumn<bool>("moved");
        QTest::newRow("refused session") << false;
        QTest::newRow("moved folder") << true;
    }
    void aDeviceOutOfItsChainSaysSoAfterARestart()
    {
        QFETCH(bool, moved);
        succeed(sync()->createChain());
        QVERIFY(waitUntil([] { return sync()->signedIn() && sync()->state().lastSyncedAt.has_value(); }, patience));
        QTemporaryDir elsewhere;
        const QString movedFolder = elsewhere.filePath(QStringLiteral("library"));
        if (moved) {
            stopProgram();
            QVERIFY(QDir().rename(data->path(), movedFolder));
            qputenv("KORVEL_DATA_DIR", movedFolder.toUtf8());
        } else {
            server.revokeRefreshTokens();
            server.expireAccessTokens();
            spawn(sync()->syncNow());
            QVERIFY(waitUntil([] { return !sync()->signedIn(); }, patience));
            stopProgram();
        }
        startProgram();
        QVERIFY(waitUntil([&] { return tileText("syncTileSubtitle") == disconnectedText; }, patience));
        QCOMPARE(tileText("syncTileTitle"), QStringLiteral("Set up sync"));

        QMetaObject::invokeMethod(tile(), "clicked");
        QVERIFY(waitUntil([&] { return showing(QStringLiteral("syncSetupPage")); }));
        QObject *notice = findVisible(currentPage(), QStringLiteral("disconnectedNotice"));
        QVERIFY(notice);
        QCOMPARE(notice->property("text").toString(), disconnectedText);
        if (moved) {
            stopProgram();
            // Back, so that its own folder takes it away.
            QVERIFY(QDir().rename(movedFolder, data->path()));
            qputenv("KORVEL_DATA_DIR", data->path().toUtf8());
        }
    }
};

KORVEL_KEYRING_TEST_MAIN(TstLockedKeyring)

#include "tst_locked_keyring.moc"
