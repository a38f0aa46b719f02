// The settings screen as a person uses it: its sections, the sheets and
// dialogs and what they change, the credential dialog, backups with their
// messages, and the two questions of the data wipe.
// moc stumbles over the standard library's concepts header.
#ifndef Q_MOC_RUN
#include "settings_page_fixture.h"
#include "app/theme.h"
#include "core/async/task.h"
#include "signed_in_sync.h"

#include "core/storage/storage_failure.h"
#include "features/backup/data/dialog_backup_file_gateway.h"
#include "features/backup/data/library_backup_codec.h"
#include "features/settings/presentation/settings_screen.h"
#include "l10n/texts.h"
#endif

#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>
#include <cmath>

using namespace korvel;
using namespace korvel::test;

namespace {

// A Qt message handler is a plain function without a user pointer, so the list it fills has to be
// reachable from here. Null outside a capture.
QStringList *capturedLog = nullptr;

// Keeps the bare text and drops type and context. Nothing is passed on to the handler installed
// before, so messages caught here do not show up in the test's own output.
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (capturedLog)
        *capturedLog << message;
}

// A null object gives an invalid colour, which equals no valid theme colour, so a comparison for
// equality fails instead of crashing.
QColor colourOf(QObject *object, const char *property)
{
    return object ? object->property(property).value<QColor>() : QColor();
}

// The subtitle label of a settings row.
QObject *subtitleOf(SettingsWindow &screen, const QString &tile)
{
    // The label is searched for below the row at any depth, because each row has one by the same
    // name. A missing row gives null, as a missing label does.
    QQuickItem *row = screen.item(tile);
    return row ? row->findChild<QObject *>(QStringLiteral("tileSubtitle")) : nullptr;
}

// Presses Tab until `name` has the keyboard focus; false when it never does.
bool tabTo(SettingsWindow &screen, const QString &name)
{
    // The focus is checked before each press, so a control that already has it costs no key. Tab
    // wraps round at the end of the screen, so a control before the current one is reached too;
    // the limit of 30 ends the search when the name is missing or cannot take the focus.
    for (int press = 0; press < 30; ++press) {
        QQuickItem *target = screen.item(name);
        if (target && target->hasActiveFocus())
            return true;
        screen.pressKey(Qt::Key_Tab);
    }
    return false;
}

// A library with one title: an import asks whether to merge or replace.
void seedOneTitle(SettingsRegistry &registry)
{
    // Waited for, so that the title is stored before the caller opens the screen or starts an
    // import.
    await(registry.library->save(
        MediaItem{QStringLiteral("a"), MediaType::movie, QStringLiteral("A"), instantFromMillis(1), instantFromMillis(1)}));
}

// The object name of the control with the keyboard focus, or of the
// nearest named item above it.
QString focusedName(SettingsWindow &screen)
{
    // The focus may sit on an unnamed inner item of a control, so the walk goes up through the
    // parents to the first name. Used as the message of failed focus checks, where it tells which
    // control had the keyboard instead.
    QQuickItem *focused = screen.window->activeFocusItem();
    while (focused && focused->objectName().isEmpty())
        focused = focused->parentItem();
    return focused ? focused->objectName() : QStringLiteral("<none>");
}

// Whether `row` lies wholly in the visible part of the screen's list.
bool inView(SettingsWindow &screen, QQuickItem *row)
{
    QQuickItem *list = screen.item(QStringLiteral("settingsList"));
    if (!list || !row)
        return false;
    // Mapped into the list's own coordinates, the box already includes the scroll position. In a
    // list 300 high, a row 56 high whose top maps to 250 ends at 306 and counts as out of view,
    // though most of it shows. Only the vertical edges are compared.
    const QRectF box = row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height()));
    return box.top() >= 0 && box.bottom() <= list->height();
}

// False as well for a null row and for one without a ring. isVisible() also takes hidden parents
// into account, so a ring inside a hidden row does not count.
bool ringShown(QQuickItem *row)
{
    auto *ring = row ? row->findChild<QQuickItem *>(QStringLiteral("tileFocusRing")) : nullptr;
    return ring && ring->isVisible();
}

} // namespace

