/*
 * Checks that onboarding progress, two flags and a set of seen tours, survives the trip from cubit
 * through repository to key-value preferences and back. Store holds one preference map and open()
 * puts a repository over it, so a test can seed raw values, act through one repository and read
 * the outcome through another. Table-driven slots take their rows from the function of the same
 * name ending in _data. The last two slots need no store: they check the text form and how guide
 * steps are divided among tours.
 */
#include "onboarding_fixture.h"

#include "features/onboarding/data/key_value_onboarding_repository.h"
#include "features/onboarding/presentation/onboarding_cubit.h"
#include "support/fake_platform.h"
#include "support/test_support.h"

#include <QSignalSpy>
#include <QtTest>

using namespace korvel;
using namespace korvel::test;

namespace {

struct Store {
    std::shared_ptr<FakePreferenceStoreFactory> preferences = std::make_shared<FakePreferenceStoreFactory>();
    std::shared_ptr<KeyValueOnboardingRepository> open()
    {
        return await(KeyValueOnboardingRepository::create(preferences));
    }
    // Reads the map behind the repository, so a test sees the stored form itself and not what
    // load() makes of it.
    QVariant value(const char *key) const { return preferences->values->value(QString::fromLatin1(key)); }
};

} // namespace

class OnboardingProgressTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void storedFormIsRead_data()
    {
        QTest::addColumn<QVariantHash>("stored");
        QTest::addColumn<OnboardingProgress>("expected");
        QTest::newRow("fresh") << QVariantHash{} << OnboardingProgress{};
        QTest::newRow("declined") << QVariantHash{{"onboarding.guideHandled", true}, {"onboarding.toursEnabled", false}}
                                  << OnboardingProgress{true, false, {}};
        // The stored list and the expected set name the two tours in opposite order and must still
        // compare equal.
        QTest::newRow("seen tours")
            << QVariantHash{{"onboarding.guideHandled", true},
                            {"onboarding.toursEnabled", true},
                            {"onboarding.seenTours", QStringList{"detail", "library"}}}
            << OnboardingProgress{true, true, tours({"library", "detail"})};
        // Of the three names only "lists" survives: "settings" is no tour, and "Library" fails on
        // its capital letter. Both flags are missing and load as false.
        QTest::newRow("unknown tour names are dropped")
            << QVariantHash{{"onboarding.seenTours", QStringList{"settings", "lists", "Library"}}}
            << OnboardingProgress{false, false, tours({"lists"})};
        // An answered offer alone does not turn tours on: the missing second flag reads as false.
        QTest::newRow("only the flag of the offer") << QVariantHash{{"onboarding.guideHandled", true}}
                                                     << OnboardingProgress{true, false, {}};
    }
    void storedFormIsRead()
    {
        QFETCH(QVariantHash, stored);
        QFETCH(OnboardingProgress, expected);
        Store store;
        // Filled in before open(), so the values are there whichever of create() and load() reads
        // them.
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            store.preferences->values->insert(it.key(), it.value());
        QCOMPARE(store.open()->load(), expected);
    }

    void saveWritesEveryKeyAndReadsBack()
    {
        Store store;
        const OnboardingProgress progress{true, false, tours({"search", "librarySearch"})};
        await(store.open()->save(progress));
        QCOMPARE(store.value("onboarding.guideHandled"), QVariant(true));
        QCOMPARE(store.value("onboarding.toursEnabled"), QVariant(false));
        // The names were given as search, librarySearch, so the stored order does not follow the
        // order of the call.
        QCOMPARE(store.value("onboarding.seenTours").toStringList(), (QStringList{"librarySearch", "search"}));
        QCOMPARE(store.open()->load(), progress);
    }

    void storeSeesOnlyItsOwnKeys()
    {
        Store store;
        store.preferences->values->insert(QStringLiteral("app.language"), QStringLiteral("german"));
        await(store.open()->save(OnboardingProgress{true, true, {}}));
        // One foreign key plus the repository's three: the empty set of seen tours is written too,
        // and app.language outlives the save.
        QCOMPARE(store.preferences->values->size(), 4);
        QCOMPARE(KeyValueOnboardingRepository::allowedKeys(),
                 (QStringList{"onboarding.guideHandled", "onboarding.toursEnabled", "onboarding.seenTours"}));
    }

    void operations_data()
    {
        QTest::addColumn<OnboardingProgress>("before");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<OnboardingProgress>("after");
        const OnboardingProgress fresh;
        const OnboardingProgress touring{true, true, tours({"library"})};
        QTest::newRow("accept the offer") << fresh << "accept" << OnboardingProgress{true, true, {}};
        QTest::newRow("decline the offer") << fresh << "decline" << OnboardingProgress{true, false, {}};
        QTest::newRow("declining again keeps seen tours")
            << touring << "decline" << OnboardingProgress{true, false, tours({"library"})};
        QTest::newRow("tours started join the seen ones")
            << touring << "start lists+detail" << OnboardingProgress{true, true, tours({"library", "lists", "detail"})};
        QTest::newRow("skipping turns tours off") << touring << "skip" << OnboardingProgress{true, false, tours({"library"})};
        QTest::newRow("restart forgets what was seen")
            << OnboardingProgress{true, false, tours({"library", "search"})} << "restart" << OnboardingProgress{true, true, {}};
        QTest::newRow("restart of a fresh installation skips the offer")
            << fresh << "restart" << OnboardingProgress{true, true, {}};
    }
    void operations()
    {
        QFETCH(OnboardingProgress, before);
        QFETCH(QString, operation);
        QFETCH(OnboardingProgress, after);
        Store store;
        await(store.open()->save(before));
        OnboardingCubit cubit(store.open());
        // The cubit takes over the saved progress on construction; no separate load step is needed
        // before its state can be used.
        QCOMPARE(cubit.state(), before);
        // Four operation words have a branch. Any other text ends in toursStarted() with lists and
        // detail, so a new kind of row needs a branch of its own.
        if (operation == QLatin1String("accept"))
            await(cubit.answerOffer(true));
        else if (operation == QLatin1String("decline"))
            await(cubit.answerOffer(false));
        else if (operation == QLatin1String("skip"))
            await(cubit.tourSkipped());
        else if (operation == QLatin1String("restart"))
            await(cubit.restart());
        else
            await(cubit.toursStarted(tours({"lists", "detail"})));
        QCOMPARE(cubit.state(), after);
        // Saved as shown.
        QCOMPARE(store.open()->load(), after);
    }

    void anUnchangedProgressIsNeitherShownNorSaved()
    {
        Store store;
        await(store.open()->save(OnboardingProgress{true, false, tours({"lists"})}));
        OnboardingCubit cubit(store.open());
        QSignalSpy changed(&cubit, &StateHolder::changed);
        // Emptied after the cubit has taken its state, so a single write by the two calls below
        // would leave a key behind.
        store.preferences->values->clear();
        // Tours are already off and lists is already seen, so both calls arrive at the progress
        // the cubit holds.
        await(cubit.tourSkipped());
        await(cubit.toursStarted(tours({"lists"})));
        QCOMPARE(changed.count(), 0);
        QVERIFY(store.preferences->values->isEmpty());
    }

    void aFailedSaveKeepsTheShownProgress()
    {
        Store store;
        OnboardingCubit cubit(store.open());
        *store.preferences->failWrites = true;
        QVERIFY_THROWS_EXCEPTION(std::exception, await(cubit.answerOffer(true)));
        // The accepted offer stays on show although its save threw: the cubit does not roll back
        // to the fresh progress, and the caller learns of the failure through the exception.
        QCOMPARE(cubit.state(), (OnboardingProgress{true, true, {}}));
    }

    void textForm()
    {
        QCOMPARE(OnboardingProgress().toString(),
                 QStringLiteral("OnboardingProgress(offerAnswered: false, toursEnabled: false, seenTours: {})"));
        QCOMPARE((OnboardingProgress{true, true, tours({"detail", "library"})}).toString(),
                 QStringLiteral("OnboardingProgress(offerAnswered: true, toursEnabled: true, "
                                "seenTours: {GuideTour.library, GuideTour.detail})"));
    }

    void everyStepBelongsToExactlyOneTourButSearch()
    {
        QHash<GuideStep, int> tourCount;
        for (GuideTour tour : allGuideTours()) {
            for (GuideStep step : stepsOf(tour))
                ++tourCount[step];
        }
        // With 16 steps, search counted twice and the rest once, the tours hold 15 + 2 = 17
        // entries in total.
        QCOMPARE(allGuideSteps().size(), 16);
        // value() gives 0 for a step that is in no tour, so a forgotten step fails here just as a
        // duplicated one does.
        for (GuideStep step : allGuideSteps())
            QCOMPARE(tourCount.value(step), step == GuideStep::search ? 2 : 1);
    }
};

// The class with Q_OBJECT is declared in a .cpp, so its moc output has to be included below for
// the test to link.
QTEST_MAIN(OnboardingProgressTest)
#include "tst_onboarding_progress.moc"
