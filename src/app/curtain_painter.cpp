#include "app/curtain_painter.h"

#include <QEasingCurve>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGNode>
#include <QSGRectangleNode>
#include <QSGTexture>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <functional>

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

qreal foldPenWidth(qreal w)
{
    return std::clamp(0.014 * w, 2.0, 6.0);
}

// The folds of one curtain, unmoved, in an area w by h.
QPainterPath foldsPath(bool left, qreal w, qreal h)
{
    const qreal d = (left ? -0.03 : 0.03) * w;
    QPainterPath folds;
    for (const qreal fraction : {0.09, 0.19, 0.30}) {
        const qreal x = left ? fraction * w : (1 - fraction) * w;
        folds.moveTo(x, 0);
        folds.cubicTo(QPointF(x - d, 0.4 * h), QPointF(x - 0.6 * d, 0.7 * h), QPointF(x + 0.6 * d, h));
    }
    return folds;
}

void strokeFolds(QPainter &painter, const QPainterPath &folds, const QColor &colour, qreal w)
{
    QPen pen(colour, foldPenWidth(w));
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(folds);
}

// The valance band with its scalloped lower edge, unmoved; `top` is the top
// inset plus 24.
QPainterPath valancePath(qreal w, qreal top)
{
    const int scallops = CurtainPainter::scallopCount(w);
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
    return band;
}

// The sign in its 160 by 160 box with the first `e` of the check drawn.
QImage stageLayer(qreal e, qreal ratio)
{
    QImage layer(QSize(160, 160) * ratio, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    QPainter sign(&layer);
    sign.setRenderHint(QPainter::Antialiasing);
    sign.scale(1.6, 1.6);
    sign.fillPath(archPath(), QColor::fromRgba(CurtainColors::stage));
    if (e > 0) {
        QPen pen(QColor::fromRgba(CurtainColors::check), 5.5);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        sign.strokePath(checkPath(e), pen);
    }
    return layer;
}

using Picture = CurtainPainter::Picture;

// A picture of what `draw` paints inside `area` (logical pixels), widened
// to whole device pixels so that it lands on the pixels a painter on the
// whole window would have painted.
Picture paintPicture(const QRectF &area, qreal ratio, const std::function<void(QPainter &)> &draw)
{
    const QRect device = QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect();
    Picture picture{QImage(device.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied),
                    QRectF(QPointF(device.topLeft()) / ratio, QSizeF(device.size()) / ratio)};
    picture.image.setDevicePixelRatio(ratio);
    picture.image.fill(Qt::transparent);
    QPainter painter(&picture.image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-picture.rect.topLeft());
    draw(painter);
    return picture;
}

// The folds of both curtains and the valance for an area w by h with the
// valance's band `top` high. Touches nothing but its arguments: it runs on a
// worker thread.
CurtainPainter::Pictures paintPictures(qreal w, qreal h, qreal top, qreal ratio)
{
    CurtainPainter::Pictures pictures;
    for (const bool left : {true, false}) {
        const QPainterPath folds = foldsPath(left, w, h);
        const qreal reach = foldPenWidth(w) / 2 + 1;
        const QRectF area = folds.controlPointRect().adjusted(-reach, -reach, reach, reach) & QRectF(0, 0, w, h);
        pictures.folds[left ? 0 : 1] = paintPicture(area, ratio, [&folds, w](QPainter &painter) {
            strokeFolds(painter, folds, QColor::fromRgba(CurtainColors::folds), w);
        });
    }
    const QPainterPath band = valancePath(w, top);
    pictures.valance = paintPicture(band.boundingRect() & QRectF(0, 0, w, h), ratio, [&band](QPainter &painter) {
        painter.fillPath(band, QColor::fromRgba(CurtainColors::folds));
    });
    return pictures;
}
} // namespace

// The node tree: under the root either the still picture alone, or for each
// curtain a move with its cloth and its fading folds, then the fading sign,
// then the lifting, fading valance. Pictures are made when first needed.
struct CurtainPainter::Nodes final : QSGNode {
    struct Layer {
        QSGImageNode *node = nullptr;
        QSGTexture *texture = nullptr;
        // What the picture was painted for.
        QList<qreal> key;
    };
    struct Curtain {
        QSGTransformNode *move = nullptr;
        QSGRectangleNode *cloth = nullptr;
        QSGOpacityNode *fade = nullptr;
        Layer folds;
    };

