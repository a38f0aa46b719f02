/*
 * Checks what the CoverImage, ShimmerBox and AppLogo QML items show in a real window. makeView()
 * compiles a piece of QML, with a cover provider over the test's own folder and cache, and shows
 * it; the tests then find inner items by object name and read their properties or the pixels of a
 * grabbed frame. Slow and failing loads are staged with a plain TCP server that holds a request
 * until the test answers it. The theme and the system settings are shared by the whole process, so
 * tests that change them must put them back.
 */
#include "app/system_appearance.h"
#include "app/theme.h"
#include "support/qml_types.h"
#include "cover_fixtures.h"
#include "core/platform/system_settings.h"
#include "core/storage/cover_cache_manager.h"
#include "core/widgets/slow_load.h"
#include "core/widgets/cover_image_provider.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QtTest>


using namespace korvel;
using namespace korvel::test;

namespace {
// Lets a test switch reduced motion. setReduced() also emits the signal, for views that already
// exist; writing the field directly suits a value set before the view is made.
class FakeSystemSettings final : public SystemSettings {
public:
    bool reducedMotion() const override { return reduced; }
    bool darkMode() const override { return false; }
    void setReduced(bool value)
    {
        reduced = value;
        emit reducedMotionChanged();
    }
    bool reduced = false;
};

const char *const logoIcon = "qrc:/korvel/assets/branding/logo.svg";
} // namespace

// A view is a local variable of its test and so is gone before cleanup() destroys the cache that
// its provider points to.
class CoverImageViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QQuickView> makeView(const QByteArray &qml)
    {
        auto view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The engine takes ownership of the provider, so it is not deleted here; the cache stays
        // the test's.
        view->engine()->addImageProvider(QLatin1StringView(CoverImageProvider::providerId), new CoverImageProvider(covers_, cache_.get()));
        QQmlComponent component(view->engine());
        // No file needs to exist at this address: it is the base for relative names in the QML and
        // the name shown in its error messages.
        component.setData(qml, QUrl(QStringLiteral("qrc:/test/View.qml")));
        if (component.isError()) {
            qWarning() << component.errors();
            return nullptr;
        }
        // Null when creation failed and also when the root is no QQuickItem; callers see a null
        // view in both cases and must check it.
        auto *root = qobject_cast<QQuickItem *>(component.create());
        if (!root) {
            qWarning() << component.errors();
            return nullptr;
        }
        // Hands the root item to the view, which deletes it, so the local component may go out of
        // scope.
        view->setContent(QUrl(), nullptr, root);
        // The window is exactly as large as the root item, so at a device pixel ratio of 1 a pixel
        // in a grabbed frame has the item's own coordinates.
        view->resize(int(root->width()), int(root->height()));
        view->show();
        return view;
    }

    // Searches all levels below the root and gives null when no item has that name, which tests
    // use to tell an item never built from a hidden one.
    QQuickItem *child(QQuickView &view, const char *name)
    {
        return view.rootObject()->findChild<QQuickItem *>(QString::fromLatin1(name));
    }

    // Placeholder and shimmer exist only while they show.
    bool shown(QQuickView &view, const char *name)
    {
        QQuickItem *item = child(view, name);
        return item && item->isVisible();
    }

    // The address of a 200 x 300 cover written as `name` in the covers folder.
    QString writeCover(const QString &name)
    {
        const QString path = QDir(covers_).filePath(name);
        QFile file(path);
        // An empty write counts as a failure too. The file is flushed and closed when this
        // function returns, before the caller can use the address.
        if (!file.open(QIODevice::WriteOnly) || file.write(encodedImage(QSize(200, 300))) <= 0)
            qFatal("cannot write %s", qPrintable(path));
        return QUrl::fromLocalFile(path).toString();
    }

    // Answers the request `server` holds with `status` and `body`.
    static bool answerHeldRequest(QTcpServer &server, const QByteArray &status, const QByteArray &body)
    {
        // The event loop has to run for the client's connection to arrive, so this waits; false
        // means that none came.
        if (!waitUntil([&] { return server.hasPendingConnections(); }))
            return false;
        QTcpSocket *connection = server.nextPendingConnection();
        // The request itself is never read, since the answer does not depend on it. Content-Length
        // tells the client where the body ends, also when it is empty.
        connection->write("HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size())
                          + "\r\nConnection: close\r\n\r\n" + body);
        // Closes only after the bytes still waiting have been sent, so the answer is not cut off.
        connection->disconnectFromHost();
        return true;
    }

    QByteArray coverQml(const QString &uri, int width, const QString &label = QString())
    {
        // The width fills both places of %1, so 120 gives 120 x 180. The three texts go in through
        // one arg() call, which keeps a %2F inside an address from being taken for a place to
        // fill. They land in QML string literals unescaped and must hold no quote or backslash.
        return QStringLiteral(R"(
import QtQuick
import Korvel
CoverImage {
    width: %1
    height: %1 * 1.5
    uri: "%2"
    label: "%3"
    radius: 8
    placeholderIcon: "%4"
}
)")
            .arg(width)
            .arg(uri, label, QString::fromLatin1(logoIcon))
            .toUtf8();
    }

