// The sync set-up, recovery-key and sync screens in a navigator, as a person
// moves between them: which screen takes whose place, which closes itself
// and which message shows.

#include "account_fixture.h"

#include "core/crypto/recovery_phrase.h"
#include "core/di/injection.h"
#include "core/di/service_locator.h"
#include "core/widgets/snack_bars.h"
#include "features/sync/presentation/sync_cubit.h"
#include "l10n/texts.h"
#include "support/page_host.h"
#include "support/qml_types.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

using namespace korvel;
using namespace korvel::test;

namespace {

const QString connectedText = QStringLiteral("Connected \u2013 your library is being synced.");
const QString keyringText =
    QStringLiteral("Sync needs the desktop\u2019s keyring (GNOME Keyring or KWallet) to keep this device signed in.");

// Prefers a visible item and falls back to a QObject child of that name, visible or not. A result
// therefore doesn't prove that anything is on screen; tests that care about this call
// `findVisible` themselves. Null when neither search finds it.
QObject *findNamed(QObject *root, const QString &name)
{
    if (QQuickItem *item = findVisible(root, name))
        return item;
    return root->findChild<QObject *>(name);
}

// An item below `root` in the scene (delegates of a Repeater are no QObject
// children of the page).
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    // Goes depth first, testing a child before what lies below it, and returns the first match.
    // `root` itself is not tested, and visibility plays no part.
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

// Runs each test with new services, a new data directory and a new window, while the server and
// the clock last for the whole run. Tests open a page, work it through its QML functions, signals
// or real keys, and then poll, because pages and server answers arrive later. The navigator's
// depth tells where a test ended: 1 is the settings page alone, 2 has one screen above it.
class TstSyncPages : public QObject {
    Q_OBJECT

    KorvelTestServer server;
    // Handed to the chain that another device makes; it starts at the real time.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(SystemClock().now());
    std::unique_ptr<TempDataDir> data;
    std::unique_ptr<QQuickView> view;
    QObject *navigator = nullptr;
    // The same store the services were given, kept so that a test can take the keyring away after
    // they are set up.
    std::shared_ptr<FakeSecureStore> secure;

    // Asked from the locator at each call and not kept, because `cleanup` resets the services and
    // a stored pointer would keep the previous test's object alive.
    static std::shared_ptr<SyncCubit> sync() { return serviceLocator().get<SyncCubit>(); }
    static std::shared_ptr<ServeClient> client() { return serviceLocator().get<ServeClient>(); }

    SnackBars *snackBars() const
    {
        // Fetched through the view's own engine, so it is the object the pages post to. Module,
        // version and name must match the QML registration, or no type is found.
        return view->engine()->singletonInstance<SnackBars *>(qmlTypeId("Korvel", 1, 0, "SnackBars"));
    }

    QObject *currentPage() const { return navigator->property("currentItem").value<QObject *>(); }
    int depth() const { return navigator->property("depth").toInt(); }

    // The name alone is not enough: the page can already be current while the navigator is still
    // busy changing to it, and keys sent then could be lost. Safe to poll when there is no current
    // page.
    bool showing(const char *objectName) const
    {
        return currentPage() && currentPage()->objectName() == QLatin1String(objectName) && !busyNavigator();
    }
    bool busyNavigator() const { return navigator->property("busy").toBool(); }

    QObject *open(const QString &page) { return openPage(navigator, page); }

    // Makes a chain with this device as its first member, without going through a screen, then
    // waits until the cubit reports it as signed in.
    void signIn()
    {
        succeed(sync()->createChain());
        QVERIFY(waitUntil([] { return sync()->signedIn(); }));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server.start());
        useTestServer(server);
        // The tests compare whole messages, so the language is fixed and not taken from the
        // machine.
        Texts::instance()->setLanguage(QStringLiteral("en"));
        registerQmlTypes();
    }

