// The title details screen against a real database: what its controls send,
// what survives a restart, the confirmations, and titles that vanish while
// the screen is open.
#include "details_fixture.h"

#include "app/app_info.h"
#include "core/text/graphemes.h"
#include "core/widgets/view_actions.h"
#include "features/library/presentation/title_details.h"
#include "l10n/texts.h"
#include "support/fake_platform.h"

#include <QQmlContext>
#include <QQmlExpression>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QtTest>

using namespace korvel;
using namespace korvel::test;

namespace {

// Watched dates are local calendar days: pin the zone before anything reads it.
const bool utc = qputenv("TZ", "UTC");

// Reads the text through the property system, so it serves any QML type with a "text" property. A
// null item gives "<missing>", which lets a comparison fail with a readable message where a direct
// call would crash; an item without that property gives an empty string.
QString textOf(QQuickItem *item)
{
    return item ? item->property("text").toString() : QStringLiteral("<missing>");
}

// The named button inside a named stepper row.
QQuickItem *stepperButton(DetailsScreen &screen, const QString &row, const QString &button)
{
    // Both steppers use the same button names, so the search starts from the row and not from the
    // whole screen. The result is null when the row isn't visible or holds no such button.
    // findAll() also returns hidden items, so a hit says nothing about visibility.
    QQuickItem *stepper = screen.find(row);
    return stepper ? DetailsScreen::findAll(stepper, button).value(0) : nullptr;
}

} // namespace

// Each test builds its own library, so the rows of a data table don't see each other's titles.
// Shared between tests are only the URL opener and the language of Texts. The screen is declared
// after the library and so is destroyed first, while the state holders it is bound to still exist.
// Tests act through the screen, wait on the library's state for the write, and call settle()
// before reading what the screen shows.
class MediaDetailPageTest : public QObject {
    Q_OBJECT

    std::shared_ptr<FakeUrlOpener> opener_ = std::make_shared<FakeUrlOpener>();

private Q_SLOTS:
    // Qt Test calls this once, before the first test.
    void initTestCase()
    {
        // The opener records addresses instead of starting a browser. One instance serves the
        // whole run, so a test that counts opened pages has to clear its list first.
        ViewActions::installUrlOpener(opener_);
    }

    // Qt Test calls this before each test and each data row. Both settings below belong here and
    // not in initTestCase(): tests may leave another language behind, and failOnWarning() holds
    // only for the test function that is running.
    void init()
    {
        // The tests compare English texts, while filmWatchedDate() ends in German and
        // sourceChipOpensCataloguePage() in the language of its row.
        Texts::instance()->setLanguage(QStringLiteral("en"));
        // A script error in the screen (a call on a destroyed object, a
        // missing property) is a failure, not noise.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("\\.qml:\\d+")));
    }

    // Covers the step from no progress at all to the first episode: the button stores season 1,
    // episode 1, and the steppers appear only once there is something to step.
    void seriesWithoutProgressStartsAtFirstEpisode()
    {
        DetailsLibrary library;
        library.put(makeSeries(QStringLiteral("s"), QStringLiteral("Dark")));
        {
            DetailsScreen screen;
            screen.open(QStringLiteral("s"), library);
            QCOMPARE(textOf(screen.find(QStringLiteral("progressText"))), QStringLiteral("Not started yet"));
            QCOMPARE(textOf(screen.find(QStringLiteral("nextEpisodeButton"))), QStringLiteral("Watched first episode"));
            // find() returns visible items only, so these checks hold both for a control that was
            // not created and for one that is hidden.
            QVERIFY(!screen.find(QStringLiteral("seasonStepper")));
            QVERIFY(!screen.find(QStringLiteral("episodeStepper")));
            QVERIFY(!screen.find(QStringLiteral("resetProgressButton")));
            QVERIFY(!screen.find(QStringLiteral("watchedCard")));

            QVERIFY(screen.click(QStringLiteral("nextEpisodeButton")));
            // The click only starts a save. The wait ends when the library's state carries the new
            // value, so the test depends on no fixed delay.
            QVERIFY(library.waitFor(QStringLiteral("s"), [](const auto &item) {
                return item && item->progress == WatchProgress{1, 1};
            }));
            // The library's state can be ahead of the window; a frame has to pass before the
            // labels and steppers are read.
            screen.settle();
            QCOMPARE(textOf(screen.find(QStringLiteral("progressText"))), QStringLiteral("Season 1 · Episode 1"));
            QCOMPARE(textOf(screen.find(QStringLiteral("nextEpisodeButton"))), QStringLiteral("Watched next episode"));
            QVERIFY(stepperButton(screen, QStringLiteral("seasonStepper"), QStringLiteral("stepperDecrease")));
            // Season and episode both count from 1, so at 1/1 neither can go down, while the
            // season can still go up.
            QVERIFY(!stepperButton(screen, QStringLiteral("seasonStepper"), QStringLiteral("stepperDecrease"))->isEnabled());
            QVERIFY(!stepperButton(screen, QStringLiteral("episodeStepper"), QStringLiteral("stepperDecrease"))->isEnabled());
            QVERIFY(stepperButton(screen, QStringLiteral("seasonStepper"), QStringLiteral("stepperIncrease"))->isEnabled());
        }
        // The block above has destroyed the window, so the value compared below can only come from
        // the file the library opens again.
        library.reopen();
        QCOMPARE(library.item(QStringLiteral("s"))->progress, (WatchProgress{1, 1}));
    }

