#include "app/curtain_painter.h"

#include <QEasingCurve>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace korvel {

namespace {
QEasingCurve cubic(qreal x1, qreal y1, qreal x2, qreal y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

const QEasingCurve &easeOut()
{
    static const QEasingCurve curve = cubic(0.0, 0.0, 0.58, 1.0);
    return curve;
}

const QEasingCurve &easeIn()
{
    static const QEasingCurve curve = cubic(0.42, 0.0, 1.0, 1.0);
    return curve;
}

const QEasingCurve &easeInOutCubic()
{
    static const QEasingCurve curve = cubic(0.645, 0.045, 0.355, 1.0);
    return curve;
}

// 0 before `begin`, 1 after `end`, the curve in between.
qreal interval(qreal t, qreal begin, qreal end, const QEasingCurve *curve = nullptr)
{
    if (t <= begin)
        return 0;
    if (t >= end)
        return 1;
    const qreal x = (t - begin) / (end - begin);
    return curve ? curve->valueForProgress(x) : x;
}

QColor withOpacity(QRgb rgb, qreal opacity)
{
    QColor colour = QColor::fromRgba(rgb);
    colour.setAlphaF(float(std::clamp<qreal>(opacity, 0, 1)));
    return colour;
}

// The sign in its 100 by 100 design box; built once.
const QPainterPath &archPath()
{
    static const QPainterPath path = [] {
        QPainterPath arch(QPointF(31, 76));
        arch.lineTo(31, 43);
        // Radius 19 around (50, 43): from the left over the top to the right.
        arch.arcTo(QRectF(31, 24, 38, 38), 180, -180);
        arch.lineTo(69, 76);
        arch.closeSubpath();
        return arch;
    }();
    return path;
}

const std::array<QPointF, 3> checkPoints{QPointF(41, 57), QPointF(48, 64), QPointF(60, 48)};

// The first `fraction` of the check mark's length.
QPainterPath checkPath(qreal fraction)
{
    qreal total = 0;
    for (size_t i = 1; i < checkPoints.size(); ++i)
        total += QLineF(checkPoints[i - 1], checkPoints[i]).length();
    qreal remaining = total * std::clamp<qreal>(fraction, 0, 1);
    QPainterPath path(checkPoints[0]);
    for (size_t i = 1; i < checkPoints.size() && remaining > 0; ++i) {
        const QLineF segment(checkPoints[i - 1], checkPoints[i]);
        const qreal length = segment.length();
        if (remaining >= length) {
            path.lineTo(checkPoints[i]);
        } else {
            path.lineTo(segment.pointAt(remaining / length));
        }
        remaining -= length;
    }
    return path;
}
} // namespace

CurtainPainter::CurtainPainter(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptTouchEvents(true);
    setAcceptHoverEvents(true);
    setAntialiasing(true);
}

void CurtainPainter::setProgress(qreal progress)
{
    if (qFuzzyCompare(progress_ + 1, progress + 1))
        return;
    progress_ = progress;
    Q_EMIT progressChanged();
    update();
}

void CurtainPainter::setReducedMotion(bool reducedMotion)
{
    if (reducedMotion_ == reducedMotion)
        return;
    reducedMotion_ = reducedMotion;
    Q_EMIT reducedMotionChanged();
    update();
}

void CurtainPainter::setTopInset(qreal topInset)
{
    if (qFuzzyCompare(topInset_ + 1, topInset + 1))
        return;
    topInset_ = topInset;
    Q_EMIT topInsetChanged();
    update();
}

CurtainPainter::Values CurtainPainter::valuesAt(qreal t, bool reducedMotion)
{
    if (reducedMotion)
        return Values{1, 1, 0, 0, 0};
    return Values{
        interval(t, 0.0, 0.15),
        interval(t, 0.15, 0.42, &easeOut()),
        interval(t, 0.5, 0.65),
        interval(t, 0.53, 1.0, &easeInOutCubic()),
        interval(t, 0.55, 0.85, &easeIn()),
    };
}

int CurtainPainter::scallopCount(qreal width)
{
    return std::max(4, int(std::lround(width / 64)));
}

void CurtainPainter::paint(QPainter *painter)
{
    if (width() <= 0 || height() <= 0)
        return;
    const Values values = valuesAt(progress_, reducedMotion_);
    painter->setRenderHint(QPainter::Antialiasing);
    paintCurtain(painter, true, values);
    paintCurtain(painter, false, values);
    paintStage(painter, values);
    paintValance(painter, values);
}

void CurtainPainter::paintCurtain(QPainter *painter, bool left, const Values &values) const
{
    const qreal w = width();
    const qreal h = height();
    painter->save();
    painter->translate((left ? -1 : 1) * (w / 2 + 2) * values.p, 0);
    const QRectF area = left ? QRectF(0, 0, w / 2 + 1, h) : QRectF(w / 2 - 1, 0, w - (w / 2 - 1), h);
    painter->fillRect(area, QColor::fromRgba(CurtainColors::curtain));
    if (values.a > 0) {
        QPen pen(withOpacity(CurtainColors::folds, values.a), std::clamp(0.014 * w, 2.0, 6.0));
        pen.setCapStyle(Qt::RoundCap);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        const qreal d = (left ? -0.03 : 0.03) * w;
        for (const qreal fraction : {0.09, 0.19, 0.30}) {
            const qreal x = left ? fraction * w : (1 - fraction) * w;
            QPainterPath fold(QPointF(x, 0));
            fold.cubicTo(QPointF(x - d, 0.4 * h), QPointF(x - 0.6 * d, 0.7 * h), QPointF(x + 0.6 * d, h));
            painter->drawPath(fold);
        }
    }
    painter->restore();
}

void CurtainPainter::paintStage(QPainter *painter, const Values &values) const
{
    const qreal opacity = 1 - values.c;
    if (opacity <= 0)
        return;
    // The stage fades as one layer, so the check does not show the arch through it.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QImage layer(QSize(160, 160) * ratio, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter sign(&layer);
        sign.setRenderHint(QPainter::Antialiasing);
        sign.scale(1.6, 1.6);
        sign.fillPath(archPath(), QColor::fromRgba(CurtainColors::stage));
        if (values.e > 0) {
            QPen pen(QColor::fromRgba(CurtainColors::check), 5.5);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            sign.strokePath(checkPath(values.e), pen);
        }
    }
    painter->save();
    painter->setOpacity(opacity);
    painter->drawImage(QPointF(width() / 2 - 80, height() / 2 - 80), layer);
    painter->restore();
}