    void init()
    {
        data = std::make_unique<TempDataDir>();
        PlatformServices platform = fakePlatform();
        // The fake platform's store is known to be this type, so a static cast is enough. Services
        // and test then share one object, and a change made by a test is seen by the services.
        secure = std::static_pointer_cast<FakeSecureStore>(platform.secureStore);
        await(configureDependencies(platform));
        // Started but not awaited, so the window is set up while sync is still starting, and tests
        // wait for the states they need.
        spawn(sync()->start(), "starting sync");
        view = std::make_unique<QQuickView>();
        QString error;
        navigator = showNavigator(*view, QStringLiteral("settingsPage"), error, true);
        QVERIFY2(navigator, qPrintable(error));
        // The server outlives the tests, so faults and recorded requests of the one before are
        // dropped here.
        server.clearFaults();
        server.clearRequests();
    }

    void cleanup()
    {
        // The pages use the services, so the window is taken down before the locator is reset, and
        // the data directory goes last.
        view.reset();
        await(serviceLocator().reset());
        data.reset();
    }

    // The recovery key takes the set-up screen's place once; "I've saved it"
    // leads back to where the set-up was opened from.
    void startingShowsTheRecoveryKeyInPlaceOfTheSetUp()
    {
        QObject *setup = open(QStringLiteral("SyncSetupPage"));
        QVERIFY(setup);
        QVERIFY(waitUntil([&] { return showing("syncSetupPage"); }));
        // Emits the card's signal by name, so no pointer position or layout is involved.
        QMetaObject::invokeMethod(findNamed(setup, QStringLiteral("startNewCard")), "clicked");
        QVERIFY(waitUntil([&] { return showing("recoveryPhrasePage"); }, 8000));
        // Settings and recovery key make two. Had the recovery key been put on top of the set-up,
        // the depth would be 3.
        QCOMPARE(depth(), 2);
        QCOMPARE(snackBars()->message(), QStringLiteral("Sync is set up."));
        QObject *phrase = currentPage();
        QCOMPARE(phrase->property("firstTime").toBool(), true);
        QCOMPARE(phrase->property("words").toStringList(), *sync()->recoveryPhrase());

        // No key leaves it, not even the one for the settings: sync is
        // never on without the words shown.
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QTest::keyClick(view.get(), Qt::Key_Left, Qt::AltModifier);
        QTest::keyClick(view.get(), Qt::Key_Back);
        QTest::keyClick(view.get(), Qt::Key_Comma, Qt::ControlModifier);
        // Nothing is expected to happen, so there is no state to poll for; the pause gives a
        // wrongly accepted key time to show its effect.
        QTest::qWait(300);
        QCOMPARE(depth(), 2);
        QVERIFY(showing("recoveryPhrasePage"));

        QMetaObject::invokeMethod(findNamed(phrase, QStringLiteral("savedButton")), "clicked");
        // Straight back to depth 1: the set-up must not turn up again behind the recovery key.
        QVERIFY(waitUntil([&] { return depth() == 1 && !busyNavigator(); }));
    }

    // The set-up's two choices take the keyboard with a ring, and Enter
    // works them as Space and a click do.
    void theSetUpsChoicesTakeEnter_data()
    {
        QTest::addColumn<QString>("card");
        // Stored as a plain int and turned back into a `Qt::Key` when it is pressed. Return and
        // Enter are separate keys in Qt, the second being the one on the keypad, so both have
        // rows.
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("opens");
        QTest::newRow("start new sync by Return") << "startNewCard" << int(Qt::Key_Return) << "recoveryPhrasePage";
        QTest::newRow("start new sync by Enter") << "startNewCard" << int(Qt::Key_Enter) << "recoveryPhrasePage";
        QTest::newRow("connect by Return") << "connectCard" << int(Qt::Key_Return) << "pairingPage";
        QTest::newRow("connect by Space") << "connectCard" << int(Qt::Key_Space) << "pairingPage";
    }
    void theSetUpsChoicesTakeEnter()
    {
        QFETCH(QString, card);
        QFETCH(int, key);
        QFETCH(QString, opens);
        QObject *setup = open(QStringLiteral("SyncSetupPage"));
        QVERIFY(waitUntil([&] { return showing("syncSetupPage"); }));
        auto *choice = qobject_cast<QQuickItem *>(findNamed(setup, card));
        QVERIFY(choice);
        // Tabs until the card has the focus, so the test doesn't depend on how many controls come
        // before it. The limit of ten ends the loop if the card can't be reached.
        for (int tab = 0; tab < 10 && !choice->hasActiveFocus(); ++tab)
            QTest::keyClick(view.get(), Qt::Key_Tab);
        QVERIFY(choice->hasActiveFocus());
        auto *ring = qobject_cast<QQuickItem *>(findNamed(choice, QStringLiteral("choiceFocusRing")));
        // Read before the key press, since the press can replace the set-up and destroy the ring
        // with it. The result is checked at the end, after the more important question of which
        // page opened.
        const bool ringShown = ring && ring->isVisible();
        QTest::keyClick(view.get(), Qt::Key(key));
        QVERIFY(waitUntil([&] { return showing(opens.toLatin1().constData()); }, 8000));
        QVERIFY(ringShown);
    }

