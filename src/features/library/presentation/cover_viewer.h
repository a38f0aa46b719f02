#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QUrl>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace korvel {

// The same catalogue poster at w780, for a cover on the catalogue's image
// host at /t/p/<size>/<file> with a smaller size; none for anything else
// (files, inline covers, other hosts and paths, covers at w780 or original).
std::optional<QUrl> largerTmdbPoster(const QUrl &cover);

// Zoom and pan of the cover viewer: the content (as large as the viewport)
// is shown scaled by `scale` and moved by (`x`, `y`), the viewport point
// p showing the content point (p - (x, y)) / scale. The scale stays within
// 0.8 to 4, and the content never leaves its bounds: from scale 1 up it
// always covers the viewport, below 1 it sits in the middle.
class CoverViewerTransform : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QSizeF viewport READ viewport WRITE setViewport NOTIFY viewportChanged)
    Q_PROPERTY(qreal scale READ scale NOTIFY changed)
    Q_PROPERTY(qreal x READ x NOTIFY changed)
    Q_PROPERTY(qreal y READ y NOTIFY changed)
    Q_PROPERTY(bool animating READ animating NOTIFY animatingChanged)

public:
    static constexpr qreal minScale = 0.8;
    static constexpr qreal maxScale = 4;
    static constexpr qreal doubleTapScale = 2.5;
    static constexpr int zoomMilliseconds = 250;

    struct Transform {
        qreal scale = 1;
        qreal x = 0;
        qreal y = 0;
        friend bool operator==(const Transform &, const Transform &) = default;
    };

    explicit CoverViewerTransform(QObject *parent = nullptr);

    QSizeF viewport() const { return viewport_; }
    void setViewport(QSizeF viewport);
    qreal scale() const { return current_.scale; }
    qreal x() const { return current_.x; }
    qreal y() const { return current_.y; }
    Transform current() const { return current_; }
    bool animating() const { return animation_.state() == QAbstractAnimation::Running; }

    // `transform` with its scale limited and its offset kept in bounds.
    static Transform clamped(Transform transform, QSizeF viewport);
    // Where a double tap at viewport point `point` leads from `from`: back
    // to the whole cover when zoomed in (scale above 1), otherwise 2.5 times
    // around the content point under the tap, which stays where it is.
    static Transform doubleTapTarget(Transform from, QPointF point, QSizeF viewport);

    // Scales by `factor` around the viewport point (px, py).
    Q_INVOKABLE void zoomAt(qreal factor, qreal px, qreal py);
    Q_INVOKABLE void panBy(qreal dx, qreal dy);
    // Runs the double-tap zoom, at once when `animate` is false.
    Q_INVOKABLE void doubleTap(qreal px, qreal py, bool animate);
    // The start of any other interaction stops a running double-tap zoom.
    Q_INVOKABLE void stopAnimation();
    Q_INVOKABLE void reset();
    // largerTmdbPoster() of a cover URI text; empty for none.
    Q_INVOKABLE static QString largerPoster(const QString &cover);
    // The content point shown at viewport point (px, py).
    Q_INVOKABLE QPointF toContent(qreal px, qreal py) const;

Q_SIGNALS:
    void viewportChanged();
    void changed();
    void animatingChanged();

private:
    void apply(Transform transform);

    QSizeF viewport_;
    Transform current_;
    Transform from_;
    Transform target_;
    QVariantAnimation animation_;
};

} // namespace korvel