private slots:
    // Runs once, before the first view is made, because the QML in these tests imports the
    // registered types.
    void initTestCase()
    {
        test::registerQmlTypes();
    }

    void init()
    {
        base_ = std::make_unique<QTemporaryDir>();
        covers_ = QDir(base_->path()).filePath(QStringLiteral("covers"));
        QVERIFY(QDir().mkpath(covers_));
        cache_ = std::make_unique<CoverCacheManager>(QDir(base_->path()).filePath(QStringLiteral("cache")));
    }

    void cleanup()
    {
        // Also runs after a test that a failed check cut short, so a fake from a shimmer test does
        // not stay installed for the next one.
        SystemAppearance::install(nullptr);
        cache_.reset();
    }

    // A black cover keeps an edge on the dark scheme's dark surface, which
    // stands out from both the surface and the cover; nothing vanishes.
    void aBlackCoverKeepsItsEdgeInTheDark()
    {
        Theme::instance()->setDark(true);
        // Puts the light scheme back on every way out, including a failed QVERIFY, which returns
        // from the middle of the test.
        const auto light = qScopeGuard([] { Theme::instance()->setDark(false); });
        QImage black(200, 300, QImage::Format_RGB32);
        black.fill(Qt::black);
        const QString path = QDir(covers_).filePath(QStringLiteral("black.png"));
        QVERIFY(black.save(path));
        auto view = makeView(QStringLiteral(R"(
import QtQuick
import Korvel
Rectangle {
    width: 160
    height: 220
    color: Theme.surface
    CoverImage {
        objectName: "cover"
        x: 20
        y: 20
        width: 120
        height: 180
        radius: 8
        uri: "%1"
    }
}
)")
                                 .arg(QUrl::fromLocalFile(path).toString())
                                 .toUtf8());
        QVERIFY(view);
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QQuickItem *image = child(*view, "coverImage");
        // Waits for full opacity, since a frame grabbed during a fade would mix the cover with the
        // surface behind it.
        QVERIFY(waitUntil([&] { return image->isVisible() && image->opacity() == 1; }));
        QTest::qWait(50);
        const QImage shot = view->grabWindow();
        // All three pixels lie on the row halfway down the cover (20 + 180/2 = 110), away from the
        // rounded corners: x 8 is left of the cover, x 20 is its first column and x 80 its middle
        // (20 + 120/2).
        const QColor surface = shot.pixelColor(8, 110);
        const QColor edge = shot.pixelColor(20, 110);
        const QColor inside = shot.pixelColor(80, 110);
        QCOMPARE(surface, Theme::instance()->surface());
        QCOMPARE(inside, QColor(Qt::black));
        QVERIFY2(contrast(edge, surface) >= 1.5 && contrast(edge, inside) >= 1.5,
                 qPrintable(edge.name() + QLatin1Char('/') + surface.name()));
    }

    void brokenSourcesShowThePlaceholder_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::newRow("missing file") << QStringLiteral("file://%covers/missing-1.jpg");
        QTest::newRow("corrupt file") << QStringLiteral("file://%covers/corrupt-1.jpg");
        QTest::newRow("outside the folder") << QStringLiteral("file:///etc/hostname");
        QTest::newRow("broken data") << QStringLiteral("data:image/png;base64,@@@");
        QTest::newRow("sync-blob not downloaded") << QStringLiteral("sync-blob:0a1b2c?type=image/jpeg");
        QTest::newRow("unreachable web cover") << QStringLiteral("http://127.0.0.1:1/cover.jpg");
    }

    void brokenSourcesShowThePlaceholder()
    {
        QFETCH(QString, uri);
        QFile corrupt(QDir(covers_).filePath(QStringLiteral("corrupt-1.jpg")));
        QVERIFY(corrupt.open(QIODevice::WriteOnly));
        corrupt.write("definitely not an image");
        corrupt.close();

        // The row was built before init() made this folder, so the real path is filled in only
        // now.
        auto view = makeView(coverQml(QString(uri).replace(QStringLiteral("%covers"), covers_), 120));
        QVERIFY(view);
        QQuickItem *image = child(*view, "coverImage");
        QVERIFY(image);
        // The property and the item are checked separately: the first is what CoverImage reports,
        // the second what is really on screen.
        QVERIFY(waitUntil([&] { return view->rootObject()->property("showsPlaceholder").toBool(); }));
        QVERIFY(waitUntil([&] { return shown(*view, "coverPlaceholder"); }));
        QVERIFY(!image->isVisible());
        QVERIFY(!shown(*view, "coverShimmer"));
    }

    // A cover that takes a while shows its empty box at once, and the
    // shimmer over it only after a wait; a quick one never builds a shimmer.
    void aSlowCoverShowsTheShimmerOnlyAfterAWhile()
    {
        // A web cover whose server takes the request and never answers.
        QTcpServer silent;
        // Connections are accepted by the system while nobody reads from them, so the client stays
        // in its loading state until the test answers.
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QElapsedTimer since;
        // Started before the view exists, so the time measured later can only be longer than the
        // shimmer's own wait, never shorter.
        since.start();
        auto view = makeView(coverQml(QStringLiteral("http://127.0.0.1:%1/cover.jpg").arg(silent.serverPort()), 120));
        QVERIFY(view);
        QQuickItem *image = child(*view, "coverImage");
        QCOMPARE(image->property("status").toInt(), 2); // Image.Loading
        QVERIFY(shown(*view, "coverLoading"));
        // Asks for the item and not just its visibility: before the wait is over the shimmer must
        // not have been built at all.
        QVERIFY(!child(*view, "coverShimmer"));

        QVERIFY(waitUntil([&] { return shown(*view, "coverShimmer"); }));
        QVERIFY2(since.elapsed() >= 250, qPrintable(QString::number(since.elapsed())));
        QVERIFY(!shown(*view, "coverLoading"));
        QCOMPARE(image->property("status").toInt(), 2);

        // The server answers at last, that there is no such cover: the
        // placeholder takes the shimmer's place.
        QVERIFY(answerHeldRequest(silent, "404 Not Found", {}));
        QVERIFY(waitUntil([&] { return shown(*view, "coverPlaceholder"); }));
        QVERIFY(!shown(*view, "coverShimmer"));
        QVERIFY(!shown(*view, "coverLoading"));
    }

    // Where the processor draws the window (as offscreen), a cover that took
    // a while shows whole at once instead of fading in: a translucent cover
    // costs it several times an opaque one.
    void aSlowCoverShowsWithoutAFadeWhereTheProcessorDraws()
    {
        QTcpServer slow;
        QVERIFY(slow.listen(QHostAddress::LocalHost));
        auto view = makeView(coverQml(QStringLiteral("http://127.0.0.1:%1/cover.png").arg(slow.serverPort()), 120));
        QVERIFY(view);
        QQuickItem *image = child(*view, "coverImage");
        // The answer is held back until the shimmer is up, so that this load surely counts as a
        // slow one.
        QVERIFY(waitUntil([&] { return shown(*view, "coverShimmer"); }));
        QVERIFY(answerHeldRequest(slow, "200 OK", encodedImage(QSize(200, 300))));
        QVERIFY(waitUntil([&] { return image->isVisible(); }));
        // Read once, as soon as the image is visible, and not waited for: a fade would still be
        // below 1 at this moment.
        QCOMPARE(image->opacity(), 1.0);
        QVERIFY(!shown(*view, "coverShimmer"));
        QVERIFY(!shown(*view, "coverLoading"));
    }

    void aQuickCoverShowsWithoutEverBuildingTheShimmer()
    {
        auto view = makeView(coverQml(writeCover(QStringLiteral("quick-1.png")), 120));
        QVERIFY(view);
        QQuickItem *image = child(*view, "coverImage");
        bool shimmerBuilt = false;
        QVERIFY(waitUntil([&] {
            // Remembers a shimmer seen in any round of the polling, because one that came and went
            // would be missed by a single look at the end.
            shimmerBuilt = shimmerBuilt || child(*view, "coverShimmer");
            return image->isVisible() && image->opacity() == 1.0;
        }));
        QVERIFY(!shimmerBuilt);
        QVERIFY(!shown(*view, "coverLoading"));
        QVERIFY(!shown(*view, "coverPlaceholder"));
    }

    // The wait starts again with each load, and what it found outlasts the
    // load's end (for the fade after it).
    void slowLoadWaitsAgainForEachLoad()
    {
        SlowLoad wait;
        wait.setInterval(50);
        QSignalSpy changes(&wait, &SlowLoad::slowChanged);
        wait.setLoading(true);
        QVERIFY(!wait.slow());
        // The change comes from a timer, so the event loop has to run; QTRY_VERIFY polls while it
        // does.
        QTRY_VERIFY(wait.slow());

        wait.restart();
        QVERIFY(!wait.slow());
        QTRY_VERIFY(wait.slow());

        wait.setLoading(false);
        QVERIFY(wait.slow());
        // With no load running, restart() clears the result but begins no new wait: 120 ms later,
        // more than twice the interval, slow() is still false.
        wait.restart();
        QVERIFY(!wait.slow());
        QTest::qWait(120);
        QVERIFY(!wait.slow());

        wait.setLoading(true);
        QVERIFY(!wait.slow());
        QTRY_VERIFY(wait.slow());
        // Slow after the first wait, cleared by restart(), slow again, cleared by the second
        // restart(), slow for the last load: 5 changes. Ending the load changes nothing and so
        // emits nothing.
        QCOMPARE(changes.count(), 5);
    }

    void aCoverAlreadyInMemoryShowsAtOnce()
    {
        const QString uri = writeCover(QStringLiteral("again-1.png"));
        auto view = makeView(QStringLiteral(R"(
import QtQuick
import Korvel
Item {
    width: 250; height: 180
    property bool second: false
    property bool secondReadyAtStart: false
    CoverImage { objectName: "first"; width: 120; height: 180; uri: "%1" }
    Loader {
        x: 130
        active: parent.second
        sourceComponent: CoverImage {
            width: 120; height: 180; uri: "%1"
            Component.onCompleted: parent.parent.secondReadyAtStart = status === Image.Ready
        }
    }
}
)").arg(uri).toUtf8());
        QVERIFY(view);
        // Both covers contain an item named coverImage, so the search starts from the one named
        // first.
        QQuickItem *firstImage = view->rootObject()->findChild<QQuickItem *>(QStringLiteral("first"))->findChild<QQuickItem *>(QStringLiteral("coverImage"));
        QVERIFY(waitUntil([&] { return firstImage->isVisible() && firstImage->opacity() == 1.0; }));
        // Activates the Loader, which is not asynchronous and so builds the second cover inside
        // this call. No event loop runs before the check below, so a cover loaded in the
        // background would not be ready yet; address and size match the first.
        view->rootObject()->setProperty("second", true);
        QVERIFY(view->rootObject()->property("secondReadyAtStart").toBool());
    }

    // The label needs 96 pixels; the icon takes 40 % of the width alone and
    // 30 % beside the label.
    void placeholderLayout_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("labelShown");
        QTest::addColumn<qreal>("iconSize");
        // 90 is below the 96 pixels a label needs, so the icon takes 40 % of 90, which is 36. At
        // 120 the label fits and 30 % gives 36 again, while without a label 40 % gives 48.
        QTest::newRow("90 wide with label") << 90 << "Dune" << false << 36.0;
        QTest::newRow("120 wide with label") << 120 << "Dune" << true << 36.0;
        QTest::newRow("120 wide without label") << 120 << "" << false << 48.0;
    }

    void placeholderLayout()
    {
        QFETCH(int, width);
        QFETCH(QString, label);
        QFETCH(bool, labelShown);
        QFETCH(qreal, iconSize);
        auto view = makeView(coverQml(QString(), width, label));
        QVERIFY(view);
        // An empty address starts no load, so the placeholder has to be there at once, without
        // waiting.
        QVERIFY(shown(*view, "coverPlaceholder"));
        QCOMPARE(child(*view, "coverPlaceholderLabel")->isVisible(), labelShown);
        QCOMPARE(child(*view, "coverPlaceholderIcon")->width(), iconSize);
        QCOMPARE(child(*view, "coverPlaceholderIcon")->height(), iconSize);
    }

    void placeholderLabelIsPlainText()
    {
        // A label with markup in it, which has to appear letter by letter and not as bold text.
        auto view = makeView(coverQml(QString(), 150, QStringLiteral("<b>bold</b>")));
        QVERIFY(view);
        QQuickItem *label = child(*view, "coverPlaceholderLabel");
        QCOMPARE(label->property("textFormat").toInt(), int(Qt::PlainText));
    }

    void shimmerStandsStillWithReducedMotion()
    {
        auto settings = std::make_shared<FakeSystemSettings>();
        SystemAppearance::install(settings);
        auto view = makeView(QByteArray(R"(
import QtQuick
import Korvel
ShimmerBox { width: 100; height: 150 }
)"));
        QVERIFY(view);
        QQuickItem *box = view->rootObject();
        QVERIFY(box->property("animating").toBool());
        // Waits until the sweep has really moved, so that the value frozen below is not just the
        // starting one.
        QVERIFY(waitUntil([&] { return box->property("progress").toReal() > 0.05; }));

        // Changed while the view is open, so the box has to follow the signal and not only the
        // value it read at the start.
        settings->setReduced(true);
        QVERIFY(!box->property("animating").toBool());
        const qreal frozen = box->property("progress").toReal();
        QTest::qWait(100);
        QCOMPARE(box->property("progress").toReal(), frozen);

        settings->setReduced(false);
        QVERIFY(box->property("animating").toBool());
    }

    void shimmerStartsAsThePlainBaseColour()
    {
        auto settings = std::make_shared<FakeSystemSettings>();
        // Set before the view exists, so the sweep never starts and the grabbed frame shows the
        // box at its initial progress.
        settings->reduced = true;
        SystemAppearance::install(settings);
        auto view = makeView(QByteArray(R"(
import QtQuick
import Korvel
ShimmerBox { width: 100; height: 150 }
)"));
        QVERIFY(view);
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        const QImage frame = view->grabWindow();
        const QColor base = view->rootObject()->property("baseColor").value<QColor>();
        // Samples the row halfway down from edge to edge, so a highlight standing anywhere along
        // the width is likely to be caught.
        for (int x : {1, 25, 50, 75, 98})
            QCOMPARE(frame.pixelColor(x, 75).rgb(), base.rgb());
    }

    void shimmerSweepPeaksAtItsHighlight()
    {
        auto settings = std::make_shared<FakeSystemSettings>();
        // Keeps the animation from running, so progress stays at the 0.5 given in the QML while
        // the frame is grabbed.
        settings->reduced = true;
        SystemAppearance::install(settings);
        // Halfway through, the highlight stands in the middle of the box.
        auto view = makeView(QByteArray(R"(
import QtQuick
import Korvel
ShimmerBox { width: 100; height: 150; progress: 0.5 }
)"));
        QVERIFY(view);
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        const QImage frame = view->grabWindow();
        const QColor base = view->rootObject()->property("baseColor").value<QColor>();
        const QColor highlight = view->rootObject()->property("highlightColor").value<QColor>();
        // With equal colours the comparisons below could not tell the highlight from the base.
        QVERIFY(base != highlight);
        // Allows 2 steps per channel for the rounding of a drawn gradient.
        auto near = [](QColor a, QColor b) {
            return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 && qAbs(a.blue() - b.blue()) <= 2;
        };
        QVERIFY2(near(frame.pixelColor(50, 75), highlight), qPrintable(frame.pixelColor(50, 75).name()));
        QVERIFY2(near(frame.pixelColor(10, 75), base), qPrintable(frame.pixelColor(10, 75).name()));
        QVERIFY2(near(frame.pixelColor(90, 75), base), qPrintable(frame.pixelColor(90, 75).name()));
        // 10 pixels off the middle the colour must be neither of the two, which shows a soft slope
        // and not a hard-edged stripe.
        const QColor between = frame.pixelColor(40, 75);
        QVERIFY(!near(between, base) && !near(between, highlight));
    }

    void logoRendersAtItsSize()
    {
        auto view = makeView(QByteArray(R"(
import QtQuick
import Korvel
Item { width: 160; height: 160; AppLogo { objectName: "logo"; x: 28; y: 20; size: 104 } }
)"));
        QVERIFY(view);
        QQuickItem *logo = child(*view, "logo");
        QCOMPARE(logo->width(), 104.0);
        QCOMPARE(logo->height(), 104.0);
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        const QImage frame = view->grabWindow();
        // The mark's red tile at its centre column, near the top edge.
        const QColor top = frame.pixelColor(28 + 52, 20 + 6);
        // The sample is at 80, 26: half of 104 is 52 from the logo's left edge at 28, and 6 below
        // its top at 20. Bounds instead of an exact colour leave room for smoothing.
        QVERIFY2(top.red() > 150 && top.green() < 100, qPrintable(top.name()));
    }

private:
    // Replaced by init() for each test and data row, which also removes the previous temporary
    // folder from the disk.
    std::unique_ptr<QTemporaryDir> base_;
    QString covers_;
    std::unique_ptr<CoverCacheManager> cache_;
};

// Supplies main() with the application object that windows and the event loop need. The moc file
// is included after it because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(CoverImageViewTest)
#include "tst_cover_image_view.moc"
