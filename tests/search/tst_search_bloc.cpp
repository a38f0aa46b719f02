/*
 * Drives a SearchBloc on a fake clock, with a catalogue whose answers the tests hand out
 * themselves and preferences held in memory. A test adds events, advances the timers past the
 * typing pause, then resolves or rejects a recorded call by its index and compares the state.
 * Calls are numbered in the order they were sent, so the pause has to pass before a call can be
 * answered. Slots ending in _data supply the rows for the slot of the same name.
 */
#include "features/search/presentation/search_bloc.h"
#include "support/catalogue_doubles.h"
#include "search_fixture.h"
#include "support/fake_timers.h"

#include <QSignalSpy>

using namespace korvel;
using namespace korvel::test;
using namespace std::chrono_literals;

namespace {
// The host a pasted web link has to match: the link rows below expect a hint for this host, while
// the same path on another host is searched as plain text.
const QUrl serveUrl(QStringLiteral("https://serve.example"));

// Each test builds its own Search, so no calls or saved kinds carry over. The bloc is declared
// last: the doubles exist before the constructor calls make(), and the bloc is destroyed before
// the fixture lets go of them.
struct Search {
    std::shared_ptr<FakeTimers> timers = std::make_shared<FakeTimers>();
    std::shared_ptr<ControlledCatalogue> catalogue = std::make_shared<ControlledCatalogue>();
    std::shared_ptr<MemorySearchPreferences> preferences = std::make_shared<MemorySearchPreferences>();
    std::unique_ptr<SearchBloc> bloc;

    Search() { make(); }
    // Calling this again replaces the bloc but keeps the same doubles, so a test can change the
    // stored preferences first and then see how a fresh bloc starts with them.
    void make() { bloc = std::make_unique<SearchBloc>(preferences, catalogue, serveUrl, timers); }
    const SearchState &state() const { return bloc->state(); }
    // Leaves the clock alone, so the text stays pending until the test advances the timers.
    void type(const QString &text) { bloc->add(SearchQueryChanged{text}); }
    // Types and lets the pause pass.
    void search(const QString &text)
    {
        type(text);
        // Exactly the delay is enough for the request to go out. Tests that answer a call straight
        // after search() depend on this.
        timers->advance(SearchBloc::debounceDelay);
    }
    // The index is zero-based and is not checked here, so the request must already have been sent.
    void answer(int call, QList<SearchResult> results) { catalogue->calls[call].search->resolve(std::move(results)); }
    // Takes an exception_ptr so that a test can reject with an exception of any type, not just a
    // MediaSearchException.
    void fail(int call, std::exception_ptr error) { catalogue->calls[call].search->reject(std::move(error)); }
    QStringList titles() const
    {
        // Reads all results in the state, not visibleResults(), so the chosen kinds have no
        // influence on this list.
        QStringList list;
        for (const SearchResult &result : state().results)
            list << result.title;
        return list;
    }
};
} // namespace

