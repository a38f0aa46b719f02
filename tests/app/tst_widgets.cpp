/*
 * Tests the shared widgets at two levels: some tests call SnackBars and ViewActions directly from
 * C++, others load a QML view into a QuickWindow and send it clicks and keys. The views start
 * their dialogs and sheets through evaluate(), and the widgets' answers land in properties such as
 * answer, answers, edits and undos, which the C++ side reads back. Items are found by their object
 * names. Popups and answers may need the event loop, so the tests wait for them with the QTRY
 * macros before they check details.
 */
#include "app_fixtures.h"
#include "core/widgets/snack_bars.h"
#include "core/widgets/view_actions.h"
#include "l10n/texts.h"
#include "support/fake_platform.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlExpression>
#include <QSignalSpy>
#include <QtTest>

using namespace korvel;

namespace {
// Runs an expression as if it stood in the QML file that made the scope item, so it can use that
// file's ids and functions, such as dialog or choose(). The scope has to come from QML, since its
// context is looked up here.
QVariant evaluate(QQuickItem *scope, const QString &expression)
{
    QQmlExpression expr(qmlContext(scope), scope, expression);
    const QVariant value = expr.evaluate();
    // An error is just logged and the caller gets an invalid value, so a mistyped expression shows
    // up as a warning followed by a failing check in the test.
    if (expr.hasError())
        qWarning().noquote() << expr.error().toString();
    return value;
}

// A screen with the snack-bar host, a selection sheet, a confirmation dialog
// and a search field; answers land in properties.
const QByteArray widgetsView = R"(
import QtQuick
import QtQuick.Controls
import Korvel
Item {
    id: screen
    anchors.fill: parent
    property var answer: "none"
    property int answers: 0
    property var edits: []
    property int undos: 0

    function choose(selected) {
        sheet.showSelectionSheet("Appearance", [
            { value: "system", title: "System" },
            { value: "light", title: "Light", subtitle: "Always light" },
            { value: "dark", title: "Dark" }
        ], selected).then(value => { answer = value; answers++ })
    }
    function confirm(destructive) {
        dialog.ask({ title: "Delete everything?", message: "This cannot be undone.",
                     confirmText: "Delete", destructive: destructive,
                     iconSource: "qrc:/korvel/assets/icons/warning.svg" })
            .then(yes => { answer = yes; answers++ })
    }

    SearchField {
        id: search
        objectName: "search"
        width: 400
        hint: "Search"
        onEdited: text => { edits = edits.concat([text]) }
    }
    SelectionSheet { id: sheet }
    ConfirmationDialog { id: dialog; objectName: "confirmDialog" }
    SnackBarHost { anchors.fill: parent }
}
)";

// Spinners where screens put them: on the page, in a dialog, in a dialog
// that opens over it; and a menu, which covers nothing.
const QByteArray spinnersView = R"(
import QtQuick
import QtQuick.Controls
import Korvel
Item {
    anchors.fill: parent
    Item {
        objectName: "page"
        anchors.fill: parent
        Spinner { objectName: "pageSpinner" }
    }
    ModalDialog {
        objectName: "lower"
        title: "Lower"
        contentItem: Spinner { objectName: "lowerSpinner" }
    }
    ModalDialog {
        objectName: "upper"
        title: "Upper"
        contentItem: Spinner { objectName: "upperSpinner" }
    }
    Menu {
        objectName: "menu"
        MenuItem { text: "Item" }
    }
}
)";

// Everything the QML engine holds per window (snack bars, view actions).
template <class T>
T *singleton(QQmlEngine &engine, const char *name)
{
    // The engine keeps one instance per singleton type, so a test gets the same object that the
    // view in this engine uses. The name is looked up in version 1.0 of the module; callers check
    // the result for null.
    return engine.singletonInstance<T *>(qmlTypeId("Korvel", 1, 0, name));
}
} // namespace

class WidgetsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Some tests compare with English texts that the widgets supply themselves, such as "Cancel",
    // so the language is fixed before the first of them runs.
    void initTestCase() { Texts::instance()->setLanguage(QStringLiteral("en")); }

    void tooltipsNameTheirShortcut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        // The shortcut goes in brackets after the text. The last two rows are the exceptions:
        // without a text there is no tooltip even if there are keys, and without keys no empty
        // brackets are left behind.
        QTest::newRow("settings") << "Settings" << "Ctrl+," << "Settings (Ctrl+,)";
        QTest::newRow("back") << "Back" << "Esc" << "Back (Esc)";
        QTest::newRow("full screen") << "Full screen" << "F11" << "Full screen (F11)";
        QTest::newRow("no text, no tooltip") << "" << "Ctrl+F" << "";
        QTest::newRow("no keys") << "Add" << "" << "Add";
    }
    void tooltipsNameTheirShortcut()
    {
        QFETCH(QString, text);
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        QCOMPARE(ViewActions::withShortcut(text, keys), shown);
    }

    void snackBarReplacesTheOneOnShow()
    {
        SnackBars bars;
        int firstActions = 0;
        bars.show(QStringLiteral("Removed"), QStringLiteral("Undo"), [&firstActions] { ++firstActions; });
        QVERIFY(bars.isShowing());
        // A snack bar with an action has no time limit, as the user needs time to decide. The
        // plain one that replaces it below is timed.
        QVERIFY(!bars.isTimed());
        // Kept to show that a replacement gets a higher serial, which tells two snack bars apart
        // even when their texts are equal.
        const int firstSerial = bars.serial();

        bars.show(QStringLiteral("Copied"));
        QVERIFY(bars.isShowing());
        QCOMPARE(bars.message(), QStringLiteral("Copied"));
        QCOMPARE(bars.actionLabel(), QString());
        QVERIFY(bars.serial() > firstSerial);
        QVERIFY(bars.isTimed());
        // The replaced snack bar's action can no longer run.
        bars.triggerAction();
        QCOMPARE(firstActions, 0);
        // Triggering without an action leaves the snack bar up; one that has an action is closed
        // by it, as undoSnackBarStaysUntilDismissedOrUsed() shows.
        QVERIFY(bars.isShowing());
    }

    void snackBarWithoutActionTimesOut()
    {
        SnackBars bars;
        QElapsedTimer elapsed;
        // Started before show(), so the measured time can't come out shorter than the real display
        // time.
        elapsed.start();
        bars.show(QStringLiteral("Saved"));
        // The two extra seconds are for a slow machine. The check below guards the other end, with
        // 100 ms of slack for a timer that fires slightly early.
        QTRY_VERIFY_WITH_TIMEOUT(!bars.isShowing(), SnackBars::displayMilliseconds + 2000);
        QVERIFY(elapsed.elapsed() >= SnackBars::displayMilliseconds - 100);
    }

    void undoSnackBarStaysUntilDismissedOrUsed()
    {
        SnackBars bars;
        int undos = 0;
        bars.show(QStringLiteral("Removed"), QStringLiteral("Undo"), [&undos] { ++undos; });
        // qWait() keeps the event loop running past the normal display time, so a timer started by
        // mistake would get its chance to hide the snack bar.
        QTest::qWait(SnackBars::displayMilliseconds + 500);
        QVERIFY(bars.isShowing());

        // Dismissing closes the snack bar without running its action, so nothing is undone.
        bars.dismiss();
        QVERIFY(!bars.isShowing());
        QCOMPARE(undos, 0);

        bars.show(QStringLiteral("Removed"), QStringLiteral("Undo"), [&undos] { ++undos; });
        bars.triggerAction();
        QCOMPARE(undos, 1);
        QVERIFY(!bars.isShowing());
        // The action runs once at most: a second trigger, as from a quick double click, finds
        // nothing left to run.
        bars.triggerAction();
        QCOMPARE(undos, 1);
    }

    void snackBarHostShowsAndRunsTheAction()
    {
        test::InstalledSystemSettings desktop;
        // Set before the view is loaded, so that its items find motion reduced from the start and
        // the test doesn't depend on animations.
        desktop->setReducedMotion(true);
        test::QuickWindow view;
        QQuickItem *screen = view.load(widgetsView);
        QVERIFY(screen);
        // The action is a JavaScript function here, so this also covers the way from QML into
        // SnackBars and back into the view's undos property.
        evaluate(screen, QStringLiteral("SnackBars.show('Title removed', 'Undo', () => undos++)"));
        QQuickItem *bar = view.findItem(QStringLiteral("snackBar"));
        QVERIFY(bar);
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(view.findItem(QStringLiteral("snackBarMessage"))->property("text").toString(),
                 QStringLiteral("Title removed"));
        QQuickItem *action = view.findItem(QStringLiteral("snackBarAction"));
        QVERIFY(action->isVisible());
        QVERIFY(view.click(action));
        // The action has run by the time click() returns, whereas hiding the bar may take longer
        // and is waited for.
        QCOMPARE(screen->property("undos").toInt(), 1);
        QTRY_VERIFY(!bar->isVisible());
    }

    void copyTwiceShowsOnlyTheSecond()
    {
        test::QuickWindow view;
        QQuickItem *screen = view.load(widgetsView);
        QVERIFY(screen);
        // Taken from the engine, not built here, so that the two are connected as they are for the
        // view.
        auto *actions = singleton<ViewActions>(view.engine(), "ViewActions");
        auto *bars = singleton<SnackBars>(view.engine(), "SnackBars");
        QVERIFY(actions && bars);
        // Both copies run without the event loop in between, so the short gap can't be seen from
        // outside and is counted by signals: first shown, first hidden, second shown make the
        // three expected below.
        QSignalSpy changes(bars, &SnackBars::currentChanged);
        actions->copyToClipboard(QStringLiteral("https://a.example/1"), QStringLiteral("First copied"));
        actions->copyToClipboard(QStringLiteral("https://a.example/2"), QStringLiteral("Link copied"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://a.example/2"));
        QVERIFY(bars->isShowing());
        QCOMPARE(bars->message(), QStringLiteral("Link copied"));
        // The first was hidden before the second came.
        QVERIFY(changes.count() >= 3);
    }

    void openLink_data()
    {
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("throws");
        QTest::addColumn<bool>("snackBar");
        // Both ways to fail, a false result and an exception, must end in the same message to the
        // user; success stays silent.
        QTest::newRow("opened") << true << false << false;
        QTest::newRow("no application") << false << false << true;
        QTest::newRow("platform error") << false << true << true;
    }

    void openLink()
    {
        QFETCH(bool, opens);
        QFETCH(bool, throws);
        QFETCH(bool, snackBar);
        // Plays the platform's link handling with a result chosen by the row. It notes the address
        // before it throws or returns, so the attempt is on record in the failing rows too.
        class Opener final : public UrlOpener {
        public:
            bool open(const QUrl &url) override
            {
                opened << url;
                if (throws)
                    throw std::runtime_error("no handler");
                return opens;
            }
            QList<QUrl> opened;
            bool opens = true;
            bool throws = false;
        };
        // The test keeps its own share of the opener, so the recorded addresses can still be read
        // after it has been uninstalled.
        auto opener = std::make_shared<Opener>();
        opener->opens = opens;
        opener->throws = throws;
        // Installed through a static function and therefore in force beyond this test, not just
        // for the ViewActions object below.
        ViewActions::installUrlOpener(opener);
        SnackBars bars;
        ViewActions actions(&bars);
        const QUrl link(QStringLiteral("https://korvel.example/privacy/"));
        actions.openLink(link);
        // Uninstalled before the checks: a failing QCOMPARE returns from the function at once and
        // would leave the opener in place for later tests.
        ViewActions::installUrlOpener(nullptr);
        QCOMPARE(opener->opened, QList<QUrl>{link});
        QCOMPARE(bars.isShowing(), snackBar);
        if (snackBar)
            QCOMPARE(bars.message(), QStringLiteral("Couldn’t open the link."));
    }

    void selectionSheet()
    {
        test::InstalledSystemSettings desktop;
        desktop->setReducedMotion(true);
        // The window is high enough for the sheet to leave its top free; the tap at (400, 20)
        // below relies on that to land outside.
        test::QuickWindow view(800, 700);
        QQuickItem *screen = view.load(widgetsView);
        QVERIFY(screen);

        // The selected row is shown chosen; choosing a row answers its value.
        evaluate(screen, QStringLiteral("choose('dark')"));
        // Rows are named by their position in the list passed to choose(): option0 is system,
        // option1 light and option2 dark.
        QTRY_VERIFY(view.findItem(QStringLiteral("option1")));
        QTRY_VERIFY(view.findItem(QStringLiteral("option2"))->property("chosen").toBool());
        QVERIFY(!view.findItem(QStringLiteral("option0"))->property("chosen").toBool());
        QVERIFY(view.click(view.findItem(QStringLiteral("option1"))));
        // The answer comes through a promise, so the test waits for the counter. The counter also
        // tells a new answer from an old one with the same value, as with the two undefined
        // answers below.
        QTRY_COMPARE(screen->property("answers").toInt(), 1);
        QCOMPARE(screen->property("answer").toString(), QStringLiteral("light"));

        // Tapping outside answers none.
        evaluate(screen, QStringLiteral("choose('light')"));
        // In the first call option2 was chosen, so option1 being chosen shows that the rows now
        // belong to this call.
        QTRY_VERIFY(view.findItem(QStringLiteral("option1"))->property("chosen").toBool());
        QTRY_VERIFY(view.findItem(QStringLiteral("option0"))->isVisible());
        view.clickAt(QPointF(400, 20));
        QTRY_COMPARE(screen->property("answers").toInt(), 2);
        // Compared inside QML, because undefined arrives in C++ as an invalid QVariant and could
        // no longer be told from other missing values.
        QVERIFY(evaluate(screen, QStringLiteral("answer === undefined")).toBool());

        // So does Escape.
        evaluate(screen, QStringLiteral("choose('light')"));
        QTRY_VERIFY(view.findItem(QStringLiteral("option0"))->isVisible());
        QTest::keyClick(&view.window(), Qt::Key_Escape);
        QTRY_COMPARE(screen->property("answers").toInt(), 3);
        QVERIFY(evaluate(screen, QStringLiteral("answer === undefined")).toBool());
    }

    void confirmation_data()
    {
        // Either the object name of a button to click, or one of the words "outside" and "escape",
        // which the test handles itself.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("yes");
        QTest::newRow("confirming button") << "confirmAccept" << true;
        QTest::newRow("cancel") << "confirmCancel" << false;
        QTest::newRow("outside") << "outside" << false;
        QTest::newRow("escape") << "escape" << false;
    }

    void confirmation()
    {
        QFETCH(QString, how);
        QFETCH(bool, yes);
        test::InstalledSystemSettings desktop;
        desktop->setReducedMotion(true);
        test::QuickWindow view;
        QQuickItem *screen = view.load(widgetsView);
        QVERIFY(screen);
        evaluate(screen, QStringLiteral("confirm(false)"));
        // The button doesn't exist until the dialog has built its content, so the condition tests
        // for null before it asks for visibility.
        QTRY_VERIFY(view.findItem(QStringLiteral("confirmAccept")) && view.findItem(QStringLiteral("confirmAccept"))->isVisible());
        // confirm() passes no text for this button, so the label is the dialog's own default in
        // the language set at the start.
        QCOMPARE(view.findItem(QStringLiteral("confirmCancel"))->property("text").toString(), QStringLiteral("Cancel"));
        if (how == QLatin1String("outside"))
            view.clickAt(QPointF(10, 10));
        else if (how == QLatin1String("escape"))
            QTest::keyClick(&view.window(), Qt::Key_Escape);
        else
            QVERIFY(view.click(view.findItem(how)));
        QTRY_COMPARE(screen->property("answers").toInt(), 1);
        QCOMPARE(screen->property("answer").toBool(), yes);
        // toBool() also turns an undefined answer into false, so the type is checked as well:
        // refusing must answer a real false, unlike the selection sheet, which answers undefined.
        QCOMPARE(screen->property("answer").typeId(), QMetaType::Bool);
    }

    void destructiveConfirmationUsesTheErrorColour()
    {
        test::QuickWindow view;
        QQuickItem *screen = view.load(widgetsView);
        QVERIFY(screen);
        evaluate(screen, QStringLiteral("confirm(true)"));
        QTRY_VERIFY(view.findItem(QStringLiteral("dialogTitle")));
        // The colour is read from the theme instead of written here, so the test checks which role
        // is used and not its exact shade.
        const QColor error = evaluate(screen, QStringLiteral("Theme.error")).value<QColor>();
        QCOMPARE(view.findItem(QStringLiteral("dialogTitle"))->property("color").value<QColor>(), error);
        QCOMPARE(view.findItem(QStringLiteral("dialogIcon"))->property("color").value<QColor>(), error);
        QCOMPARE(view.findItem(QStringLiteral("confirmAccept"))->property("fill").value<QColor>(), error);

        // The dialog follows the appearance while it is open.
        evaluate(screen, QStringLiteral("Theme.dark = true"));
        const QColor darkError = evaluate(screen, QStringLiteral("Theme.error")).value<QColor>();
        // Without this the next comparison would prove nothing, since a title that kept its old
        // colour would pass too.
        QVERIFY(darkError != error);
        QCOMPARE(view.findItem(QStringLiteral("dialogTitle"))->property("color").value<QColor>(), darkError);
        // The style's own theme has to change along with the colours, or the controls inside the
        // open dialog would still be drawn for light.
        QVERIFY(evaluate(view.findItem(QStringLiteral("dialogTitle")), QStringLiteral("Material.theme === Material.Dark")).toBool());
        // Back to light before the last check, which compares with the light error colour; in dark
        // it would pass whatever colour the title took.
        evaluate(screen, QStringLiteral("Theme.dark = false"));

        // The flag is cleared by hand, to show that the title's colour goes back with it and isn't
        // fixed by the first use.
        evaluate(screen, QStringLiteral("dialog.close(); dialog.destructive = false"));
        QVERIFY(view.findItem(QStringLiteral("dialogTitle"))->property("color").value<QColor>() != error);
    }

    // The style upper-cases labels unless told once for the whole process;
    // popups take their font from the style, not from the view they open in.
    void buttonsKeepTheCaseOfTheirTexts()
    {
        test::QuickWindow view;
        // This view leaves out the Korvel import, so the letter case can't come from one of its
        // components and has to be set for the process.
        QQuickItem *screen = view.load(R"(
import QtQuick
import QtQuick.Controls
Item {
    anchors.fill: parent
    Button { objectName: "plain"; text: "Reset filters" }
    ToolButton { objectName: "tool"; text: "Show more"; y: 60 }
    TabBar { y: 120; TabButton { objectName: "tab"; text: "Details" } }
    Dialog {
        id: dialog
        parent: Overlay.overlay
        standardButtons: Dialog.Ok
        Button { objectName: "inPopup"; text: "Details" }
    }
    Component.onCompleted: dialog.open()
}
)");
        QVERIFY(screen);
        // The dialog opens when the view is complete; its content is looked up again until it is
        // there and visible.
        QTRY_VERIFY(view.findItem(QStringLiteral("inPopup")) && view.findItem(QStringLiteral("inPopup"))->isVisible());
        for (const char *name : {"plain", "tool", "tab", "inPopup"}) {
            const QFont font = view.findItem(QString::fromLatin1(name))->property("font").value<QFont>();
            // The name goes along as the message, as a failure inside the loop would otherwise not
            // say which button it was.
            QVERIFY2(font.capitalization() == QFont::MixedCase, name);
        }
        // The standard buttons of a dialog too.
        QCOMPARE(evaluate(screen, QStringLiteral("dialog.standardButton(Dialog.Ok).font.capitalization")).toInt(),
                 int(QFont::MixedCase));
    }

    // A spinner shows and turns only where it can be seen: not on a hidden
    // page, not under a modal dialog (also one over the dialog it is in); a
    // menu hides nothing.
    void spinnersTurnOnlyWhenSeen()
    {
        test::InstalledSystemSettings desktop;
        desktop->setReducedMotion(true);
        test::QuickWindow view;
        QVERIFY(view.load(spinnersView));
        // "turning" (shown and turning), "hidden", or what else it does.
        const auto state = [&view](const char *name) {
            QQuickItem *spinner = view.findItem(QString::fromLatin1(name));
            if (!spinner)
                return QStringLiteral("missing");
            const bool running = spinner->property("running").toBool();
            // Running and visible have to agree. The two mixed cases get names of their own, so a
            // failed comparison prints what the spinner was doing.
            if (running == spinner->isVisible())
                return running ? QStringLiteral("turning") : QStringLiteral("hidden");
            return running ? QStringLiteral("turning unseen") : QStringLiteral("shown still");
        };
        const QString turning = QStringLiteral("turning");
        const QString hidden = QStringLiteral("hidden");
        const auto call = [&view](const char *name, const char *method) {
            // Looked up with find() and not findItem(), because dialogs and menus are objects in
            // Qt Quick Controls but not items.
            QMetaObject::invokeMethod(view.find(QString::fromLatin1(name)), method);
        };
        QCOMPARE(state("pageSpinner"), turning);
        QCOMPARE(state("lowerSpinner"), hidden);

        call("menu", "open");
        // Waits until the menu is fully open, so the spinner isn't checked too early, while
        // nothing could have covered it yet.
        QTRY_VERIFY(view.find(QStringLiteral("menu"))->property("opened").toBool());
        QCOMPARE(state("pageSpinner"), turning);
        call("menu", "close");
        QTRY_VERIFY(!view.find(QStringLiteral("menu"))->property("visible").toBool());

        call("lower", "open");
        QTRY_COMPARE(state("lowerSpinner"), turning);
        QCOMPARE(state("pageSpinner"), hidden);
        // The upper dialog now covers both the page and the lower dialog, so just its own spinner
        // may turn.
        call("upper", "open");
        QTRY_COMPARE(state("upperSpinner"), turning);
        QCOMPARE(state("lowerSpinner"), hidden);
        QCOMPARE(state("pageSpinner"), hidden);
        // Closing takes away one layer: the lower spinner turns again, while the page stays
        // covered by the lower dialog.
        call("upper", "close");
        QTRY_COMPARE(state("lowerSpinner"), turning);
        QCOMPARE(state("upperSpinner"), hidden);
        QCOMPARE(state("pageSpinner"), hidden);
        call("lower", "close");
        QTRY_COMPARE(state("pageSpinner"), turning);
        QCOMPARE(state("lowerSpinner"), hidden);

        // Hidden with its page; nothing to wait for.
        view.findItem(QStringLiteral("page"))->setVisible(false);
        // An item's visibility passes to its children within the call, so a plain comparison is
        // enough here.
        QCOMPARE(state("pageSpinner"), hidden);
        view.findItem(QStringLiteral("page"))->setVisible(true);
        QCOMPARE(state("pageSpinner"), turning);
        // The spinner's own switch stops it even where it could be seen.
        view.findItem(QStringLiteral("pageSpinner"))->setProperty("active", false);
        QCOMPARE(state("pageSpinner"), hidden);

        // One shown for a frame only leaves nothing drawing: the window rests.
        QQuickWindow *window = &view.window();
        QSignalSpy frames(window, &QQuickWindow::frameSwapped);
        view.findItem(QStringLiteral("pageSpinner"))->setProperty("active", true);
        // Makes sure that a frame with the spinner was really drawn before it is switched off;
        // otherwise the rest below could come from its never having started.
        QVERIFY(frames.wait(5000));
        view.findItem(QStringLiteral("pageSpinner"))->setProperty("active", false);
        QElapsedTimer quiet;
        quiet.start();
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&quiet] { quiet.restart(); });
        // Each frame sets the stopwatch back to zero, so it reaches 500 ms only after half a
        // second without drawing. An animation left running would keep it low until the ten
        // seconds are over.
        QTRY_VERIFY_WITH_TIMEOUT(quiet.elapsed() >= 500, 10000);
    }

    void searchField()
    {
        test::QuickWindow view;
        QQuickItem *screen = view.load(widgetsView);
        QVERIFY(screen);
        QQuickItem *search = view.findItem(QStringLiteral("search"));
        QQuickItem *clear = view.findItem(QStringLiteral("clearSearch"));
        QVERIFY(search && clear);
        QVERIFY(!clear->isVisible());

        // Filled from outside: the clear button shows at once, no edit is reported.
        search->setProperty("text", QStringLiteral("dune"));
        QVERIFY(clear->isVisible());
        QCOMPARE(screen->property("edits").toStringList(), QStringList());

        QVERIFY(view.click(clear));
        // Clearing by the button counts as an edit by the user and is reported once, with an empty
        // text, unlike the text set from outside above.
        QCOMPARE(screen->property("edits").toStringList(), QStringList{QString()});
        QCOMPARE(search->property("text").toString(), QString());
        QVERIFY(!clear->isVisible());

        // Typing reports every change.
        search->property("input").value<QQuickItem *>()->forceActiveFocus();
        QTest::keyClick(&view.window(), Qt::Key_A);
        QTest::keyClick(&view.window(), Qt::Key_B);
        // The list still starts with the empty text from the clear button; then each key adds the
        // whole text so far, not just the new letter.
        QCOMPARE(screen->property("edits").toStringList(), (QStringList{QString(), "a", "ab"}));
        QVERIFY(clear->isVisible());
    }
};

// A GUI application is needed here for the windows and the clipboard.
QTEST_MAIN(WidgetsTest)
#include "tst_widgets.moc"
