/*
 * Tests the about screen from its data up to its keyboard handling. The small tests check how an
 * address is shortened, how the licence index is counted and read, and what the version chip says
 * when loading succeeds or fails. The larger ones fill the global service registry with a fake
 * platform, show the settings page in a real window, open the about page on top of it and drive it
 * by signals or key presses. Because the registry is shared by the whole process, a test that
 * fills it must empty it again, after its view is gone and before its data folder is removed.
 */
#include "features/about/data/license_registry.h"
#include "features/about/presentation/about_screen.h"
#include "core/di/service_locator.h"
#include "core/platform/app_version.h"
#include "l10n/texts.h"
#include "core/di/injection.h"
#include "support/fake_platform.h"
#include "support/page_host.h"
#include "support/qml_types.h"
#include "support/test_support.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickView>

#include <QTemporaryDir>
#include <QtTest>

using namespace korvel;
using namespace korvel::test;

namespace {

// A licence directory with `index` as its index and an empty text per entry.
void writeRegistry(const QTemporaryDir &dir, const QString &index)
{
    // In the index a line is one licence text: the first tab-separated column names the text file,
    // the others are the packages it covers. The line "qtbase, Qt Core, Qt GUI" thus leads to a
    // file qtbase.txt. QVERIFY returns from this helper only, so the calling test goes on after a
    // failure here, though it is marked as failed.
    QFile file(dir.filePath(QStringLiteral("index.tsv")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(index.toUtf8());
    for (const QString &line : index.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QFile text(dir.filePath(line.section(QLatin1Char('\t'), 0, 0) + QStringLiteral(".txt")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("Files: *\nLicense: MIT\n Permission is hereby granted.\n .\n Second paragraph.\n");
    }
}

} // namespace

class AboutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after each test function and each data row, also when a failed check has
    // returned early. Without it a service registered by one row, such as the version of
    // versionChip, would still be there when the next row registers its own.
    void cleanup() { await(serviceLocator().reset()); }

    void addressWithoutScheme_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("shown");
        QTest::newRow("root") << "https://korvel.example/" << "korvel.example";
        QTest::newRow("no path") << "https://korvel.example" << "korvel.example";
        QTest::newRow("trailing slash dropped") << "https://korvel.example/privacy/" << "korvel.example/privacy";
        QTest::newRow("deeper path") << "https://korvel.example/apps/korvel/terms/" << "korvel.example/apps/korvel/terms";
        QTest::newRow("no trailing slash") << "https://korvel.example/privacy" << "korvel.example/privacy";
        // One slash goes, not all of them: the path "/a//" becomes "/a/". A loop that strips
        // slashes until none is left would fail here.
        QTest::newRow("only one slash dropped") << "https://korvel.example/a//" << "korvel.example/a/";
        // The result is made of host and path alone, so ":8443" and "?x=1" vanish. The slash
        // before the question mark ends the path and is dropped as in the rows above, which leaves
        // "korvel.example/p".
        QTest::newRow("query and port left out") << "https://korvel.example:8443/p/?x=1" << "korvel.example/p";
    }
    void addressWithoutScheme()
    {
        QFETCH(QString, address);
        QFETCH(QString, shown);
        QCOMPARE(AboutScreen::addressWithoutScheme(QUrl(address)), shown);
    }

    void packageCounts_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("one package") << "sqlite\tSQLite\n" << 1 << "1 package and its license";
        // Packages are counted, not index lines: this single line names one text and three
        // packages, so the count is 3.
        QTest::newRow("one text, several packages") << "qtbase\tQt Core\tQt GUI\tQt Network\n" << 3
                                                    << "3 packages and their licenses";
        // The two lines hold four names, Shared, A, Shared and B, of which three differ. Adding up
        // the columns would give 4.
        QTest::newRow("a package under two texts counts once") << "a\tShared\tA\nb\tShared\tB\n" << 3
                                                               << "3 packages and their licenses";
        // The index file exists but has no lines, which is a valid count of zero and takes the
        // plural. A missing index is a failure instead, see missingIndexFails.
        QTest::newRow("empty index") << "" << 0 << "0 packages and their licenses";
    }
    void packageCounts()
    {
        QFETCH(QString, index);
        QFETCH(int, count);
        QFETCH(QString, subtitle);
        QTemporaryDir dir;
        writeRegistry(dir, index);
        QCOMPARE(await(LicenseRegistry(dir.path()).countPackages()), count);
        // The language is named here rather than taken from the Texts instance, so the row holds
        // whatever language the machine or an earlier test has set.
        QCOMPARE(AppLocalizations::forLanguage(u"en").aboutLicensesCount(count), subtitle);
    }

    void missingIndexFails()
    {
        QTemporaryDir dir;
        // The folder exists but nothing was written to it. The failure has to reach the caller as
        // an exception; a count of 0 would look the same as an empty index.
        QVERIFY_THROWS_EXCEPTION(std::exception, await(LicenseRegistry(dir.path()).countPackages()));
    }

    void paragraphsOfACopyrightFile()
    {
        QTemporaryDir dir;
        writeRegistry(dir, QStringLiteral("sqlite\tSQLite\n"));
        // The lookup goes by the package name "SQLite" and not by the file name "sqlite" in the
        // first column, so the index has to be read to find the text.
        const QStringList paragraphs = await(LicenseRegistry(dir.path()).paragraphsOf(QStringLiteral("SQLite")));
        QVERIFY(paragraphs.join(QLatin1Char('\n')).contains(QStringLiteral("Permission is hereby granted.")));
        QVERIFY(paragraphs.join(QLatin1Char('\n')).contains(QStringLiteral("Second paragraph.")));
        // In this file format a line holding only a space and a dot stands for a blank line within
        // the text. It must separate paragraphs and not be shown. The search string starts with a
        // space, so the full stops that end the sentences do not match it.
        QVERIFY(!paragraphs.join(QLatin1Char('\n')).contains(QStringLiteral(" .")));
        // A package the index does not know gives an empty list, not an exception.
        QVERIFY(await(LicenseRegistry(dir.path()).paragraphsOf(QStringLiteral("Unknown"))).isEmpty());
    }

    // Every library and font the program is built from has its licence.
    void shippedLicences()
    {
        // Made without a folder, the registry reads the licences that come with the program, not
        // ones written by the test.
        LicenseRegistry registry;
        QStringList names;
        for (const auto &package : await(registry.packages()))
            names << package.first;
        // When a library or font is added to the program, its name belongs in this list; otherwise
        // nothing here notices that its licence is absent. The names must match the index exactly.
        for (const char *expected : {"Qt Core", "Qt Quick", "QCoro", "SQLite", "libsodium", "ICU", "QtKeychain",
                                     "ZXing-C++", "libqrencode", "Noto CJK fonts"}) {
            QVERIFY2(names.contains(QString::fromLatin1(expected)), expected);
            QVERIFY2(!await(registry.paragraphsOf(QString::fromLatin1(expected))).isEmpty(), expected);
        }
        // Ties the two ways of counting together: the number shown on the settings row must equal
        // the number of entries the licence screen can list.
        QCOMPARE(await(registry.countPackages()), names.size());
    }

    // The screen as the settings open it: its rows, the version chip, the
    // licence count, and the two screens it leads to.
    void theScreenOpens()
    {
        // Declared first so that it is destroyed last: the services made by configureDependencies
        // and the view that uses them work inside this folder.
        TempDataDir data;
        await(configureDependencies(fakePlatform()));
        Texts::instance()->setLanguage(QStringLiteral("en"));
        registerQmlTypes();
        auto view = std::make_unique<QQuickView>();
        QString error;
        QObject *navigator = showNavigator(*view, QStringLiteral("settingsPage"), error);
        QVERIFY2(navigator, qPrintable(error));
        QObject *page = openPage(navigator, QStringLiteral("AboutPage"));
        QVERIFY(page);
        for (const char *row : {"aboutWebsiteRow", "aboutFeedbackRow", "aboutTmdbRow", "aboutPrivacyRow",
                                "aboutTermsRow", "aboutLicensesRow"})
            QVERIFY2(waitUntil([&] { return findVisible(page, QString::fromLatin1(row)) != nullptr; }), row);
        QVERIFY(waitUntil([&] { return findVisible(page, QStringLiteral("aboutVersionChip")) != nullptr; }));
        // The version and build number come from the fake platform, so this text changes only with
        // fakePlatform or the English wording.
        QCOMPARE(findVisible(page, QStringLiteral("aboutVersionChip"))->property("text").toString(),
                 QStringLiteral("Version 1.2.3 (build 45)"));
        QQuickItem *licences = findVisible(page, QStringLiteral("aboutLicensesRow"));
        // Counted by a second registry of the test's own, so the row is compared with the shipped
        // index and not with a number that has to be kept up to date here.
        const int count = await(LicenseRegistry().countPackages());
        QVERIFY(count > 0);
        // The screen counts the packages asynchronously, so the row can be visible before its
        // subtitle has the number; hence a wait instead of a single comparison.
        QVERIFY(waitUntil([&] {
            return licences->property("subtitle").toString() == AppLocalizations::forLanguage(u"en").aboutLicensesCount(count);
        }));

        // The navigator's pop is called as a script function, with the navigator itself as its
        // "this" object. Going through the script engine avoids depending on the C++ signature of
        // a method that takes optional arguments.
        auto pop = [&] {
            QJSValue stack = view->engine()->newQObject(navigator);
            stack.property(QStringLiteral("pop")).callWithInstance(stack);
        };
        // Reads the page on top of the stack anew at each call, since it changes while waitUntil
        // polls. With no page the name is empty, which matches none of the expected ones.
        auto current = [&] {
            auto *item = navigator->property("currentItem").value<QObject *>();
            return item ? item->objectName() : QString();
        };
        // Emits the row's signal directly, so the test does not depend on where the row lies in
        // the window or on whether it is scrolled into view.
        QMetaObject::invokeMethod(licences, "clicked");
        QVERIFY(waitUntil([&] { return current() == QLatin1String("licensePage"); }));
        pop();
        QVERIFY(waitUntil([&] { return current() == QLatin1String("aboutPage"); }));
        QMetaObject::invokeMethod(findVisible(page, QStringLiteral("aboutFeedbackRow")), "clicked");
        QVERIFY(waitUntil([&] { return current() == QLatin1String("feedbackPage"); }));
        // Back from the about screen with its own button.
        pop();
        QVERIFY(waitUntil([&] { return current() == QLatin1String("aboutPage"); }));
        QQuickItem *back = findVisible(page, QStringLiteral("backButton"));
        QVERIFY(back);
        QMetaObject::invokeMethod(back, "clicked");
        QVERIFY(waitUntil([&] { return current() == QLatin1String("settingsPage"); }));
        // The registry lets go of the data folder before it goes.
        view.reset();
        // The order matters: the view goes first because its pages use the services, then the
        // services go, and only at the end of the function does the temporary folder they have
        // open disappear.
        await(serviceLocator().reset());
    }

    // Every row that leads somewhere is reached by Tab, in order, with a
    // ring, and Enter follows it; the developer's row, which only tells, is
    // passed over. They used to be for the mouse only.
    void theRowsWorkByKeyboard()
    {
        TempDataDir data;
        await(configureDependencies(fakePlatform()));
        Texts::instance()->setLanguage(QStringLiteral("en"));
        registerQmlTypes();
        auto view = std::make_unique<QQuickView>();
        QString error;
        QObject *navigator = showNavigator(*view, QStringLiteral("settingsPage"), error, true);
        QVERIFY2(navigator, qPrintable(error));
        // Small: the last rows lie below the window's edge at first.
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(400, 500);
        QObject *page = openPage(navigator, QStringLiteral("AboutPage"));
        QVERIFY(page);
        QVERIFY(waitUntil([&] { return findVisible(page, QStringLiteral("aboutVersionChip")) != nullptr; }));
        // While the page change is still running the focus may move and keys may not reach the new
        // page, so the first Tab waits for its end.
        QVERIFY(waitUntil([&] { return !navigator->property("busy").toBool(); }));

        const QStringList rows{QStringLiteral("aboutWebsiteRow"), QStringLiteral("aboutFeedbackRow"),
                               QStringLiteral("aboutTmdbRow"),    QStringLiteral("aboutPrivacyRow"),
                               QStringLiteral("aboutTermsRow"),   QStringLiteral("aboutLicensesRow")};
        QStringList reached;
        // Twelve presses for six rows leave room for other stops such as the back button. A row is
        // noted only on its first visit, so going round a second time neither adds it twice nor
        // changes the order that is compared below.
        for (int press = 0; press < 12; ++press) {
            QTest::keyClick(view.get(), Qt::Key_Tab);
            QQuickItem *focused = view->activeFocusItem();
            // Having no focused item at all is allowed between stops; only focus on the
            // developer's row is an error.
            QVERIFY(!focused || focused->objectName() != QLatin1String("aboutDeveloperRow"));
            if (focused && rows.contains(focused->objectName()) && !reached.contains(focused->objectName())) {
                reached << focused->objectName();
                auto *ring = focused->findChild<QQuickItem *>(QStringLiteral("rowFocusRing"));
                QVERIFY2(ring && ring->isVisible(), qPrintable(focused->objectName()));
                // Scrolled into the window.
                const QRectF shown = focused->mapRectToScene(QRectF(0, 0, focused->width(), focused->height()));
                // The window is 500 high, so a row counts as shown only when its top is at least 0
                // and its bottom at most that height. A page that moves the focus without
                // scrolling fails at the lower rows.
                QVERIFY2(shown.top() >= 0 && shown.bottom() <= view->height(),
                         qPrintable(QStringLiteral("%1 at %2..%3").arg(focused->objectName()).arg(shown.top()).arg(shown.bottom())));
            }
        }
        // Compares order as well as content: a row that was skipped or reached out of turn fails
        // here.
        QCOMPARE(reached, rows);

        // Enter on the licences opens their screen.
        const auto focusedName = [&] { return view->activeFocusItem() ? view->activeFocusItem()->objectName() : QString(); };
        // After the fixed number of presses the focus can be on any stop, so Tab goes on until it
        // reaches the licences row, again with a limit so that a broken focus chain ends in a
        // failure and not in an endless loop.
        for (int press = 0; press < 12 && focusedName() != rows.last(); ++press)
            QTest::keyClick(view.get(), Qt::Key_Tab);
        QCOMPARE(focusedName(), rows.last());
        QTest::keyClick(view.get(), Qt::Key_Return);
        QVERIFY(waitUntil([&] {
            auto *current = navigator->property("currentItem").value<QObject *>();
            return current && current->objectName() == QLatin1String("licensePage");
        }));
        view.reset();
        await(serviceLocator().reset());
    }

    // A row reached by Tab shows its ring and nothing else: the style's own
    // focus look lit the row up grey and spread a large grey disc over the
    // top of the screen, in light and dark.
    void aFocusedRowShowsOnlyItsRing_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void aFocusedRowShowsOnlyItsRing()
    {
        QFETCH(bool, dark);
        TempDataDir data;
        await(configureDependencies(fakePlatform()));
        Texts::instance()->setLanguage(QStringLiteral("en"));
        registerQmlTypes();
        auto view = std::make_unique<QQuickView>();
        QString error;
        QObject *navigator = showNavigator(*view, QStringLiteral("settingsPage"), error, true);
        QVERIFY2(navigator, qPrintable(error));
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(1024, 1100);
        // Evaluates a script expression in the context of the root object, so the expected colours
        // come from the same Theme object the page draws with and follow its dark setting.
        const auto colour = [&](const QString &expression) {
            QQmlExpression expr(qmlContext(view->rootObject()), view->rootObject(), expression);
            return expr.evaluate().value<QColor>();
        };
        // Set before the page is opened, so the page is built in the wanted mode and no change of
        // colours is under way when the picture is taken.
        QQmlExpression(qmlContext(view->rootObject()), view->rootObject(),
                       QStringLiteral("Theme.dark = %1").arg(dark ? "true" : "false")).evaluate();
        QObject *page = openPage(navigator, QStringLiteral("AboutPage"));
        QVERIFY(page);
        QVERIFY(waitUntil([&] { return findVisible(page, QStringLiteral("aboutVersionChip")) != nullptr; }));
        QVERIFY(waitUntil([&] { return !navigator->property("busy").toBool(); }));
        QQuickItem *row = findVisible(page, QStringLiteral("aboutWebsiteRow"));
        QVERIFY(row);
        // Tab is pressed rather than the focus forced onto the row, because the ring and the
        // style's focus look depend on focus that came from the keyboard.
        for (int press = 0; press < 6 && !row->hasActiveFocus(); ++press)
            QTest::keyClick(view.get(), Qt::Key_Tab);
        QVERIFY(row->hasActiveFocus());
        QVERIFY(row->findChild<QQuickItem *>(QStringLiteral("rowFocusRing"))->isVisible());
        // Past the style's fade-ins.
        QTest::qWait(500);
        const QImage shot = view->grabWindow();

        // Beside the cards, below the title bar and the back button's
        // tooltip: the page's own colour.
        const QColor surface = colour(QStringLiteral("Theme.surface"));
        // Heights 140 to 320 in steps of 30 give seven, times three columns makes 21 samples. In a
        // window 1024 wide these columns lie left of the cards, so a disc spreading over this area
        // would colour at least some of them.
        for (int y = 140; y <= 320; y += 30) {
            for (int x : {20, 100, 180}) {
                // rgb() compares the 8-bit channels only, so a theme colour and a pixel of the
                // picture match even when QColor stores the two differently.
                QVERIFY2(shot.pixelColor(x, y).rgb() == surface.rgb(),
                         qPrintable(QStringLiteral("%1,%2 is %3, not %4").arg(x).arg(y)
                                        .arg(shot.pixelColor(x, y).name(), surface.name())));
            }
        }
        // Inside the focused row, away from its ring and texts: the card's.
        const QColor card = colour(QStringLiteral("Theme.surfaceContainerHighest"));
        // The point is 120 from the row's right edge and 8 below its top, turned into window
        // coordinates. They are used directly as pixel positions in the picture, which presumes a
        // scale factor of 1.
        const QPoint inside = row->mapToScene(QPointF(row->width() - 120, 8)).toPoint();
        QCOMPARE(shot.pixelColor(inside).name(), card.name());
        view.reset();
        await(serviceLocator().reset());
    }

    void versionChip_data()
    {
        QTest::addColumn<bool>("loads");
        QTest::newRow("loaded") << true;
        QTest::newRow("failed") << false;
    }
    void versionChip()
    {
        QFETCH(bool, loads);
        // The loader runs only when the version is first asked for. Since the lambda is a
        // coroutine, the exception does not leave the call itself but is kept in the task and
        // appears to whoever awaits it.
        serviceLocator().registerLazySingletonAsync<AppVersion>([loads]() -> QCoro::Task<std::shared_ptr<AppVersion>> {
            if (!loads)
                throw std::runtime_error("no version");
            co_return std::make_shared<AppVersion>(AppVersion{QStringLiteral("2.3.0"), QStringLiteral("41")});
        });
        AboutScreen about;
        // The count is below 0 until it is known. Waiting for it in both rows also shows that a
        // version that fails to load does not hold up the licence count.
        QVERIFY(waitUntil([&] { return about.licenseCount() >= 0; }));
        // Nothing signals that loading the version has failed, so the test gives the event loop a
        // moment before it looks.
        QTest::qWait(20);
        QCOMPARE(about.versionLoaded(), loads);
        // The copied text joins version and build number with a plus sign, "2.3.0" and "41" to
        // "2.3.0+41". After a failure it is empty, without a lone plus sign.
        QCOMPARE(about.versionCopyText(), loads ? QStringLiteral("2.3.0+41") : QString());
        QCOMPARE(about.version(), loads ? QStringLiteral("2.3.0") : QString());
    }
};

// The test class is declared in this source file and not in a header, so the code moc makes for it
// has to be included at the end.
QTEST_MAIN(AboutTest)
#include "tst_about.moc"
