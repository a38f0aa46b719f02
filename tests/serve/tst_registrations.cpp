#include "core/database/database.h"
#include "core/di/injection.h"
#include "core/di/service_locator.h"
#include "core/serve/serve_client.h"
#include "features/maintenance/presentation/maintenance_cubit.h"
#include "support/fake_platform.h"
#include "support/test_support.h"

#include <QNetworkAccessManager>

using namespace korvel;
using namespace korvel::test;

class TstRegistrations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void serverGroupIsRegisteredInOrder()
    {
        TempDataDir data;
        PlatformServices platform = fakePlatform();
        auto secure = std::static_pointer_cast<FakeSecureStore>(platform.secureStore);
        secure->entries.insert(QStringLiteral("korvel.account"), QStringLiteral("{corrupt"));
        await(configureDependencies(platform));
        ServiceLocator &locator = serviceLocator();

        // The server group follows the database and the library in one run.
        const int first = locator.numberOf<MaintenanceStatus>();
        QVERIFY(locator.numberOf<Database>() >= 0);
        QVERIFY(first > locator.numberOf<Database>());
        QCOMPARE(locator.numberOf<MaintenanceCubit>(), first + 1);
        QCOMPARE(locator.numberOf<ServeSessionStore>(), first + 2);
        QCOMPARE(locator.numberOf<AccountSessionStore>(), first + 3);
        QCOMPARE(locator.numberOf<ServeClient>(), first + 4);
        // The maintenance status was built from the HTTP client, so it exists.
        QVERIFY(locator.hasInstance<QNetworkAccessManager>());
        QVERIFY(!locator.hasInstance<ServeClient>());

        // Filling the registry asked the keyring nothing (it may wait for
        // its bus or an unlock prompt): the stored session is read when
        // first needed.
        QCOMPARE(secure->reads, 0);
        QVERIFY(!locator.get<ServeClient>()->isAccountKnown());
        QVERIFY(secure->entries.contains(QStringLiteral("korvel.account")));
        await(locator.get<ServeClient>()->accountRead());
        QVERIFY(locator.get<ServeClient>()->isAccountKnown());

        // A corrupt stored session was deleted and the device starts signed out.
        QVERIFY(!locator.get<ServeClient>()->account());
        QVERIFY(!secure->entries.contains(QStringLiteral("korvel.account")));
        QCOMPARE(locator.get<ServeClient>().get(), locator.get<ServeClient>().get());
        QVERIFY(locator.get<MaintenanceCubit>());

        await(locator.reset());
        QCOMPARE(locator.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TstRegistrations)
#include "tst_registrations.moc"