// The search state holder: its pause, its one restartable chain of searches
// (query changes and retries) and the failure states, on a virtual clock.
class TstSearchBloc : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pauseSendsOneRequestForTheWholeText()
    {
        Search s;
        s.type("gl");
        s.timers->advance(100ms);
        s.type("glass");
        // The second text restarts the pause. By now 449 ms have passed since "gl" but only 349 ms
        // since "glass"; a pause counted from the first text would have ended at 350 ms and sent a
        // request.
        s.timers->advance(349ms);
        QCOMPARE(s.catalogue->calls.size(), 0);
        QCOMPARE(s.state().status, SearchStatus::idle);
        // The 350th millisecond after the last text ends the pause. Status and query change
        // together with the request, not while the user is typing.
        s.timers->advance(1ms);
        QCOMPARE(s.catalogue->asked(), QStringList{"glass"});
        QCOMPARE(s.state().status, SearchStatus::loading);
        QCOMPARE(s.state().query, QStringLiteral("glass"));
        s.answer(0, {hit("movie/603", "Glass Harbour")});
        QCOMPARE(s.state().status, SearchStatus::success);
        QCOMPARE(s.titles(), QStringList{"Glass Harbour"});
    }

    void typingQuicklySendsOneRequest()
    {
        Search s;
        const QString text = QStringLiteral("the harbour at night");
        // Adds the 20 prefixes from "t" to the full text. Typing takes 2400 ms in all, far longer
        // than the pause, but each gap is 120 ms, so no prefix is ever sent.
        for (qsizetype i = 1; i <= text.size(); ++i) {
            s.type(text.left(i));
            s.timers->advance(120ms);
        }
        s.timers->advance(1s);
        QCOMPARE(s.catalogue->asked(), QStringList{text});
    }

    // Only the newest run's answer reaches the state, whichever order the
    // answers arrive in.
    void staleAnswersAreDropped_data()
    {
        QTest::addColumn<bool>("newerFirst");
        QTest::newRow("newer answers first") << true;
        QTest::newRow("older answers first") << false;
    }

    void staleAnswersAreDropped()
    {
        QFETCH(bool, newerFirst);
        Search s;
        s.search("glass");
        // The pause passes for both texts, so two requests are open at once: call 0 for "glass"
        // and call 1 for "crowns".
        s.search("crowns");
        QCOMPARE(s.catalogue->asked(), (QStringList{"glass", "crowns"}));
        if (newerFirst) {
            s.answer(1, {hit("tv/1399", "Northern Crowns", MediaType::series)});
            // The overtaken answer arrives after success and must not replace the newer hits.
            s.answer(0, {hit("movie/603", "Glass Harbour")});
            QCOMPARE(s.state().status, SearchStatus::success);
        } else {
            s.answer(0, {hit("movie/603", "Glass Harbour")});
            // The old answer neither ends loading nor shows its hits, because the newer call is
            // still open.
            QCOMPARE(s.state().status, SearchStatus::loading);
            QCOMPARE(s.titles(), QStringList());
            s.answer(1, {hit("tv/1399", "Northern Crowns", MediaType::series)});
        }
        QCOMPARE(s.state().query, QStringLiteral("crowns"));
        QCOMPARE(s.titles(), QStringList{"Northern Crowns"});
    }

    // A retry and a newer query are one chain: a retry's answer that comes
    // after the user typed on never shows under the new query, and a query's
    // answer overtaken by a retry is dropped.
    void retryAndTypingAreOneChain()
    {
        Search s;
        s.search("glass");
        s.fail(0, std::make_exception_ptr(MediaSearchException(MediaSearchError::unreachable, "Korvel")));
        QCOMPARE(s.state().status, SearchStatus::failure);

        // A retry skips the pause: the clock is not advanced before the next check, yet the query
        // has been asked a second time. It also clears the old error.
        s.bloc->add(SearchRetried{});
        QCOMPARE(s.catalogue->asked(), (QStringList{"glass", "glass"}));
        QCOMPARE(s.state().status, SearchStatus::loading);
        QVERIFY(!s.state().error);
        s.search("crowns");
        // Call 1 is the retry, overtaken by "crowns" as call 2. It is answered while call 2 is
        // open, so accepting it would show "glass" hits under the new query.
        s.answer(1, {hit("movie/603", "Glass Harbour")});
        QCOMPARE(s.state().status, SearchStatus::loading);
        QCOMPARE(s.titles(), QStringList());
        s.answer(2, {hit("tv/1399", "Northern Crowns", MediaType::series)});
        QCOMPARE(s.titles(), QStringList{"Northern Crowns"});

        // The other way round: a query still running, then a retry.
        s.search("towers");
        s.bloc->add(SearchRetried{});
        // Skips the three calls made above, which leaves call 3 for the query and call 4 for its
        // retry. Both carry the same text, so the bloc cannot tell their answers apart by query
        // alone.
        QCOMPARE(s.catalogue->asked().mid(3), (QStringList{"towers", "towers"}));
        s.answer(4, {hit("tv/66732", "Glass Towers", MediaType::series)});
        s.answer(3, {hit("movie/1", "Stale")});
        QCOMPARE(s.titles(), QStringList{"Glass Towers"});
    }

    void loadingKeepsEarlierHits()
    {
        Search s;
        s.search("glass");
        s.answer(0, {hit("movie/603", "Glass Harbour")});
        s.search("glass h");
        // Only the status changes when a new search starts; the old hits stay until an answer, a
        // failure, a blank query or a pasted link replaces or clears them.
        QCOMPARE(s.state().status, SearchStatus::loading);
        QCOMPARE(s.titles(), QStringList{"Glass Harbour"});
    }

    void blankQueryClearsWithoutRequest()
    {
        Search s;
        s.search("glass");
        s.answer(0, {hit("movie/603", "Glass Harbour")});
        s.search("   ");
        // The one call is the earlier "glass". Three spaces count as blank, yet the state keeps
        // them as typed instead of trimming the query.
        QCOMPARE(s.catalogue->calls.size(), 1);
        QCOMPARE(s.state().status, SearchStatus::idle);
        QCOMPARE(s.state().query, QStringLiteral("   "));
        QVERIFY(s.state().results.isEmpty());
        QVERIFY(!s.state().sharedLink);
    }

    void pastedLinksShowTheHint_data()
    {
        QTest::addColumn<QString>("text");
        // An empty path marks text that is no link of ours and is expected to be searched like any
        // other.
        QTest::addColumn<QString>("path");
        QTest::newRow("custom scheme") << "korvel://share/tv/1399" << "tv/1399";
        // The link is found inside the sentence, and the closing bracket and full stop must not
        // end up in the path.
        QTest::newRow("web form in a sentence") << "Look at this (https://serve.example/s/movie/603)." << "movie/603";
        QTest::newRow("other host") << "https://elsewhere.example/s/movie/603" << "";
    }

    void pastedLinksShowTheHint()
    {
        QFETCH(QString, text);
        QFETCH(QString, path);
        Search s;
        s.search(text);
        if (path.isEmpty()) {
            QCOMPARE(s.catalogue->asked(), QStringList{text});
            QVERIFY(!s.state().sharedLink);
            return;
        }
        QCOMPARE(s.catalogue->calls.size(), 0);
        QCOMPARE(s.state().status, SearchStatus::idle);
        QVERIFY(s.state().sharedLink);
        QCOMPARE(s.state().sharedLink->tmdbPath(), path);
        // A pasted link also ends a search still running.
        s.search("glass");
        s.search(text);
        // The link itself sent no request, so "glass" is call 0. Its late answer must not bring
        // back results after the hint has taken over.
        s.answer(0, {hit("movie/603", "Glass Harbour")});
        QCOMPARE(s.state().status, SearchStatus::idle);
        QVERIFY(s.state().results.isEmpty());
    }

    void failures_data()
    {
        QTest::addColumn<bool>("searchException");
        QTest::newRow("catalogue failure") << true;
        QTest::newRow("any other failure") << false;
    }

    // Every failure ends loading; one that is no MediaSearchException shows
    // as unreachable at the repository's source and is reported too.
    void failures()
    {
        QFETCH(bool, searchException);
        Search s;
        // An exception without a source of its own is shown under this name. Setting it to the
        // name used in the other row lets one expected error serve both.
        s.catalogue->source = QStringLiteral("TMDB");
        QSignalSpy reported(s.bloc.get(), &StateHolder::errorReported);
        s.search("glass");
        // Puts hits on screen first, so the check below proves that a failure clears them, whereas
        // loading keeps them.
        s.answer(0, {hit("movie/603", "Glass Harbour")});
        s.search("glass harbour");
        if (searchException)
            s.fail(1, std::make_exception_ptr(MediaSearchException(MediaSearchError::invalidApiKey, "TMDB")));
        else
            s.fail(1, std::make_exception_ptr(std::runtime_error("socket went away")));
        QCOMPARE(s.state().status, SearchStatus::failure);
        QVERIFY(s.state().results.isEmpty());
        QVERIFY(s.state().error);
        QCOMPARE(*s.state().error, MediaSearchException(searchException ? MediaSearchError::invalidApiKey
                                                                        : MediaSearchError::unreachable,
                                                        "TMDB"));
        // A MediaSearchException is an expected outcome and appears in the state alone; the
        // runtime_error is also reported, exactly once.
        QCOMPARE(reported.size(), searchException ? 0 : 1);
    }

    void toggles()
    {
        Search s;
        s.preferences->stored = {MediaType::movie};
        // The bloc built by the fixture's constructor came before the stored kinds were set, so a
        // new one is needed to pick them up.
        s.make();
        QCOMPARE(kindNames(s.state().types), QStringList{"movie"});
        s.search("harbour");
        s.answer(0, {hit("tv/1", "A", MediaType::series), hit("movie/2", "B"), hit("tv/3", "C", MediaType::series)});
        // Three hits were answered but only "B" is a movie. The two series stay in the results,
        // hidden.
        QCOMPARE(s.state().visibleResults().size(), 1);

        // The last kind stays.
        s.bloc->add(SearchTypeToggled{MediaType::movie});
        QCOMPARE(kindNames(s.state().types), QStringList{"movie"});
        // The refused toggle must not write to the preferences either.
        QCOMPARE(s.preferences->saves, 0);

        s.bloc->add(SearchTypeToggled{MediaType::series});
        QCOMPARE(kindNames(s.state().types), (QStringList{"movie", "series"}));
        QCOMPARE(s.state().visibleResults().size(), 3);
        QCOMPARE(kindNames(s.preferences->stored), (QStringList{"movie", "series"}));
        // The hidden series appear without a second request, because the kinds filter hits already
        // in the state.
        QCOMPARE(s.catalogue->calls.size(), 1);

        s.bloc->add(SearchTypeToggled{MediaType::movie});
        QCOMPARE(kindNames(s.preferences->stored), QStringList{"series"});
        QCOMPARE(s.state().visibleResults().size(), 2);

        // A failed save is reported; the choice stays on screen.
        s.preferences->failSaves = true;
        QSignalSpy reported(s.bloc.get(), &StateHolder::errorReported);
        s.bloc->add(SearchTypeToggled{MediaType::movie});
        QCOMPARE(reported.size(), 1);
        // Series was on and movie has just been added, so both are chosen although nothing could
        // be saved.
        QCOMPARE(s.state().types.size(), 2);
    }

    void nothingAfterClose()
    {
        Search s;
        s.search("glass");
        // Leaves two things open at the close: call 0 without an answer and a new text whose pause
        // has not ended. Neither may act afterwards.
        s.type("glass harbour");
        s.bloc->close();
        s.timers->advance(1s);
        QCOMPARE(s.catalogue->calls.size(), 1);
        // A copy is needed, since state() returns a reference and comparing that with itself would
        // always succeed.
        const SearchState before = s.state();
        s.answer(0, {hit("movie/603", "Glass Harbour")});
        QCOMPARE(s.state(), before);
        // An event added after the close is ignored: it sends nothing.
        s.bloc->add(SearchRetried{});
        QCOMPARE(s.catalogue->calls.size(), 1);
    }

    void textForms()
    {
        SearchState state;
        state.query = QStringLiteral("x");
        state.error = MediaSearchException(MediaSearchError::unexpectedStatus, "TMDB", 500);
        // Fields left at their defaults show what a fresh state holds: idle, no results, both
        // kinds with series first, and null for the missing link.
        QCOMPARE(state.toString(), QStringLiteral("SearchState(query: x, status: SearchStatus.idle, results: [], types: "
                                                  "{MediaType.series, MediaType.movie}, error: MediaSearchException(TMDB: "
                                                  "unexpectedStatus, status 500), sharedLink: null)"));
        QCOMPARE(toString(SearchEvent(SearchTypeToggled{MediaType::series})),
                 QStringLiteral("SearchEvent.typeToggled(type: MediaType.series)"));
    }
};

QTEST_GUILESS_MAIN(TstSearchBloc)
#include "tst_search_bloc.moc"
