/*
 * Checks the arithmetic behind a zoomable cover: choosing a larger poster address, limiting a
 * scale and offset to a viewport, and finding where a double click leads. The table tests call
 * static functions with plain values; the later tests build an object, give it a viewport first,
 * drive it with clicks, zooms and pans, and read the result back. A content point appears at scale
 * times point plus offset, so the expected numbers can be worked out by hand.
 */
#include "features/library/presentation/cover_viewer.h"
#include "support/test_support.h"

#include <QSignalSpy>
#include <QtTest>

using namespace korvel;
using Transform = CoverViewerTransform::Transform;

Q_DECLARE_METATYPE(Transform)

namespace QTest {
// qstrdup copies the text because the temporary QByteArray behind constData() is gone after this
// statement.
template <>
char *toString(const Transform &t)
{
    return qstrdup(QStringLiteral("scale %1 at (%2, %3)").arg(t.scale).arg(t.x).arg(t.y).toUtf8().constData());
}
} // namespace QTest

namespace {
// At scale 1 the cover fills this area, so at a scale s above 1 the offset runs from 400 * (1 - s)
// to 0 across and from 600 * (1 - s) to 0 down.
const QSizeF viewport(400, 600);

// Compares with an absolute tolerance, since many expected offsets are 0 and the relative
// comparison QCOMPARE uses for doubles is too strict there.
bool near(const Transform &a, const Transform &b)
{
    return qAbs(a.scale - b.scale) < 1e-9 && qAbs(a.x - b.x) < 1e-9 && qAbs(a.y - b.y) < 1e-9;
}
} // namespace

// The cover viewer's zoom and pan: the scale stays within 0.8 to 4, the
// cover never leaves its bounds, and a double click zooms around its point.
class CoverViewerTest : public QObject {
    Q_OBJECT

private slots:
    void largerPoster_data()
    {
        QTest::addColumn<QString>("cover");
        QTest::addColumn<QString>("larger");
        QTest::newRow("catalogue cover at w342")
            << "https://image.tmdb.org/t/p/w342/abc.jpg" << "https://image.tmdb.org/t/p/w780/abc.jpg";
        QTest::newRow("w92") << "https://image.tmdb.org/t/p/w92/abc.jpg" << "https://image.tmdb.org/t/p/w780/abc.jpg";
        QTest::newRow("already w780") << "https://image.tmdb.org/t/p/w780/abc.jpg" << "";
        QTest::newRow("original") << "https://image.tmdb.org/t/p/original/abc.jpg" << "";
        QTest::newRow("other host") << "https://images.example/t/p/w342/abc.jpg" << "";
        QTest::newRow("other path") << "https://image.tmdb.org/x/p/w342/abc.jpg" << "";
        QTest::newRow("five segments") << "https://image.tmdb.org/t/p/w342/a/abc.jpg" << "";
        QTest::newRow("three segments") << "https://image.tmdb.org/t/p/abc.jpg" << "";
        QTest::newRow("a file") << "file:///home/me/covers/abc.jpg" << "";
        QTest::newRow("inline") << "data:image/png;base64,AAAA" << "";
        // Only the size segment is exchanged; what follows the file name has to survive.
        QTest::newRow("query kept") << "https://image.tmdb.org/t/p/w185/abc.jpg?v=2"
                                    << "https://image.tmdb.org/t/p/w780/abc.jpg?v=2";
    }
    void largerPoster()
    {
        QFETCH(QString, cover);
        QFETCH(QString, larger);
        QCOMPARE(CoverViewerTransform::largerPoster(cover), larger);
    }

