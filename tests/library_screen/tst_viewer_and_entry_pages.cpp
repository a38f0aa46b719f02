/*
 * Drives the cover viewer and the form for a hand-entered title in a 600 x 800 window, then checks
 * geometry, focus, dialogs, drawn pixels and the stored titles. init() builds a new registry and
 * window for each test and each data row, and cleanup() drops them. Pages go onto the navigator's
 * stack directly through push() or through the library page with route(), and the stack's depth
 * then tells whether a page opened or closed. Animations and saves end later, so a test waits for
 * a state or lets the window settle before it compares. The file selector and the language outlive
 * a test and have to be set back.
 */
#include "core/storage/cover_cache_manager.h"
#include "core/storage/cover_storage.h"
#include "core/widgets/cover_image_provider.h"
#include "core/widgets/snack_bars.h"
#include "features/library/presentation/create_local_media.h"
#include "features/library/presentation/cover_viewer.h"
#include "l10n/texts.h"
#include "screen_fixture.h"
#include "support/private_mounts.h"

#include <QDir>
#include <QScopeGuard>
#include <QQmlExpression>
#include <QtTest>

using namespace korvel;
using namespace korvel::test;

namespace {

// The hand entry's cover picker answers a 300 x 450 picture while this
// lives.
struct PickedPicture {
    // Writes the picture first and installs the selector last, so a form that asks for a file is
    // handed one that already exists. The picture is deleted together with `folder`, so this
    // object has to live until the form has taken it.
    PickedPicture()
    {
        QImage image(300, 450, QImage::Format_RGB32);
        image.fill(QColor(160, 60, 30));
        const QString path = folder.filePath(QStringLiteral("cover.png"));
        // Kept for the test to check: a failed QVERIFY in a constructor would only return from the
        // constructor, and the test would run on without a picture.
        saved = image.save(path);
        auto selector = std::make_shared<FakeFileSelector>();
        selector->next = path;
        CreateLocalMedia::installFileSelector(selector);
    }
    // Takes the selector out before `folder` is removed, since members are destroyed after the
    // destructor's body. The selector is installed through a static function, so one left behind
    // would still answer in the next test.
    ~PickedPicture() { CreateLocalMedia::installFileSelector(nullptr); }

    QTemporaryDir folder;
    bool saved = false;
};

} // namespace

// The cover viewer and the hand-entry screen as a person uses them: mouse
// and keyboard on the shown window.
class TestViewerAndEntryPages : public QObject {
    Q_OBJECT

    std::unique_ptr<LibraryRegistry> registry;
    // Declared after the registry and therefore destroyed before it, the same order that cleanup()
    // follows.
    std::unique_ptr<ScreenWindow> screen;

    // Calls the stack's own push() through the JavaScript engine, because it is a function meant
    // for QML that takes a varying list of arguments. Returns the new page, or null when the
    // result is no item, so callers check it before use.
    QQuickItem *push(const QString &page, const QVariantMap &properties, bool immediate = false)
    {
        QJSEngine *engine = &screen->engine();
        QJSValue stack = engine->newQObject(screen->navigator());
        QJSValueList arguments{engine->toScriptValue(QUrl(QStringLiteral("qrc:/qt/qml/Korvel/%1.qml").arg(page))),
                               engine->toScriptValue(properties)};
        // 0 is StackView.Immediate: the page appears without the stack's transition. Without the
        // argument the stack plays its push transition.
        if (immediate)
            arguments << QJSValue(0);
        // The stack is passed as `this`, which a method taken out as a plain property would
        // otherwise lack.
        const QJSValue pushed = stack.property(QStringLiteral("push")).callWithInstance(stack, arguments);
        screen->settle(500);
        return qobject_cast<QQuickItem *>(pushed.toQObject());
    }

    // Opened from the library screen, the way the search screen opens it.
    QQuickItem *openEntry(const QString &suggested)
    {
        return route(QStringLiteral("CreateLocalMediaPage"), {{QStringLiteral("suggestedTitle"), suggested}});
    }

    // libraryRoute() of the library screen.
    QQuickItem *route(const QString &page, const QVariantMap &properties)
    {
        // A function written in QML takes and returns QVariant when called from C++, so each
        // argument is declared as one. If the call fails, `pushed` stays invalid and the cast
        // below gives null.
        QVariant pushed;
        QMetaObject::invokeMethod(screen->page(), "libraryRoute", Q_RETURN_ARG(QVariant, pushed), Q_ARG(QVariant, page),
                                  Q_ARG(QVariant, properties));
        screen->settle(500);
        return qvariant_cast<QQuickItem *>(pushed);
    }

    // The named item is a frame around the real editor. Text and keyboard focus belong to the item
    // in its `input` property, so the tests read and focus that one.
    QQuickItem *fieldInput(const QString &field)
    {
        return screen->item(field)->property("input").value<QQuickItem *>();
    }

