#pragma once

#include <QColor>
#include <QFuture>
#include <QFutureWatcher>
#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QPainter;
class QSGImageNode;

namespace korvel {

namespace CurtainColors {
inline constexpr QRgb curtain = 0xFFC8283C;
inline constexpr QRgb folds = 0xFFA91E31;   // folds and valance
inline constexpr QRgb stage = 0xFF1A1426;   // the sign
inline constexpr QRgb check = 0xFFF4C152;
} // namespace CurtainColors

// Draws the opening curtain for the controller value `progress` (0 to 1):
// the folds and the valance fade in, the check mark is drawn on the sign, the
// stage fades, the curtains slide apart and the valance lifts. With reduced
// motion it draws the still, closed curtain with the full sign.
//
// The window shows it with scene-graph nodes: two plain rectangles, and the
// folds, the sign and the valance as small pictures painted once (the sign
// while its check is drawn), which the animation only moves and fades. The
// still picture of reduced motion fades as a whole, so it is one picture.
//
// The folds and the valance are painted on a worker thread as soon as the
// size is known, before the first frame (which does not show them yet):
// painted in the frame that first shows them, they would take the UI thread
// most of that frame while the screens are being built behind the curtain.
class CurtainPainter : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(bool reducedMotion READ reducedMotion WRITE setReducedMotion NOTIFY reducedMotionChanged)
    Q_PROPERTY(qreal topInset READ topInset WRITE setTopInset NOTIFY topInsetChanged)
public:
    // The progress of each part of the picture at one controller value.
    struct Values {
        qreal a = 0; // folds and valance fading in
        qreal e = 0; // check mark drawn
        qreal c = 0; // stage fading out (opening)
        qreal p = 0; // curtains sliding apart (opening)
        qreal v = 0; // valance lifting (opening)
    };

    // A picture of part of the curtain and where it lies, in logical pixels.
    struct Picture {
        QImage image;
        QRectF rect;
    };
    // The unmoved folds of the left and the right curtain, and the valance.
    struct Pictures {
        Picture folds[2];
        Picture valance;
    };

    explicit CurtainPainter(QQuickItem *parent = nullptr);

    qreal progress() const { return progress_; }
    void setProgress(qreal progress);
    bool reducedMotion() const { return reducedMotion_; }
    void setReducedMotion(bool reducedMotion);
    qreal topInset() const { return topInset_; }
    void setTopInset(qreal topInset);

    static Values valuesAt(qreal t, bool reducedMotion);
    // Scallops of the valance's lower edge for an area `width` pixels wide.
    static int scallopCount(qreal width);

    // The whole picture at the current values, as the window shows it.
    void paint(QPainter *painter);
    // Whether the folds and the valance for the current size are painted
    // (they are painted off the UI thread).
    bool picturesReady() const;

Q_SIGNALS:
    void progressChanged();
    void reducedMotionChanged();
    void topInsetChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    // The curtain swallows every pointer event while it is up.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void touchEvent(QTouchEvent *event) override;
    void hoverEnterEvent(QHoverEvent *event) override;
    void hoverMoveEvent(QHoverEvent *event) override;

private:
    struct Nodes;
    // What the folds and the valance are painted for: the size, the top
    // inset and the device pixel ratio; empty while unknown.
    QList<qreal> picturesKey() const;
    // Starts painting them for the current key, unless that is under way.
    void preparePictures();
    void paintCurtain(QPainter *painter, bool left, const Values &values) const;
    void paintStage(QPainter *painter, const Values &values) const;
    void paintValance(QPainter *painter, const Values &values) const;
    void updateStill(Nodes &nodes, qreal ratio);
    void updateMoving(Nodes &nodes, const Values &values, qreal ratio);

    qreal progress_ = 0;
    bool reducedMotion_ = false;
    qreal topInset_ = 0;
    QFuture<Pictures> pictures_;
    // What is being painted, and what the pictures ready are for.
    QList<qreal> paintingFor_;
    QList<qreal> paintedFor_;
    QFutureWatcher<Pictures> picturesWatch_;
};

} // namespace korvel