    explicit Nodes(bool still)
        : still(still)
    {
    }

    ~Nodes() override
    {
        // The nodes go before the textures they show.
        while (QSGNode *child = firstChild()) {
            removeChildNode(child);
            delete child;
        }
        for (Layer *layer : {&stillLayer, &curtains[0].folds, &curtains[1].folds, &sign, &valance})
            delete layer->texture;
    }

    // Shows `picture` in `layer`, under `parent` the first time.
    static void show(QQuickWindow *window, QSGNode *parent, Layer &layer, const Picture &picture)
    {
        QSGTexture *texture = window->createTextureFromImage(picture.image);
        const bool added = !layer.node;
        if (added) {
            layer.node = window->createImageNode();
            layer.node->setFiltering(QSGTexture::Linear);
        }
        layer.node->setTexture(texture);
        delete layer.texture;
        layer.texture = texture;
        layer.node->setSourceRect(QRectF(QPointF(0, 0), QSizeF(picture.image.size())));
        layer.node->setRect(picture.rect);
        // Only with its picture: a renderer may look at it at once.
        if (added)
            parent->appendChildNode(layer.node);
    }

    const bool still;
    Layer stillLayer;
    Curtain curtains[2];
    QSGOpacityNode *stageFade = nullptr;
    Layer sign;
    QSGTransformNode *valanceLift = nullptr;
    QSGOpacityNode *valanceFade = nullptr;
    Layer valance;
};

CurtainPainter::CurtainPainter(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    // The valance lifts out of the area, not over what lies above it.
    setClip(true);
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptTouchEvents(true);
    setAcceptHoverEvents(true);
    // Shown in the next frame once they are there.
    connect(&picturesWatch_, &QFutureWatcherBase::finished, this, [this] {
        paintedFor_ = paintingFor_;
        update();
    });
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
    preparePictures();
    update();
}

void CurtainPainter::setTopInset(qreal topInset)
{
    if (qFuzzyCompare(topInset_ + 1, topInset + 1))
        return;
    topInset_ = topInset;
    Q_EMIT topInsetChanged();
    preparePictures();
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
    if (values.a > 0)
        strokeFolds(*painter, foldsPath(left, w, h), withOpacity(CurtainColors::folds, values.a), w);
    painter->restore();
}

void CurtainPainter::paintStage(QPainter *painter, const Values &values) const
{
    const qreal opacity = 1 - values.c;
    if (opacity <= 0)
        return;
    // The stage fades as one layer, so the check does not show the arch through it.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->save();
    painter->setOpacity(opacity);
    painter->drawImage(QPointF(width() / 2 - 80, height() / 2 - 80), stageLayer(values.e, ratio));
    painter->restore();
}

void CurtainPainter::paintValance(QPainter *painter, const Values &values) const
{
    if (values.a <= 0)
        return;
    const qreal top = topInset_ + 24;
    painter->save();
    painter->translate(0, -(top + 12) * values.v);
    painter->fillPath(valancePath(width(), top), withOpacity(CurtainColors::folds, values.a));
    painter->restore();
}

void CurtainPainter::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        preparePictures();
        update();
    }
}

void CurtainPainter::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        preparePictures();
}

QList<qreal> CurtainPainter::picturesKey() const
{
    if (width() <= 0 || height() <= 0 || !window())
        return {};
    return {width(), height(), topInset_ + 24, window()->effectiveDevicePixelRatio()};
}

void CurtainPainter::preparePictures()
{
    // The still picture of reduced motion is painted whole.
    const QList<qreal> key = reducedMotion_ ? QList<qreal>() : picturesKey();
    if (key.isEmpty() || key == paintingFor_)
        return;
    paintingFor_ = key;
    // The result of the future is read only once the new one has finished.
    paintedFor_.clear();
    pictures_ = QtConcurrent::run(paintPictures, key[0], key[1], key[2], key[3]);
    picturesWatch_.setFuture(pictures_);
}

bool CurtainPainter::picturesReady() const
{
    const QList<qreal> key = picturesKey();
    return !key.isEmpty() && key == paintedFor_;
}