    // The tooltip a pointer resting on `button` shows; empty when none shows.
    QString toolTipOf(QQuickItem *button)
    {
        // A readable value instead of null makes the caller's comparison fail with a message that
        // names the cause.
        if (!button)
            return QStringLiteral("<missing>");
        QTest::mouseMove(&screen->window(), button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        // ToolTip is an attached property, so it is read by evaluating QML in the button's own
        // context. The text counts only while the tip is visible; a tip that is set but hidden
        // gives an empty string.
        QQmlExpression shown(qmlContext(button), button, QStringLiteral("ToolTip.visible ? ToolTip.text : \"\""));
        QString text;
        // A tooltip may appear only after a delay, so the expression is evaluated again until it
        // gives a text or the wait runs out.
        waitUntil([&] {
            text = shown.evaluate().toString();
            return !text.isEmpty();
        });
        // Moves the pointer to the lower left corner, off the button, so that this tooltip does
        // not linger into the reading of the next one.
        QTest::mouseMove(&screen->window(), QPoint(1, screen->window().height() - 2));
        return text;
    }

    // Writes a plain blue 2:3 picture into the covers directory and returns it as a file URL, the
    // form the `cover` property takes. isBlueCover() looks for this very colour, so the two have
    // to change together. Each call overwrites the same file.
    QString coverFile()
    {
        const QString folder = FileCoverStorage::defaultCoversDirectory();
        QDir().mkpath(folder);
        QImage image(400, 600, QImage::Format_RGB32);
        image.fill(QColor(30, 90, 160));
        const QString path = QDir(folder).filePath(QStringLiteral("viewer.png"));
        image.save(path);
        return QUrl::fromLocalFile(path).toString();
    }

public:
    // Before the application and its threads: the full-disk case mounts a
    // file system of its own.
    static void initMain() { enterPrivateMountNamespace(); }

private slots:
    // Runs once before the tests, so the variable is set before init() creates the first engine or
    // page.
    void initTestCase()
    {
        // Nothing listens on this port: the catalogue's images are unreachable.
        qputenv("KORVEL_TMDB_IMAGE_URL", "http://127.0.0.1:9/t/p");
    }

    // Runs before each test and before each row of a data-driven one, so stored titles and open
    // pages never carry over from one to the next.
    void init()
    {
        registry = std::make_unique<LibraryRegistry>();
        screen = std::make_unique<ScreenWindow>(600, 800);
        // The engine takes ownership of the provider, so nothing deletes it here. It reads the
        // same directory that coverFile() writes to.
        screen->engine().addImageProvider(QLatin1StringView(CoverImageProvider::providerId),
                                          new CoverImageProvider(FileCoverStorage::defaultCoversDirectory(),
                                                                 &CoverCacheManager::instance()));
        // The helpers use the page and the navigator without checking them, so no test may start
        // before the page is loaded.
        QVERIFY(waitUntil([&] { return screen->page() != nullptr; }));
    }
    void cleanup()
    {
        // The window goes first, while the registry its pages work on still exists.
        screen.reset();
        registry.reset();
    }

    void viewerDragsZoomedCoverWithinItsBounds()
    {
        QQuickItem *viewer = push(QStringLiteral("CoverViewerPage"),
                                  {{QStringLiteral("cover"), coverFile()}, {QStringLiteral("title"), QStringLiteral("Blue")}},
                                  true);
        QVERIFY(viewer);
        auto *zoom = viewer->findChild<CoverViewerTransform *>(QStringLiteral("coverViewerTransform"));
        QVERIFY(zoom);
        // The expected positions below are worked out for this size, so a different window would
        // make them wrong.
        QCOMPARE(zoom->viewport(), QSizeF(600, 800));
        QQuickWindow &window = screen->window();

        // Double click on a point zooms 2.5 times around it.
        QTest::mouseDClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(200, 300));
        // Scale and position change over an animation, so both the end of it and the final scale
        // are awaited. The clicked point must stay under the pointer, which gives x = 200 - 2.5 *
        // 200 = -300 and y = 300 - 2.5 * 300 = -450.
        QVERIFY(waitUntil([&] { return !zoom->animating() && zoom->scale() == 2.5; }));
        QCOMPARE(zoom->x(), -300.0);
        QCOMPARE(zoom->y(), -450.0);

        // Dragging pans, never beyond the cover's bounds.
        QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, QPoint(300, 400));
        // Moves in small steps, 10 px left and 5 px up each time, as a hand would. Only the
        // direction is checked below, because a drag threshold may swallow the first pixels.
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(&window, QPoint(300 - step * 10, 400 - step * 5));
        QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, QPoint(200, 350));
        QVERIFY2(zoom->x() < -300.0, qPrintable(QString::number(zoom->x())));
        QVERIFY(zoom->y() < -450.0);
        QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        // The pointer travels 499 px right and 699 px down, stopping at the window's last pixel.
        // After the first drag the view is at most 400 px and 500 px away from zero, so this
        // overshoots both ways and x and y must stop at exactly 0.
        for (int step = 1; step <= 20; ++step)
            QTest::mouseMove(&window, QPoint(std::min(599, 100 + step * 25), std::min(799, 100 + step * 35)));
        QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, QPoint(599, 799));
        QCOMPARE(zoom->x(), 0.0);
        QCOMPARE(zoom->y(), 0.0);

        // A fast drag: the first move already far beyond the threshold.
        const double before = zoom->x();
        // The view lies at x = 0 here, so there is room only towards the left. The first move
        // jumps 150 px at once, and the drag must still be recognised.
        QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, QPoint(300, 400));
        QTest::mouseMove(&window, QPoint(150, 300));
        QTest::mouseMove(&window, QPoint(140, 290));
        QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, QPoint(140, 290));
        QVERIFY2(zoom->x() < before, qPrintable(QString::number(zoom->x())));

        // A second double click goes back to the whole cover.
        QTest::mouseDClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(300, 400));
        // The same gesture toggles: from 2.5 it leads back to 1.0, not to a still larger scale.
        QVERIFY(waitUntil([&] { return !zoom->animating() && zoom->scale() == 1.0; }));
    }

    // The arrows move the view over a zoomed cover, as they scroll a page
    // (Right shows more of its right side), never beyond its bounds; on the
    // whole cover they move nothing.
    void viewerArrowsPanAZoomedCover()
    {
        QQuickItem *viewer = push(QStringLiteral("CoverViewerPage"), {{QStringLiteral("cover"), coverFile()}}, true);
        QVERIFY(viewer);
        auto *zoom = viewer->findChild<CoverViewerTransform *>(QStringLiteral("coverViewerTransform"));
        QVERIFY(zoom);
        QQuickWindow &window = screen->window();
        // At scale 1 there is nothing outside the view to show, so the key must leave x at 0.
        QTest::keyClick(&window, Qt::Key_Right);
        QCOMPARE(zoom->x(), 0.0);
        // A click on the centre of the window zooms to the middle of the cover, which leaves room
        // to move in all four directions.
        QTest::mouseDClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(300, 400));
        QVERIFY(waitUntil([&] { return !zoom->animating() && zoom->scale() == 2.5; }));
        const QPointF middle(zoom->x(), zoom->y());
        // `towards` is the sign of the change in the cover's position, which runs against the key:
        // Right shows more of the right side, so the cover itself moves left and x falls.
        const struct {
            Qt::Key key;
            QPointF towards;
        } moves[] = {{Qt::Key_Right, {-1, 0}}, {Qt::Key_Left, {1, 0}}, {Qt::Key_Down, {0, -1}}, {Qt::Key_Up, {0, 1}}};
        for (const auto &move : moves) {
            const QPointF before(zoom->x(), zoom->y());
            QTest::keyClick(&window, move.key);
            const QPointF moved = QPointF(zoom->x(), zoom->y()) - before;
            // The product is positive only when the move went the expected way. For Right, a
            // change of -d times -1 gives d; the other axis is multiplied by 0 and adds nothing.
            QVERIFY2(moved.x() * move.towards.x() > 0 || moved.y() * move.towards.y() > 0,
                     qPrintable(QStringLiteral("%1, %2").arg(moved.x()).arg(moved.y())));
            // The axis across the move must not change. QCOMPARE on doubles is relative to their
            // size, so against 0.0 only an exact zero passes.
            QCOMPARE(move.towards.x() == 0 ? moved.x() : moved.y(), 0.0);
        }
        // The table lists opposite keys in pairs with steps of equal size, so after all four the
        // view is back where it began.
        QCOMPARE(QPointF(zoom->x(), zoom->y()), middle);
        // Held down, the view stops at the cover's edge.
        for (int press = 0; press < 40; ++press)
            QTest::keyClick(&window, Qt::Key_Right);
        // The edge is read from the view and not computed: after 40 presses one more must change
        // nothing.
        const double edge = zoom->x();
        QTest::keyClick(&window, Qt::Key_Right);
        QCOMPARE(zoom->x(), edge);
        QCOMPARE(zoom->scale(), 2.5);
        // The arrows must not have reached the page below or closed the viewer.
        QVERIFY(screen->navigator()->property("currentItem").value<QQuickItem *>() == viewer);
    }

    void viewerClosesOnAClickBesideTheCoverOnly()
    {
        // Taken before the push, so an open viewer counts as depth + 1 and a closed one as depth.
        const int depth = screen->navigator()->property("depth").toInt();
        QQuickItem *viewer = push(QStringLiteral("CoverViewerPage"), {{QStringLiteral("cover"), coverFile()}}, true);
        QVERIFY(viewer);
        QQuickItem *box = screen->item(QStringLiteral("coverBox"));
        QVERIFY(box);
        // On the cover: stays.
        QTest::mouseClick(&screen->window(), Qt::LeftButton, Qt::NoModifier,
                          box->mapToScene(QPointF(box->width() / 2, box->height() / 2)).toPoint());
        // Closing goes through a fade, so the depth would not change at once. The long wait makes
        // sure that a wrongly started close would be seen by the next line.
        screen->settle(800);
        QCOMPARE(screen->navigator()->property("depth").toInt(), depth + 1);
        // Beside it (the 16 px margin above the cover): closes after the fade.
        QTest::mouseClick(&screen->window(), Qt::LeftButton, Qt::NoModifier,
                          box->mapToScene(QPointF(box->width() / 2, -8)).toPoint());
        QVERIFY(waitUntil([&] { return screen->navigator()->property("depth").toInt() == depth; }));
    }

    // From the details screen the cover flies out of the header into the
    // viewer and back; the header's own cover is hidden meanwhile.
    void coverFliesFromTheDetailsHeaderAndBack()
    {
        MediaItem item = makeTitle(QStringLiteral("c1"), QStringLiteral("Blue"), 1000);
        item.cover = QUrl(coverFile());
        // Seeded before the details page opens, since the page looks the title up by its id.
        registry->seed({item});
        QQuickItem *details = route(QStringLiteral("MediaDetailPage"), {{QStringLiteral("mediaId"), QStringLiteral("c1")}});
        QVERIFY(details);
        QQuickItem *header = screen->item(QStringLiteral("coverButton"));
        QVERIFY(header);
        // A click on a disabled button has no effect, so the flight can start only once the button
        // is enabled.
        QVERIFY(waitUntil([&] { return header->isEnabled(); }));
        // Measured before the click, in window coordinates, because the flight's starting box is
        // compared with it afterwards.
        const QRectF from = header->mapRectToScene(QRectF(0, 0, header->width(), header->height()));
        const int depth = screen->navigator()->property("depth").toInt();

        QVERIFY(screen->click(header));
        QQuickItem *box = screen->item(QStringLiteral("coverBox"));
        QVERIFY(box);
        // Maps the box afresh at every call, so the same helper serves for the start of the flight
        // and for its end.
        const auto boxOnScreen = [box] { return box->mapRectToScene(QRectF(0, 0, box->width(), box->height())); };
        // Before the first frame of the flight the box lies on the header's cover.
        QVERIFY2(std::abs(boxOnScreen().x() - from.x()) < 1 && std::abs(boxOnScreen().width() - from.width()) < 1,
                 qPrintable(QStringLiteral("%1,%2 %3 wide").arg(boxOnScreen().x()).arg(boxOnScreen().y()).arg(boxOnScreen().width())));
        QVERIFY(std::abs(boxOnScreen().y() - from.y()) < 1);
        QCOMPARE(screen->item(QStringLiteral("headerCover"))->opacity(), 0.0);

        // Landed: the largest 2:3 box inside the 16 px margin of the 600 x 800 window.
        QVERIFY(waitUntil([&] { return screen->navigator()->property("currentItem").value<QObject *>()->property("showLarger").toBool(); }));
        // The margins leave 568 x 768. At full height a 2:3 box is 768 * 2 / 3 = 512 wide and
        // fits; at full width it would be 568 * 3 / 2 = 852 high and would not. Centred, its left
        // edge is (600 - 512) / 2 = 44.
        QCOMPARE(boxOnScreen(), QRectF(44, 16, 512, 768));

        // Zoomed in and closed: it flies back to the header, which shows its cover again.
        QTest::keyClick(&screen->window(), Qt::Key_Plus);
        QTest::keyClick(&screen->window(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return screen->navigator()->property("depth").toInt() == depth; }));
        QCOMPARE(screen->item(QStringLiteral("headerCover"))->opacity(), 1.0);
    }

    void viewerClosesWithEscape()
    {
        const int depth = screen->navigator()->property("depth").toInt();
        push(QStringLiteral("CoverViewerPage"), {{QStringLiteral("cover"), coverFile()}}, true);
        QTest::keyClick(&screen->window(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return screen->navigator()->property("depth").toInt() == depth; }));
    }

    // The suggestion is trimmed before it is shown. The title field takes the keyboard only when
    // nothing is left after that: three blanks count as no suggestion, while "  Kōbe  " fills the
    // field and leaves it unfocused.
    void entryStartsFromTheSuggestedTitle_data()
    {
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("focused");
        QTest::newRow("a word in blanks") << QStringLiteral("  Kōbe  ") << QStringLiteral("Kōbe") << false;
        QTest::newRow("nothing typed") << QString() << QString() << true;
        QTest::newRow("blanks only") << QStringLiteral("   ") << QString() << true;
    }
    void entryStartsFromTheSuggestedTitle()
    {
        QFETCH(QString, suggested);
        QFETCH(QString, shown);
        QFETCH(bool, focused);
        QVERIFY(openEntry(suggested));
        QQuickItem *input = fieldInput(QStringLiteral("titleField"));
        QCOMPARE(input->property("text").toString(), shown);
        QCOMPARE(input->hasActiveFocus(), focused);
    }

    // Leaving the form by Escape or its close button asks first when
    // something was entered; "Keep editing" (or Escape again) keeps all of
    // it, "Discard" leaves without saving. A form as it was opened leaves
    // at once.
    void leavingAsksBeforeWhatWasEnteredIsLost_data()
    {
        // `change` names the one thing altered in the open form and is matched by the branches of
        // the test; an empty one alters nothing. A suggested title alone is not an entry, so
        // "Paper" untouched leaves without a question.
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<bool>("asks");
        QTest::newRow("nothing entered, Escape") << QString() << QString() << true << false;
        QTest::newRow("the suggested name untouched") << QStringLiteral("Paper") << QString() << true << false;
        QTest::newRow("nothing entered, close button") << QString() << QString() << false << false;
        QTest::newRow("a name typed, Escape") << QString() << QStringLiteral("name") << true << true;
        QTest::newRow("a name typed, close button") << QString() << QStringLiteral("name") << false << true;
        QTest::newRow("a description typed") << QStringLiteral("Paper") << QStringLiteral("description") << true << true;
        QTest::newRow("a film") << QString() << QStringLiteral("kind") << true << true;
        QTest::newRow("an episode further") << QString() << QStringLiteral("episode") << false << true;
    }
    void leavingAsksBeforeWhatWasEnteredIsLost()
    {
        QFETCH(QString, suggested);
        QFETCH(QString, change);
        QFETCH(bool, byKey);
        QFETCH(bool, asks);
        QQuickItem *entry = openEntry(suggested);
        QVERIFY(entry);
        auto *form = entry->property("form").value<CreateLocalMedia *>();
        // Read with the form on top, so leaving it shows as depth - 1.
        const int depth = screen->navigator()->property("depth").toInt();
        QQuickWindow &window = screen->window();
        if (change == QLatin1String("name")) {
            // Rows that type a name open the form without a suggestion, so the title field already
            // has the keyboard and the keys arrive there without a click.
            QVERIFY(fieldInput(QStringLiteral("titleField"))->hasActiveFocus());
            for (const QChar c : QStringLiteral("Dune"))
                QTest::keyClick(&window, c.toLatin1());
        } else if (change == QLatin1String("description")) {
            fieldInput(QStringLiteral("descriptionField"))->forceActiveFocus();
            for (const QChar c : QStringLiteral("Sand"))
                QTest::keyClick(&window, c.toLatin1());
        } else if (change == QLatin1String("kind")) {
            // Set on the form object directly. The row expects a question, so it relies on a new
            // form starting as a series; otherwise this would change nothing.
            form->setSeries(false);
        } else if (change == QLatin1String("episode")) {
            form->incrementEpisode();
        }
        const QString name = fieldInput(QStringLiteral("titleField"))->property("text").toString();
        const QString description = fieldInput(QStringLiteral("descriptionField"))->property("text").toString();
        const auto leave = [&] {
            if (byKey)
                QTest::keyClick(&window, Qt::Key_Escape);
            else
                QVERIFY(screen->click(screen->item(QStringLiteral("closeButton"))));
        };
        // Looks for the discard question itself besides the visible button, so another dialog with
        // the same kind of button does not pass for it.
        const auto asking = [this] {
            auto *question = qobject_cast<QQuickItem *>(screen->find(QStringLiteral("confirmAccept")));
            return question && question->isVisible() && screen->find(QStringLiteral("discardQuestion"));
        };

        leave();
        if (!asks) {
            QVERIFY(waitUntil([&] { return screen->navigator()->property("depth").toInt() == depth - 1; }));
            return;
        }
        QVERIFY(waitUntil(asking));
        QCOMPARE(screen->item(QStringLiteral("confirmAccept"))->property("text").toString(), QStringLiteral("Discard"));
        QCOMPARE(screen->item(QStringLiteral("confirmCancel"))->property("text").toString(), QStringLiteral("Keep editing"));
        // Escape keeps editing: everything is still there.
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !screen->find(QStringLiteral("discardQuestion")); }));
        // Gives a page that is wrongly closing the time to go before the depth is compared.
        screen->settle(200);
        QCOMPARE(screen->navigator()->property("depth").toInt(), depth);
        QCOMPARE(fieldInput(QStringLiteral("titleField"))->property("text").toString(), name);
        QCOMPARE(fieldInput(QStringLiteral("descriptionField"))->property("text").toString(), description);
        // Asked again, Discard leaves and nothing is stored.
        leave();
        QVERIFY(waitUntil(asking));
        QVERIFY(screen->click(screen->item(QStringLiteral("confirmAccept"))));
        QVERIFY(waitUntil([&] { return screen->navigator()->property("depth").toInt() == depth - 1; }));
        // The registry is new for each row, so an empty list proves that neither Discard nor the
        // earlier attempts stored a title.
        QVERIFY(await(registry->titles->getAll()).isEmpty());
    }

    // Ctrl+S saves the form wherever the keyboard is in it; the close and
    // save buttons say what they do and their keys.
    // Tab leaves the description for the next control and Shift+Tab comes
    // back: it used to type a tab character and keep the keyboard.
    void tabMovesOnFromTheDescription()
    {
        QVERIFY(openEntry(QStringLiteral("Paper Moon")));
        QQuickItem *description = fieldInput(QStringLiteral("descriptionField"));
        QVERIFY(description);
        // The keyboard is put into the field directly, so the result does not depend on how many
        // controls come before it in the tab order.
        description->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&screen->window(), Qt::Key_A);
        QTest::keyClick(&screen->window(), Qt::Key_Tab);
        // The letter proves that the field was taking keys; the missing tab character proves that
        // Tab was not typed into it.
        QCOMPARE(description->property("text").toString(), QStringLiteral("a"));
        QVERIFY(!description->hasActiveFocus());
        // Focus has to land on another item; losing it altogether would also satisfy the check
        // before.
        QVERIFY(screen->window().activeFocusItem());
        // Qt reports Shift+Tab as the key Backtab with the Shift modifier, not as Tab.
        QTest::keyClick(&screen->window(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(description->property("text").toString(), QStringLiteral("a"));
        QVERIFY(description->hasActiveFocus());
    }

    void ctrlSSavesAndTheButtonsSayTheirKeys()
    {
        QVERIFY(openEntry(QStringLiteral("Paper Moon")));
        // The keyboard is placed in a text field other than the title, so the shortcut has to work
        // past an editor that handles keys itself.
        fieldInput(QStringLiteral("descriptionField"))->forceActiveFocus();
        QTest::keyClick(&screen->window(), Qt::Key_S, Qt::ControlModifier);
        // At depth 1 only the library screen is left, so the form has closed after saving.
        QVERIFY(waitUntil([&] { return screen->navigator()->property("depth").toInt() == 1; }));
        const QList<MediaItem> items = await(registry->titles->getAll());
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().title, QStringLiteral("Paper Moon"));

        QVERIFY(openEntry(QString()));
        QCOMPARE(toolTipOf(screen->item(QStringLiteral("closeButton"))), QStringLiteral("Close (Esc)"));
        QCOMPARE(toolTipOf(screen->item(QStringLiteral("saveButton"))), QStringLiteral("Save (Ctrl+S)"));
    }

    // A message of the search screen ("Added …") does not follow into the
    // form, where it would cover the steppers.
    void theScreenBelowsMessageStaysBelow()
    {
        auto *snackBars = screen->engine().singletonInstance<SnackBars *>(qmlTypeId("Korvel", 1, 0, "SnackBars"));
        snackBars->show(QStringLiteral("Added “Glass Harbour”."));
        QVERIFY(snackBars->isShowing());
        // openEntry() settles for 500 ms, so the message must be gone within that time.
        QVERIFY(openEntry(QStringLiteral("Film")));
        // At once, long before it would have gone by itself.
        QVERIFY(!snackBars->isShowing());
    }

    // A title of blanks is trimmed to nothing and refused. The form stays open, shows the error
    // and stores no title.
    void blankTitleIsRefusedWithItsError()
    {
        QQuickItem *entry = openEntry(QStringLiteral("   "));
        const int depth = screen->navigator()->property("depth").toInt();
        QVERIFY(screen->click(screen->item(QStringLiteral("saveButton"))));
        screen->settle(200);
        QQuickItem *error = screen->item(QStringLiteral("fieldError"));
        QVERIFY(error && error->isVisible());
        QCOMPARE(error->property("text").toString(), QStringLiteral("Please enter a name."));
        QCOMPARE(screen->navigator()->property("depth").toInt(), depth);
        QVERIFY(entry->isVisible());
        QVERIFY(await(registry->titles->getAll()).isEmpty());
    }

    void enterSavesAndReturnsToTheLibrary()
    {
        // A screen between, as the search screen is.
        QVERIFY(route(QStringLiteral("MediaListsPage"), {}));
        QVERIFY(openEntry(QStringLiteral("Paper Moon")));
        // Library, list page and form make three. Saving must go back to 1, past the page between,
        // and not merely one step.
        QCOMPARE(screen->navigator()->property("depth").toInt(), 3);
        QQuickItem *input = fieldInput(QStringLiteral("titleField"));
        input->forceActiveFocus();
        QTest::keyClick(&screen->window(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return screen->navigator()->property("depth").toInt() == 1; }));
        // Reads the stored titles again until the new one is there with its values. A title
        // entered by hand is local and starts at progress {1, 1}.
        QVERIFY(waitUntil([&] {
            const QList<MediaItem> items = await(registry->titles->getAll());
            return items.size() == 1 && items.first().title == QStringLiteral("Paper Moon") && items.first().isLocal()
                   && items.first().progress == WatchProgress{1, 1};
        }));
    }

    // The disk is full when a title entered by hand is saved with its
    // cover: said in the interface language with the system's reason (no
    // internal text, no path), and the form stays open with everything
    // entered, the cover too, so that saving again once there is room works.
    void fullDiskKeepsTheFormFilledIn()
    {
        if (!privateMountsAvailable())
            QSKIP("no private mounts on this system");
        const QString covers = FileCoverStorage::defaultCoversDirectory();
        // The mount has to come before the filler, which is written into this directory and would
        // otherwise use up the space of the real disk.
        QVERIFY(mountSmallFileSystem(covers, 1 << 20));
        const auto unmountAfter = qScopeGuard([&] { unmount(covers); });
        const QString filler = fillFileSystem(covers);
        QVERIFY(!filler.isEmpty());
        Texts::instance()->setLanguage(QStringLiteral("de"));
        // The language belongs to a shared instance that init() does not reset, and other tests
        // compare English texts. A scope guard puts it back even when a check ends the test early.
        const auto english = qScopeGuard([] { Texts::instance()->setLanguage(QStringLiteral("en")); });

        // Lives in its own temporary folder, not in the full covers directory, so the picture can
        // still be written and picked.
        const PickedPicture picture;
        QVERIFY(picture.saved);

        QQuickItem *entry = openEntry(QStringLiteral("Paper Moon"));
        QVERIFY(entry);
        auto *form = entry->property("form").value<CreateLocalMedia *>();
        QVERIFY(form);
        QVERIFY(screen->click(screen->item(QStringLiteral("coverPicker"))));
        // The picture is read after the click returns, so the test waits until the form holds it
        // and is no longer picking.
        QVERIFY(waitUntil([&] { return form->hasCover() && !form->picking(); }));
        fieldInput(QStringLiteral("descriptionField"))->setProperty("text", QStringLiteral("Ein Roadmovie."));
        const int depth = screen->navigator()->property("depth").toInt();

        auto *snackBars = screen->engine().singletonInstance<SnackBars *>(qmlTypeId("Korvel", 1, 0, "SnackBars"));
        QVERIFY(screen->click(screen->item(QStringLiteral("saveButton"))));
        QVERIFY(waitUntil([&] { return snackBars->isShowing(); }));
        const AppLocalizations &german = AppLocalizations::forLanguage(u"de");
        // Compares the whole message, so any added path or internal detail would fail it.
        QCOMPARE(snackBars->message(), german.storageSaveFailed(german.storageReasonDiskFull()));
        QVERIFY(waitUntil([&] { return !form->saving(); }));
        // Leaves time for a page that closes although saving failed; only then is the depth
        // compared.
        screen->settle(300);
        QCOMPARE(screen->navigator()->property("depth").toInt(), depth);
        QVERIFY(entry->isVisible());
        QCOMPARE(fieldInput(QStringLiteral("titleField"))->property("text").toString(), QStringLiteral("Paper Moon"));
        QCOMPARE(fieldInput(QStringLiteral("descriptionField"))->property("text").toString(), QStringLiteral("Ein Roadmovie."));
        QVERIFY(form->hasCover());
        QVERIFY(screen->item(QStringLiteral("saveButton"))->isEnabled());
        QVERIFY(await(registry->titles->getAll()).isEmpty());
        // Only the filler may be left in the directory: a cover that could not be written
        // completely must not stay behind.
        QCOMPARE(QDir(covers).entryList(QDir::Files), QStringList{QFileInfo(filler).fileName()});

        // Room again: the same form saves.
        QVERIFY(QFile::remove(filler));
        // Nothing is picked or typed again before this click, so what is stored below can only
        // come from what the form kept after the failure.
        QVERIFY(screen->click(screen->item(QStringLiteral("saveButton"))));
        QVERIFY(waitUntil([&] { return screen->navigator()->property("depth").toInt() == 1; }));
        const QList<MediaItem> items = await(registry->titles->getAll());
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().title, QStringLiteral("Paper Moon"));
        QCOMPARE(items.first().overview, std::optional<QString>(QStringLiteral("Ein Roadmovie.")));
        // The cover picked before the failure was saved too.
        QVERIFY(items.first().cover.has_value());
    }

    void aRefusedPictureIsReported()
    {
        auto selector = std::make_shared<FakeFileSelector>();
        QTemporaryDir dir;
        QFile text(dir.filePath(QStringLiteral("cover.jpg")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a picture");
        // Closing flushes the text to disk before the form reads the file. The name ends in .jpg,
        // so the refusal has to come from the content.
        text.close();
        selector->next = text.fileName();
        CreateLocalMedia::installFileSelector(selector);
        openEntry(QStringLiteral("Film"));
        QVERIFY(screen->click(screen->item(QStringLiteral("coverPicker"))));
        auto *snackBars = screen->engine().singletonInstance<SnackBars *>(qmlTypeId("Korvel", 1, 0, "SnackBars"));
        QVERIFY(waitUntil([&] { return snackBars->isShowing(); }));
        QVERIFY2(snackBars->message().startsWith(QStringLiteral("Couldn't load the image: ")), qPrintable(snackBars->message()));
        // The fixed part alone is not enough: a reason has to follow it.
        QVERIFY(snackBars->message().size() > QStringLiteral("Couldn't load the image: ").size());
        // The button to remove a cover appears only with one, so a hidden button shows that the
        // refused file was not taken.
        QVERIFY(!screen->item(QStringLiteral("removeCover"))->isVisible());
        CreateLocalMedia::installFileSelector(nullptr);
    }

    // What the window shows at a point of an item, in window pixels.
    QColor shownAt(QQuickItem *item, QPointF local)
    {
        // This function and isBlueCover() stand among the test slots, but Qt Test runs only slots
        // without parameters that return nothing, so neither is started as a test.
        const QImage frame = screen->grab();
        // The item's position is in logical pixels and the grabbed image in device pixels. With a
        // ratio of 2, scene point (70, 150) is pixel (140, 300).
        const QPointF point = item->mapToScene(local) * frame.devicePixelRatio();
        return frame.pixelColor(point.toPoint());
    }
    static bool isBlueCover(const QColor &colour)
    {
        // Within 11 steps of coverFile()'s colour in each channel: red 19 to 41, green 79 to 101,
        // blue 149 to 171. The room allows for small changes when the picture is scaled and drawn.
        return std::abs(colour.red() - 30) < 12 && std::abs(colour.green() - 90) < 12 && std::abs(colour.blue() - 160) < 12;
    }

    // The chosen picture lies below its remove button, not over it.
    // By keyboard alone: the cover picker and the kind's segments show the
    // ring when Tab reaches them, and Enter works them as Space and a
    // click do.
    void theEntryFormByKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void theEntryFormByKeyboard()
    {
        QFETCH(int, key);
        const PickedPicture picture;
        QVERIFY(picture.saved);
        QQuickItem *entry = openEntry(QStringLiteral("Paper Moon"));
        QVERIFY(entry);
        auto *form = entry->property("form").value<CreateLocalMedia *>();
        QQuickWindow &window = screen->window();
        // Presses Tab until the target has the keyboard, at most 20 times, so an unreachable
        // control ends in a failed check and not in an endless loop.
        const auto tabTo = [&](QQuickItem *target) {
            for (int tab = 0; tab < 20 && !target->hasActiveFocus(); ++tab)
                QTest::keyClick(&window, Qt::Key_Tab);
            return target->hasActiveFocus();
        };
        const auto ringOn = [](QQuickItem *control, const char *name) {
            auto *ring = control->findChild<QQuickItem *>(QLatin1String(name));
            return ring && ring->isVisible();
        };

        QQuickItem *cover = screen->item(QStringLiteral("coverPicker"));
        QVERIFY(tabTo(cover));
        // Read before the key is pressed, because the ring has to show on arrival by Tab and using
        // the picker may change the focus.
        const bool coverRing = ringOn(cover, "coverFocusRing");
        QTest::keyClick(&window, Qt::Key(key));
        QVERIFY(waitUntil([&] { return form->hasCover() && !form->picking(); }));
        QVERIFY(coverRing);

        // Picks the segment that is not selected, so the key press must change the kind. segment_0
        // stands for a series and segment_1 for the other kind.
        const bool series = form->isSeries();
        QQuickItem *other = screen->item(series ? QStringLiteral("segment_1") : QStringLiteral("segment_0"));
        QVERIFY(tabTo(other));
        QVERIFY(ringOn(other, "segmentFocusRing"));
        QTest::keyClick(&window, Qt::Key(key));
        QVERIFY(waitUntil([&] { return form->isSeries() != series; }));
    }

    void theRemoveButtonShowsOverTheChosenCover()
    {
        auto selector = std::make_shared<FakeFileSelector>();
        // coverFile() returns a URL, while the selector answers with a plain path. The blue
        // picture is used here because isBlueCover() knows only that colour.
        selector->next = QUrl(coverFile()).toLocalFile();
        CreateLocalMedia::installFileSelector(selector);
        openEntry(QStringLiteral("Film"));
        QVERIFY(screen->click(screen->item(QStringLiteral("coverPicker"))));
        QQuickItem *remove = screen->item(QStringLiteral("removeCover"));
        QVERIFY(waitUntil([&] { return remove->isVisible(); }));
        // The remove button can be visible before the picture is drawn, so the window settles
        // before its pixels are read.
        screen->settle(500);
        // Beside the symbol, inside the round button: the button's colour.
        QVERIFY(isBlueCover(shownAt(screen->item(QStringLiteral("coverPicker")), QPointF(70, 150))));
        // Taken 11 px right of the centre. If the picture were drawn over the button, this point
        // would be blue as well.
        const QColor button = shownAt(remove, QPointF(remove->width() / 2 + 11, remove->height() / 2));
        QVERIFY2(!isBlueCover(button), qPrintable(button.name()));
        QVERIFY(screen->click(remove));
        QVERIFY(waitUntil([&] { return !remove->isVisible(); }));
        CreateLocalMedia::installFileSelector(nullptr);
    }

    // Zoomed in, the cover fills the window; the close button stays on top.
    void theCloseButtonStaysOverAZoomedCover()
    {
        QQuickItem *viewer = push(QStringLiteral("CoverViewerPage"), {{QStringLiteral("cover"), coverFile()}}, true);
        QVERIFY(viewer);
        auto *zoom = viewer->findChild<CoverViewerTransform *>(QStringLiteral("coverViewerTransform"));
        // Zooming around (120, 160) gives x = 120 - 300 = -180 and y = 160 - 400 = -240. The
        // cover's left edge at 44 then lies at 44 * 2.5 - 180 = -70, outside the window, so the
        // cover reaches behind the button.
        QTest::mouseDClick(&screen->window(), Qt::LeftButton, Qt::NoModifier, QPoint(120, 160));
        QVERIFY(waitUntil([&] { return !zoom->animating() && zoom->scale() == 2.5; }));
        screen->settle(400);
        QQuickItem *close = screen->item(QStringLiteral("closeViewer"));
        QVERIFY(close && close->isVisible());
        // The cover behind it, the white cross on it.
        QVERIFY(isBlueCover(shownAt(viewer, QPointF(close->x() + close->width() + 40, close->y() + close->height() / 2))));
        // Lightness runs from 0 to 255. The blue cover has (30 + 160) / 2 = 95, so a value above
        // 200 can only come from the cross.
        const QColor cross = shownAt(close, QPointF(close->width() / 2, close->height() / 2));
        QVERIFY2(cross.lightness() > 200, qPrintable(cross.name()));
        const int depth = screen->navigator()->property("depth").toInt();
        QVERIFY(screen->click(close));
        QVERIFY(waitUntil([&] { return screen->navigator()->property("depth").toInt() == depth - 1; }));
    }

    void offlineTheLargerPosterFailsSilently()
    {
        QQuickItem *viewer = push(QStringLiteral("CoverViewerPage"),
                                  {{QStringLiteral("cover"), QStringLiteral("http://127.0.0.1:9/t/p/w342/a.jpg")}}, true);
        QVERIFY(viewer);
        // The larger address is derived from the cover's by replacing the width part of the path,
        // w342 by w780, and keeping the rest.
        QCOMPARE(viewer->property("largerPoster").toString(), QStringLiteral("http://127.0.0.1:9/t/p/w780/a.jpg"));
        QVERIFY(waitUntil([&] { return viewer->property("showLarger").toBool(); }));
        QQuickItem *larger = screen->item(QStringLiteral("largerPoster"));
        QVERIFY(larger);
        // Image.status is 0 for Null, 1 for Ready, 2 for Loading and 3 for Error. The wait of up
        // to 35 seconds leaves room for a request that fails late.
        QVERIFY(waitUntil([&] { return larger->property("status").toInt() == 3; }, 35000)); // Image.Error
        // The failed image must hide itself, so that the cover box below stays in view.
        QVERIFY(!larger->isVisible());
        QVERIFY(screen->item(QStringLiteral("coverBox"))->isVisible());
    }
};

// The macro calls the static initMain() before it creates the application object, which the
// private mounts depend on. The .moc file is included after it because a class with Q_OBJECT is
// defined in this source file and not in a header.
QTEST_MAIN(TestViewerAndEntryPages)
#include "tst_viewer_and_entry_pages.moc"