// QtTest runs each private slot as a test, once per row where a slot of the same name ending in
// _data supplies rows. The tests create the registry before the window, because the screen takes
// its state holders from there, and locals are destroyed in reverse, so the window goes first.
// QTRY_ checks keep the event loop running until the condition holds; the plain ones look once.
class SettingsPageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test and every data row. The language belongs to the whole process, so it
    // is reset here in case an earlier test changed it, and QtTest drops the fail-on-warning
    // patterns after each test, so they are set again.
    void init()
    {
        Texts::instance()->setLanguage(QStringLiteral("en"));
        // A script error in the screen is a failure, not noise.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("\\.qml:\\d+")));
    }

    void showsItsSectionsInOrder()
    {
        SettingsRegistry registry;
        SettingsWindow screen;
        QVERIFY(screen.open());
        // Without sync the list begins with "General".
        QQuickItem *general = screen.item(QStringLiteral("generalHeader"));
        // The heading is dereferenced below, so its existence is checked in the same step.
        QVERIFY(general && general->isVisible());
        QCOMPARE(general->property("text").toString(), QStringLiteral("General"));
        QVERIFY(!screen.visible(QStringLiteral("syncHeader")));
        QVERIFY(!screen.visible(QStringLiteral("syncSettingsTile")));
        // The hidden sync rows may stand before "General" among the children, so the first visible
        // child is looked for rather than the first one.
        QQuickItem *first = nullptr;
        for (QQuickItem *child : general->parentItem()->childItems()) {
            if (child->isVisible()) {
                first = child;
                break;
            }
        }
        QCOMPARE(first, general);
        QCOMPARE(screen.text(QStringLiteral("searchHeader")), QStringLiteral("Search"));
        QCOMPARE(screen.text(QStringLiteral("dataHeader")), QStringLiteral("Data"));
        // Nothing has been chosen in this fresh registry, so the subtitles show the defaults.
        // Where a setting follows the system, the brackets name what that comes to here.
        QCOMPARE(screen.item(QStringLiteral("languageTile"))->property("subtitle").toString(),
                 QStringLiteral("System language (English)"));
        QCOMPARE(screen.item(QStringLiteral("themeTile"))->property("subtitle").toString(), QStringLiteral("System (Light)"));
        QCOMPARE(screen.item(QStringLiteral("titleBarTile"))->property("subtitle").toString(), QStringLiteral("Korvel"));
        QCOMPARE(screen.item(QStringLiteral("searchProviderTile"))->property("subtitle").toString(),
                 QStringLiteral("TMDB via Korvel"));
        // Both rows depend on another choice: the key's row on TMDB as the source, the row for the
        // start of the dark time on the scheduled theme. Neither is the default.
        QVERIFY(!screen.visible(QStringLiteral("apiKeyTile")));
        QVERIFY(!screen.visible(QStringLiteral("darkFromTile")));
        QCOMPARE(screen.item(QStringLiteral("wipeTile"))->property("title").toString(), QStringLiteral("Delete all data"));
        QCOMPARE(screen.text(QStringLiteral("infoHeader")), QStringLiteral("About"));
        QCOMPARE(screen.item(QStringLiteral("tourTile"))->property("title").toString(), QStringLiteral("App tour"));
        QCOMPARE(screen.item(QStringLiteral("aboutTile"))->property("title").toString(), QStringLiteral("About Korvel"));
        // The back button returns to the screen below.
        QVERIFY(screen.click(QStringLiteral("settingsBack")));
        // The depth counts the navigator's empty first screen: 2 is the open settings screen, 1
        // means it has been left.
        QTRY_COMPARE(screen.depth(), 1);
    }

    // Tab alone reaches every row in the order shown, each with its ring
    // and scrolled into view; Shift+Tab goes back the same way.
    void tabReachesEveryRowInOrder()
    {
        SettingsRegistry registry;
        // Too low for all the rows at once, so the later checks that a row is in view can hold
        // only if the list scrolls along with the focus.
        SettingsWindow screen(600, 420);
        QVERIFY(screen.open());
        const QStringList rows{QStringLiteral("languageTile"), QStringLiteral("themeTile"),
                               QStringLiteral("titleBarTile"), QStringLiteral("searchProviderTile"),
                               QStringLiteral("exportTile"), QStringLiteral("importTile"),
                               QStringLiteral("wipeTile"), QStringLiteral("tourTile"), QStringLiteral("aboutTile")};
        // The first Tab goes to the back button above the list; the rows follow it.
        screen.pressKey(Qt::Key_Tab);
        QTRY_VERIFY(screen.item(QStringLiteral("settingsBack"))->hasActiveFocus());
        for (const QString &name : rows) {
            screen.pressKey(Qt::Key_Tab);
            QQuickItem *row = screen.item(name);
            QTRY_VERIFY2(row->hasActiveFocus(), qPrintable(name));
            QVERIFY2(ringShown(row), qPrintable(name));
            // Waited for, unlike the ring, because the list may still be scrolling when the row
            // already has the focus.
            QTRY_VERIFY2(inView(screen, row), qPrintable(name));
        }
        // Round again to the top.
        screen.pressKey(Qt::Key_Tab);
        QTRY_VERIFY(screen.item(QStringLiteral("settingsBack"))->hasActiveFocus());
        screen.pressKey(Qt::Key_Tab, Qt::ShiftModifier);
        // Going backwards from the back button wraps round to the last row.
        QTRY_VERIFY(screen.item(rows.last())->hasActiveFocus());
        // The last of the nine rows, index 8, was checked just above, so the way back runs from
        // index 7 to 0. qsizetype is signed, which lets the loop end at -1.
        for (qsizetype index = rows.size() - 2; index >= 0; --index) {
            screen.pressKey(Qt::Key_Tab, Qt::ShiftModifier);
            QQuickItem *row = screen.item(rows.at(index));
            QTRY_VERIFY2(row->hasActiveFocus(), qPrintable(rows.at(index)));
            QVERIFY2(ringShown(row), qPrintable(rows.at(index)));
            QTRY_VERIFY2(inView(screen, row), qPrintable(rows.at(index)));
        }
        // A click opens a row without the ring.
        QVERIFY(screen.click(QStringLiteral("themeTile")));
        QVERIFY(screen.visible(QStringLiteral("settingsSheet")));
        screen.pressKey(Qt::Key_Escape);
        QTRY_VERIFY(!screen.visible(QStringLiteral("settingsSheet")));
        // Closing the sheet must not make the ring appear either, since the row was opened by
        // mouse.
        QVERIFY(!ringShown(screen.item(QStringLiteral("themeTile"))));
    }

    // Enter and Space open a row reached by Tab, as a click does.
    void enterAndSpaceOpenTheRow_data()
    {
        // `opens` is the object name of what should appear over the screen, and `depth` the number
        // of screens afterwards. Sheets and dialogs lie over the settings screen without adding to
        // the navigator, so their rows expect 2.
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("opens");
        QTest::addColumn<int>("depth");
        // Key_Return is the main Enter key and Key_Enter the one on the keypad; Qt reports them as
        // different keys, so both occur in the rows. They go through an int column and are cast
        // back before the press.
        QTest::newRow("language by Enter") << "languageTile" << int(Qt::Key_Return) << "settingsSheet" << 2;
        QTest::newRow("appearance by Space") << "themeTile" << int(Qt::Key_Space) << "settingsSheet" << 2;
        QTest::newRow("title bar by Enter") << "titleBarTile" << int(Qt::Key_Enter) << "settingsSheet" << 2;
        QTest::newRow("search source by Space") << "searchProviderTile" << int(Qt::Key_Space) << "settingsSheet" << 2;
        QTest::newRow("import by Enter") << "importTile" << int(Qt::Key_Return) << "importModeDialog" << 2;
        QTest::newRow("wipe by Space") << "wipeTile" << int(Qt::Key_Space) << "wipeDialog" << 2;
        // The tour opens nothing here but leaves the screen, hence the empty name and the depth of
        // 1.
        QTest::newRow("tour by Enter") << "tourTile" << int(Qt::Key_Return) << QString() << 1;
    }

    void enterAndSpaceOpenTheRow()
    {
        QFETCH(QString, row);
        QFETCH(int, key);
        QFETCH(QString, opens);
        QFETCH(int, depth);
        SettingsRegistry registry;
        // With an empty library the import row would go straight to the file dialog, and the mode
        // question its data row expects would not come.
        seedOneTitle(registry);
        SettingsWindow screen;
        QVERIFY(screen.open());
        QVERIFY(tabTo(screen, row));
        screen.pressKey(Qt::Key(key));
        if (!opens.isEmpty())
            QTRY_VERIFY(screen.visible(opens));
        QTRY_COMPARE(screen.depth(), depth);
        // After the tour the row is gone along with its screen, so there is no focus to come back
        // to.
        if (opens.isEmpty())
            return;
        // Closed again, the keyboard is back on the row, ring and all.
        screen.pressKey(Qt::Key_Escape);
        QTRY_VERIFY(!screen.visible(opens));
        QTRY_VERIFY(screen.item(row)->hasActiveFocus());
        QVERIFY(ringShown(screen.item(row)));
    }

    // The screen without a mouse: a language chosen in its sheet, an export,
    // an import and the data wipe through both its questions.
    void usedByTabAndEnterAlone()
    {
        SettingsRegistry registry;
        seedOneTitle(registry);
        SettingsWindow screen;
        QVERIFY(screen.open());

        QVERIFY(tabTo(screen, QStringLiteral("languageTile")));
        screen.pressKey(Qt::Key_Return);
        QTRY_VERIFY(screen.visible(QStringLiteral("settingsSheet")));
        // The sheet takes the focus after it has become visible. An arrow pressed earlier could
        // still go to the list below it.
        QTRY_VERIFY(screen.item(QStringLiteral("option0"))->hasActiveFocus());
        // One step down from the first option, the system language, is German.
        screen.pressKey(Qt::Key_Down);
        screen.pressKey(Qt::Key_Return);
        QTRY_COMPARE(registry.settings->state().language, AppLanguage::german);
        QTRY_VERIFY(!screen.visible(QStringLiteral("settingsSheet")));
        // Wait for the focus to return before going on, so that the next Tab starts from the row
        // and not from the closing sheet.
        QTRY_VERIFY(screen.item(QStringLiteral("languageTile"))->hasActiveFocus());

        QVERIFY(tabTo(screen, QStringLiteral("exportTile")));
        screen.pressKey(Qt::Key_Return);
        QTRY_COMPARE(registry.files->savedNames.size(), 1);

        // Set before the row is pressed, because the fake dialog answers with it as soon as it is
        // asked. The backup is empty, and merging it leaves the seeded title alone, so the library
        // still has something in it for the wipe.
        registry.files->pickAnswer = LibraryBackupCodec::encode({}, instantFromMillis(1), {});
        QVERIFY(tabTo(screen, QStringLiteral("importTile")));
        screen.pressKey(Qt::Key_Return);
        QTRY_VERIFY(screen.visible(QStringLiteral("importModeDialog")));
        QVERIFY(tabTo(screen, QStringLiteral("importModeMerge")));
        screen.pressKey(Qt::Key_Return);
        QTRY_COMPARE(registry.files->pickTitles.size(), 1);
        // The wipe row lies below this dialog, so Tab can reach it only once the dialog has gone.
        QTRY_VERIFY(!screen.visible(QStringLiteral("importModeDialog")));

        QVERIFY(tabTo(screen, QStringLiteral("wipeTile")));
        screen.pressKey(Qt::Key_Return);
        QTRY_VERIFY(screen.visible(QStringLiteral("wipeDialog")));
        QVERIFY(tabTo(screen, QStringLiteral("wipeContinue")));
        screen.pressKey(Qt::Key_Return);
        QTRY_VERIFY(screen.visible(QStringLiteral("wipeConfirmDialog")));
        // Typing goes to whatever has the focus, so the field must have taken it first.
        QTRY_VERIFY(screen.item(QStringLiteral("wipeConfirmField"))->hasActiveFocus());
        // Still the English word, although German was chosen above: that step changed the setting,
        // while the texts of the test were set to English in init().
        screen.type(QStringLiteral("DELETE"));
        screen.pressKey(Qt::Key_Return);
        QTRY_COMPARE(*registry.wipes, 1);
    }

    // While the export's file dialog is open nothing turns below it: neither
    // the row's progress circle nor the one of the wipe question it may have
    // been started from. The window draws no frame while nothing moves.
    void anOpenFileDialogDrawsNothingBelowIt_data()
    {
        // The export can be started from two places, each with a progress circle of its own, and
        // the circle of the row is checked in both cases.
        QTest::addColumn<bool>("fromWipeQuestion");
        QTest::newRow("export row") << false;
        QTest::newRow("export in the wipe question") << true;
    }

    void anOpenFileDialogDrawsNothingBelowIt()
    {
        QFETCH(bool, fromWipeQuestion);
        QTemporaryDir home;
        // This test opens a real file dialog, so it gets a temporary home with a Documents folder
        // and does not depend on the files of whoever runs it.
        HomeFolder homeFolder(home.path());
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Documents")));
        SettingsRegistry registry;
        SettingsWindow screen;
        QQuickWindow *window = screen.window.get();
        // The dialog needs a window to open in, so the window is created first and the gateway put
        // in place before open(). The lambda holds a bare pointer, and `screen` is destroyed
        // before `registry`, so the gateway may be called only while the window is there.
        registry.dialogs = std::make_shared<DialogBackupFileGateway>([window] { return window; });
        QVERIFY(screen.open());
        if (fromWipeQuestion) {
            QVERIFY(screen.click(QStringLiteral("wipeTile")));
            QVERIFY(screen.click(QStringLiteral("wipeExport")));
        } else {
            QVERIFY(screen.click(QStringLiteral("exportTile")));
        }
        // The dialog's object may not exist right after the click, so existence and the end of its
        // opening are waited for together.
        QTRY_VERIFY(screen.find(QStringLiteral("fileChooserDialog"))
                    && screen.find(QStringLiteral("fileChooserDialog"))->property("opened").toBool());
        // Waiting below, neither shown nor turning.
        QQuickItem *row = screen.item(QStringLiteral("exportTile"));
        // Found although it is hidden: the search goes by name and does not look at visibility.
        QQuickItem *rowSpinner = row->findChild<QQuickItem *>(QStringLiteral("tileBusy"));
        QVERIFY(rowSpinner);
        // The export is still running, so the row stays busy all the time. What has to stop is
        // only the drawing: the circle must be hidden and its animation off, as a hidden but
        // running animation is work for nothing.
        QVERIFY(row->property("busy").toBool());
        QTRY_VERIFY(!rowSpinner->isVisible());
        QVERIFY(!rowSpinner->property("running").toBool());
        // Looked up in both cases but used only when the export was started from the question,
        // since without the open dialog it need not exist.
        QQuickItem *questionSpinner = screen.item(QStringLiteral("wipeExportBusy"));
        if (fromWipeQuestion) {
            QVERIFY(screen.visible(QStringLiteral("wipeDialog")));
            QVERIFY(questionSpinner->property("active").toBool());
            QTRY_VERIFY(!questionSpinner->isVisible());
            QVERIFY(!questionSpinner->property("running").toBool());
        }
        // Once the dialog has settled the window rests: a turning circle
        // draws every frame, the name field's cursor only as it blinks.
        int frames = 0;
        // Started before the first frame is counted, so elapsed() is valid even when no frame
        // comes at all.
        QElapsedTimer quiet;
        quiet.start();
        // frameSwapped can come from the render thread. With the window as context the lambda runs
        // in the window's own thread, so the counter and the timer need no lock.
        const QMetaObject::Connection counting = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
            ++frames;
            quiet.restart();
        });
        // Every frame restarts the timer, so this passes only after 400 ms without one, when the
        // opening animation is over. With a circle still turning the gap would not come, and the
        // check would fail after 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(quiet.elapsed() >= 400, 20000);
        // The frames of the opening were counted too and must not go into the measurement.
        frames = 0;
        QElapsedTimer measured;
        measured.start();
        // Waits through QTRY_ instead of sleeping, because the frame signals arrive through the
        // event loop and would not be counted while it stands still.
        QTRY_VERIFY_WITH_TIMEOUT(measured.elapsed() >= 2000, 10000);
        // The lambda refers to `frames` and `quiet`, which are destroyed before the window, so it
        // must not stay connected.
        QObject::disconnect(counting);
        qInfo() << "frames in two seconds with the dialog open:" << frames;
        // Eight frames in two seconds leave room for a blinking cursor. A turning circle on a 60
        // Hz display would come to about 120.
        QVERIFY2(frames <= 8, qPrintable(QString::number(frames)));

        // Cancelled: back to the screen, nothing waits any more.
        screen.pressKey(Qt::Key_Escape);
        // Escape closes only the file dialog. The settings screen stays, so the pointers taken
        // above can still be used.
        QTRY_VERIFY(!row->property("busy").toBool());
        QVERIFY(!rowSpinner->isVisible());
        if (fromWipeQuestion)
            QVERIFY(!questionSpinner->property("active").toBool());
    }

    void theTourTileGoesBackToTheLibrary()
    {
        SettingsRegistry registry;
        SettingsWindow screen;
        QVERIFY(screen.open());
        QVERIFY(screen.click(QStringLiteral("tourTile")));
        // 1 is the empty first screen, which stands in for the library here.
        QTRY_COMPARE(screen.depth(), 1);
    }

    // Back from a screen opened over it (the about screen), the list is
    // where it was left, also when it was scrolled to its end.
    void backFromAboutTheListIsWhereItWas_data()
    {
        // The share of the scrollable way: 0 is the top, 1 the furthest the list can go.
        QTest::addColumn<double>("share");
        QTest::newRow("at its end") << 1.0;
        QTest::newRow("half way") << 0.5;
        QTest::newRow("at its top") << 0.0;
    }
    void backFromAboutTheListIsWhereItWas()
    {
        QFETCH(double, share);
        SettingsRegistry registry;
        SettingsWindow screen(600, 500);
        QVERIFY(screen.open());
        QQuickItem *list = screen.item(QStringLiteral("settingsList"));
        QVERIFY(list);
        // The furthest contentY is the content's height less the visible height. With 900 of
        // content in a list 440 high it would be 460, and half way 230.
        const double end = list->property("contentHeight").toDouble() - list->height();
        // If the content fitted into the window, the three data rows would all test the same
        // position. This makes sure there is a real way to scroll.
        QVERIFY2(end > 100, qPrintable(QString::number(end)));
        // A whole pixel, so that the exact comparison at the end is not upset by a fraction: an
        // end of 461 gives 230.5 half way and is set as 231.
        const double y = std::round(end * share);
        list->setProperty("contentY", y);
        screen.settle();
        // As the about tile does (a click would scroll it to the middle first).
        screen.eval(QStringLiteral("navigator.currentItem.openAbout()"));
        // The about screen is the third, on top of the empty one and the settings.
        QTRY_COMPARE(screen.depth(), 3);
        // The new depth shows before the transition is over. Going back waits for its end, so that
        // the test covers a finished visit and not a turn half way.
        QTRY_VERIFY(!screen.eval(QStringLiteral("navigator.busy")).toBool());
        screen.settle();
        screen.eval(QStringLiteral("navigator.currentItem.close()"));
        QTRY_COMPARE(screen.depth(), 2);
        QTRY_VERIFY(!screen.eval(QStringLiteral("navigator.busy")).toBool());
        screen.settle();
        // The same list object as at the start: the settings screen stayed alive below the about
        // screen, and its position must not have moved by a pixel.
        QCOMPARE(list->property("contentY").toDouble(), y);
    }

    void sheetsChangeTheSettings()
    {
        SettingsRegistry registry;
        SettingsWindow screen;
        screen.open();
        QVERIFY(screen.click(QStringLiteral("languageTile")));
        QVERIFY(screen.visible(QStringLiteral("settingsSheet")));
        // Options are named by position, and option1 is the second entry. The change reaches the
        // state and the row's subtitle some time after the click, so both are waited for.
        QVERIFY(screen.click(QStringLiteral("option1")));
        QTRY_COMPARE(registry.settings->state().language, AppLanguage::german);
        QTRY_COMPARE(screen.item(QStringLiteral("languageTile"))->property("subtitle").toString(), QStringLiteral("Deutsch"));

        // Dismissed: nothing changes.
        QVERIFY(screen.click(QStringLiteral("themeTile")));
        QVERIFY(screen.visible(QStringLiteral("settingsSheet")));
        screen.clickOutside();
        QTRY_VERIFY(!screen.visible(QStringLiteral("settingsSheet")));
        // The theme is still the default the registry started with, so opening and leaving the
        // sheet wrote nothing.
        QCOMPARE(registry.settings->state().themeMode, AppThemeMode::system);

        QVERIFY(screen.click(QStringLiteral("titleBarTile")));
        QVERIFY(screen.click(QStringLiteral("option1")));
        QTRY_COMPARE(registry.settings->state().titleBar, WindowTitleBar::system);
        // The state alone would be lost with the object. The entry in the fake preferences shows
        // that the choice was stored as well.
        QCOMPARE(registry.preferences->values->value(QStringLiteral("window.titleBar")).toString(), QStringLiteral("system"));
    }

    void theScheduleHasItsOwnRows()
    {
        SettingsRegistry registry;
        SettingsWindow screen;
        screen.open();
        // Set on the state holder and not through the sheet: the open screen has to follow a
        // change that it did not make itself.
        await(registry.settings->setThemeMode(AppThemeMode::scheduled));
        screen.settle();
        QVERIFY(screen.visible(QStringLiteral("darkFromTile")));
        QVERIFY(screen.visible(QStringLiteral("lightFromTile")));
        QCOMPARE(screen.item(QStringLiteral("darkFromTile"))->property("trailingText").toString(), QStringLiteral("20:00"));
        QCOMPARE(screen.item(QStringLiteral("lightFromTile"))->property("trailingText").toString(), QStringLiteral("07:00"));
        // The scheduled option always shows the schedule.
        const QVariantList options = screen.eval(QStringLiteral("navigator.currentItem.screen.themeOptions()")).toList();
        QCOMPARE(options.at(1).toMap().value(QStringLiteral("subtitle")).toString(), QStringLiteral("Dark from 20:00 to 07:00"));

        // Picking 22:15 as the start keeps the end.
        QVERIFY(screen.click(QStringLiteral("darkFromTile")));
        // Taken with find() because a dialog is not an item. The same picker serves both times, so
        // the pointer is used again for the end time below.
        QObject *picker = screen.find(QStringLiteral("timePicker"));
        // The wheels are read only after the picker has opened, when they have been set to the
        // stored time.
        QTRY_VERIFY(picker->property("visible").toBool());
        QCOMPARE(picker->property("title").toString(), QStringLiteral("Dark from"));
        QCOMPARE(screen.item(QStringLiteral("hourWheel"))->property("currentIndex").toInt(), 20);
        // The wheels are set directly, without dragging them, and accept() stands for the
        // confirming button.
        screen.item(QStringLiteral("hourWheel"))->setProperty("currentIndex", 22);
        screen.item(QStringLiteral("minuteWheel"))->setProperty("currentIndex", 15);
        QMetaObject::invokeMethod(picker, "accept");
        // A schedule is kept in minutes after midnight: 22:15 is 22 * 60 + 15 = 1335, and the
        // untouched end, 07:00, is 420.
        QTRY_COMPARE(registry.settings->state().darkSchedule, (DarkSchedule{22 * 60 + 15, 7 * 60}));

        // Cancelled: nothing changes.
        QVERIFY(screen.click(QStringLiteral("lightFromTile")));
        QTRY_VERIFY(picker->property("visible").toBool());
        // The wheel now stands at 9, so a reject() that still took the wheels' values over would
        // change the end to a time after nine and be noticed.
        screen.item(QStringLiteral("hourWheel"))->setProperty("currentIndex", 9);
        QMetaObject::invokeMethod(picker, "reject");
        QTRY_VERIFY(!picker->property("visible").toBool());
        QCOMPARE(registry.settings->state().darkSchedule, (DarkSchedule{22 * 60 + 15, 7 * 60}));

        await(registry.settings->setThemeMode(AppThemeMode::dark));
        screen.settle();
        // The two times matter only to the scheduled theme, so their rows go as soon as another
        // one is chosen.
        QVERIFY(!screen.visible(QStringLiteral("darkFromTile")));
    }

    void choosingASourceAsksForACredentialOnlyWhenNeeded_data()
    {
        QTest::addColumn<QString>("credential");
        // The position in the sheet: 0 is Korvel, 1 is TMDB. The same numbers are the values of
        // SearchProvider, which the test relies on when it compares the state with the option.
        QTest::addColumn<int>("option");
        QTest::addColumn<bool>("asked");
        QTest::newRow("tmdb without credential") << QString() << 1 << true;
        QTest::newRow("tmdb with credential") << QStringLiteral("abcdefgh") << 1 << false;
        QTest::newRow("korvel") << QString() << 0 << false;
    }

    void choosingASourceAsksForACredentialOnlyWhenNeeded()
    {
        QFETCH(QString, credential);
        QFETCH(int, option);
        QFETCH(bool, asked);
        SettingsRegistry registry;
        // Korvel is the default, so the test starts from TMDB here. Otherwise the state would be
        // right before anything was clicked.
        if (option == 0)
            await(registry.settings->setSearchProvider(SearchProvider::tmdb));
        await(registry.settings->setTmdbApiKey(credential));
        SettingsWindow screen;
        screen.open();
        QVERIFY(screen.click(QStringLiteral("searchProviderTile")));
        QVERIFY(screen.click(QStringLiteral("option%1").arg(option)));
        QTRY_COMPARE(int(registry.settings->state().searchProvider), option);
        // Time for the dialog to appear. Without it the rows that expect no dialog would pass
        // before one could have come up.
        screen.settle();
        QCOMPARE(screen.visible(QStringLiteral("apiKeyDialog")), asked);
        // The key's row follows the source alone, whether or not a key is stored.
        QCOMPARE(screen.visible(QStringLiteral("apiKeyTile")), option == 1);
    }

    void theCredentialDialogHidesTheCredential()
    {
        SettingsRegistry registry;
        // The row for the key exists only with TMDB as the source.
        await(registry.settings->setSearchProvider(SearchProvider::tmdb));
        SettingsWindow screen;
        screen.open();
        QObject *tileSubtitle = subtitleOf(screen, QStringLiteral("apiKeyTile"));
        QCOMPARE(tileSubtitle->property("text").toString(), QStringLiteral("Not set – search won’t work without a key"));
        // A missing key is shown in the error colour, because the chosen source cannot search
        // without one.
        QCOMPARE(colourOf(tileSubtitle, "color"), screen.eval(QStringLiteral("Theme.error")).value<QColor>());

        QStringList log;
        // The list is in place before the handler, so the capture covers everything from opening
        // the dialog to the saved key.
        capturedLog = &log;
        const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
        QVERIFY(screen.click(QStringLiteral("apiKeyTile")));
        QVERIFY(screen.visible(QStringLiteral("apiKeyDialog")));
        // There is nothing to remove while no key is stored.
        QVERIFY(!screen.visible(QStringLiteral("apiKeyRemove")));
        QQuickItem *field = screen.item(QStringLiteral("apiKeyField"));
        QTRY_VERIFY(field->hasActiveFocus());
        // Hidden until the eye button shows it.
        QCOMPARE(field->property("echoMode").toInt(), 2 /* TextInput.Password */);
        QCOMPARE(screen.item(QStringLiteral("apiKeyVisibility"))->property("text").toString(), QStringLiteral("Show"));
        // The blanks at both ends are typed on purpose: saving trims them, and the stored key is
        // exactly "my-secret-1234".
        screen.type(QStringLiteral("  my-secret-1234  "));
        QVERIFY(screen.click(QStringLiteral("apiKeyVisibility")));
        QCOMPARE(field->property("echoMode").toInt(), 0 /* TextInput.Normal */);
        QCOMPARE(screen.item(QStringLiteral("apiKeyVisibility"))->property("text").toString(), QStringLiteral("Hide"));
        screen.pressKey(Qt::Key_Return);
        QTRY_COMPARE(registry.settings->state().tmdbApiKey, QStringLiteral("my-secret-1234"));
        // The row shows no more than the last four characters, here "1234".
        QTRY_COMPARE(tileSubtitle->property("text").toString(), QStringLiteral("Set · ends in …1234"));
        // The earlier handler comes back before the checks below, so their own output goes to the
        // test log again.
        qInstallMessageHandler(previous);
        capturedLog = nullptr;

        // In the secure store only: not in the preferences, not in any log line.
        QCOMPARE(registry.secureStore->entries.value(QStringLiteral("search.tmdbApiKey")), QStringLiteral("my-secret-1234"));
        // Goes through every stored preference rather than one entry, so the key would be found
        // under whatever name it was written.
        for (const QVariant &value : std::as_const(*registry.preferences->values))
            QVERIFY(!value.toString().contains(QStringLiteral("secret")));
        // A failure prints the line in question, which tells where the key got into the log.
        for (const QString &line : log)
            QVERIFY2(!line.contains(QStringLiteral("my-secret")), qPrintable(line));
        // The closed dialog holds nothing of it.
        QCOMPARE(field->property("text").toString(), QString());
    }

    void removingOrBlankingTheCredentialLeavesItEmpty_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::newRow("remove key") << true;
        QTest::newRow("only spaces") << false;
    }

    void removingOrBlankingTheCredentialLeavesItEmpty()
    {
        QFETCH(bool, remove);
        SettingsRegistry registry;
        await(registry.settings->setSearchProvider(SearchProvider::tmdb));
        await(registry.settings->setTmdbApiKey(QStringLiteral("abc")));
        SettingsWindow screen;
        screen.open();
        // A key of fewer than four characters is shown whole: "abc" gives "…abc".
        QCOMPARE(subtitleOf(screen, QStringLiteral("apiKeyTile"))->property("text").toString(), QStringLiteral("Set · ends in …abc"));
        QVERIFY(screen.click(QStringLiteral("apiKeyTile")));
        // The dialog opens with the stored key in its field.
        QCOMPARE(screen.item(QStringLiteral("apiKeyField"))->property("text").toString(), QStringLiteral("abc"));
        QVERIFY(screen.visible(QStringLiteral("apiKeyRemove")));
        if (remove) {
            QVERIFY(screen.click(QStringLiteral("apiKeyRemove")));
        } else {
            // Setting the property replaces the stored key, where typing would add to it. Three
            // blanks are trimmed to nothing, so saving them does the same as the remove button.
            screen.item(QStringLiteral("apiKeyField"))->setProperty("text", QStringLiteral("   "));
            QVERIFY(screen.click(QStringLiteral("apiKeySave")));
        }
        QTRY_COMPARE(registry.settings->state().tmdbApiKey, QString());
        // An empty key is not stored as an empty value: its entry in the secure store is taken
        // out.
        QVERIFY(!registry.secureStore->entries.contains(QStringLiteral("search.tmdbApiKey")));
        QTRY_COMPARE(subtitleOf(screen, QStringLiteral("apiKeyTile"))->property("text").toString(),
                     QStringLiteral("Not set – search won’t work without a key"));
    }

    void cancellingTheCredentialDialogChangesNothing()
    {
        SettingsRegistry registry;
        await(registry.settings->setSearchProvider(SearchProvider::tmdb));
        await(registry.settings->setTmdbApiKey(QStringLiteral("abcdefgh")));
        SettingsWindow screen;
        screen.open();
        QVERIFY(screen.click(QStringLiteral("apiKeyTile")));
        // A different key stands in the field when Escape comes, so one that was saved in spite of
        // it would show in the state.
        screen.item(QStringLiteral("apiKeyField"))->setProperty("text", QStringLiteral("other"));
        screen.pressKey(Qt::Key_Escape);
        QTRY_VERIFY(!screen.visible(QStringLiteral("apiKeyDialog")));
        QCOMPARE(registry.settings->state().tmdbApiKey, QStringLiteral("abcdefgh"));
    }

    // A TMDB key typed into its dialog counts as typed text of the screen:
    // the question that quitting asks over the screens (Ctrl+Q) comes up,
    // "Keep editing" keeps the dialog with the key, and Cancel leaves
    // nothing typed. The stored key as it opened asks nothing.
    void aTypedKeyCountsAsTypedText_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("asks");
        QTest::newRow("nothing typed") << QString() << QString() << false;
        QTest::newRow("a key typed") << QString() << QStringLiteral("my-key") << true;
        QTest::newRow("the stored key as it was") << QStringLiteral("abcd") << QString() << false;
        QTest::newRow("the stored key changed") << QStringLiteral("abcd") << QStringLiteral("e") << true;
    }
    void aTypedKeyCountsAsTypedText()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, asks);
        SettingsRegistry registry;
        await(registry.settings->setSearchProvider(SearchProvider::tmdb));
        // Without a stored key the setting is left as it is, so the dialog opens with an empty
        // field.
        if (!stored.isEmpty())
            await(registry.settings->setTmdbApiKey(stored));
        SettingsWindow screen;
        screen.open();
        QVERIFY(screen.click(QStringLiteral("apiKeyTile")));
        // The keys typed next would miss the field if the focus were not there yet.
        QTRY_VERIFY(screen.item(QStringLiteral("apiKeyField"))->hasActiveFocus());
        if (!typed.isEmpty())
            screen.type(typed);
        // The input is measured against what the dialog opened with, not against an empty field.
        // "abcd" left alone is no input, "abcd" with an "e" added is.
        QCOMPARE(screen.page()->property("hasInput").toBool(), asks);

        // As the quit key asks over the navigator's screens.
        QVERIFY(screen.eval(QStringLiteral(
            "(function() { const q = Qt.createQmlObject('import Korvel; DiscardQuestion { objectName: \"quitQuestion\" }', navigator); "
            "q.askForScreens(navigator, 0, function() { q.objectName = \"quitGoesOn\" }); return true })()")).toBool());
        // The function handed to the question renames it when it is called, so the new name shows
        // whether quitting went on. With nothing typed that happens at once and no question
        // appears.
        QCOMPARE(screen.find(QStringLiteral("quitGoesOn")) != nullptr, !asks);
        if (!asks)
            return;
        QTRY_VERIFY(screen.visible(QStringLiteral("discardQuestion")));
        QVERIFY(screen.click(QStringLiteral("confirmCancel")));
        QTRY_VERIFY(!screen.visible(QStringLiteral("discardQuestion")));
        QVERIFY(screen.visible(QStringLiteral("apiKeyDialog")));
        // Typing adds at the end of the stored key: "abcd" and "e" give "abcde".
        QCOMPARE(screen.item(QStringLiteral("apiKeyField"))->property("text").toString(), stored + typed);
        // Keeping the text also means that quitting has not gone on.
        QVERIFY(!screen.find(QStringLiteral("quitGoesOn")));
        QVERIFY(screen.click(QStringLiteral("apiKeyCancel")));
        QTRY_VERIFY(!screen.visible(QStringLiteral("apiKeyDialog")));
        // The stored key did not change, and with the dialog closed the screen as a whole has
        // nothing left to ask about.
        QCOMPARE(screen.page()->property("hasInput").toBool(), false);
        QCOMPARE(registry.settings->state().tmdbApiKey, stored);
    }

    void backupsRunOneAtATimeAndReportTheirOutcome()
    {
        SettingsRegistry registry;
        // Two titles, so that the number in the export message and the number removed by the later
        // replacement can be told from 0 and 1.
        await(registry.library->saveAll({MediaItem{QStringLiteral("a"), MediaType::movie, QStringLiteral("A"), instantFromMillis(1),
                                                   instantFromMillis(1)},
                                         MediaItem{QStringLiteral("b"), MediaType::movie, QStringLiteral("B"), instantFromMillis(1),
                                                   instantFromMillis(1)}}));
        SettingsWindow screen;
        screen.open();
        // The fake save does not finish until release(), which keeps the export running while the
        // rows are looked at.
        registry.files->hold = true;
        QVERIFY(screen.click(QStringLiteral("exportTile")));
        QTRY_VERIFY(!screen.item(QStringLiteral("importTile"))->isEnabled());
        // Both rows are off while a backup runs, so a second one cannot be started, but only the
        // row that started it shows as busy.
        QVERIFY(!screen.item(QStringLiteral("exportTile"))->isEnabled());
        QVERIFY(screen.item(QStringLiteral("exportTile"))->property("busy").toBool());
        QVERIFY(!screen.item(QStringLiteral("importTile"))->property("busy").toBool());
        registry.files->release();
        QTRY_COMPARE(screen.eval(QStringLiteral("SnackBars.message")).toString(), QStringLiteral("Exported 2 titles."));
        QVERIFY(screen.item(QStringLiteral("importTile"))->isEnabled());

        // Import: the mode is asked first; Cancel picks nothing.
        QVERIFY(screen.click(QStringLiteral("importTile")));
        QVERIFY(screen.visible(QStringLiteral("importModeDialog")));
        QVERIFY(screen.click(QStringLiteral("importModeCancel")));
        // Gives a file dialog that was opened by mistake the time to show up before its absence is
        // checked.
        screen.settle();
        QVERIFY(registry.files->pickTitles.isEmpty());

        // The format is one the app knows, but the version is too high for it, so the import has
        // to be refused because of the version and not as an unreadable file.
        registry.files->pickAnswer = QByteArray("{\"format\": \"korvel-library\", \"version\": 7, \"items\": []}");
        QVERIFY(screen.click(QStringLiteral("importTile")));
        QVERIFY(screen.click(QStringLiteral("importModeReplace")));
        QTRY_COMPARE(screen.eval(QStringLiteral("SnackBars.message")).toString(),
                     QStringLiteral("This backup was created by a newer version of Korvel. Please update the app."));
        // One entry: the import cancelled before did not get as far as the file dialog.
        QCOMPARE(registry.files->pickTitles, QStringList{QStringLiteral("Choose backup")});

        // The refused import had Replace chosen as well and must have deleted nothing. The next
        // message confirms it: "n" is new, and "a" and "b" were both still there to be removed.
        registry.files->pickAnswer = LibraryBackupCodec::encode(
            {MediaItem{QStringLiteral("n"), MediaType::series, QStringLiteral("N"), instantFromMillis(1), instantFromMillis(1)}},
            instantFromMillis(1), {});
        QVERIFY(screen.click(QStringLiteral("importTile")));
        QVERIFY(screen.click(QStringLiteral("importModeReplace")));
        // The new result replaces the earlier snack bar.
        QTRY_COMPARE(screen.eval(QStringLiteral("SnackBars.message")).toString(),
                     QStringLiteral("Import complete: 1 new, 0 updated, 2 removed."));
        // The same backup again: "n" is in the library by now, so merging updates it and adds
        // nothing. Merging removes no titles, so its message has no number for that.
        QVERIFY(screen.click(QStringLiteral("importTile")));
        QVERIFY(screen.click(QStringLiteral("importModeMerge")));
        QTRY_COMPARE(screen.eval(QStringLiteral("SnackBars.message")).toString(),
                     QStringLiteral("Import complete: 0 new, 1 updated."));
    }

    void theWipeAsksTwiceBeforeItStarts()
    {
        SettingsRegistry registry;
        SettingsWindow screen;
        screen.open();

        // Cancel, and a tap outside, end the flow.
        QVERIFY(screen.click(QStringLiteral("wipeTile")));
        QVERIFY(screen.visible(QStringLiteral("wipeDialog")));
        // Without sync there is no chain to leave, so the dialog offers neither the hint nor the
        // switch.
        QVERIFY(!screen.visible(QStringLiteral("wipeSyncHint")));
        QVERIFY(!screen.visible(QStringLiteral("wipeDeleteChain")));
        QVERIFY(screen.click(QStringLiteral("wipeCancel")));
        QVERIFY(screen.click(QStringLiteral("wipeTile")));
        screen.clickOutside();
        QTRY_VERIFY(!screen.visible(QStringLiteral("wipeDialog")));
        // Leaving the first question must not lead on to the second.
        QVERIFY(!screen.visible(QStringLiteral("wipeConfirmDialog")));

        // The second question: the word must match.
        QVERIFY(screen.click(QStringLiteral("wipeTile")));
        QVERIFY(screen.click(QStringLiteral("wipeContinue")));
        QTRY_VERIFY(screen.visible(QStringLiteral("wipeConfirmDialog")));
        QCOMPARE(screen.text(QStringLiteral("wipeConfirmMessage")), QStringLiteral("Type DELETE to confirm."));
        QTRY_VERIFY(screen.item(QStringLiteral("wipeConfirmField"))->hasActiveFocus());
        // One letter short, so a comparison that accepted the beginning of the word would be
        // noticed.
        screen.type(QStringLiteral("DELET"));
        QVERIFY(!screen.item(QStringLiteral("wipeConfirmAction"))->isEnabled());
        // Enter before the text matches keeps the dialog open.
        screen.pressKey(Qt::Key_Return);
        QVERIFY(screen.visible(QStringLiteral("wipeConfirmDialog")));
        QCOMPARE(*registry.wipes, 0);
        // Setting the text replaces the letters typed so far. Blanks at the ends and the case do
        // not count, so "  delete " matches DELETE.
        screen.item(QStringLiteral("wipeConfirmField"))->setProperty("text", QStringLiteral("  delete "));
        QVERIFY(screen.item(QStringLiteral("wipeConfirmAction"))->isEnabled());
        screen.pressKey(Qt::Key_Return);
        QTRY_COMPARE(*registry.wipes, 1);
    }

    void signedInTheWipeLeavesSyncFirst_data()
    {
        QTest::addColumn<bool>("deleteChain");
        QTest::newRow("sign out") << false;
        QTest::newRow("delete the chain") << true;
    }

    void signedInTheWipeLeavesSyncFirst()
    {
        QFETCH(bool, deleteChain);
        SettingsRegistry registry;
        // After the registry and before the window: the controller has to be registered by the
        // time the screen opens, and on the way out the window is gone before the controller is
        // closed.
        SignedInSync sync;
        SettingsWindow screen;
        screen.open();
        // With sync available the list begins with its section.
        QTRY_VERIFY(screen.visible(QStringLiteral("syncHeader")));
        QVERIFY(screen.visible(QStringLiteral("syncSettingsTile")));

        QVERIFY(screen.click(QStringLiteral("wipeTile")));
        QVERIFY(screen.visible(QStringLiteral("wipeSyncHint")));
        QVERIFY(screen.visible(QStringLiteral("wipeDeleteChain")));
        // Leaving the switch alone means signing this device out and keeping the chain.
        if (deleteChain)
            QVERIFY(screen.click(QStringLiteral("wipeDeleteChain")));
        QVERIFY(screen.click(QStringLiteral("wipeContinue")));
        QTRY_VERIFY(screen.visible(QStringLiteral("wipeConfirmDialog")));
        screen.item(QStringLiteral("wipeConfirmField"))->setProperty("text", QStringLiteral("DELETE"));
        QVERIFY(screen.click(QStringLiteral("wipeConfirmAction")));
        // The device has left the chain before anything is deleted.
        QTRY_COMPARE(*registry.wipes, 1);
        // Checked once, without waiting: the sign-out has to be complete by the time the wipe has
        // run, not some time later.
        QVERIFY(!sync.account->isSignedIn());
        QVERIFY(!sync.cubit->signedIn());
        // Deleting the chain removes its account from the server, which leaves 0. Signing out ends
        // only the membership of this device, and the 1 account stays.
        QCOMPARE(sync.server.accountCount(), deleteChain ? 0 : 1);
        QTRY_VERIFY(!screen.visible(QStringLiteral("wipeLeavingDialog")));
    }

    // The stored sign-in is read from the keyring after the start: until it
    // is known the sync entry neither offers to set sync up nor says it is
    // on, and cannot be opened.
    void syncEntryWaitsForTheStoredSignIn()
    {
        SettingsRegistry registry;
        // Keyring reads are held from here on, so the sign-in stays unknown until the test
        // releases them.
        SignedInSync sync(true);
        SettingsWindow screen;
        screen.open();
        QTRY_VERIFY(screen.visible(QStringLiteral("syncSettingsTile")));
        // Makes sure that a read is really waiting. Otherwise the checks below could look at an
        // entry whose sign-in is already known.
        QVERIFY(sync.secure->waitingReads() > 0);
        QCOMPARE(screen.text(QStringLiteral("syncTileTitle")), QStringLiteral("Sync"));
        QCOMPARE(screen.text(QStringLiteral("syncTileSubtitle")), QString());
        QVERIFY(!screen.item(QStringLiteral("syncSettingsTile"))->isEnabled());
        // The progress circle takes the place of the chevron, which would say that the entry can
        // be opened.
        QVERIFY(screen.visible(QStringLiteral("syncTileProgress")));
        QVERIFY(!screen.visible(QStringLiteral("syncTileChevron")));

        sync.secure->releaseReads();
        QTRY_COMPARE(screen.text(QStringLiteral("syncTileTitle")), QStringLiteral("Sync is on"));
        QVERIFY(screen.item(QStringLiteral("syncSettingsTile"))->isEnabled());
        QVERIFY(screen.visible(QStringLiteral("syncNowButton")));
    }

    // A wipe asked for while the stored sign-in is still being read waits
    // for it, and a device that turns out to be in a chain leaves it before
    // anything is deleted.
    void wipeWhileTheSignInIsReadLeavesSyncFirst()
    {
        SettingsRegistry registry;
        SignedInSync sync(true);
        SettingsWindow screen;
        screen.open();
        QTRY_VERIFY(screen.visible(QStringLiteral("syncSettingsTile")));
        QVERIFY(screen.click(QStringLiteral("wipeTile")));
        QVERIFY(screen.click(QStringLiteral("wipeContinue")));
        QTRY_VERIFY(screen.visible(QStringLiteral("wipeConfirmDialog")));
        screen.item(QStringLiteral("wipeConfirmField"))->setProperty("text", QStringLiteral("DELETE"));
        QVERIFY(screen.click(QStringLiteral("wipeConfirmAction")));
        // The sign-in is still unknown, so the wipe stops at this dialog instead of taking the
        // device for signed out.
        QTRY_VERIFY(screen.visible(QStringLiteral("wipeLeavingDialog")));
        // Enough time for a wipe that did not wait to run and be counted.
        screen.settle();
        QCOMPARE(*registry.wipes, 0);

        sync.secure->releaseReads();
        QTRY_COMPARE(*registry.wipes, 1);
        QVERIFY(!sync.account->isSignedIn());
        // The device signed out without deleting the chain, so the server still has its account.
        QCOMPARE(sync.server.accountCount(), 1);
        QTRY_VERIFY(!screen.visible(QStringLiteral("wipeLeavingDialog")));
    }

    // The stored TMDB key is read from the keyring after the start: until
    // it is known the key's entry says neither that it is set nor that it is
    // missing, and cannot be opened.
    void keyEntryWaitsForTheStoredKey()
    {
        // The registry is built without reading the key, so the settings start out not knowing it.
        SettingsRegistry registry(SettingsRegistry::StoredKey::readLater);
        // Put straight into the store, past the settings, as a key left there by an earlier run
        // would be.
        registry.secureStore->entries.insert(QStringLiteral("search.tmdbApiKey"), QStringLiteral("stored-9876"));
        registry.secureStore->holdReads();
        await(registry.settings->setSearchProvider(SearchProvider::tmdb));
        // Started without waiting for it: the read is held, so waiting here would not end before
        // the release further down.
        spawn(registry.settings->readCredential(), "reading the TMDB key");
        SettingsWindow screen;
        screen.open();
        QTRY_VERIFY(screen.visible(QStringLiteral("apiKeyTile")));
        // The key's own read is the one that waits, so the row is looked at while the key is
        // unknown.
        QCOMPARE(registry.secureStore->waitingReads(), 1);
        QObject *tileSubtitle = subtitleOf(screen, QStringLiteral("apiKeyTile"));
        QCOMPARE(tileSubtitle->property("text").toString(), QString());
        // The error colour stands for a missing key, and that is not known yet.
        QVERIFY(colourOf(tileSubtitle, "color") != screen.eval(QStringLiteral("Theme.error")).value<QColor>());
        QVERIFY(!screen.item(QStringLiteral("apiKeyTile"))->isEnabled());

        registry.secureStore->releaseReads();
        // The same label object changes its text in place; the screen is not opened again.
        QTRY_COMPARE(tileSubtitle->property("text").toString(), QStringLiteral("Set · ends in …9876"));
        QVERIFY(screen.item(QStringLiteral("apiKeyTile"))->isEnabled());
        QCOMPARE(registry.settings->state().tmdbApiKey, QStringLiteral("stored-9876"));
    }

    void cancellingTheSecondQuestionDeletesNothing()
    {
        SettingsRegistry registry;
        SettingsWindow screen;
        screen.open();
        QVERIFY(screen.click(QStringLiteral("wipeTile")));
        QVERIFY(screen.click(QStringLiteral("wipeContinue")));
        QTRY_VERIFY(screen.visible(QStringLiteral("wipeConfirmDialog")));
        // The word is right and the delete button on, so only the cancel button keeps the data.
        screen.item(QStringLiteral("wipeConfirmField"))->setProperty("text", QStringLiteral("DELETE"));
        QVERIFY(screen.click(QStringLiteral("wipeConfirmCancel")));
        // A wipe started by mistake would run a little later, so the count is read after a pause.
        screen.settle();
        QCOMPARE(*registry.wipes, 0);
    }

    void theConfirmationWordOfEachLanguage_data()
    {
        // `matches` is whether the delete button comes on for the typed text.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("matches");
        QTest::newRow("en exact") << "en" << "DELETE" << true;
        QTest::newRow("en lower case with spaces") << "en" << "  delete  " << true;
        QTest::newRow("en short") << "en" << "DELET" << false;
        // The whole text has to match; a word that merely contains the right one does not.
        QTest::newRow("en other") << "en" << "DELETE!" << false;
        QTest::newRow("de lower case") << "de" << "löschen" << true;
        // The English word is no way round in another language: the word asked for is the one of
        // the language shown.
        QTest::newRow("de English word") << "de" << "DELETE" << false;
        QTest::newRow("fr") << "fr" << "supprimer" << true;
        QTest::newRow("ja") << "ja" << "削除" << true;
        QTest::newRow("zh") << "zh" << " 删除" << true;
    }

    void theConfirmationWordOfEachLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, typed);
        QFETCH(bool, matches);
        // Set before the screen is opened, so the dialog is built with this language's word from
        // the start.
        Texts::instance()->setLanguage(language);
        SettingsRegistry registry;
        SettingsWindow screen;
        screen.open();
        QVERIFY(screen.click(QStringLiteral("wipeTile")));
        QVERIFY(screen.click(QStringLiteral("wipeContinue")));
        QTRY_VERIFY(screen.visible(QStringLiteral("wipeConfirmDialog")));
        QTRY_VERIFY(screen.item(QStringLiteral("wipeConfirmField"))->hasActiveFocus());
        screen.type(typed);
        // Checks the input before the verdict. If the umlaut or the Japanese characters did not
        // arrive, a disabled button would say nothing about the comparison.
        QCOMPARE(screen.text(QStringLiteral("wipeConfirmField")), typed);
        QCOMPARE(screen.item(QStringLiteral("wipeConfirmAction"))->isEnabled(), matches);
        Texts::instance()->setLanguage(QStringLiteral("en"));
    }

    void theExportOfferedBeforeTheWipe()
    {
        SettingsRegistry registry;
        SettingsWindow screen;
        screen.open();
        // Keeps the export running until release(), so that the waiting state of the dialog can be
        // seen.
        registry.files->hold = true;
        QVERIFY(screen.click(QStringLiteral("wipeTile")));
        QVERIFY(screen.click(QStringLiteral("wipeExport")));
        // Running: the indicator turns, both buttons wait.
        QTRY_VERIFY(screen.visible(QStringLiteral("wipeExportBusy")));
        QVERIFY(!screen.item(QStringLiteral("wipeExport"))->isEnabled());
        // Going on is held back while the export runs, so nothing can be deleted before the backup
        // is written.
        QVERIFY(!screen.item(QStringLiteral("wipeContinue"))->isEnabled());
        registry.files->release();
        QTRY_VERIFY(screen.item(QStringLiteral("wipeContinue"))->isEnabled());
        // The dialog stays open, and the export is an ordinary backup.
        QVERIFY(screen.visible(QStringLiteral("wipeDialog")));
        QVERIFY(!screen.visible(QStringLiteral("wipeExportBusy")));
        QCOMPARE(registry.files->savedNames.size(), 1);
        // An empty library can be exported as well; it counts as a success with 0 titles.
        QCOMPARE(screen.eval(QStringLiteral("SnackBars.message")).toString(), QStringLiteral("Exported 0 titles."));
        QVERIFY(!screen.visible(QStringLiteral("wipeExportFailed")));
        QCOMPARE(screen.text(QStringLiteral("wipeContinue")), QStringLiteral("Continue"));
    }

    // An export that fails before the wipe says in the dialog that nothing
    // was saved and why, and Continue says that it goes on without a backup.
    void aFailedExportBeforeTheWipeSaysNothingWasSaved()
    {
        SettingsRegistry registry;
        SettingsWindow screen;
        screen.open();
        const QString file = QStringLiteral("/media/usb/korvel-backup.json");
        // The fake save fails with this error. The dialog's text is made from the kind of problem
        // and the file name inside it, so the inner message "cannot write" does not appear in what
        // is expected below.
        registry.files->saveError = std::make_exception_ptr(
            StorageError("cannot write", StorageFailure{StorageProblem::diskFull, file, {}}));
        QVERIFY(screen.click(QStringLiteral("wipeTile")));
        // The notice belongs to a failed attempt and must not be there before one was made.
        QVERIFY(!screen.visible(QStringLiteral("wipeExportFailed")));
        QVERIFY(screen.click(QStringLiteral("wipeExport")));
        QTRY_VERIFY(screen.visible(QStringLiteral("wipeExportFailed")));
        QCOMPARE(screen.text(QStringLiteral("wipeExportFailedText")),
                 QStringLiteral("The export failed: nothing was saved, so there is no backup to import later.\n"
                                "Couldn’t save %1: no space left on device").arg(file));
        QCOMPARE(screen.text(QStringLiteral("wipeContinue")), QStringLiteral("Continue without backup"));
        // A failed export does not block the wipe. The changed label of the button tells what
        // going on means.
        QVERIFY(screen.item(QStringLiteral("wipeContinue"))->isEnabled());

        // Saved on a second try: the notice goes.
        registry.files->saveError = nullptr;
        QVERIFY(screen.click(QStringLiteral("wipeExport")));
        QTRY_VERIFY(!screen.visible(QStringLiteral("wipeExportFailed")));
        QCOMPARE(screen.text(QStringLiteral("wipeContinue")), QStringLiteral("Continue"));
        // The count is 1 after two attempts: the failed one left no saved file.
        QCOMPARE(registry.files->savedNames.size(), 1);
    }

    // The list keys work from the moment the screen shows, before any Tab:
    // End and Home to the last and first row, the arrows row by row, Page
    // Down and Page Up by about a screen; each row with its ring, in view.
    void listKeysWorkFromTheStart()
    {
        SettingsRegistry registry;
        // As low as in the Tab test, so that moving to the ends and by pages has to scroll.
        SettingsWindow screen(600, 420);
        QVERIFY(screen.open());
        // One condition for all three: focus, ring and a place in view. The checks repeat it until
        // it holds, as the scrolling may take a moment.
        const auto at = [&screen](const char *name) {
            QQuickItem *row = screen.item(QLatin1String(name));
            return row && row->hasActiveFocus() && ringShown(row) && inView(screen, row);
        };
        screen.pressKey(Qt::Key_End);
        QTRY_VERIFY2(at("aboutTile"), qPrintable(focusedName(screen)));
        screen.pressKey(Qt::Key_Up);
        QTRY_VERIFY2(at("tourTile"), qPrintable(focusedName(screen)));
        screen.pressKey(Qt::Key_Home);
        QTRY_VERIFY2(at("languageTile"), qPrintable(focusedName(screen)));
        screen.pressKey(Qt::Key_Down);
        QTRY_VERIFY2(at("themeTile"), qPrintable(focusedName(screen)));
        screen.pressKey(Qt::Key_PageDown);
        // Which row a page leads to depends on the heights of the rows, so the test does not name
        // it. It must have moved on from "themeTile" without jumping to the last row.
        const QString paged = focusedName(screen);
        QVERIFY2(paged != u"themeTile" && paged != u"aboutTile" && at(qPrintable(paged)), qPrintable(paged));
        screen.pressKey(Qt::Key_PageUp);
        // A page up may stop at the first row or at the second, where the page down began; both
        // count as back.
        QTRY_VERIFY2(at("languageTile") || at("themeTile"), qPrintable(focusedName(screen)));

        // Opened again: Down alone starts at the first row.
        QVERIFY(screen.click(QStringLiteral("settingsBack")));
        QTRY_COMPARE(screen.depth(), 1);
        QVERIFY(screen.open());
        // The new screen remembers nothing of the row focused before, and no row has the focus
        // yet, so Down leads to the first one and not to the second.
        screen.pressKey(Qt::Key_Down);
        QTRY_VERIFY2(at("languageTile"), qPrintable(focusedName(screen)));
    }

    // Tabbing backwards round the screen to its first row shows the
    // heading above that row whole, as at the start.
    void theFirstRowBringsItsHeading()
    {
        SettingsRegistry registry;
        SettingsWindow screen(600, 420);
        QVERIFY(screen.open());
        QVERIFY(tabTo(screen, QStringLiteral("settingsBack")));
        // Backwards: round to the last row, then up to the first.
        for (int press = 0; press < 30 && !screen.item(QStringLiteral("languageTile"))->hasActiveFocus(); ++press)
            screen.pressKey(Qt::Key_Tab, Qt::ShiftModifier);
        // The loop above ends at the row or after 30 presses, so the focus is checked again to
        // tell the two apart.
        QVERIFY(screen.item(QStringLiteral("languageTile"))->hasActiveFocus());
        QTRY_VERIFY(inView(screen, screen.item(QStringLiteral("generalHeader"))));
        // The row alone would be in view with the list scrolled a little way down. At 0 the
        // heading above it shows as well.
        QTRY_COMPARE(screen.item(QStringLiteral("settingsList"))->property("contentY").toReal(), 0.0);
    }

    // From a search that failed for want of a TMDB key the keyboard lands on
    // the key's row, ring and all, in view; once the stored key is read
    // where that takes a while.
    void aMissingKeyLandsOnItsRow_data()
    {
        QTest::addColumn<bool>("readLater");
        QTest::newRow("key read") << false;
        QTest::newRow("key still being read") << true;
    }
    void aMissingKeyLandsOnItsRow()
    {
        QFETCH(bool, readLater);
        // With readLater the key is unknown when the screen opens, and its row is off until it has
        // been read.
        SettingsRegistry registry(readLater ? SettingsRegistry::StoredKey::readLater : SettingsRegistry::StoredKey::readFirst);
        // The row to land on is there only with TMDB as the source.
        await(registry.settings->setSearchProvider(SearchProvider::tmdb));
        SettingsWindow screen(600, 420);
        QVERIFY(screen.open(QStringLiteral("{landOnCredential: true}")));
        if (readLater)
            spawn(registry.settings->readCredential(), "reading the key");
        QQuickItem *row = screen.item(QStringLiteral("apiKeyTile"));
        // A row that is off cannot take the focus, so with a late key the screen has to remember
        // where it should land until the read is done. The store holds nothing back in this test,
        // so the read ends by itself.
        QTRY_VERIFY2(row->hasActiveFocus(), qPrintable(focusedName(screen)));
        QVERIFY(ringShown(row));
        QTRY_VERIFY(inView(screen, row));
        // The focus is a working one: Enter opens the dialog at once.
        screen.pressKey(Qt::Key_Return);
        QTRY_VERIFY(screen.visible(QStringLiteral("apiKeyDialog")));
    }

    // After an export started by keyboard the focus is back on its row,
    // with the ring, once the export is done (the row is off meanwhile).
    void theFocusComesBackAfterAnExport()
    {
        SettingsRegistry registry;
        SettingsWindow screen;
        QVERIFY(screen.open());
        // Keeps the row off long enough to be seen; an item that is disabled loses the keyboard
        // focus.
        registry.files->hold = true;
        QVERIFY(tabTo(screen, QStringLiteral("exportTile")));
        screen.pressKey(Qt::Key_Return);
        QTRY_VERIFY(!screen.item(QStringLiteral("exportTile"))->isEnabled());
        registry.files->release();
        // The message marks the end of the export, and from then on the focus may return.
        QTRY_COMPARE(screen.eval(QStringLiteral("SnackBars.message")).toString(), QStringLiteral("Exported 0 titles."));
        QQuickItem *row = screen.item(QStringLiteral("exportTile"));
        QTRY_VERIFY2(row->hasActiveFocus(), qPrintable(focusedName(screen)));
        QVERIFY(ringShown(row));
    }

    // An import into a library that holds nothing either way could lose
    // (no title, no list of the user's own) asks nothing and merges; any
    // title or own list, and the question comes first.
    void anImportAsksTheModeOnlyWhenSomethingCouldBeLost_data()
    {
        QTest::addColumn<bool>("title");
        QTest::addColumn<bool>("ownList");
        QTest::addColumn<bool>("asks");
        QTest::newRow("empty library") << false << false << false;
        QTest::newRow("a title") << true << false << true;
        // A list counts even when it is empty, because replacing the library would remove it.
        QTest::newRow("an own list without titles") << false << true << true;
    }
    void anImportAsksTheModeOnlyWhenSomethingCouldBeLost()
    {
        QFETCH(bool, title);
        QFETCH(bool, ownList);
        QFETCH(bool, asks);
        SettingsRegistry registry;
        if (title)
            seedOneTitle(registry);
        if (ownList) {
            MediaList list;
            list.id = QStringLiteral("l1");
            list.name = QStringLiteral("Movie night");
            list.createdAt = instantFromMillis(1);
            list.updatedAt = list.createdAt;
            // Saved before the screen opens, so the list is there when the import row decides
            // whether to ask.
            await(registry.lists->save(list));
        }
        const MediaItem backupTitle{QStringLiteral("n"), MediaType::series, QStringLiteral("N"), instantFromMillis(1),
                                    instantFromMillis(1)};
        registry.files->pickAnswer = LibraryBackupCodec::encode({backupTitle}, instantFromMillis(1), {});
        SettingsWindow screen;
        QVERIFY(screen.open());
        QVERIFY(screen.click(QStringLiteral("importTile")));
        if (asks) {
            QTRY_VERIFY(screen.visible(QStringLiteral("importModeDialog")));
            // The question comes before the file dialog, not after a file was chosen.
            QVERIFY(registry.files->pickTitles.isEmpty());
            QVERIFY(screen.click(QStringLiteral("importModeMerge")));
        }
        QTRY_COMPARE(registry.files->pickTitles, QStringList{QStringLiteral("Choose backup")});
        // The import goes on after the file was picked, so the library is read anew on each try.
        // Merging keeps "a" and adds "n", which makes 2; in an empty library it is "n" alone.
        QTRY_VERIFY(await(registry.library->getAll()).size() == (title ? 2 : 1));
        // One list is there in either case without the test having saved it. The user's own list
        // comes on top of it and must have survived the import.
        QCOMPARE(await(registry.lists->getAll()).size(), ownList ? 2 : 1);
        QVERIFY(!screen.visible(QStringLiteral("importModeDialog")));
    }

    // The buttons of the settings' dialogs take Enter and show the ring
    // when the keyboard reaches them, in light and dark.
    void theDialogsButtonsShowTheRing_data()
    {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("dark");
        // Every button is tested in both schemes, four buttons in each, which makes eight rows.
        for (const bool dark : {false, true}) {
            const char *const scheme = dark ? "dark" : "light";
            QTest::addRow("wipe: Continue, %s", scheme) << "wipeTile" << "wipeDialog" << "wipeContinue" << dark;
            QTest::addRow("wipe: Cancel, %s", scheme) << "wipeTile" << "wipeDialog" << "wipeCancel" << dark;
            QTest::addRow("import: Merge, %s", scheme) << "importTile" << "importModeDialog" << "importModeMerge" << dark;
            QTest::addRow("import: Replace, %s", scheme) << "importTile" << "importModeDialog" << "importModeReplace"
                                                         << dark;
        }
    }
    void theDialogsButtonsShowTheRing()
    {
        QFETCH(QString, tile);
        QFETCH(QString, dialog);
        QFETCH(QString, button);
        QFETCH(bool, dark);
        SettingsRegistry registry;
        // Without a title the import would not ask for the mode, and its dialog would not open.
        seedOneTitle(registry);
        Theme::instance()->setDark(dark);
        // The theme belongs to the whole process, and a failed check returns from the test early.
        // The guard sets it back to light on every way out.
        const auto light = qScopeGuard([] { Theme::instance()->setDark(false); });
        SettingsWindow screen;
        QVERIFY(screen.open());
        QVERIFY(tabTo(screen, tile));
        screen.pressKey(Qt::Key_Return);
        QTRY_VERIFY(screen.visible(dialog));
        // The dialog was opened by keyboard and the button is reached by keyboard, which is what
        // makes the ring show.
        QVERIFY(tabTo(screen, button));
        QQuickItem *target = screen.item(button);
        QList<QQuickItem *> rings;
        // The class name of a QML type carries a generated suffix, so only its beginning is
        // compared. Hidden rings are left out.
        for (QQuickItem *ring : target->findChildren<QQuickItem *>()) {
            if (ring->isVisible() && QByteArray(ring->metaObject()->className()).startsWith("FocusRing"))
                rings << ring;
        }
        // Exactly one: no ring would leave the focus unseen, and the colour below is taken from
        // the first.
        QCOMPARE(rings.size(), 1);
        // The ring stands out from the dialog's surface.
        const QColor ring = rings.first()->property("border").value<QObject *>()->property("color").value<QColor>();
        // Read from the theme while the scheme under test is set, so each data row compares with
        // its own surface.
        const QColor surface = screen.eval(QStringLiteral("Theme.surfaceContainerHigh")).value<QColor>();
        QVERIFY2(contrast(ring, surface) >= 3, qPrintable(ring.name() + QLatin1Char('/') + surface.name()));
    }
};

// Supplies main() with an application object and runs the tests. The class is declared in a source
// file, so moc's output is included below, after the class it refers to; without it the
// meta-object would be missing when linking.
QTEST_MAIN(SettingsPageTest)
#include "tst_settings_page.moc"