    void recoveringFromTheSetUpSaysConnected()
    {
        // The words of a chain that already exists on the server, so that recovering with them can
        // succeed.
        const QStringList words = chainOfAnotherDevice(server, clock);
        QObject *setup = open(QStringLiteral("SyncSetupPage"));
        QVERIFY(waitUntil([&] { return showing("syncSetupPage"); }));
        QMetaObject::invokeMethod(setup, "enterRecoveryKey");
        QVERIFY(waitUntil([&] { return showing("recoveryEntryPage"); }));
        QObject *entry = currentPage();
        // Sets the whole phrase at once in place of typing it; the field handles its text the same
        // way for `submit`.
        findNamed(entry, QStringLiteral("recoveryField"))->setProperty("text", words.join(QLatin1Char(' ')));
        QMetaObject::invokeMethod(entry, "submit");
        // The entry and the set-up close; the settings are on top again.
        QVERIFY(waitUntil([&] { return depth() == 1 && !busyNavigator(); }, 8000));
        QCOMPARE(snackBars()->message(), connectedText);
        QVERIFY(client()->account());
    }

    // The pairing screen closes after the entry it opened, and the set-up
    // after the pairing screen; "Connected" is not said for that way.
    void recoveringThroughThePairingScreenClosesBoth()
    {
        const QStringList words = chainOfAnotherDevice(server, clock);
        QObject *setup = open(QStringLiteral("SyncSetupPage"));
        QVERIFY(waitUntil([&] { return showing("syncSetupPage"); }));
        QMetaObject::invokeMethod(setup, "connectDevice");
        QVERIFY(waitUntil([&] { return showing("pairingPage"); }));
        QObject *pairing = currentPage();
        // The code appears some time after the page, so the test waits for it and leaves a pairing
        // screen that is really under way.
        QVERIFY(waitUntil([&] {
            QObject *code = findNamed(pairing, QStringLiteral("pairingCode"));
            return code && !code->property("text").toString().isEmpty();
        }));
        // The serial is compared and not the text, because a text could be left from an earlier
        // message while an unchanged serial shows that nothing new was posted.
        const int snackSerial = snackBars()->serial();
        QMetaObject::invokeMethod(pairing, "openRecoveryEntry");
        QVERIFY(waitUntil([&] { return showing("recoveryEntryPage"); }));
        QObject *entry = currentPage();
        findNamed(entry, QStringLiteral("recoveryField"))->setProperty("text", words.join(QLatin1Char(' ')));
        QMetaObject::invokeMethod(entry, "submit");
        QVERIFY(waitUntil([&] { return depth() == 1 && !busyNavigator(); }, 8000));
        QVERIFY(client()->account());
        // A message could still come just after the last page closes, so it gets a moment before
        // the comparison.
        QTest::qWait(50);
        QCOMPARE(snackBars()->serial(), snackSerial);
    }