QSGNode *CurtainPainter::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *nodes = static_cast<Nodes *>(old);
    if (width() <= 0 || height() <= 0 || !window()) {
        delete nodes;
        return nullptr;
    }
    if (nodes && nodes->still != reducedMotion_) {
        delete nodes;
        nodes = nullptr;
    }
    if (!nodes)
        nodes = new Nodes(reducedMotion_);
    const qreal ratio = window()->effectiveDevicePixelRatio();
    if (reducedMotion_)
        updateStill(*nodes, ratio);
    else
        updateMoving(*nodes, valuesAt(progress_, false), ratio);
    return nodes;
}

void CurtainPainter::updateStill(Nodes &nodes, qreal ratio)
{
    // Painted once; the curtain fades it through the item's opacity.
    const QList<qreal> key{width(), height(), topInset_, ratio};
    if (nodes.stillLayer.key == key)
        return;
    nodes.stillLayer.key = key;
    Nodes::show(window(), &nodes, nodes.stillLayer,
                paintPicture(QRectF(0, 0, width(), height()), ratio, [this](QPainter &painter) { paint(&painter); }));
}

void CurtainPainter::updateMoving(Nodes &nodes, const Values &values, qreal ratio)
{
    QQuickWindow *shownOn = window();
    const qreal w = width();
    const qreal h = height();
    // The folds and the valance once they are painted; until then the
    // cloth and the sign alone (the folds fade in from nothing).
    const bool ready = picturesReady();
    const Pictures pictures = ready ? pictures_.result() : Pictures();
    for (const bool left : {true, false}) {
        Nodes::Curtain &curtain = nodes.curtains[left ? 0 : 1];
        if (!curtain.move) {
            curtain.move = new QSGTransformNode;
            curtain.cloth = shownOn->createRectangleNode();
            curtain.cloth->setColor(QColor::fromRgba(CurtainColors::curtain));
            curtain.move->appendChildNode(curtain.cloth);
            curtain.fade = new QSGOpacityNode;
            curtain.move->appendChildNode(curtain.fade);
            nodes.appendChildNode(curtain.move);
        }
        QMatrix4x4 move;
        move.translate(float((left ? -1 : 1) * (w / 2 + 2) * values.p), 0);
        curtain.move->setMatrix(move);
        curtain.cloth->setRect(left ? QRectF(0, 0, w / 2 + 1, h) : QRectF(w / 2 - 1, 0, w - (w / 2 - 1), h));
        curtain.fade->setOpacity(values.a);
        // The folds in full colour; the fade gives them their opacity.
        if (ready && values.a > 0 && curtain.folds.key != paintedFor_) {
            curtain.folds.key = paintedFor_;
            Nodes::show(shownOn, curtain.fade, curtain.folds, pictures.folds[left ? 0 : 1]);
        }
    }

    if (!nodes.stageFade) {
        nodes.stageFade = new QSGOpacityNode;
        nodes.appendChildNode(nodes.stageFade);
    }
    nodes.stageFade->setOpacity(std::clamp<qreal>(1 - values.c, 0, 1));
    const QList<qreal> signKey{w, h, ratio, values.e};
    if (values.c < 1 && nodes.sign.key != signKey) {
        nodes.sign.key = signKey;
        const QImage layer = stageLayer(values.e, ratio);
        Nodes::show(shownOn, nodes.stageFade, nodes.sign, Picture{layer, QRectF(w / 2 - 80, h / 2 - 80, 160, 160)});
    }

    if (!nodes.valanceLift) {
        nodes.valanceLift = new QSGTransformNode;
        nodes.valanceFade = new QSGOpacityNode;
        nodes.valanceLift->appendChildNode(nodes.valanceFade);
        nodes.appendChildNode(nodes.valanceLift);
    }
    const qreal top = topInset_ + 24;
    QMatrix4x4 lift;
    lift.translate(0, float(-(top + 12) * values.v));
    nodes.valanceLift->setMatrix(lift);
    nodes.valanceFade->setOpacity(values.a);
    if (ready && values.a > 0 && nodes.valance.key != paintedFor_) {
        nodes.valance.key = paintedFor_;
        Nodes::show(shownOn, nodes.valanceFade, nodes.valance, pictures.valance);
    }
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
