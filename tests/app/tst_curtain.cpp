#include "app/curtain_intro.h"
#include "app/curtain_painter.h"
#include "app_fixtures.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

using namespace korvel;

namespace {
// The painter's picture of an area `size` at controller value `t`.
QImage paintAt(QSize size, qreal t, bool reducedMotion = false)
{
    CurtainPainter painter;
    painter.setSize(size);
    painter.setProgress(t);
    painter.setReducedMotion(reducedMotion);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    painter.paint(&p);
    return image;
}

// The largest difference of any channel between two pictures of one size.
int largestDifference(const QImage &first, const QImage &second)
{
    const QImage a = first.convertToFormat(QImage::Format_ARGB32);
    const QImage b = second.convertToFormat(QImage::Format_ARGB32);
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

bool near(QRgb actual, QRgb expected, int tolerance = 3)
{
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance && std::abs(qGreen(actual) - qGreen(expected)) <= tolerance
        && std::abs(qBlue(actual) - qBlue(expected)) <= tolerance && std::abs(qAlpha(actual) - qAlpha(expected)) <= tolerance;
}

const QByteArray curtainView = R"(
import QtQuick
import Korvel
Item {
    anchors.fill: parent
    property alias curtain: curtain
    property int clicks: 0
    CurtainIntro {
        id: curtain
        objectName: "curtainIntro"
        anchors.fill: parent
        MouseArea {
            anchors.fill: parent
            onClicked: clicks++
            Item {
                id: inside
                objectName: "inside"
                property bool curtainOpen: CurtainIntro.isOpen
            }
        }
    }
    Item {
        objectName: "outside"
        property bool curtainOpen: CurtainIntro.isOpen
    }
}
)";
} // namespace

class CurtainTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void values_data()
    {
        QTest::addColumn<qreal>("t");
        QTest::addColumn<bool>("reducedMotion");
        QTest::addColumn<qreal>("a");
        QTest::addColumn<qreal>("e");
        QTest::addColumn<qreal>("c");
        QTest::addColumn<qreal>("p");
        QTest::addColumn<qreal>("v");

        QTest::newRow("start") << 0.0 << false << 0.0 << 0.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("folds half in") << 0.075 << false << 0.5 << 0.0 << 0.0 << 0.0 << 0.0;
        // Ease out of 0.56 draws about 74 % of the check; all else still closed.
        QTest::newRow("sign at 0.3") << 0.3 << false << 1.0 << 0.74 << 0.0 << 0.0 << 0.0;
        QTest::newRow("check done") << 0.42 << false << 1.0 << 1.0 << 0.0 << 0.0 << 0.0;
        // Linear fade halfway; ease in-out and ease in barely started.
        QTest::newRow("stage fading") << 0.575 << false << 1.0 << 1.0 << 0.5 << 0.0147 << 0.0120;
        // The valance has left before the curtains finish.
        QTest::newRow("valance gone") << 0.85 << false << 1.0 << 1.0 << 1.0 << 0.8714 << 1.0;
        QTest::newRow("end") << 1.0 << false << 1.0 << 1.0 << 1.0 << 1.0 << 1.0;
        QTest::newRow("reduced motion start") << 0.0 << true << 1.0 << 1.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("reduced motion late") << 0.9 << true << 1.0 << 1.0 << 0.0 << 0.0 << 0.0;
    }

    void values()
    {
        QFETCH(qreal, t);
        QFETCH(bool, reducedMotion);
        const auto values = CurtainPainter::valuesAt(t, reducedMotion);
        QFETCH(qreal, a);
        QFETCH(qreal, e);
        QFETCH(qreal, c);
        QFETCH(qreal, p);
        QFETCH(qreal, v);
        QVERIFY2(std::abs(values.a - a) < 0.005, qPrintable(QString::number(values.a)));
        QVERIFY2(std::abs(values.e - e) < 0.01, qPrintable(QString::number(values.e)));
        QVERIFY2(std::abs(values.c - c) < 0.005, qPrintable(QString::number(values.c)));
        QVERIFY2(std::abs(values.p - p) < 0.005, qPrintable(QString::number(values.p)));
        QVERIFY2(std::abs(values.v - v) < 0.005, qPrintable(QString::number(values.v)));
    }

    void scallops_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("count");
        QTest::newRow("300 rounds up to 5") << 300.0 << 5;
        QTest::newRow("200 rounds to 3, at least 4") << 200.0 << 4;
        QTest::newRow("1024") << 1024.0 << 16;
        QTest::newRow("1000 rounds down") << 1000.0 << 16;
    }

    void scallops()
    {
        QFETCH(qreal, width);
        QFETCH(int, count);
        QCOMPARE(CurtainPainter::scallopCount(width), count);
    }

    void picture()
    {
        const QSize size(400, 300);
        const QPoint centre(200, 150);
        const QRgb red = CurtainColors::curtain;

        // Closed, with the sign in the middle and the valance down.
        QImage closed = paintAt(size, 0.3);
        QVERIFY(near(closed.pixel(centre), CurtainColors::stage));
        QVERIFY(near(closed.pixel(5, size.height() - 5), red));
        QVERIFY(near(closed.pixel(size.width() - 5, size.height() - 5), red));
        QVERIFY(near(closed.pixel(200, 10), CurtainColors::folds));
        // The sign's box stands 80 pixels around the centre: just outside is curtain.
        QVERIFY(near(closed.pixel(200, 150 - 85), red));

        // Halfway open: the stage is gone and the middle shows through.
        QImage parting = paintAt(size, 0.8);
        QCOMPARE(qAlpha(parting.pixel(centre)), 0);
        QVERIFY(near(parting.pixel(2, size.height() / 2), red));
        // The valance is up and out of the area.
        QCOMPARE(qAlpha(parting.pixel(200, 10)), 0);

        // Open: nothing left.
        QImage open = paintAt(size, 1.0);
        QCOMPARE(qAlpha(open.pixel(2, 150)), 0);
        QCOMPARE(qAlpha(open.pixel(398, 150)), 0);

        // Reduced motion paints the still, closed curtain at any value.
        QImage still = paintAt(size, 0.8, true);
        QVERIFY(near(still.pixel(centre), CurtainColors::stage));
        QVERIFY(near(still.pixel(200, 10), CurtainColors::folds));
    }

    // The window shows the curtain with scene-graph nodes; they must draw
    // the picture the painter paints, at every stage that stands still
    // (moving edges may fall on other pixels).
    void nodesShowThePaintedPicture_data()
    {
        QTest::addColumn<qreal>("t");
        QTest::addColumn<bool>("reducedMotion");
        QTest::newRow("first frame") << 0.0 << false;
        QTest::newRow("folds fading in") << 0.1 << false;
        QTest::newRow("check being drawn") << 0.3 << false;
        QTest::newRow("sign complete") << 0.45 << false;
        QTest::newRow("stage fading") << 0.52 << false;
        QTest::newRow("reduced motion") << 0.0 << true;
    }

    void nodesShowThePaintedPicture()
    {
        QFETCH(qreal, t);
        QFETCH(bool, reducedMotion);
        test::QuickWindow view(400, 300);
        view.window().setColor(Qt::white);
        CurtainPainter *curtain = new CurtainPainter(view.window().contentItem());
        curtain->setSize(QSizeF(400, 300));
        curtain->setTopInset(10);
        curtain->setReducedMotion(reducedMotion);
        curtain->setProgress(t);
        // The folds and the valance come from another thread.
        QTRY_VERIFY(reducedMotion || curtain->picturesReady());
        const QImage shown = view.window().grabWindow();
        QCOMPARE(shown.size(), QSize(400, 300));

        QImage painted(QSize(400, 300), QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::white);
        QPainter painter(&painted);
        curtain->paint(&painter);
        painter.end();
        QVERIFY2(largestDifference(shown, painted) <= 3, qPrintable(QString::number(largestDifference(shown, painted))));
    }

    // The folds and the valance are painted on another thread as soon as
    // the size is known, before any frame shows them, and again for a new
    // size; the frame that shows them has nothing left to paint.
    void picturesArePaintedBeforeAnyFrame()
    {
        QQuickWindow window;
        window.resize(400, 300);
        // Never shown: it draws no frame.
        auto *curtain = new CurtainPainter(window.contentItem());
        QVERIFY(!curtain->picturesReady());
        curtain->setSize(QSizeF(400, 300));
        QTRY_VERIFY(curtain->picturesReady());
        curtain->setSize(QSizeF(320, 240));
        QTRY_VERIFY(curtain->picturesReady());
        curtain->setTopInset(20);
        QTRY_VERIFY(curtain->picturesReady());
        QVERIFY(!window.isExposed());

        // And they are what the painter paints: shown on a window of that
        // size, the frame with the folds fading in matches.
        test::QuickWindow view(320, 240);
        view.window().setColor(Qt::white);
        curtain->setParentItem(view.window().contentItem());
        curtain->setProgress(0.1);
        QTRY_VERIFY(curtain->picturesReady());
        const QImage shown = view.window().grabWindow();
        QImage painted(QSize(320, 240), QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::white);
        QPainter painter(&painted);
        curtain->paint(&painter);
        painter.end();
        QVERIFY2(largestDifference(shown, painted) <= 3, qPrintable(QString::number(largestDifference(shown, painted))));
    }

    void opensAfterItsAnimation()
    {
        test::InstalledSystemSettings desktop;
        test::QuickWindow view;
        QQuickItem *root = view.load(curtainView);
        QVERIFY(root);
        auto *curtain = qobject_cast<CurtainIntro *>(view.find(QStringLiteral("curtainIntro")));
        QVERIFY(curtain);
        QCOMPARE(curtain->duration(), 1700);
        QVERIFY(!curtain->isOpen());
        // What lies behind may be built once a frame has shown the curtain.
        QVERIFY(!curtain->isDrawn());
        QTRY_VERIFY(curtain->isDrawn());
        QVERIFY(!curtain->isOpen());
        QVERIFY(curtain->layer());
        QVERIFY(!CurtainIntro::isOpenOf(view.find(QStringLiteral("inside"))));
        QVERIFY(!view.find(QStringLiteral("inside"))->property("curtainOpen").toBool());
        // No curtain above: open.
        QVERIFY(view.find(QStringLiteral("outside"))->property("curtainOpen").toBool());
        QVERIFY(CurtainIntro::isOpenOf(view.find(QStringLiteral("outside"))));

        // The curtain swallows clicks while it plays.
        view.clickAt(QPointF(400, 300));
        QCOMPARE(root->property("clicks").toInt(), 0);

        QElapsedTimer elapsed;
        elapsed.start();
        QTRY_VERIFY_WITH_TIMEOUT(curtain->isOpen(), 4000);
        QVERIFY2(elapsed.elapsed() >= 1400, qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY(view.find(QStringLiteral("inside"))->property("curtainOpen").toBool());
        QTRY_VERIFY(!curtain->layer());

        view.clickAt(QPointF(400, 300));
        QCOMPARE(root->property("clicks").toInt(), 1);
    }

    void reducedMotionFadesAStillPicture()
    {
        test::InstalledSystemSettings desktop;
        desktop->setReducedMotion(true);
        test::QuickWindow view;
        QVERIFY(view.load(curtainView));
        auto *curtain = qobject_cast<CurtainIntro *>(view.find(QStringLiteral("curtainIntro")));
        QVERIFY(curtain);
        QVERIFY(curtain->reducedMotion());
        QCOMPARE(curtain->duration(), 350);
        QVERIFY(curtain->layer()->reducedMotion());

        // Partway the layer is fading, not moving.
        QTRY_VERIFY(curtain->progress() > 0.2 || curtain->isOpen());
        if (!curtain->isOpen()) {
            QVERIFY(curtain->layer()->opacity() < 0.85);
            QVERIFY(std::abs(curtain->layer()->opacity() - (1 - curtain->progress())) < 0.01);
        }
        QTRY_VERIFY_WITH_TIMEOUT(curtain->isOpen(), 1500);

        // The choice is kept for the life of the curtain.
        desktop->setReducedMotion(false);
        QVERIFY(curtain->reducedMotion());
    }

    void itemPlacedLaterFindsItsCurtain()
    {
        test::InstalledSystemSettings desktop;
        test::QuickWindow view;
        QQuickItem *root = view.load(curtainView);
        QVERIFY(root);
        auto *curtain = qobject_cast<CurtainIntro *>(view.find(QStringLiteral("curtainIntro")));
        QQmlComponent component(&view.engine());
        component.setData("import QtQuick\nimport Korvel\nItem { property bool curtainOpen: CurtainIntro.isOpen }",
                          QUrl(QStringLiteral("qrc:/tests/Late.qml")));
        std::unique_ptr<QQuickItem> late(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY(late);
        QVERIFY(late->property("curtainOpen").toBool());
        // Placed under the curtain like a pushed screen.
        late->setParentItem(curtain);
        QVERIFY(!late->property("curtainOpen").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(late->property("curtainOpen").toBool(), 4000);
    }
};

QTEST_MAIN(CurtainTest)
#include "tst_curtain.moc"
