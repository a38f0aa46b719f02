/*
 * Runs the application's dependency setup on fake platform services and checks the library and
 * list registrations: their order behind the database, lazy creation, which services are shared
 * and which are made anew, and disposal when the locator is reset. The single test moves through
 * these phases in order, since the first get() ends the lazy state of a repository and reset()
 * ends everything. In between, one title is saved and read to show that the services work on the
 * registered database.
 */
#include "core/di/injection.h"
#include "core/di/service_locator.h"
#include "features/library/data/sqlite_library_repository.h"
#include "features/library/domain/library_preferences_repository.h"
#include "features/library/presentation/library_bloc.h"
#include "features/library/presentation/library_filter_cubit.h"
#include "features/lists/data/sqlite_media_list_repository.h"
#include "features/lists/presentation/media_lists_cubit.h"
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
        // The offsets pin an unbroken order, so a registration added between these shifts the
        // numbers and has to be entered here.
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
        // Unlike the repositories, the cubits are created for each request, so two callers do not
        // share one.
        QVERIFY(locator.get<MediaListsCubit>() != locator.get<MediaListsCubit>());
        QVERIFY(locator.get<LibraryFilterCubit>() != locator.get<LibraryFilterCubit>());
        QVERIFY(locator.get<LibraryViewModeCubit>() != locator.get<LibraryViewModeCubit>());

        // Works end to end on the registered database.
        await(titles->save(makeItem(QStringLiteral("a"))));
        QCOMPARE(await(titles->getAll()).size(), 1);
        // A new database already holds one list, though the test creates none.
        QCOMPARE(await(lists->getAll()).size(), 1);

        await(locator.reset());
        // titles and lists keep the objects alive after the locator lets go of them, so their
        // disposal can still be checked.
        QVERIFY(std::static_pointer_cast<SqliteLibraryRepository>(titles)->isDisposed());
        QVERIFY(lists->isDisposed());
    }
};

QTEST_GUILESS_MAIN(TestLibraryRegistration)
#include "tst_library_registration.moc"
