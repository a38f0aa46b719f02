#include "core/database/app_database.h"
#include "core/di/injection.h"
#include "core/di/service_locator.h"
#include "features/library/data/sqlite_library_repository.h"
#include "features/library/domain/library_preferences_repository.h"
#include "features/library/presentation/library_bloc.h"
#include "features/library/presentation/library_filter_cubit.h"
#include "features/lists/data/sqlite_media_list_repository.h"
#include "features/lists/presentation/media_lists_cubit.h"
#include "l10n/app_localizations.h"
#include "library_fixture.h"
#include "support/fake_platform.h"

#include <QtTest>

using namespace korvel;
using namespace korvel::test;

class TestLibraryRegistration : public QObject {
    Q_OBJECT
private slots:
    void registeredInOrderAndReleasedByReset()
    {
        TempDataDir dir;
        PlatformServices platform = fakePlatform();
        ServiceLocator &locator = serviceLocator();
        await(configureDependencies(platform));

        const int database = locator.numberOf<Database>();
        QVERIFY(database >= 0);
        QCOMPARE(locator.numberOf<LibraryRepository>(), database + 1);
        QCOMPARE(locator.numberOf<MediaListRepository>(), database + 2);
        QCOMPARE(locator.numberOf<LibraryPreferencesRepository>(), database + 3);
        QCOMPARE(locator.numberOf<LibraryBloc>(), database + 4);
        QCOMPARE(locator.numberOf<MediaListsCubit>(), database + 5);
        QCOMPARE(locator.numberOf<LibraryViewModeCubit>(), database + 6);
        QCOMPARE(locator.numberOf<LibraryFilterCubit>(), database + 7);

        QVERIFY(!locator.hasInstance<LibraryRepository>()); // lazy
        auto titles = locator.get<LibraryRepository>();
        QCOMPARE(locator.get<LibraryRepository>(), titles);
        QVERIFY(std::dynamic_pointer_cast<SqliteLibraryRepository>(titles));
        auto lists = std::dynamic_pointer_cast<SqliteMediaListRepository>(locator.get<MediaListRepository>());
        QVERIFY(lists);
        QVERIFY(locator.get<MediaListsCubit>() != locator.get<MediaListsCubit>());
        QVERIFY(locator.get<LibraryFilterCubit>() != locator.get<LibraryFilterCubit>());
        QVERIFY(locator.get<LibraryViewModeCubit>() != locator.get<LibraryViewModeCubit>());

        // Works end to end on the registered database.
        await(titles->save(makeItem(QStringLiteral("a"))));
        QCOMPARE(await(titles->getAll()).size(), 1);
        QCOMPARE(await(lists->getAll()).size(), 1);

        await(locator.reset());
        QVERIFY(std::static_pointer_cast<SqliteLibraryRepository>(titles)->isDisposed());
        QVERIFY(lists->isDisposed());
    }

    void newerDatabaseStopsStartUpInTheChosenLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("english") << "english" << AppLocalizations::forLanguage(u"en").databaseNewerVersion(99, 7);
        QTest::newRow("japanese") << "japanese" << AppLocalizations::forLanguage(u"ja").databaseNewerVersion(99, 7);
    }
    void newerDatabaseStopsStartUpInTheChosenLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, expected);
        TempDataDir dir;
        const QString path = AppDatabase::defaultDatabasePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        {
            SqlConnection connection;
            connection.open(path);
            connection.exec("CREATE TABLE media_items (id TEXT PRIMARY KEY NOT NULL, newer_column BLOB)");
            connection.exec("INSERT INTO media_items (id, newer_column) VALUES ('a', x'00ff')");
            connection.setUserVersion(99);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        PlatformServices platform = fakePlatform();
        auto preferences = std::static_pointer_cast<FakePreferenceStoreFactory>(platform.preferences);
        preferences->values->insert(QStringLiteral("app.language"), language);
        QString message;
        try {
            await(configureDependencies(platform));
        } catch (const std::exception &error) {
            message = QString::fromUtf8(error.what());
        }
        await(serviceLocator().reset());
        QCOMPARE(message, expected);
        QVERIFY(message.contains(QLatin1String("99")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }
};

QTEST_GUILESS_MAIN(TestLibraryRegistration)
#include "tst_library_registration.moc"