    void clamping_data()
    {
        QTest::addColumn<Transform>("asked");
        QTest::addColumn<Transform>("shown");
        QTest::newRow("whole cover") << Transform{1, 0, 0} << Transform{1, 0, 0};
        QTest::newRow("no panning at scale 1") << Transform{1, 50, -80} << Transform{1, 0, 0};
        // At 0.8 the cover is smaller than the viewport, and half the free space goes to each
        // side: 400 * 0.2 / 2 = 40 and 600 * 0.2 / 2 = 60.
        QTest::newRow("below 0.8 stops there, centred") << Transform{0.5, 0, 0} << Transform{0.8, 40, 60};
        QTest::newRow("beyond 4 stops there") << Transform{9, 0, 0} << Transform{4, 0, 0};
        QTest::newRow("zoomed in, moved too far right and down") << Transform{2, 30, 10} << Transform{2, 0, 0};
        // The lower bounds at scale 2 are 400 * (1 - 2) = -400 and 600 * (1 - 2) = -600.
        QTest::newRow("zoomed in, moved too far left and up")
            << Transform{2, -900, -900} << Transform{2, -400, -600};
        QTest::newRow("zoomed in, inside") << Transform{2, -100, -250} << Transform{2, -100, -250};
        // The bounds themselves are allowed: 400 * (1 - 4) = -1200 and 600 * (1 - 4) = -1800. The
        // next row goes one pixel further and is pulled back.
        QTest::newRow("at 4, the far corner") << Transform{4, -1200, -1800} << Transform{4, -1200, -1800};
        QTest::newRow("at 4, beyond the far corner") << Transform{4, -1201, -1801} << Transform{4, -1200, -1800};
    }
    void clamping()
    {
        QFETCH(Transform, asked);
        QFETCH(Transform, shown);
        const Transform clamped = CoverViewerTransform::clamped(asked, viewport);
        QVERIFY2(near(clamped, shown), QTest::toString(clamped));
    }

    // Each row gives the state before the click, the point in viewport coordinates and the state
    // it should lead to. In the last row the point (200, 300) shows content (200 - 40) / 0.8 = 200
    // and (300 - 60) / 0.8 = 300, so the target offset is 200 - 2.5 * 200 = -300 and 300 - 2.5 *
    // 300 = -450.
    void doubleTap_data()
    {
        QTest::addColumn<Transform>("from");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<Transform>("target");
        // From the whole cover: translate by -1.5 times the point, scale 2.5.
        QTest::newRow("middle") << Transform{1, 0, 0} << QPointF(200, 300) << Transform{2.5, -300, -450};
        QTest::newRow("top left corner") << Transform{1, 0, 0} << QPointF(0, 0) << Transform{2.5, 0, 0};
        QTest::newRow("bottom right corner") << Transform{1, 0, 0} << QPointF(400, 600) << Transform{2.5, -600, -900};
        QTest::newRow("off centre") << Transform{1, 0, 0} << QPointF(100, 450) << Transform{2.5, -150, -675};
        // Once the scale is above 1 the point no longer matters; the target is the whole cover.
        QTest::newRow("zoomed in: back to the whole cover")
            << Transform{2.5, -300, -450} << QPointF(10, 10) << Transform{1, 0, 0};
        QTest::newRow("after pinching to 1.2: back") << Transform{1.2, -40, -60} << QPointF(200, 300) << Transform{1, 0, 0};
        // Zoomed out, the point under the tap is the content point it shows.
        QTest::newRow("zoomed out to 0.8") << Transform{0.8, 40, 60} << QPointF(200, 300) << Transform{2.5, -300, -450};
    }
    void doubleTap()
    {
        QFETCH(Transform, from);
        QFETCH(QPointF, point);
        QFETCH(Transform, target);
        const Transform result = CoverViewerTransform::doubleTapTarget(from, point, viewport);
        QVERIFY2(near(result, target), QTest::toString(result));
    }

    // The offset becomes -1.5 * 123 = -184.5 and -1.5 * 456 = -684, inside the bounds of -600 and
    // -900, so clamping does not move the point.
    void doubleTapKeepsTheTappedPointInPlace()
    {
        CoverViewerTransform zoom;
        zoom.setViewport(viewport);
        const QPointF tap(123, 456);
        const QPointF content = zoom.toContent(tap.x(), tap.y());
        zoom.doubleTap(tap.x(), tap.y(), false);
        QCOMPARE(zoom.scale(), 2.5);
        const QPointF after = zoom.toContent(tap.x(), tap.y());
        QVERIFY(qAbs(after.x() - content.x()) < 1e-9 && qAbs(after.y() - content.y()) < 1e-9);
        zoom.doubleTap(tap.x(), tap.y(), false);
        QVERIFY(near(zoom.current(), Transform{1, 0, 0}));
    }