    // Going back from typed words asks first; "Keep editing" (also Escape)
    // keeps them, "Discard" leaves. Nothing typed, back goes at once.
    void leavingTheTypedWordsAsksFirst()
    {
        QObject *entry = open(QStringLiteral("RecoveryEntryPage"));
        QVERIFY(waitUntil([&] { return showing("recoveryEntryPage"); }));
        // Looks below the window's content item and not the page, and searches anew at each call.
        // As long as the question doesn't exist, the answer is simply no.
        const auto asking = [this] {
            QObject *question = view->contentItem()->findChild<QObject *>(QStringLiteral("discardQuestion"));
            return question && question->property("opened").toBool();
        };
        QObject *field = findNamed(entry, QStringLiteral("recoveryField"));
        field->setProperty("text", QStringLiteral("zoo abandon ability"));
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QVERIFY(waitUntil(asking));
        // This second Escape belongs to the question, which it closes.
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !asking(); }));
        // The same key press must not also reach the page below, so the test waits a little before
        // checking that the page is still there with its words.
        QTest::qWait(100);
        QVERIFY(showing("recoveryEntryPage"));
        QCOMPARE(field->property("text").toString(), QStringLiteral("zoo abandon ability"));
        // The back button asks the same.
        QMetaObject::invokeMethod(findNamed(entry, QStringLiteral("backButton")), "clicked");
        QVERIFY(waitUntil(asking));
        QQuickItem *discard = nullptr;
        // The button is kept from within the condition: the question may count as open before its
        // button is visible, and the click needs the one that was found.
        QVERIFY(waitUntil([&] { return (discard = findVisible(view->contentItem(), QStringLiteral("confirmAccept"))) != nullptr; }));
        QMetaObject::invokeMethod(discard, "clicked");
        QVERIFY(waitUntil([&] { return depth() == 1 && !busyNavigator(); }));

        // Nothing typed: at once.
        open(QStringLiteral("RecoveryEntryPage"));
        QVERIFY(waitUntil([&] { return showing("recoveryEntryPage"); }));
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return depth() == 1 && !busyNavigator(); }));
    }

    // Tab leaves the words for the next control: it used to type a tab
    // character into them and keep the keyboard.
    void tabMovesOnFromTheWords()
    {
        QObject *entry = open(QStringLiteral("RecoveryEntryPage"));
        QVERIFY(waitUntil([&] { return showing("recoveryEntryPage"); }));
        auto *field = qobject_cast<QQuickItem *>(findNamed(entry, QStringLiteral("recoveryField")));
        QVERIFY(field);
        // The page gives the field the focus by itself. Keys sent before that would go elsewhere.
        QVERIFY(waitUntil([&] { return field->hasActiveFocus(); }));
        QTest::keyClick(view.get(), Qt::Key_Z);
        QTest::keyClick(view.get(), Qt::Key_Tab);
        // Exactly "z": a tab character typed into the field would make it two characters long.
        QCOMPARE(field->property("text").toString(), QStringLiteral("z"));
        QVERIFY(!field->hasActiveFocus());
        // Qt reports Shift and Tab together as Backtab with the Shift modifier, so this is the way
        // back to the field.
        QTest::keyClick(view.get(), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(field->hasActiveFocus());
    }

    void aChipCompletesTheWordBeingTyped()
    {
        QObject *entry = open(QStringLiteral("RecoveryEntryPage"));
        QVERIFY(waitUntil([&] { return showing("recoveryEntryPage"); }));
        QObject *field = findNamed(entry, QStringLiteral("recoveryField"));
        // "zoo" is finished by its space and "aban" is being typed; one word in the list starts
        // so.
        field->setProperty("text", QStringLiteral("zoo aban"));
        QObject *screen = findNamed(entry, QStringLiteral("recoveryEntryScreen"));
        QCOMPARE(screen->property("suggestions").toStringList(), QStringList{QStringLiteral("abandon")});
        // The argument is wrapped in a QVariant because an untyped parameter of a QML function has
        // that type.
        QMetaObject::invokeMethod(entry, "choose", Q_ARG(QVariant, QStringLiteral("abandon")));
        QCOMPARE(field->property("text").toString(), QStringLiteral("zoo abandon "));
        // "zoo" with its space is 4 characters, "abandon" 7 and the added space 1, so 12 is the
        // end of the text and typing goes on with the next word.
        QCOMPARE(field->property("cursorPosition").toInt(), 12);
        // The added space finishes the word, so there is nothing left to suggest.
        QVERIFY(screen->property("suggestions").toStringList().isEmpty());
        QCOMPARE(screen->property("countText").toString(), QStringLiteral("2 of 12 words"));
        QVERIFY(!screen->property("ready").toBool());
    }

    // Without a keyring the notice stands above the choices, they are off,
    // and pressing one anyway sends nothing.
    void withoutAKeyringTheScreensSaySo_data()
    {
        QTest::addColumn<QString>("pageName");
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QStringList>("disabled");
        // The control to click although it is off; empty for the pairing screen, where none is
        // clicked.
        QTest::addColumn<QString>("press");
        QTest::newRow("set-up") << "SyncSetupPage" << "syncSetupPage"
                                << QStringList{"startNewCard", "connectCard", "recoveryButton"} << "startNewCard";
        QTest::newRow("recovery key") << "RecoveryEntryPage" << "recoveryEntryPage" << QStringList{"connectButton"}
                                      << "connectButton";
        QTest::newRow("pairing") << "PairingPage" << "pairingPage" << QStringList{"scanButton", "recoveryButton"}
                                 << QString();
    }
    void withoutAKeyringTheScreensSaySo()
    {
        QFETCH(QString, pageName);
        QFETCH(QString, objectName);
        QFETCH(QStringList, disabled);
        QFETCH(QString, press);
        // Real words of a real chain, so that the refusal can be put down to the keyring and not
        // to a wrong phrase.
        const QStringList words = chainOfAnotherDevice(server, clock);
        // Making the other device's chain sent requests of its own. They are dropped here, so the
        // count of 0 at the end speaks for this device's page alone.
        server.clearRequests();
        // Changed before the page opens, so the page finds no lasting store from the start.
        secure->persistent = false;
        QObject *page = open(pageName);
        QVERIFY(waitUntil([&] { return showing(objectName.toLatin1().constData()); }));
        // Of the three pages the recovery entry has this field; on the others the search gives
        // null and nothing is filled in.
        if (QObject *field = findNamed(page, QStringLiteral("recoveryField")))
            field->setProperty("text", words.join(QLatin1Char(' ')));

        QQuickItem *notice = findVisible(page, QStringLiteral("keyringNotice"));
        QVERIFY(notice);
        QCOMPARE(findNamed(notice, QStringLiteral("keyringNoticeText"))->property("text").toString(), keyringText);
        for (const QString &name : disabled) {
            // Searched with the fallback, so a control is found whether or not it is visible; the
            // check by name tells which one failed.
            QObject *control = findNamed(page, name);
            QVERIFY2(control, qPrintable(name));
            QVERIFY2(!control->property("enabled").toBool(), qPrintable(name));
        }
        // Said once: no error line repeats it, and no code is there to scan.
        for (const QString &name : {QStringLiteral("setupError"), QStringLiteral("recoveryError"),
                                    QStringLiteral("pairingError"), QStringLiteral("pairingCode")})
            QVERIFY2(!findVisible(page, name), qPrintable(name));
        // Emitting the signal gets past the disabled state, which would stop a real click. So it
        // is the handler behind the button that has to refuse.
        if (!press.isEmpty())
            QMetaObject::invokeMethod(findNamed(page, press), "clicked");
        // Gives a request that should not exist the time to reach the server before they are
        // counted.
        QTest::qWait(200);
        QVERIFY(showing(objectName.toLatin1().constData()));
        QCOMPARE(server.requests().size(), 0);
        QVERIFY(!client()->account());
    }

    // A drag from one column into the next selects the words between in
    // their order, as in one text; Ctrl+C copies just those.
    void aSelectionRunsAcrossTheColumns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        // Entries are counted from 1 and run down the columns. With three columns of four, 3 to 6
        // passes from the first (1 to 4) into the second (5 to 8). With two columns of six, 5 to 8
        // passes the break between 6 and 7.
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("three columns, forwards") << 480 << 3 << 3 << 6;
        QTest::newRow("three columns, backwards over all three") << 480 << 3 << 11 << 2;
        QTest::newRow("two columns") << 400 << 2 << 5 << 8;
    }
    void aSelectionRunsAcrossTheColumns()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(int, from);
        QFETCH(int, to);
        // The host sizes the navigator to the window only when asked.
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(width, 800);
        QStringList words;
        // Takes list entries 0, 97, 194 and so on up to 1067, which gives twelve different words
        // from across the list.
        for (int i = 0; i < 12; ++i)
            words << RecoveryPhrase::wordList().at(i * 97);
        QObject *page = open(QStringLiteral("RecoveryPhrasePage"));
        // Set directly, as no chain exists in this test and the grid needs just the words.
        page->setProperty("words", words);
        QVERIFY(waitUntil([&] { return showing("recoveryPhrasePage"); }));
        QObject *grid = findNamed(page, QStringLiteral("wordGrid"));
        // Checked first, because all the points below are worked out from this number of columns.
        QCOMPARE(grid->property("columns").toInt(), columns);
        const int rows = 12 / columns;

        // The window point of the text position before (or, with `after`,
        // behind) entry `number`, counted from 1.
        const auto pointOf = [&](int number, bool after) {
            // Filled from top to bottom: with 4 rows, entry 6 gives (6 - 1) / 4 = 1, the second
            // column.
            const int column = (number - 1) / rows;
            QQuickItem *text = findItem(qobject_cast<QQuickItem *>(grid), QStringLiteral("wordColumn%1").arg(column));
            // A lambda that returns a point can't use QVERIFY, which returns without a value, so a
            // missing column ends the program.
            if (!text)
                qFatal("no column %d", column);
            QString plain;
            // Asks for the text without its formatting, because `positionToRectangle` counts in
            // the characters shown and not in any markup.
            QMetaObject::invokeMethod(text, "getText", Q_RETURN_ARG(QString, plain), Q_ARG(int, 0),
                                      Q_ARG(int, text->property("length").toInt()));
            // The word is part of the search, so "1. " can't be taken for the end of "11. ", which
            // is followed by another word.
            const QString entry = QStringLiteral("%1. %2").arg(number).arg(words.at(number - 1));
            const int index = int(plain.indexOf(entry)) + (after ? int(entry.size()) : 0);
            QRectF caret;
            QMetaObject::invokeMethod(text, "positionToRectangle", Q_RETURN_ARG(QRectF, caret), Q_ARG(int, index));
            // One or two pixels right of the caret and halfway down its line, so the point lies
            // within the line and not on its edge. Mapped to the scene, since mouse events are
            // sent in window coordinates.
            return text->mapToScene(QPointF(caret.x() + (after ? 2 : 1), caret.center().y())).toPoint();
        };
        // Both end entries belong to the selection, so the outer sides are aimed at. Forwards it
        // starts before `from` and ends behind `to`; backwards, from 11 to 2, it starts behind 11
        // and ends before 2.
        const bool forwards = from <= to;
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, pointOf(from, !forwards));
        // A stop on the way, at entry 6 for 11 to 2, so the drag passes through a column between
        // its ends as a hand's would.
        QTest::mouseMove(view.get(), pointOf((from + to) / 2, false));
        QTest::mouseMove(view.get(), pointOf(to, forwards));
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, pointOf(to, forwards));

        QStringList expected;
        // Counts upwards whichever way the drag went, since the text is expected in reading order.
        for (int number = std::min(from, to); number <= std::max(from, to); ++number)
            expected << QStringLiteral("%1. %2").arg(number).arg(words.at(number - 1));
        QVariant result;
        QMetaObject::invokeMethod(grid, "selectedText", Q_RETURN_ARG(QVariant, result));
        QCOMPARE(result.toString(), expected.join(QLatin1Char('\n')));
        // Emptied first, so that the text found afterwards can only come from this Ctrl+C.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), expected.join(QLatin1Char('\n')));
    }

    // A phrase pasted with a right-to-left override showed its words
    // reversed; the field drops such controls, and unknown words are listed
    // once each, a few at most.
    void pastedDirectionControlsLeaveTheField()
    {
        QObject *entry = open(QStringLiteral("RecoveryEntryPage"));
        QVERIFY(waitUntil([&] { return showing("recoveryEntryPage"); }));
        QObject *field = findNamed(entry, QStringLiteral("recoveryField"));
        field->setProperty("text", QStringLiteral("\u202Ezoo abandon\u202C \u2067qa\u2069 qa qb qc qd "));
        // The first "qa" stood between two isolating controls. Only the controls go, so both "qa"
        // stay in the text, with their spaces.
        QCOMPARE(field->property("text").toString(), QStringLiteral("zoo abandon qa qa qb qc qd "));
        QObject *screen = findNamed(entry, QStringLiteral("recoveryEntryScreen"));
        // Four different words are unknown: qa, qb, qc and qd. Three are named, with the repeated
        // "qa" once, and the ellipsis stands for the rest.
        QCOMPARE(screen->property("unknownText").toString(), QStringLiteral("qa, qb, qc, \u2026"));
    }

    void theSyncScreenClosesItselfWhenSignedOut()
    {
        // No `signIn` before this, so the page has no chain to show. The test doesn't wait for it
        // to be showing, as it may close before that could be seen.
        QObject *page = open(QStringLiteral("SyncPage"));
        QVERIFY(page);
        QVERIFY(waitUntil([&] { return depth() == 1 && !busyNavigator(); }));
    }

    void stoppingClosesTheSyncScreenWithoutAMessage()
    {
        signIn();
        QObject *page = open(QStringLiteral("SyncPage"));
        QVERIFY(waitUntil([&] { return showing("syncPage"); }));
        QObject *screen = findNamed(page, QStringLiteral("syncScreen"));
        // The device list is loaded first, so that signing out meets a screen at rest and not one
        // with a request under way.
        QVERIFY(waitUntil([&] { return screen->property("devicesLoaded").toBool(); }));
        const int snackSerial = snackBars()->serial();
        QMetaObject::invokeMethod(screen, "signOut");
        QVERIFY(waitUntil([&] { return depth() == 1 && !busyNavigator(); }));
        QVERIFY(!client()->account());
        QCOMPARE(snackBars()->serial(), snackSerial);
    }

    void deletingTheChainFromTheSyncScreen()
    {
        signIn();
        QObject *page = open(QStringLiteral("SyncPage"));
        QVERIFY(waitUntil([&] { return showing("syncPage"); }));
        QObject *screen = findNamed(page, QStringLiteral("syncScreen"));

        // Without a connection the screen stays and says why.
        server.addFault(dropped("DELETE", AccountService::accountPath));
        QMetaObject::invokeMethod(screen, "deleteChain");
        QVERIFY(waitUntil([&] { return !snackBars()->message().isEmpty(); }));
        QCOMPARE(snackBars()->message(),
                 QStringLiteral("Can't reach the server. Check your internet connection."));
        QTest::qWait(50);
        QVERIFY(showing("syncPage"));
        // The account must outlast the failed attempt: dropping it here would leave the chain on
        // the server with this device no longer able to delete it.
        QVERIFY(client()->account());

        server.clearFaults();
        // The same call again with the fault gone, which also shows that the failure didn't leave
        // the screen stuck.
        QMetaObject::invokeMethod(screen, "deleteChain");
        QVERIFY(waitUntil([&] { return depth() == 1 && !busyNavigator(); }, 8000));
        QCOMPARE(snackBars()->message(), QStringLiteral("Sync deleted."));
        QVERIFY(!client()->account());
    }

    // The list is read again only after a device was added.
    void addingADeviceReloadsTheList_data()
    {
        QTest::addColumn<bool>("paired");
        QTest::newRow("paired") << true;
        QTest::newRow("left without pairing") << false;
    }
    void addingADeviceReloadsTheList()
    {
        QFETCH(bool, paired);
        signIn();
        QObject *page = open(QStringLiteral("SyncPage"));
        QVERIFY(waitUntil([&] { return showing("syncPage"); }));
        QObject *screen = findNamed(page, QStringLiteral("syncScreen"));
        QVERIFY(waitUntil([&] { return screen->property("devicesLoaded").toBool(); }));
        QMetaObject::invokeMethod(page, "addDevice");
        QVERIFY(waitUntil([&] { return showing("pairingPage"); }));
        // Counted while the pairing screen is on top and after the first load, so what comes later
        // is due to its closing.
        const int loads = requestsTo(server, AccountService::sessionsPath);
        // Closes the page with the result a pairing would have given, so no second device is
        // needed.
        QMetaObject::invokeMethod(currentPage(), "close", Q_ARG(QVariant, paired));
        QVERIFY(waitUntil([&] { return showing("syncPage"); }));
        // Time for the reload to arrive or, in the other row, for one that should not come.
        QTest::qWait(200);
        QCOMPARE(requestsTo(server, AccountService::sessionsPath), loads + (paired ? 1 : 0));
    }

    // Tab reaches the actions below the devices, in order, each with a ring,
    // and Enter runs them: they used to be skipped.
    void theActionsWorkByKeyboard()
    {
        signIn();
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        // A low window, so that the position check below means something: a row that gets the
        // focus must also be brought into view.
        view->resize(400, 500);
        QObject *page = open(QStringLiteral("SyncPage"));
        QVERIFY(waitUntil([&] { return showing("syncPage"); }));
        QObject *screen = findNamed(page, QStringLiteral("syncScreen"));
        QVERIFY(waitUntil([&] { return screen->property("devicesLoaded").toBool(); }));
        const QStringList rows{QStringLiteral("addDeviceRow"), QStringLiteral("showRecoveryRow"),
                               QStringLiteral("leaveRow"), QStringLiteral("deleteRow")};
        const auto focusedName = [&] { return view->activeFocusItem() ? view->activeFocusItem()->objectName() : QString(); };
        QStringList reached;
        // Twelve presses leave room for other controls that take the focus. These are passed over,
        // and a row met a second time is not noted again, so `reached` holds the rows in the order
        // of their first visit.
        for (int press = 0; press < 12; ++press) {
            QTest::keyClick(view.get(), Qt::Key_Tab);
            QQuickItem *focused = view->activeFocusItem();
            if (focused && rows.contains(focused->objectName()) && !reached.contains(focused->objectName())) {
                reached << focused->objectName();
                auto *ring = focused->findChild<QQuickItem *>(QStringLiteral("rowFocusRing"));
                QVERIFY2(ring && ring->isVisible(), qPrintable(focused->objectName()));
                // The row's own rectangle in window coordinates, so it must lie between 0 and the
                // window's height, wherever the list is scrolled to.
                const QRectF shown = focused->mapRectToScene(QRectF(0, 0, focused->width(), focused->height()));
                QVERIFY2(shown.top() >= 0 && shown.bottom() <= view->height(), qPrintable(focused->objectName()));
            }
        }
        // Compares the order as well as the names; a skipped row would make the lists differ.
        QCOMPARE(reached, rows);
        // After the twelve presses the focus can be anywhere, so it is moved on to the wanted row
        // before Return is pressed.
        for (int press = 0; press < 12 && focusedName() != QLatin1String("showRecoveryRow"); ++press)
            QTest::keyClick(view.get(), Qt::Key_Tab);
        QCOMPARE(focusedName(), QStringLiteral("showRecoveryRow"));
        QTest::keyClick(view.get(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return showing("recoveryPhrasePage"); }));
    }

    void theRecoveryKeyFromTheSyncScreen()
    {
        signIn();
        QObject *page = open(QStringLiteral("SyncPage"));
        QVERIFY(waitUntil([&] { return showing("syncPage"); }));
        QMetaObject::invokeMethod(page, "showRecoveryKey");
        QVERIFY(waitUntil([&] { return showing("recoveryPhrasePage"); }));
        // Settings, sync screen and recovery key: here the key lies on top of the screen it was
        // opened from and doesn't take its place.
        QCOMPARE(depth(), 3);
        // The words are the same as at the first showing; this flag is what differs, and here
        // Escape is allowed to leave.
        QCOMPARE(currentPage()->property("firstTime").toBool(), false);
        QCOMPARE(currentPage()->property("words").toStringList(), *sync()->recoveryPhrase());
        // Shown again later, Escape goes back as its back button does.
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return showing("syncPage"); }));
    }
};

QTEST_MAIN(TstSyncPages)
#include "tst_sync_pages.moc"