    // Each row starts from season 3, episode 7 and names the values expected after one click. A
    // new season starts at episode 1 (3/7 becomes 4/1), but going back a season keeps the episode
    // (2/7). An empty row name means the button stands on the screen itself and not in a stepper.
    void progressButtons_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("season");
        QTest::addColumn<int>("episode");
        QTest::newRow("season plus starts the next season") << "seasonStepper" << "stepperIncrease" << 4 << 1;
        QTest::newRow("season minus keeps the episode") << "seasonStepper" << "stepperDecrease" << 2 << 7;
        QTest::newRow("episode minus") << "episodeStepper" << "stepperDecrease" << 3 << 6;
        QTest::newRow("episode plus") << "episodeStepper" << "stepperIncrease" << 3 << 8;
        QTest::newRow("watched next episode") << "" << "nextEpisodeButton" << 3 << 8;
    }

    // One click per row, checked in four places: the library's state, the progress label, the
    // season stepper and the file after a restart.
    void progressButtons()
    {
        QFETCH(QString, row);
        QFETCH(QString, button);
        QFETCH(int, season);
        QFETCH(int, episode);
        const WatchProgress expected{season, episode};

        DetailsLibrary library;
        library.put(makeSeries(QStringLiteral("s"), QStringLiteral("Dark"), WatchProgress{3, 7}));
        {
            DetailsScreen screen;
            screen.open(QStringLiteral("s"), library);
            QCOMPARE(textOf(screen.find(QStringLiteral("progressText"))), QStringLiteral("Season 3 · Episode 7"));
            QQuickItem *target = row.isEmpty() ? screen.find(button) : stepperButton(screen, row, button);
            QVERIFY(target);
            // A click on a disabled button would only show up as a timeout in the wait below; this
            // check names the cause at once.
            QVERIFY(target->isEnabled());
            screen.click(target);
            QVERIFY(library.waitFor(QStringLiteral("s"), [&](const auto &item) { return item && item->progress == expected; }));
            screen.settle();
            QCOMPARE(textOf(screen.find(QStringLiteral("progressText"))),
                     QStringLiteral("Season %1 · Episode %2").arg(season).arg(episode));
            // The stepper is read as well as the label, since the two show the progress separately
            // and both have to follow the change.
            QCOMPARE(textOf(DetailsScreen::findAll(screen.find(QStringLiteral("seasonStepper")),
                                                   QStringLiteral("stepperValue"))
                                .value(0)),
                     QString::number(season));
        }
        library.reopen();
        QCOMPARE(library.item(QStringLiteral("s"))->progress, expected);
        // The test doesn't move the fake clock, so the time of the change can be compared exactly.
        // It shows that a progress step also stamps the title as changed.
        QCOMPARE(library.item(QStringLiteral("s"))->updatedAt, library.clock->now());
    }

    // Progress of any 64-bit number shows as stored, in the label and the
    // steppers, and a step beyond the largest does nothing.
    void wideProgressShowsAsStored()
    {
        // The two numbers are chosen for the types they do not fit. 3,000,000,000 is above the
        // 32-bit limit of 2,147,483,647, and the largest qint64 cannot be held by a JavaScript
        // number, which would round it to 9223372036854775808. Any such conversion on the way to
        // the screen changes the text.
        constexpr qint64 largest = std::numeric_limits<qint64>::max();
        DetailsLibrary library;
        library.put(makeSeries(QStringLiteral("s"), QStringLiteral("Dark"), WatchProgress{3'000'000'000, largest}));
        DetailsScreen screen;
        screen.open(QStringLiteral("s"), library);
        QCOMPARE(textOf(screen.find(QStringLiteral("progressText"))),
                 QStringLiteral("Season 3000000000 · Episode 9223372036854775807"));
        const auto stepperValue = [&](const QString &row) {
            return textOf(DetailsScreen::findAll(screen.find(row), QStringLiteral("stepperValue")).value(0));
        };
        QCOMPARE(stepperValue(QStringLiteral("seasonStepper")), QStringLiteral("3000000000"));
        QCOMPARE(stepperValue(QStringLiteral("episodeStepper")), QStringLiteral("9223372036854775807"));

        // The first two clicks are at the upper end and have to leave the episode alone. The third
        // then lands on largest - 1; had one of the others wrapped round or changed the value, it
        // would end somewhere else.
        screen.click(stepperButton(screen, QStringLiteral("episodeStepper"), QStringLiteral("stepperIncrease")));
        screen.click(screen.find(QStringLiteral("nextEpisodeButton")));
        screen.click(stepperButton(screen, QStringLiteral("episodeStepper"), QStringLiteral("stepperDecrease")));
        QVERIFY(library.waitFor(QStringLiteral("s"), [&](const auto &item) {
            return item && item->progress == WatchProgress{3'000'000'000, largest - 1};
        }));
        // The season still has room, so this step works as usual and starts the new season at
        // episode 1, even from an episode near the largest.
        screen.click(stepperButton(screen, QStringLiteral("seasonStepper"), QStringLiteral("stepperIncrease")));
        QVERIFY(library.waitFor(QStringLiteral("s"), [&](const auto &item) {
            return item && item->progress == WatchProgress{3'000'000'001, 1};
        }));
        screen.settle();
        QCOMPARE(stepperValue(QStringLiteral("seasonStepper")), QStringLiteral("3000000001"));
    }

    // Each tap has to build on the one before it, even when that one is not saved yet. Counted
    // from the stored episode 4, three quick taps could end at 5; counted in turn they give 7.
    void quickTapsOnNextEpisodeAllCount()
    {
        DetailsLibrary library;
        library.put(makeSeries(QStringLiteral("s"), QStringLiteral("Dark"), WatchProgress{1, 4}));
        DetailsScreen screen;
        screen.open(QStringLiteral("s"), library);
        QQuickItem *button = screen.find(QStringLiteral("nextEpisodeButton"));
        QVERIFY(button);
        // Three clicks before the first write comes back.
        const QPoint at = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
        // The clicks go straight to the window at a position worked out once, with no wait on the
        // library between them. mapToScene() gives window coordinates, which is what mouseClick()
        // expects.
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(&screen.view, Qt::LeftButton, Qt::NoModifier, at);
        QVERIFY(library.waitFor(QStringLiteral("s"), [](const auto &item) {
            return item && item->progress == WatchProgress{1, 7};
        }));
    }

    // Cancel and Escape are two ways of saying no and have to leave the same result; only the
    // confirm button resets.
    void resetProgressAsksFirst_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("reset");
        QTest::newRow("cancel") << "cancel" << false;
        QTest::newRow("escape") << "escape" << false;
        QTest::newRow("reset") << "confirm" << true;
    }

    // The whole title is kept as it was saved, so that after a refusal every field can be compared
    // and not just the progress.
    void resetProgressAsksFirst()
    {
        QFETCH(QString, answer);
        QFETCH(bool, reset);
        DetailsLibrary library;
        const MediaItem original = makeSeries(QStringLiteral("s"), QStringLiteral("Dark"), WatchProgress{2, 5});
        library.put(original);
        {
            DetailsScreen screen;
            screen.open(QStringLiteral("s"), library);
            QVERIFY(screen.click(QStringLiteral("resetProgressButton")));
            QCOMPARE(textOf(screen.find(QStringLiteral("dialogTitle"))), QStringLiteral("Reset progress?"));
            if (answer == QLatin1String("cancel"))
                QVERIFY(screen.click(QStringLiteral("confirmCancel")));
            else if (answer == QLatin1String("escape"))
                screen.pressKey(Qt::Key_Escape);
            else
                QVERIFY(screen.click(QStringLiteral("confirmAccept")));
            // The dialog takes a moment to close, so its absence is polled for instead of checked
            // once.
            QTRY_VERIFY(!screen.find(QStringLiteral("dialogTitle")));
            if (reset) {
                // A reset leaves no progress at all, an empty optional, and not season 1, episode
                // 1. That is why the label goes back to "Not started yet".
                QVERIFY(library.waitFor(QStringLiteral("s"), [](const auto &item) { return item && !item->progress; }));
                screen.settle();
                QCOMPARE(textOf(screen.find(QStringLiteral("progressText"))), QStringLiteral("Not started yet"));
            }
        }
        // Reopening is what makes the refusal meaningful: a write sent by mistake would be found
        // in the file here, even if it came after the dialog closed.
        library.reopen();
        if (reset) {
            QVERIFY(!library.item(QStringLiteral("s"))->progress);
        } else {
            // Nothing was sent: not even the time of the last change moved.
            QCOMPARE(*library.item(QStringLiteral("s")), original);
        }
    }

    // A film has a watched date where a series has progress. The test marks it, reads the date in
    // three languages, restarts, and takes the mark away with the same button.
    void filmWatchedDate()
    {
        // The zone was set while the program's static objects were built, before main(). If that
        // had failed, the day shown could depend on the machine: noon UTC is already March 6 in a
        // zone 12 hours ahead.
        QVERIFY(utc);
        DetailsLibrary library;
        // The clock is set before anything is marked, because the watched date is taken from it
        // and not from the system's time.
        library.clock->set(instantFromMillis(1'709'640'000'000)); // 2024-03-05 12:00 UTC
        library.put(makeFilm(QStringLiteral("f"), QStringLiteral("Arrival")));
        {
            DetailsScreen screen;
            screen.open(QStringLiteral("f"), library);
            QVERIFY(!screen.find(QStringLiteral("progressCard")));
            QCOMPARE(textOf(screen.find(QStringLiteral("watchedText"))), QStringLiteral("Not watched yet"));
            QCOMPARE(textOf(screen.find(QStringLiteral("watchedButton"))), QStringLiteral("Mark as watched"));
            QVERIFY(screen.click(QStringLiteral("watchedButton")));
            QVERIFY(library.waitFor(QStringLiteral("f"), [](const auto &item) { return item && item->watchedAt; }));
            screen.settle();
            QCOMPARE(textOf(screen.find(QStringLiteral("watchedText"))), QStringLiteral("Watched on Mar 5, 2024"));
            QCOMPARE(textOf(screen.find(QStringLiteral("watchedButton"))), QStringLiteral("Mark as unwatched"));
            // Dates follow the language of the catalogue.
            Texts::instance()->setLanguage(QStringLiteral("ja"));
            // The screen stays open through the language change, so the date text has to be worked
            // out again by its binding and not only when the page is created.
            screen.settle();
            QCOMPARE(textOf(screen.find(QStringLiteral("watchedText"))), QStringLiteral("2024年3月5日に視聴"));
            Texts::instance()->setLanguage(QStringLiteral("de"));
            screen.settle();
            QCOMPARE(textOf(screen.find(QStringLiteral("watchedText"))), QStringLiteral("Gesehen am 5. März 2024"));
        }
        library.reopen();
        // What is stored is the full instant from the clock and not just the day the label shows.
        QCOMPARE(library.item(QStringLiteral("f"))->watchedAt, std::optional<Instant>(library.clock->now()));
        {
            DetailsScreen screen;
            screen.open(QStringLiteral("f"), library);
            // The button is a toggle: on a film that is already watched, the same control clears
            // the date.
            QVERIFY(screen.click(QStringLiteral("watchedButton")));
            QVERIFY(library.waitFor(QStringLiteral("f"), [](const auto &item) { return item && !item->watchedAt; }));
        }
        library.reopen();
        QVERIFY(!library.item(QStringLiteral("f"))->watchedAt);
    }

    // Ratings are stored as whole numbers of half stars, so 5 stands for two and a half and 10 for
    // all five. An unrated title has no value at all, and the button that clears a rating shows
    // only when there is one.
    void rating()
    {
        DetailsLibrary library;
        library.put(makeFilm(QStringLiteral("f"), QStringLiteral("Arrival")));
        {
            DetailsScreen screen;
            screen.open(QStringLiteral("f"), library);
            QCOMPARE(textOf(screen.find(QStringLiteral("ratingText"))), QStringLiteral("Not rated yet"));
            QVERIFY(!screen.find(QStringLiteral("clearRatingButton")));
            // The start half of the third star: two and a half stars.
            screen.click(screen.find(QStringLiteral("star3")), QPointF(6, 20));
            // The third star covers the values 5 and 6. A click on its first half gives 5, shown
            // as "2.5 out of 5 stars".
            QVERIFY(library.waitFor(QStringLiteral("f"), [](const auto &item) { return item && item->rating == 5; }));
            screen.settle();
            QCOMPARE(textOf(screen.find(QStringLiteral("ratingText"))), QStringLiteral("2.5 out of 5 stars"));
            QVERIFY(screen.find(QStringLiteral("clearRatingButton")));
        }
        library.reopen();
        QCOMPARE(library.item(QStringLiteral("f"))->rating, std::optional<int>(5));
        {
            DetailsScreen screen;
            screen.open(QStringLiteral("f"), library);
            // The screen is opened afresh after the restart, so the stars have to take their value
            // from the stored title and not from an earlier click.
            QCOMPARE(screen.find(QStringLiteral("starRating"))->property("value").toInt(), 5);
            QVERIFY(screen.click(QStringLiteral("clearRatingButton")));
            QVERIFY(library.waitFor(QStringLiteral("f"), [](const auto &item) { return item && !item->rating; }));
        }
        library.reopen();
        QVERIFY(!library.item(QStringLiteral("f"))->rating);
    }

    // Keys held down step from the stars shown, not from a value still
    // being saved: nine presses 12 ms apart from half a star give five
    // stars, and back down as many give half a star again.
    void ratingKeysAtRepeatSpeed()
    {
        // Starts at 1, half a star: nine steps up give 10, the largest rating, and nine steps down
        // give 1 again. A press counted from a stored value that lags behind would repeat a step,
        // and the run would end short of 10.
        DetailsLibrary library;
        MediaItem film = makeFilm(QStringLiteral("f"), QStringLiteral("Arrival"));
        film.rating = 1;
        library.put(film);
        DetailsScreen screen;
        screen.open(QStringLiteral("f"), library);
        QQuickItem *stars = screen.find(QStringLiteral("starRating"));
        QVERIFY(stars);
        stars->forceActiveFocus(Qt::TabFocusReason);
        // Sends one burst and then waits for two things: the expected rating in the library and no
        // work left in its queue. Without the second, saves from the first burst could still
        // arrive during the next one.
        const auto repeat = [&](Qt::Key key, int expected) {
            for (int press = 0; press < 9; ++press)
                QTest::keyClick(&screen.view, key, Qt::NoModifier, 12);
            QVERIFY(library.waitFor(QStringLiteral("f"), [&](const auto &item) {
                return item && item->rating == expected && !library.bloc->isProcessing();
            }));
            // Checks the control's own value apart from the saved one, since during a burst the
            // control runs ahead of the library and the two have to meet at the end.
            QTRY_COMPARE(stars->property("shownValue").toInt(), expected);
        };
        repeat(Qt::Key_Right, 10);
        repeat(Qt::Key_Left, 1);
        library.reopen();
        QCOMPARE(library.item(QStringLiteral("f"))->rating, std::optional<int>(1));
    }

    // Saved by Ctrl+Enter or by Enter on Save, the keyboard is back on the
    // note's button with its ring, not at the top of the screen.
    void theFocusComesBackAfterTheEditor_data()
    {
        QTest::addColumn<bool>("ctrlEnter");
        QTest::newRow("Ctrl+Enter") << true;
        QTest::newRow("Enter on Save") << false;
    }
    // Works by keyboard only, because the ring on the button depends on how the focus arrived. The
    // note is typed and saved in one of two ways, and both have to lead back to the same button.
    void theFocusComesBackAfterTheEditor()
    {
        QFETCH(bool, ctrlEnter);
        DetailsLibrary library;
        library.put(makeFilm(QStringLiteral("f"), QStringLiteral("Arrival")));
        DetailsScreen screen;
        screen.open(QStringLiteral("f"), library);
        QQuickWindow *window = &screen.view;
        // Tabs to the button as a user would. The limit of 30 ends the loop if the button can't be
        // reached, and the name check after it then reports the failure.
        for (int tab = 0; tab < 30 && window->activeFocusItem()->objectName() != u"noteButton"; ++tab)
            QTest::keyClick(window, Qt::Key_Tab);
        QQuickItem *button = window->activeFocusItem();
        QCOMPARE(button->objectName(), QStringLiteral("noteButton"));
        QTest::keyClick(window, Qt::Key_Return);
        // find() gives null until the editor is there, so its result is tested before the focus is
        // asked for. Typing has to wait for the focus, or the first keys would go to another
        // control.
        QTRY_VERIFY(screen.find(QStringLiteral("editorField")) && screen.find(QStringLiteral("editorField"))->hasActiveFocus());
        screen.type(QStringLiteral("Popcorn"));
        if (ctrlEnter) {
            QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
        } else {
            // As Tab would bring it there (Tab inside the note is a
            // character of the note).
            screen.find(QStringLiteral("editorSave"))->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(window, Qt::Key_Return);
        }
        QVERIFY(library.waitFor(QStringLiteral("f"), [](const auto &item) { return item && item->note == u"Popcorn"; }));
        QTRY_VERIFY(!screen.find(QStringLiteral("editorField")));
        screen.settle();
        // Compares the item itself and not its name: the button has to outlive the save, during
        // which its text changes from adding a note to editing it.
        QTRY_COMPARE(window->activeFocusItem(), button);
        // Qt Quick Controls sets visualFocus only when the focus came by a keyboard reason such as
        // Tab or a shortcut. Focus given back for another reason would pass the check above and
        // fail here.
        QVERIFY(button->property("visualFocus").toBool());
    }

    // A note that came longer than the screen shows (another device, a
    // backup) ends after its last whole word with "…", and a button opens
    // it in the editor, as much of it as that holds.
    void aLongNoteEndsAtAWordAndOpensInTheEditor()
    {
        // The sentence has 35 characters, so the loop stops after 158 rounds at 5530, or 5529 once
        // trimmed. The limit of 5000 falls inside a "popcorn": 142 rounds make 4970, and the last
        // whole word that fits, "and", ends at 4996.
        QString note;
        while (graphemeCount(note) < LibraryBloc::maxNoteLength + 500)
            note += QStringLiteral("watched again with Sam and popcorn ");
        note = note.trimmed();
        DetailsLibrary library;
        MediaItem film = makeFilm(QStringLiteral("f"), QStringLiteral("Arrival"));
        film.note = note;
        library.put(film);
        DetailsScreen screen;
        screen.open(QStringLiteral("f"), library);
        const QString shown = textOf(screen.find(QStringLiteral("noteText")));
        QVERIFY(shown.endsWith(QChar(0x2026)));
        // The ellipsis is a single character, so removing one leaves the part taken from the note.
        const QString kept = shown.chopped(1);
        QVERIFY2(graphemeCount(kept) <= LibraryBloc::maxNoteLength, qPrintable(QString::number(graphemeCount(kept))));
        // Together with the two checks that follow, this ties the shown text to the note: it is an
        // unchanged beginning of it, it stops right before a blank, and it doesn't end in one
        // itself.
        QVERIFY(note.startsWith(kept));
        // Whole words only: the text stops before a blank of the note.
        QCOMPARE(note.at(kept.size()), QLatin1Char(' '));
        QVERIFY(!kept.back().isSpace());
        QVERIFY(screen.click(QStringLiteral("noteShowAll")));
        QTRY_VERIFY(screen.find(QStringLiteral("editorField")));
        // The editor cuts at exactly 5000 characters, without regard for words, so it holds
        // slightly more than the screen shows: here it ends in "and pop".
        QCOMPARE(textOf(screen.find(QStringLiteral("editorField"))), truncateGraphemes(note, LibraryBloc::maxNoteLength));

        // A note that fits shows as it is, without the button.
        DetailsScreen again;
        // The same id is saved again with a short note, which replaces the stored title. The
        // second window is opened only after put() has seen the change arrive.
        film.note = QStringLiteral("Short and sweet.");
        library.put(film);
        again.open(QStringLiteral("f"), library);
        QCOMPARE(textOf(again.find(QStringLiteral("noteText"))), QStringLiteral("Short and sweet."));
        QVERIFY(!again.find(QStringLiteral("noteShowAll")));
    }

    // Takes a note through its whole life: typed and cancelled, saved, edited after a restart, and
    // deleted. The button's text and the editor's Delete button depend on whether there is a note
    // yet.
    void noteEditor()
    {
        DetailsLibrary library;
        library.put(makeFilm(QStringLiteral("f"), QStringLiteral("Arrival")));
        {
            DetailsScreen screen;
            screen.open(QStringLiteral("f"), library);
            QCOMPARE(textOf(screen.find(QStringLiteral("noteEmpty"))), QStringLiteral("No note yet."));
            QCOMPARE(textOf(screen.find(QStringLiteral("noteButton"))), QStringLiteral("Add note"));

            // Cancel gives no result.
            QVERIFY(screen.click(QStringLiteral("noteButton")));
            QVERIFY(screen.find(QStringLiteral("editorField")));
            // Delete is offered only for a note that exists; the second half of the test finds it
            // once one has been saved.
            QVERIFY(!screen.find(QStringLiteral("editorDelete")));
            screen.type(QStringLiteral("Forgotten"));
            QVERIFY(screen.click(QStringLiteral("editorCancel")));
            QTRY_VERIFY(!screen.find(QStringLiteral("editorField")));

            QVERIFY(screen.click(QStringLiteral("noteButton")));
            // The field takes the keyboard at once.
            QTRY_VERIFY(screen.find(QStringLiteral("editorField"))->hasActiveFocus());
            // Blanks at both ends are removed on saving, so the library gets "Watch with Sam". The
            // wait below compares the exact text and would time out on an untrimmed one.
            screen.type(QStringLiteral("  Watch with Sam  "));
            QVERIFY(screen.click(QStringLiteral("editorSave")));
            QVERIFY(library.waitFor(QStringLiteral("f"), [](const auto &item) {
                return item && item->note == QStringLiteral("Watch with Sam");
            }));
            screen.settle();
            QCOMPARE(textOf(screen.find(QStringLiteral("noteText"))), QStringLiteral("Watch with Sam"));
            QCOMPARE(textOf(screen.find(QStringLiteral("noteButton"))), QStringLiteral("Edit note"));
        }
        library.reopen();
        QCOMPARE(library.item(QStringLiteral("f"))->note, std::optional<QString>(QStringLiteral("Watch with Sam")));
        {
            DetailsScreen screen;
            screen.open(QStringLiteral("f"), library);
            QVERIFY(screen.click(QStringLiteral("noteButton")));
            QCOMPARE(textOf(screen.find(QStringLiteral("editorField"))), QStringLiteral("Watch with Sam"));
            QVERIFY(screen.click(QStringLiteral("editorDelete")));
            // Delete leaves no note at all, which differs from an empty text: the optional itself
            // has to be empty.
            QVERIFY(library.waitFor(QStringLiteral("f"), [](const auto &item) { return item && !item->note; }));
        }
        library.reopen();
        QVERIFY(!library.item(QStringLiteral("f"))->note);
        // Deleting a note is a change of the title like any other and stamps it with the clock's
        // time.
        QVERIFY(library.item(QStringLiteral("f"))->updatedAt == library.clock->now());
    }

    // A text the disk refuses stays in its editor, which stays open (it
    // used to close, and what was typed was gone); once there is room again
    // the same Save stores it and closes the editor.
    void aRefusedTextStaysInItsEditor_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("isNote");
        QTest::newRow("note") << "noteButton" << true;
        QTest::newRow("description") << "overviewEditButton" << false;
    }
    // Note and description go through the same steps, one row each. The store refuses the first
    // save and accepts the second, with nothing typed in between.
    void aRefusedTextStaysInItsEditor()
    {
        QFETCH(QString, button);
        QFETCH(bool, isNote);
        DetailsLibrary library;
        library.put(makeFilm(QStringLiteral("f"), QStringLiteral("Arrival")));
        DetailsScreen screen;
        screen.open(QStringLiteral("f"), library);
        QVERIFY(screen.click(button));
        QTRY_VERIFY(screen.find(QStringLiteral("editorField")) && screen.find(QStringLiteral("editorField"))->hasActiveFocus());
        screen.type(QStringLiteral("Watch with Sam"));
        // The page reports hasInput while its editor holds text that isn't saved. It has to stay
        // true through the refused save and turn false only when the text is stored.
        QVERIFY(screen.page()->property("hasInput").toBool());

        // From here the store behind the library fails its writes while reading goes on, so the
        // library still shows the title as it was.
        library.titles->failSaves = true;
        QVERIFY(screen.click(QStringLiteral("editorSave")));
        // A refused save brings no new title to wait for. The end of the library's work is the
        // sign that the refusal has come back.
        QVERIFY(waitUntil([&] { return !library.bloc->isProcessing(); }));
        screen.settle();
        QQuickItem *field = screen.find(QStringLiteral("editorField"));
        QVERIFY(field);
        QCOMPARE(textOf(field), QStringLiteral("Watch with Sam"));
        // Save has to be usable again after the refusal, or the text could not be sent a second
        // time.
        QTRY_VERIFY(screen.find(QStringLiteral("editorSave"))->isEnabled());
        QVERIFY(screen.page()->property("hasInput").toBool());
        // Serves as both the negative check after the refusal and the condition waited for after
        // the second save. An empty optional is unequal to any text, so a title without the note
        // counts as not stored.
        const auto stored = [&](const std::optional<MediaItem> &item) {
            return item && (isNote ? item->note : item->overview) == QStringLiteral("Watch with Sam");
        };
        QVERIFY(!stored(library.item(QStringLiteral("f"))));

        // Only the store's answer changes here. The text is not typed again, so what gets saved
        // has to be what the editor kept.
        library.titles->failSaves = false;
        QVERIFY(screen.click(QStringLiteral("editorSave")));
        QVERIFY(library.waitFor(QStringLiteral("f"), stored));
        QTRY_VERIFY(!screen.find(QStringLiteral("editorField")));
        QVERIFY(!screen.page()->property("hasInput").toBool());
    }

    // Ctrl+Enter in the editor saves as its Save button does, which says so;
    // Enter alone starts a new line.
    void ctrlEnterSavesTheEditor()
    {
        DetailsLibrary library;
        library.put(makeFilm(QStringLiteral("f"), QStringLiteral("Arrival")));
        DetailsScreen screen;
        screen.open(QStringLiteral("f"), library);
        QVERIFY(screen.click(QStringLiteral("noteButton")));
        QTRY_VERIFY(screen.find(QStringLiteral("editorField")) && screen.find(QStringLiteral("editorField"))->hasActiveFocus());
        screen.type(QStringLiteral("Sam"));
        // The plain key has to add a line break and leave the editor open; the stored note
        // "Sam\nPopcorn" below proves both, since the second word still reached the field.
        QTest::keyClick(&screen.view, Qt::Key_Return);
        screen.type(QStringLiteral("Popcorn"));
        QTest::keyClick(&screen.view, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(library.waitFor(QStringLiteral("f"), [](const auto &item) {
            return item && item->note == QStringLiteral("Sam\nPopcorn");
        }));
        QTRY_VERIFY(!screen.find(QStringLiteral("editorField")));

        QVERIFY(screen.click(QStringLiteral("noteButton")));
        QTRY_VERIFY(screen.find(QStringLiteral("editorSave")));
        QQuickItem *save = screen.find(QStringLiteral("editorSave"));
        // ToolTip is an attached property, which QObject::property() doesn't reach by this name.
        // The expression is evaluated in the button's own QML context, where the imports that
        // define ToolTip are known.
        QQmlExpression toolTip(qmlContext(save), save, QStringLiteral("ToolTip.text"));
        QCOMPARE(toolTip.evaluate().toString(), QStringLiteral("Save (Ctrl+Return)"));
    }

    // A note longer than the editor takes (a backup or another device
    // brought it, two million characters once held the window for seconds)
    // opens cut to the editor's 5000 user-perceived characters, whole
    // clusters only, from "Edit note" and from "Show more" alike. Cancel and
    // Escape leave the stored note whole; Save keeps what the editor held.
    void aLongNoteOpensCutToTheEditorsLimit_data()
    {
        // Each row gives the clusters to repeat, how often, the button that opens the editor and
        // the way it is closed. Both sets have five clusters, so 1000 repeats make up the editor's
        // 5000.
        QTest::addColumn<QStringList>("clusters");
        QTest::addColumn<int>("repeat");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("close");
        // Clusters of one to eight code units; a cut by code units or by
        // code points would split the accent or the family.
        const QStringList mixed{QStringLiteral("a"), QStringLiteral("e\u0301"),
                                QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"), QStringLiteral("\n"),
                                QStringLiteral("b")};
        // Five characters ending in a line break: 400,000 repeats give two million characters on
        // as many lines as repeats, which tests the cost of many lines and not just of a long
        // text.
        const QStringList line{QStringLiteral("n"), QStringLiteral("o"), QStringLiteral("t"), QStringLiteral("e"),
                               QStringLiteral("\n")};
        // 1407 repeats make 7035 clusters, well above the limit. One repeat takes 13 code units,
        // so the 5000 clusters kept are 13,000 units long. They end in "b", so the trimming done
        // on saving takes nothing off the text expected by the Save row.
        QTest::newRow("clusters, Cancel") << mixed << 1407 << "noteButton" << "cancel";
        QTest::newRow("clusters, Escape") << mixed << 1407 << "noteButton" << "escape";
        QTest::newRow("clusters, Save") << mixed << 1407 << "noteButton" << "save";
        QTest::newRow("400,000 lines, Show more, Cancel") << line << 400000 << "noteShowAll" << "cancel";
        QTest::newRow("400,000 lines, Edit note, Escape") << line << 400000 << "noteButton" << "escape";
    }
    void aLongNoteOpensCutToTheEditorsLimit()
    {
        QFETCH(QStringList, clusters);
        QFETCH(int, repeat);
        QFETCH(QString, button);
        QFETCH(QString, close);
        QString note;
        QString firstFiveThousand;
        // The expected beginning is recorded while the note is built, one cluster at a time: at i
        // = 4999 the 5000th has just been added. The result therefore doesn't rely on the
        // program's own counting or cutting.
        for (int i = 0; i < repeat * clusters.size(); ++i) {
            note += clusters.at(i % clusters.size());
            if (i == LibraryBloc::maxNoteLength - 1)
                firstFiveThousand = note;
        }
        // Puts a visible character at the end, where the rows made of lines would otherwise finish
        // with a line break. It lies beyond the limit, so it also tells the whole note from the
        // cut one.
        note += QStringLiteral("!");
        // Stays empty if a row has fewer than 5000 clusters, in which case nothing would be cut
        // and the row would prove nothing.
        QVERIFY(!firstFiveThousand.isEmpty());
        DetailsLibrary library;
        MediaItem film = makeFilm(QStringLiteral("f"), QStringLiteral("Arrival"));
        film.note = note;
        library.put(film);

        DetailsScreen screen;
        screen.open(QStringLiteral("f"), library);
        QVERIFY(screen.click(button));
        QTRY_VERIFY(screen.find(QStringLiteral("editorField")));
        QCOMPARE(textOf(screen.find(QStringLiteral("editorField"))), firstFiveThousand);
        // The counter works in user-perceived characters too: in the rows with mixed clusters,
        // 13,000 code units still count as 5000.
        QCOMPARE(textOf(screen.find(QStringLiteral("editorCounter"))), QStringLiteral("5000/5000"));
        // Nothing typed yet: nothing to ask about.
        QCOMPARE(screen.page()->property("hasInput").toBool(), false);

        if (close == u"escape")
            screen.pressKey(Qt::Key_Escape);
        else
            QVERIFY(screen.click(close == u"save" ? QStringLiteral("editorSave") : QStringLiteral("editorCancel")));
        QTRY_VERIFY(!screen.find(QStringLiteral("editorField")));
        // Opening a long note already makes the editor's text differ from the stored one. That
        // difference alone must not count as input, or Cancel and Escape would ask whether to
        // discard it.
        QVERIFY(!screen.find(QStringLiteral("discardQuestion")));
        // Only Save sends a write. The wait lets it finish before the library is closed; after
        // Cancel or Escape it also gives an unexpected write the chance to show.
        QVERIFY(waitUntil([&] { return !library.bloc->isProcessing(); }));
        library.reopen();
        QCOMPARE(library.item(QStringLiteral("f"))->note,
                 std::optional<QString>(close == u"save" ? firstFiveThousand : note));
    }

    // Notes and descriptions that came by sync or from a backup are not held
    // to the editors' limits. A million characters without a space once held
    // the window for minutes; the screen shows them cut at the limits (5000
    // and 2000 user-perceived characters), wrapped at the width of the page.
    void hugeTextsFromElsewhereAreShownBounded()
    {
        // Both texts are a single unbroken word, the hardest case for wrapping and for cutting at
        // a word. They are put straight into the store, which doesn't apply the editors' limits.
        DetailsLibrary library;
        MediaItem item = makeFilm(QStringLiteral("f"), QStringLiteral("Arrival"));
        item.note = QString(400000, u'n');
        item.overview = QString(1000000, u'o');
        library.put(item);
        DetailsScreen screen;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(screen.open(QStringLiteral("f"), library));
        screen.settle();
        qInfo("the details of a title with huge texts took %lld ms to show", timer.elapsed());
        // The bound is wide on purpose: it tells a layout that ends from one that freezes and is
        // no measure of speed, so slow machines pass as well.
        QVERIFY(timer.elapsed() < 20000);
        QQuickItem *note = screen.find(QStringLiteral("noteText"));
        QVERIFY(note);
        // One word of them all: cut where the room ends, marked as cut.
        QCOMPARE(textOf(note), QString(LibraryBloc::maxNoteLength, u'n') + QChar(0x2026));
        // One word longer than the line is wrapped anywhere, inside the page.
        QVERIFY(note->width() <= screen.page()->width());
        // More than 320 pixels high means the text went on over many lines. Together with the
        // width check this rules out one long line that is merely clipped.
        QVERIFY(note->height() > 20 * 16);
        QQuickItem *overview = screen.find(QStringLiteral("expandableFull"));
        QVERIFY(overview);
        // The description is cut at its own limit of 2000 characters, and unlike the note it gets
        // no ellipsis in this item.
        QCOMPARE(overview->property("text").toString(), QString(MediaItem::maxOverviewLength, u'o'));
        // The stored texts are left as they came.
        QCOMPARE(library.item(QStringLiteral("f"))->note->size(), 400000);

        // The editor takes as much of the note as it holds, and Save keeps
        // that.
        timer.restart();
        QVERIFY(screen.click(QStringLiteral("noteButton")));
        QTRY_VERIFY_WITH_TIMEOUT(screen.find(QStringLiteral("editorField")), 20000);
        screen.settle();
        QCOMPARE(textOf(screen.find(QStringLiteral("editorField"))), QString(LibraryBloc::maxNoteLength, u'n'));
        // Nothing has been typed, yet Save stores what the editor holds, so the note shrinks from
        // 400,000 to 5000 characters. Up to this point only the display was cut.
        QVERIFY(screen.click(QStringLiteral("editorSave")));
        QTRY_VERIFY_WITH_TIMEOUT(!screen.find(QStringLiteral("editorField")), 20000);
        qInfo("the editor took %lld ms to open and close on the huge note", timer.elapsed());
        QVERIFY(timer.elapsed() < 20000);
        QVERIFY(waitUntil([&] { return !library.bloc->isProcessing(); }));
        QCOMPARE(library.item(QStringLiteral("f"))->note, std::optional<QString>(QString(LibraryBloc::maxNoteLength, u'n')));
    }

    // A title is not held to any length either (an import, another device,
    // a catalogue): one of two million characters without a space was still
    // frozen after two minutes. The screen lays out its first characters.
    void hugeTitleIsShownBounded()
    {
        // The title is cut for display only. The shortened text has an ellipsis and fits the
        // page's width, while the object behind the screen and the library both keep all two
        // million characters.
        DetailsLibrary library;
        const QString huge(2000000, u't');
        library.put(makeFilm(QStringLiteral("f"), huge));
        DetailsScreen screen;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(screen.open(QStringLiteral("f"), library));
        screen.settle();
        qInfo("the details of a title of 2M characters took %lld ms to show", timer.elapsed());
        QVERIFY(timer.elapsed() < 20000);
        const QString shown = textOf(screen.find(QStringLiteral("titleText")));
        QCOMPARE(shown, QString(MediaItem::maxShownTitleLength, u't') + QChar(0x2026));
        QVERIFY(screen.find(QStringLiteral("titleText"))->width() <= screen.page()->width());
        // Copying takes the whole title, and the stored one is left as it came.
        auto *details = screen.page()->findChild<TitleDetails *>(QStringLiteral("titleDetails"));
        QVERIFY(details);
        QCOMPARE(details->fullTitle().size(), huge.size());
        QCOMPARE(library.item(QStringLiteral("f"))->title.size(), huge.size());
    }

    void description_data()
    {
        QTest::addColumn<bool>("local");
        QTest::newRow("entered by hand") << true;
        QTest::newRow("from the catalogue") << false;
    }

    // Whether the description can be edited depends on where the title comes from. A title with a
    // catalogue id shows its source and offers no editing, one without can be given a description
    // by hand.
    void description()
    {
        QFETCH(bool, local);
        DetailsLibrary library;
        MediaItem item = makeSeries(QStringLiteral("s"), QStringLiteral("Dark"));
        // The external id is what makes this a catalogue title; the saved items are the same in
        // every other respect but the description.
        if (!local) {
            item.externalIds.insert(ExternalSource::tmdb, QStringLiteral("tv/70523"));
            item.overview = QStringLiteral("A family saga with a supernatural twist.");
        }
        library.put(item);
        {
            DetailsScreen screen;
            screen.open(QStringLiteral("s"), library);
            QQuickItem *sourceChip = screen.find(QStringLiteral("sourceChip"));
            QVERIFY(sourceChip);
            if (!local) {
                QVERIFY(!screen.find(QStringLiteral("overviewEditButton")));
                QCOMPARE(textOf(screen.find(QStringLiteral("overviewSource"))), QStringLiteral("From TMDB"));
                QCOMPARE(textOf(sourceChip), QStringLiteral("TMDB"));
                QVERIFY(sourceChip->isEnabled());
                // The row for the catalogue ends here, since there is nothing to edit and no
                // change to look for after a restart.
                return;
            }
            QCOMPARE(textOf(sourceChip), QStringLiteral("Custom entry"));
            QVERIFY(!sourceChip->isEnabled());
            QCOMPARE(textOf(screen.find(QStringLiteral("overviewEmpty"))), QStringLiteral("No description available."));
            QCOMPARE(textOf(screen.find(QStringLiteral("overviewEditButton"))), QStringLiteral("Add description"));
            QVERIFY(screen.click(QStringLiteral("overviewEditButton")));
            QQuickItem *field = screen.find(QStringLiteral("editorField"));
            QVERIFY(field);
            // The text is set in one go and not typed key by key, because it holds Japanese
            // characters. Together with the line break they have to come back unchanged from the
            // database below.
            field->setProperty("text", QStringLiteral("家族の物語。\nA family saga."));
            QVERIFY(screen.click(QStringLiteral("editorSave")));
            QVERIFY(library.waitFor(QStringLiteral("s"), [](const auto &item) { return item && item->overview; }));
            screen.settle();
            // A description written by hand names no source, even now that there is one to show.
            QVERIFY(!screen.find(QStringLiteral("overviewSource")));
            QCOMPARE(textOf(screen.find(QStringLiteral("overviewEditButton"))), QStringLiteral("Edit description"));
        }
        library.reopen();
        QCOMPARE(library.item(QStringLiteral("s"))->overview,
                 std::optional<QString>(QStringLiteral("家族の物語。\nA family saga.")));
    }

    // Entries to screens that are not part of the program are left out,
    // never shown as buttons that do nothing.
    void coverOpensTheViewerOnlyWhenThereIsOne()
    {
        DetailsLibrary library;
        MediaItem item = makeFilm(QStringLiteral("f"), QStringLiteral("Arrival"));
        // A data URL carries the picture itself, so the cover needs neither a file nor the
        // network.
        item.cover = QUrl(QStringLiteral("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="));
        library.put(item);
        library.put(makeFilm(QStringLiteral("g"), QStringLiteral("Heat")));
        // The viewer's page is compiled into the program as a resource. The expectation follows
        // its presence, so the test holds for builds with and without that page.
        const bool viewerBuilt = QFile::exists(QStringLiteral(":/qt/qml/Korvel/CoverViewerPage.qml"));
        DetailsScreen screen;
        screen.open(QStringLiteral("f"), library);
        QCOMPARE(screen.find(QStringLiteral("coverButton"))->isEnabled(), viewerBuilt);
        // The open page is switched to the other title, which has no cover. The button has to
        // follow the new title and not keep the state of the first one.
        screen.page()->setProperty("mediaId", QStringLiteral("g"));
        screen.settle();
        // Without a cover there is nothing to enlarge.
        QVERIFY(!screen.find(QStringLiteral("coverButton"))->isEnabled());
    }

    void sourceChipOpensCataloguePage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("query");
        QTest::newRow("en") << "en" << "language=en-US";
        QTest::newRow("ja") << "ja" << "language=ja-JP";
    }

    // The language is set before the page is opened, and the address asked for has to carry it
    // together with its region: "ja" becomes "ja-JP".
    void sourceChipOpensCataloguePage()
    {
        QFETCH(QString, language);
        QFETCH(QString, query);
        Texts::instance()->setLanguage(language);
        DetailsLibrary library;
        MediaItem item = makeSeries(QStringLiteral("s"), QStringLiteral("Game of Thrones"));
        item.externalIds.insert(ExternalSource::tmdb, QStringLiteral("tv/1399"));
        library.put(item);
        DetailsScreen screen;
        screen.open(QStringLiteral("s"), library);
        // Rows share one opener, so addresses from an earlier row would spoil the count of one
        // below.
        opener_->opened.clear();
        QVERIFY(screen.click(QStringLiteral("sourceChip")));
        QCOMPARE(opener_->opened.size(), 1);
        const QUrl opened = opener_->opened.first();
        QCOMPARE(opened.host(), AppInfo::tmdbWebsite().host());
        // The stored id already contains the kind of title, "tv/1399", and has to form the end of
        // the path as it is. The host is compared with the program's own setting, so the two can't
        // drift apart.
        QVERIFY2(opened.path().endsWith(QStringLiteral("/tv/1399")), qPrintable(opened.toString()));
        QCOMPARE(opened.query(), query);
    }

    // Tab reaches every control of the screen in the order they show: the
    // title bar's, then the column's from the top; Enter presses the one
    // with the focus and Delete asks to remove the title.
    void keyboardReachesEveryControlInOrder()
    {
        // The title is given everything that brings up a control: progress above 1 in both numbers
        // so each stepper can go down, a catalogue id for the source chip, and a rating so it can
        // be cleared. Disabled controls are skipped by Tab and would be absent from the order.
        DetailsLibrary library;
        MediaItem item = makeSeries(QStringLiteral("s"), QStringLiteral("Game of Thrones"), WatchProgress{2, 3});
        item.externalIds.insert(ExternalSource::tmdb, QStringLiteral("tv/1399"));
        item.rating = 6;
        library.put(item);
        DetailsScreen screen;
        QQuickItem *page = screen.open(QStringLiteral("s"), library);
        QQuickWindow *window = &screen.view;
        QTRY_VERIFY(page->hasActiveFocus());

        QStringList order;
        // Records the name at each stop until the first one comes round again, with 20 presses as
        // the upper limit. The focus may sit on an unnamed inner item, so the loop climbs to the
        // nearest parent that has a name.
        for (int presses = 0; presses < 20; ++presses) {
            QTest::keyClick(window, Qt::Key_Tab);
            QQuickItem *focused = window->activeFocusItem();
            while (focused && focused->objectName().isEmpty())
                focused = focused->parentItem();
            const QString name = focused ? focused->objectName() : QStringLiteral("<none>");
            if (!order.isEmpty() && name == order.first())
                break;
            order << name;
        }
        const QStringList expected{"backButton", "favoriteButton", "removeButton", "sourceChip", "nextEpisodeButton",
                                   "stepperDecrease", "stepperIncrease", "resetProgressButton", "starRating",
                                   "clearRatingButton", "noteButton"};
        // Checks the order, not an exact list: each name is searched for after the place of the
        // one before, so other stops may lie between. This matters for the stepper buttons, whose
        // names occur once per stepper. A name that isn't found gives -1 and fails the comparison.
        qsizetype at = -1;
        for (const QString &name : expected) {
            const qsizetype found = order.indexOf(name, at + 1);
            QVERIFY2(found > at, qPrintable(name + QStringLiteral(" in ") + order.join(QStringLiteral(", "))));
            at = found;
        }

        // Enter on the focused button, the arrows on the rating.
        while (window->activeFocusItem()->objectName() != QLatin1String("nextEpisodeButton"))
            QTest::keyClick(window, Qt::Key_Tab);
        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY(library.waitFor(QStringLiteral("s"), [](const std::optional<MediaItem> &title) {
            return title && title->progress == WatchProgress{2, 4};
        }));
        while (window->activeFocusItem()->objectName() != QLatin1String("starRating"))
            QTest::keyClick(window, Qt::Key_Tab);
        // One arrow press is half a star, from 6 to 7.
        QTest::keyClick(window, Qt::Key_Right);
        QVERIFY(library.waitFor(QStringLiteral("s"), [](const std::optional<MediaItem> &title) {
            return title && title->rating == 7;
        }));

        // The focus is still on the stars, so Delete has to work from any control of the page.
        // Escape then closes just the question: the title is still in the library.
        QTest::keyClick(window, Qt::Key_Delete);
        QTRY_VERIFY(screen.find(QStringLiteral("confirmAccept")));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!screen.find(QStringLiteral("confirmAccept")));
        QVERIFY(library.item(QStringLiteral("s")).has_value());
    }

    void removal_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("removed");
        QTest::newRow("cancel") << "cancel" << false;
        QTest::newRow("escape") << "escape" << false;
        QTest::newRow("tap outside") << "outside" << false;
        QTest::newRow("remove") << "confirm" << true;
    }

    // A second title stays in the library throughout, to show that a removal takes away the one
    // asked about and no other.
    void removal()
    {
        QFETCH(QString, answer);
        QFETCH(bool, removed);
        DetailsLibrary library;
        const MediaItem original = makeFilm(QStringLiteral("f"), QStringLiteral("Arrival"));
        library.put(original);
        library.put(makeFilm(QStringLiteral("g"), QStringLiteral("Heat")));
        {
            DetailsScreen screen;
            screen.open(QStringLiteral("f"), library);
            // Two screens deep: the navigator's empty first screen and the details page. A removal
            // has to bring this back to 1, a refusal leaves it as it is.
            QCOMPARE(screen.depth(), 2);
            QVERIFY(screen.click(QStringLiteral("removeButton")));
            QQuickItem *title = screen.find(QStringLiteral("dialogTitle"));
            QCOMPARE(textOf(title), QStringLiteral("Remove “Arrival”?"));
            // Asked in the theme's error colour.
            QCOMPARE(title->property("color").value<QColor>(), QColor(QStringLiteral("#ba1a1a")));
            QVERIFY(screen.find(QStringLiteral("dialogIcon")));
            if (answer == QLatin1String("cancel"))
                QVERIFY(screen.click(QStringLiteral("confirmCancel")));
            else if (answer == QLatin1String("escape"))
                screen.pressKey(Qt::Key_Escape);
            else if (answer == QLatin1String("outside"))
                QTest::mouseClick(&screen.view, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
            else
                QVERIFY(screen.click(QStringLiteral("confirmAccept")));
            // Covers all four answers; the tap outside lands in the corner of the window, away
            // from the dialog.
            QTRY_VERIFY(!screen.find(QStringLiteral("dialogTitle")));
            if (removed) {
                QTRY_COMPARE(screen.depth(), 1);
                QVERIFY(library.waitFor(QStringLiteral("f"), [](const auto &item) { return !item; }));
            } else {
                screen.settle();
                QCOMPARE(screen.depth(), 2);
                // An idle library right after the refusal means that no removal was sent. The
                // comparison after the restart confirms it for the whole title.
                QVERIFY(!library.bloc->isProcessing());
            }
        }
        library.reopen();
        QCOMPARE(library.item(QStringLiteral("f")).has_value(), !removed);
        if (!removed)
            QCOMPARE(*library.item(QStringLiteral("f")), original);
        QVERIFY(library.item(QStringLiteral("g")));
    }

    // The title goes while its editor is open. The text typed afterwards has no title to belong
    // to, so Save must neither bring the title back nor report an error; the page says that it is
    // gone and only the way back remains.
    void titleRemovedElsewhere()
    {
        DetailsLibrary library;
        library.put(makeSeries(QStringLiteral("s"), QStringLiteral("Dark"), WatchProgress{1, 2}));
        DetailsScreen screen;
        screen.open(QStringLiteral("s"), library);
        // An editor is open when sync takes the title away.
        QVERIFY(screen.click(QStringLiteral("noteButton")));
        QVERIFY(screen.find(QStringLiteral("editorField")));
        // The spy is attached before the removal, so it counts errors from the removal as well as
        // from the late save.
        QSignalSpy errors(library.bloc.get(), &StateHolder::errorReported);
        // Sent to the library directly and not through the page, so the page learns of it only
        // through the change of state, as it would from a sync.
        library.bloc->add(LibraryItemRemoved{QStringLiteral("s")});
        QVERIFY(library.waitFor(QStringLiteral("s"), [](const auto &item) { return !item; }));
        screen.settle();
        screen.type(QStringLiteral("late"));
        QVERIFY(screen.click(QStringLiteral("editorSave")));
        // The late save has to be worked off before its effects are judged; an earlier look would
        // find no title and no error in any case.
        QVERIFY(waitUntil([&] { return !library.bloc->isProcessing(); }));
        QVERIFY(!library.item(QStringLiteral("s")));
        QCOMPARE(errors.count(), 0);
        // The editor fades out.
        QTRY_VERIFY(!screen.find(QStringLiteral("editorField")));

        QCOMPARE(textOf(screen.find(QStringLiteral("notFound"))), QStringLiteral("This title no longer exists."));
        QVERIFY(!screen.find(QStringLiteral("removeButton")));
        QVERIFY(!screen.find(QStringLiteral("favoriteButton")));
        QVERIFY(!screen.find(QStringLiteral("nextEpisodeButton")));
        QVERIFY(screen.click(QStringLiteral("backButton")));
        QTRY_COMPARE(screen.depth(), 1);
    }

    // An id that was never in the library shows the same message as a title that was removed, and
    // none of the page's usual content.
    void unknownTitleShowsNotFound()
    {
        DetailsLibrary library;
        DetailsScreen screen;
        screen.open(QStringLiteral("missing"), library);
        QCOMPARE(textOf(screen.find(QStringLiteral("notFound"))), QStringLiteral("This title no longer exists."));
        QVERIFY(!screen.find(QStringLiteral("detailsScroller")));
    }

    // The page is closed from code, not by a key or a button, while the editor still holds text.
    // The editor belongs to the page and has to go with it.
    void dialogAnsweredAfterScreenClosed()
    {
        DetailsLibrary library;
        const MediaItem original = makeFilm(QStringLiteral("f"), QStringLiteral("Arrival"));
        library.put(original);
        DetailsScreen screen;
        screen.open(QStringLiteral("f"), library);
        QVERIFY(screen.click(QStringLiteral("noteButton")));
        screen.type(QStringLiteral("unsaved"));
        // close() is a function of the QML page, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(screen.page(), "close");
        QTRY_COMPARE(screen.depth(), 1);
        // The editor went with its screen, without a result.
        QTRY_VERIFY(!screen.find(QStringLiteral("editorField")));
        QVERIFY(waitUntil([&] { return !library.bloc->isProcessing(); }));
        // The whole title is compared, so neither the note nor the time of the last change may
        // have moved.
        QCOMPARE(*library.item(QStringLiteral("f")), original);
    }

    // Favourites and the user's own lists are kept by the lists state holder and not by the
    // library, so the waits here look at its state.
    void favouriteAndLists()
    {
        DetailsLibrary library;
        library.put(makeFilm(QStringLiteral("f"), QStringLiteral("Arrival")));
        {
            DetailsScreen screen;
            screen.open(QStringLiteral("f"), library);
            QCOMPARE(textOf(screen.find(QStringLiteral("favoriteButton"))), QStringLiteral("Add to favorites"));
            QCOMPARE(textOf(screen.find(QStringLiteral("inNoList"))), QStringLiteral("Not in any of your lists yet."));
            QVERIFY(screen.click(QStringLiteral("favoriteButton")));
            QVERIFY(waitUntil([&] { return library.lists->state().isFavorite(QStringLiteral("f")); }));
            screen.settle();
            QCOMPARE(textOf(screen.find(QStringLiteral("favoriteButton"))), QStringLiteral("Remove from favorites"));
            // Favourites are not among the lists of the lists card.
            QVERIFY(screen.find(QStringLiteral("inNoList")));

            // Creating a list and adding to it are asynchronous. The first has to finish before
            // the second starts, because the new list's id comes from its result.
            const MediaList list = await(library.lists->create(QStringLiteral("🚀"), QStringLiteral("Science fiction")));
            await(library.lists->setMembership(list.id, QStringLiteral("f"), true));
            screen.settle();
            QVERIFY(!screen.find(QStringLiteral("inNoList")));
            QQuickItem *chips = screen.find(QStringLiteral("listChips"));
            QVERIFY(chips);
            const QList<QQuickItem *> labels = DetailsScreen::findAll(chips, QStringLiteral("chipLabel"));
            // The title is now a favourite and in one list of the user's, so a single chip shows
            // that favourites are left out of the card.
            QCOMPARE(labels.size(), 1);
            QCOMPARE(textOf(labels.first()), QStringLiteral("Science fiction"));
        }
        library.reopen();
        QVERIFY(library.lists->state().isFavorite(QStringLiteral("f")));
        QCOMPARE(library.lists->state().customListsContaining(QStringLiteral("f")).size(), 1);
    }

    // The screen follows its own title only: a change to another title or
    // to favourites leaves the title and the lists card as they are.
    void followsOnlyItsOwnTitle()
    {
        // Uses the object behind the screen on its own, without a window, so that its signals can
        // be counted exactly.
        DetailsLibrary library;
        library.put(makeFilm(QStringLiteral("f"), QStringLiteral("Arrival")));
        library.put(makeFilm(QStringLiteral("g"), QStringLiteral("Heat")));
        TitleDetails details;
        details.setBloc(library.bloc.get());
        details.setLists(library.lists.get());
        details.setMediaId(QStringLiteral("f"));
        QVERIFY(details.found());
        // The spies are created after the setup, since setting the library, the lists and the id
        // may send signals of its own.
        QSignalSpy item(&details, &TitleDetails::itemChanged);
        QSignalSpy lists(&details, &TitleDetails::containingListsChanged);
        QSignalSpy favorite(&details, &TitleDetails::favoriteChanged);

        // Starts from the stored title, so that saving it changes the rating and nothing else.
        // put() returns once the library shows the change, so the zero counts below are taken
        // after the news has arrived and not before.
        MediaItem other = *library.item(QStringLiteral("g"));
        other.rating = 8;
        library.put(other);
        await(library.lists->toggleFavorite(QStringLiteral("g")));
        QCOMPARE(item.count(), 0);
        QCOMPARE(lists.count(), 0);
        QCOMPARE(favorite.count(), 0);

        // The same action on the followed title has to give exactly one signal, and only the one
        // for favourites: favourites are not among the lists the card shows.
        await(library.lists->toggleFavorite(QStringLiteral("f")));
        QCOMPARE(favorite.count(), 1);
        QCOMPARE(lists.count(), 0);
        // A change made through the object goes to the library and comes back as one signal. The
        // value 4 is two whole stars, which the label writes without a decimal part.
        details.setRating(4);
        QVERIFY(waitUntil([&] { return item.count() == 1; }));
        QCOMPARE(details.rating(), 4);
        QCOMPARE(details.ratingLabel(), QStringLiteral("2 out of 5 stars"));
    }
};

// The generated main() creates the application and runs the private slots. Since the class is
// declared in a source file, the moc output has to be included after it, or its meta-object would
// not be linked.
QTEST_MAIN(MediaDetailPageTest)
#include "tst_media_detail_page.moc"
