/*
 * Runs the keychain store against a wallet service that holds its bus name but is frozen, and
 * checks that reads, writes and removals fail in bounded time. The binary plays two roles: started
 * plainly it runs the tests, started with --own-wallet-name it claims the name, reports it and
 * stops itself. The set-up starts a private session bus first, then this second process, which
 * inherits the bus address; the clean-up kills both.
 */
#include "services/qt_secure_store.h"
#include "settings_test_helpers.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <thread>

using namespace korvel;
using namespace korvel::test;

// A keyring that never answers (its owner is frozen) must not hang the
// program: every call gives up after the time-out with a store failure.
class TestKeychainTimeout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        bus_.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        if (!bus_.waitForStarted(5000))
            QSKIP("dbus-daemon is not available");
        QVERIFY(bus_.waitForReadyRead(5000));
        const QByteArray address = bus_.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        // Must be set before owner_ starts, which inherits it, and before the first sessionBus()
        // call, which connects once and keeps that connection.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        // QtKeychain picks KWallet on a KDE session.
        qputenv("XDG_CURRENT_DESKTOP", "KDE");
        qputenv("KDE_FULL_SESSION", "true");
        qputenv("KDE_SESSION_VERSION", "5");

        owner_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        owner_.start(QCoreApplication::applicationFilePath(), {"--own-wallet-name"});
        QVERIFY(owner_.waitForStarted(5000));
        QVERIFY(owner_.waitForReadyRead(5000));
        // The child prints this after it has registered the name, so the check below cannot run
        // too early.
        QCOMPARE(owner_.readLine().trimmed(), QByteArray("owned"));
        QVERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.kde.kwalletd5")));
    }

    void cleanupTestCase()
    {
        if (owner_.state() != QProcess::NotRunning) {
            // A stopped process still dies from kill(), whereas the signal sent by terminate()
            // would stay pending until it was continued.
            owner_.kill();
            owner_.waitForFinished(5000);
        }
        if (bus_.state() != QProcess::NotRunning) {
            bus_.kill();
            bus_.waitForFinished(5000);
        }
    }

    void everyCallGivesUpAfterTheTimeout()
    {
        QtKeychainSecureStore::Options options;
        options.timeout = std::chrono::milliseconds(700);
        QtKeychainSecureStore store(options);
        QElapsedTimer timer;
        timer.start();
        QVERIFY_THROWS_EXCEPTION(SecureStoreError, run(store.read(QStringLiteral("search.tmdbApiKey"))));
        QVERIFY_THROWS_EXCEPTION(SecureStoreError, run(store.write(QStringLiteral("search.tmdbApiKey"), QStringLiteral("k"))));
        QVERIFY_THROWS_EXCEPTION(SecureStoreError, run(store.remove(QStringLiteral("search.tmdbApiKey"))));
        // Three calls of 700 ms give at least 2100 ms, which shows that they waited for the
        // keyring and did not fail at once for another reason.
        QVERIFY(timer.elapsed() >= 3 * 700);
        QVERIFY(timer.elapsed() < 10000);
        // A keyring that is there but silent is not the in-memory fallback.
        QVERIFY(store.isPersistent());
    }

private:
    QProcess bus_;
    QProcess owner_;
};

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--own-wallet-name") == 0) {
        // Own the wallet's bus name, then stop answering anything.
        QCoreApplication app(argc, argv);
        if (!QDBusConnection::sessionBus().registerService(QStringLiteral("org.kde.kwalletd5")))
            return 1;
        std::printf("owned\n");
        // Without the flush the line would stay in the buffer of the frozen process and the parent
        // would wait in vain.
        std::fflush(stdout);
        std::raise(SIGSTOP);
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestKeychainTimeout test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keychain_timeout.moc"