void CurtainPainter::paintValance(QPainter *painter, const Values &values) const
{
    if (values.a <= 0)
        return;
    const qreal w = width();
    const qreal top = topInset_ + 24;
    const int scallops = scallopCount(w);
    const qreal step = w / scallops;
    QPainterPath band(QPointF(0, 0));
    band.lineTo(w, 0);
    band.lineTo(w, top);
    // The scalloped edge runs from the right to the left.
    for (int i = scallops; i > 0; --i) {
        const qreal from = i * step;
        const qreal to = (i - 1) * step;
        band.quadTo(QPointF((from + to) / 2, top + 12), QPointF(to, top));
    }
    band.closeSubpath();
    painter->save();
    painter->translate(0, -(top + 12) * values.v);
    painter->fillPath(band, withOpacity(CurtainColors::folds, values.a));
    painter->restore();
}

void CurtainPainter::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void CurtainPainter::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void CurtainPainter::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

void CurtainPainter::wheelEvent(QWheelEvent *event)
{
    event->accept();
}

void CurtainPainter::touchEvent(QTouchEvent *event)
{
    event->accept();
}

void CurtainPainter::hoverEnterEvent(QHoverEvent *event)
{
    event->accept();
}

void CurtainPainter::hoverMoveEvent(QHoverEvent *event)
{
    event->accept();
}

} // namespace korvel