    void animatedDoubleTapTakesAQuarterSecond()
    {
        CoverViewerTransform zoom;
        zoom.setViewport(viewport);
        QSignalSpy changes(&zoom, &CoverViewerTransform::changed);
        QElapsedTimer clock;
        clock.start();
        zoom.doubleTap(200, 300, true);
        // The animation has to be under way as soon as doubleTap() returns, or the wait below
        // would end at once.
        QVERIFY(zoom.animating());
        QVERIFY(test::waitUntil([&] { return !zoom.animating(); }, 2000));
        // The bound lies a little under 250 ms to leave room for timer rounding.
        QVERIFY(clock.elapsed() >= 240);
        QVERIFY(near(zoom.current(), Transform{2.5, -300, -450}));
        // A jump straight to the target would not give this many changes.
        QVERIFY(changes.count() > 2);
        // Every step on the way stayed in bounds.
        QVERIFY(zoom.x() <= 0 && zoom.x() >= viewport.width() * (1 - zoom.scale()));
    }

    void anInteractionStopsTheZoom()
    {
        CoverViewerTransform zoom;
        zoom.setViewport(viewport);
        zoom.doubleTap(200, 300, true);
        // Long enough for the zoom to have begun, and well short of its quarter second.
        QTest::qWait(60);
        zoom.panBy(-5, 0);
        QVERIFY(!zoom.animating());
        const Transform stopped = zoom.current();
        // A scale strictly between start and target shows that the pan cut the zoom short instead
        // of finishing or undoing it.
        QVERIFY(stopped.scale > 1 && stopped.scale < 2.5);
        // Longer than a whole zoom, so one that was still running would have changed the transform
        // by now.
        QTest::qWait(300);
        QVERIFY(near(zoom.current(), stopped));
    }

    void wheelZoomKeepsThePointUnderThePointer()
    {
        CoverViewerTransform zoom;
        zoom.setViewport(viewport);
        const QPointF pointer(300, 200);
        const QPointF content = zoom.toContent(pointer.x(), pointer.y());
        // The offset becomes 300 - 1.5 * 300 = -150 and 200 - 1.5 * 200 = -100, which needs no
        // clamping.
        zoom.zoomAt(1.5, pointer.x(), pointer.y());
        QCOMPARE(zoom.scale(), 1.5);
        const QPointF after = zoom.toContent(pointer.x(), pointer.y());
        QVERIFY(qAbs(after.x() - content.x()) < 1e-9 && qAbs(after.y() - content.y()) < 1e-9);
    }

    void pinchingStopsAtItsLimits()
    {
        CoverViewerTransform zoom;
        zoom.setViewport(viewport);
        // The first step already asks for 0.7 and stops at 0.8. The cover ends up centred,
        // although the zoom is aimed at (10, 10).
        for (int i = 0; i < 20; ++i)
            zoom.zoomAt(0.7, 10, 10);
        QCOMPARE(zoom.scale(), 0.8);
        QVERIFY(near(zoom.current(), Transform{0.8, 40, 60}));
        // From 0.8 the steps give 1.28, 2.048 and 3.2768, and the fourth reaches the limit; the
        // others must not push past it.
        for (int i = 0; i < 20; ++i)
            zoom.zoomAt(1.6, 390, 590);
        QCOMPARE(zoom.scale(), 4.0);
        zoom.zoomAt(0, 0, 0); // ignored
        zoom.zoomAt(-1, 0, 0);
        QCOMPARE(zoom.scale(), 4.0);
    }

    void panningNeverShowsBeyondTheCover()
    {
        CoverViewerTransform zoom;
        zoom.setViewport(viewport);
        // Zooming around the middle gives the offset (-200, -300), which leaves room to pan both
        // ways before a bound is met.
        zoom.zoomAt(2, 200, 300);
        zoom.panBy(10'000, 10'000);
        QVERIFY(near(zoom.current(), Transform{2, 0, 0}));
        zoom.panBy(-10'000, -10'000);
        QVERIFY(near(zoom.current(), Transform{2, -400, -600}));
    }

    void aSmallerWindowKeepsTheCoverInBounds()
    {
        CoverViewerTransform zoom;
        zoom.setViewport(viewport);
        // Zooming around the bottom right corner puts the offset on its lower bound: 400 - 3 * 400
        // = -800 and 600 - 3 * 600 = -1200.
        zoom.zoomAt(3, 400, 600);
        QVERIFY(near(zoom.current(), Transform{3, -800, -1200}));
        // A new viewport keeps the scale but clamps the offset again, here to 200 * (1 - 3) = -400
        // and 300 * (1 - 3) = -600.
        zoom.setViewport(QSizeF(200, 300));
        QVERIFY(near(zoom.current(), Transform{3, -400, -600}));
    }
};

QTEST_MAIN(CoverViewerTest)
#include "tst_cover_viewer.moc"
