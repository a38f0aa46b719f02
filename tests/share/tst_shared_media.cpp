/*
 * Tests the state holder that fetches one shared title, from the start of a load to each way it
 * can end. ControlledCatalogue leaves every request open until the test resolves or rejects it, so
 * the order of answers is in the test's hands. The states are checked straight after each answer,
 * without waiting. Apart from the endings, the tests cover overlapping retries and answers that
 * come after closing.
 */
#include <QTest> // before any standard header: moc reads this file
#include "support/catalogue_doubles.h"
#include "features/share/presentation/shared_media_cubit.h"
#include "support/test_support.h"

#include <QSignalSpy>

using namespace korvel;
using namespace korvel::test;

namespace {
// Members are built in the order they are declared, and the cubit takes the catalogue, so the
// catalogue has to stay first.
struct Shared {
    std::shared_ptr<ControlledCatalogue> catalogue = std::make_shared<ControlledCatalogue>();
    SharedMediaCubit cubit{catalogue, *ShareLink::fromTmdbPath(QStringLiteral("tv/1399"))};
    // Starts the load without waiting for it; it stays suspended at the catalogue call until the
    // test gives the answer.
    void load() { spawn(cubit.load(), "load"); }
};
} // namespace

// The shared-title state holder: every way a fetch ends leaves loading.
class TstSharedMedia : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void endings_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("reported");
        QTest::newRow("found") << "found"
                               << "SharedMediaState.loaded(result: SearchResult(source: ExternalSource.tmdb, externalId: "
                                  "tv/1399, type: MediaType.series, title: Northern Crowns, year: null, overview: null, "
                                  "cover: null))"
                               << 0;
        QTest::newRow("unknown title") << "none" << "SharedMediaState.notFound()" << 0;
        QTest::newRow("catalogue failure") << "search"
                                           << "SharedMediaState.failure(error: MediaSearchException(Korvel: maintenance))"
                                           << 0;
        // An error of another type is shown as the title source being unreachable and is also
        // reported once; the expected catalogue failure above is not reported.
        QTest::newRow("any other failure") << "other"
                                           << "SharedMediaState.failure(error: MediaSearchException(TMDB: unreachable))"
                                           << 1;
    }

    void endings()
    {
        QFETCH(QString, ending);
        QFETCH(QString, state);
        QFETCH(int, reported);
        Shared s;
        // Differs from the name inside the thrown exception, so the table can tell which of the
        // two names the failure shows.
        s.catalogue->source = QStringLiteral("TMDB");
        QSignalSpy errors(&s.cubit, &StateHolder::errorReported);
        QCOMPARE(s.cubit.state().kind(), SharedMediaState::Kind::loading);
        s.load();
        QCOMPARE(s.catalogue->asked(), QStringList{"tv/1399"});
        // The reference stays valid because the recorded call shares ownership of the outcome.
        auto &outcome = *s.catalogue->calls.at(0).details;
        if (ending == QLatin1String("found"))
            outcome.resolve(hit("tv/1399", "Northern Crowns", MediaType::series));
        else if (ending == QLatin1String("none"))
            outcome.resolve(std::nullopt);
        else if (ending == QLatin1String("search"))
            outcome.reject(std::make_exception_ptr(MediaSearchException(MediaSearchError::maintenance, "Korvel")));
        else
            outcome.reject(std::make_exception_ptr(std::runtime_error("disk full")));
        QCOMPARE(s.cubit.state().toString(), state);
        QCOMPARE(errors.size(), reported);
    }

    // Retrying shows loading again; of two retries only the last one counts.
    void retries()
    {
        Shared s;
        s.load();
        s.catalogue->calls.at(0).details->reject(
            std::make_exception_ptr(MediaSearchException(MediaSearchError::unreachable, "Korvel")));
        QCOMPARE(s.cubit.state().kind(), SharedMediaState::Kind::failure);
        s.load();
        QCOMPARE(s.cubit.state().kind(), SharedMediaState::Kind::loading);
        s.load();
        // Index 2 is the third load, the newest; it is answered before the second, which is still
        // open.
        s.catalogue->calls.at(2).details->resolve(std::nullopt);
        QCOMPARE(s.cubit.state().kind(), SharedMediaState::Kind::notFound);
        // The late answer of the replaced load must not overwrite the newer result.
        s.catalogue->calls.at(1).details->resolve(hit("tv/1399", "Stale", MediaType::series));
        QCOMPARE(s.cubit.state().kind(), SharedMediaState::Kind::notFound);
    }

    void nothingAfterClose()
    {
        Shared s;
        s.load();
        s.cubit.close();
        s.catalogue->calls.at(0).details->resolve(hit("tv/1399", "Northern Crowns", MediaType::series));
        QCOMPARE(s.cubit.state().kind(), SharedMediaState::Kind::loading);
        // A load after closing does not even ask the catalogue, so the count stays at one.
        s.load();
        QCOMPARE(s.catalogue->calls.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TstSharedMedia)
#include "tst_shared_media.moc"
