#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace korvel {

namespace CurtainColors {
inline constexpr QRgb curtain = 0xFFC8283C;
inline constexpr QRgb folds = 0xFFA91E31;   // folds and valance
inline constexpr QRgb stage = 0xFF1A1426;   // the sign
inline constexpr QRgb check = 0xFFF4C152;
} // namespace CurtainColors

// Paints the opening curtain for the controller value `progress` (0 to 1):
// the folds and the valance fade in, the check mark is drawn on the sign, the
// stage fades, the curtains slide apart and the valance lifts. With reduced
// motion it paints the still, closed curtain with the full sign.
class CurtainPainter : public QQuickPaintedItem {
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

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void progressChanged();
    void reducedMotionChanged();
    void topInsetChanged();

protected:
    // The curtain swallows every pointer event while it is up.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void touchEvent(QTouchEvent *event) override;
    void hoverEnterEvent(QHoverEvent *event) override;
    void hoverMoveEvent(QHoverEvent *event) override;

private:
    void paintCurtain(QPainter *painter, bool left, const Values &values) const;
    void paintStage(QPainter *painter, const Values &values) const;
    void paintValance(QPainter *painter, const Values &values) const;

    qreal progress_ = 0;
    bool reducedMotion_ = false;
    qreal topInset_ = 0;
};

} // namespace korvel
