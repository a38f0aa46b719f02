// Every data folder keeps its own entries in the desktop keyring: two
// libraries on one keyring (QtKeychain against a Secret Service on a private
// session bus) keep separate sync sign-ins and TMDB keys, and deleting all
// data of one leaves the other signed in with its key. The standard location
// keeps the name earlier versions used, so their sign-ins stay.

#include "support/fake_keyring.h"
#include "support/fake_platform.h"
#include "support/korvel_test_server.h"
#include "support/test_support.h"

#include "core/di/injection.h"
#include "core/di/service_locator.h"
#include "core/serve/serve_client.h"
#include "core/storage/app_reset.h"
#include "core/storage/app_paths.h"
#include "features/account/data/account_service.h"
#include "features/settings/domain/settings_repository.h"
#include "services/qt_secure_store.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

using namespace korvel;
using namespace korvel::test;

namespace {

// Generous: the machine may be busy.
constexpr std::chrono::milliseconds patience{30'000};

} // namespace

class TstKeyringPerFolder : public QObject {
    Q_OBJECT

    FakeKeyring keyring;
    KorvelTestServer server;
    QTemporaryDir library;
    QTemporaryDir otherLibrary;
    PlatformServices platform;
    std::optional<QByteArray> previousDataDir;

    // The program as it starts on `folder`, with the desktop keyring, and
    // reads its sign-in and TMDB key from it once its window shows.
    void start(const QTemporaryDir &folder)
    {
        qputenv("KORVEL_DATA_DIR", folder.path().toUtf8());
        platform = fakePlatform();
        QtKeychainSecureStore::Options options;
        options.timeout = patience;
        options.probeTimeout = patience;
        platform.secureStore = std::make_shared<QtKeychainSecureStore>(options);
        await(configureDependencies(platform));
        await(serviceLocator().get<ServeClient>()->accountRead());
        await(serviceLocator().get<SettingsRepository>()->readCredential());
    }
    static void stop() { await(serviceLocator().reset()); }

    static std::optional<QString> signedInAs()
    {
        const std::optional<AccountSession> &account = serviceLocator().get<ServeClient>()->account();
        return account ? std::optional(account->userId) : std::nullopt;
    }
    static QString tmdbKey() { return serviceLocator().get<SettingsRepository>()->load().tmdbApiKey; }
    static void setTmdbKey(const QString &key)
    {
        auto settings = serviceLocator().get<SettingsRepository>();
        AppSettings changed = settings->load();
        changed.tmdbApiKey = key;
        await(settings->save(changed));
    }
    static QString startChain()
    {
        await(serviceLocator().get<AccountService>()->createChain());
        return *signedInAs();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsSet("KORVEL_DATA_DIR"))
            previousDataDir = qgetenv("KORVEL_DATA_DIR");
        const QString problem = keyring.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY(server.start());
        useTestServer(server);
    }

    void cleanupTestCase()
    {
        if (previousDataDir)
            qputenv("KORVEL_DATA_DIR", *previousDataDir);
        else
            qunsetenv("KORVEL_DATA_DIR");
    }

    void cleanup()
    {
        if (serviceLocator().isRegistered<AppReset>())
            stop();
    }

    void twoFoldersKeepTheirOwnSignInsAndKeys()
    {
        start(library);
        const QString chain = startChain();
        setTmdbKey(QStringLiteral("key-of-the-library"));
        const QString service = AppPaths::keyringService();
        stop();

        // Another library: nothing of the first one's, and what it does
        // there stays there.
        start(otherLibrary);
        QCOMPARE(signedInAs(), std::nullopt);
        QCOMPARE(tmdbKey(), QString());
        const QString otherChain = startChain();
        QVERIFY(otherChain != chain);
        setTmdbKey(QStringLiteral("key-of-the-other"));
        const QString otherService = AppPaths::keyringService();
        QVERIFY(otherService != service);
        stop();

        start(library);
        QCOMPARE(signedInAs(), std::optional(chain));
        QCOMPARE(tmdbKey(), QStringLiteral("key-of-the-library"));
        stop();

        // Deleting all data of the other library deletes only its entries.
        start(otherLibrary);
        QCOMPARE(signedInAs(), std::optional(otherChain));
        QCOMPARE(tmdbKey(), QStringLiteral("key-of-the-other"));
        const std::set<AppDataLocation> failed = await(wipeAllData(platform));
        QVERIFY(!failed.contains(AppDataLocation::secureStorage));
        QCOMPARE(signedInAs(), std::nullopt);
        QCOMPARE(tmdbKey(), QString());
        stop();

        start(library);
        QCOMPARE(signedInAs(), std::optional(chain));
        QCOMPARE(tmdbKey(), QStringLiteral("key-of-the-library"));
        stop();

        const QStringList items = keyring.items();
        QVERIFY2(items.contains(service + QStringLiteral("/korvel.account")), qPrintable(items.join(u' ')));
        QVERIFY2(items.contains(service + QStringLiteral("/search.tmdbApiKey")), qPrintable(items.join(u' ')));
        for (const QString &item : items)
            QVERIFY2(!item.startsWith(otherService + QLatin1Char('/')), qPrintable(item));
    }

    // The standard location keeps the name of earlier versions; any other
    // folder has one of its own, however its path is written.
    void serviceNames()
    {
        qunsetenv("KORVEL_DATA_DIR");
        QCOMPARE(AppPaths::keyringService(), QStringLiteral("korvel"));

        QTemporaryDir fresh;
        QTemporaryDir other;
        qputenv("KORVEL_DATA_DIR", fresh.path().toUtf8());
        const QString service = AppPaths::keyringService();
        QVERIFY2(QRegularExpression(QStringLiteral("\\Akorvel-[0-9a-f]{16}\\z")).match(service).hasMatch(),
                 qPrintable(service));
        // The same before and after the folder is made.
        QVERIFY(QDir().mkpath(AppPaths::dataDirectory()));
        QCOMPARE(AppPaths::keyringService(), service);

        const QString link = other.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(fresh.path(), link));
        qputenv("KORVEL_DATA_DIR", link.toUtf8());
        QCOMPARE(AppPaths::keyringService(), service);
        qputenv("KORVEL_DATA_DIR", (fresh.path() + QStringLiteral("/./")).toUtf8());
        QCOMPARE(AppPaths::keyringService(), service);

        qputenv("KORVEL_DATA_DIR", other.path().toUtf8());
        QVERIFY(AppPaths::keyringService() != service);
    }
};

KORVEL_KEYRING_TEST_MAIN(TstKeyringPerFolder)

#include "tst_keyring_per_folder.moc"
