/*
 * Finds a larger catalogue poster by rewriting the size part of its address, and holds the zoom
 * and pan state of the viewer. Gestures, animation ticks and viewport changes all end in apply(),
 * the one place that writes the shown transform, limits it and signals a change. Gestures first
 * stop a running zoom, so that its next tick cannot overwrite them.
 */
#include "features/library/presentation/cover_viewer.h"

#include "app/app_info.h"

#include <algorithm>

namespace korvel {

std::optional<QUrl> largerTmdbPoster(const QUrl &cover)
{
    const QUrl &base = AppInfo::tmdbImageUrl();
    if (!cover.isValid() || (cover.scheme() != u"https" && cover.scheme() != u"http"))
        return std::nullopt;
    if (cover.host().compare(base.host(), Qt::CaseInsensitive) != 0 || cover.port() != base.port())
        return std::nullopt;
    // The path stays percent-encoded, so an escaped slash cannot split the file name, and
    // StrictMode below gets that segment unchanged. "/t/p/w342/a.jpg" gives four parts, of which
    // the third is replaced.
    const QStringList segments = cover.path(QUrl::FullyEncoded).split(u'/', Qt::SkipEmptyParts);
    if (segments.size() != 4 || segments[0] != u"t" || segments[1] != u"p")
        return std::nullopt;
    if (segments[2] == u"w780" || segments[2] == u"original")
        return std::nullopt;
    QUrl larger = cover;
    larger.setPath(QStringLiteral("/t/p/w780/") + segments[3], QUrl::StrictMode);
    if (!larger.isValid())
        return std::nullopt;
    return larger;
}

CoverViewerTransform::CoverViewerTransform(QObject *parent)
    : QObject(parent)
{
    animation_.setDuration(zoomMilliseconds);
    animation_.setEasingCurve(QEasingCurve::OutCubic);
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    // Scale and offset share one t, which holds the tapped content point still: halfway from (1,
    // 0, 0) to (2.5, -150, -450) lies (1.75, -75, -225), and viewport x 100 shows content x 100
    // throughout.
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const qreal t = value.toReal();
        apply({from_.scale + (target_.scale - from_.scale) * t, from_.x + (target_.x - from_.x) * t,
               from_.y + (target_.y - from_.y) * t});
    });
    connect(&animation_, &QAbstractAnimation::stateChanged, this, &CoverViewerTransform::animatingChanged);
}

void CoverViewerTransform::setViewport(QSizeF viewport)
{
    if (viewport == viewport_)
        return;
    viewport_ = viewport;
    Q_EMIT viewportChanged();
    // A running zoom aims at a target computed for the old size, so it ends here.
    stopAnimation();
    apply(current_);
}

CoverViewerTransform::Transform CoverViewerTransform::clamped(Transform transform, QSizeF viewport)
{
    transform.scale = std::clamp(transform.scale, minScale, maxScale);
    const auto axis = [&](qreal offset, qreal extent) {
        const qreal shown = extent * transform.scale;
        // Returning here also keeps the bounds below in order, as std::clamp requires. An extent
        // of 400 at scale 0.8 shows 320 and sits at 40; at scale 2 it shows 800 and may move from
        // -400 to 0.
        if (shown <= extent)
            return (extent - shown) / 2;
        return std::clamp(offset, extent - shown, qreal(0));
    };
    transform.x = axis(transform.x, viewport.width());
    transform.y = axis(transform.y, viewport.height());
    return transform;
}

CoverViewerTransform::Transform CoverViewerTransform::doubleTapTarget(Transform from, QPointF point, QSizeF viewport)
{
    if (from.scale > 1)
        return clamped({}, viewport);
    const QPointF content((point.x() - from.x) / from.scale, (point.y() - from.y) / from.scale);
    return clamped({doubleTapScale, point.x() - doubleTapScale * content.x(), point.y() - doubleTapScale * content.y()},
                   viewport);
}

void CoverViewerTransform::apply(Transform transform)
{
    transform = clamped(transform, viewport_);
    if (transform == current_)
        return;
    current_ = transform;
    Q_EMIT changed();
}

void CoverViewerTransform::zoomAt(qreal factor, qreal px, qreal py)
{
    // Written this way round, the test also turns away NaN.
    if (!(factor > 0))
        return;
    stopAnimation();
    const qreal scale = std::clamp(current_.scale * factor, minScale, maxScale);
    // The offset must follow the factor left after limiting: from scale 3, a factor of 2 stops at
    // 4, so 4/3 is applied. With the raw factor the picture would slide at the limit.
    const qreal applied = scale / current_.scale;
    apply({scale, px - (px - current_.x) * applied, py - (py - current_.y) * applied});
}

void CoverViewerTransform::panBy(qreal dx, qreal dy)
{
    stopAnimation();
    apply({current_.scale, current_.x + dx, current_.y + dy});
}

void CoverViewerTransform::doubleTap(qreal px, qreal py, bool animate)
{
    stopAnimation();
    const Transform target = doubleTapTarget(current_, {px, py}, viewport_);
    if (!animate) {
        apply(target);
        return;
    }
    // Both ends are stored before start(), since ticks read them. A tap during a zoom starts from
    // wherever that zoom had got to.
    from_ = current_;
    target_ = target;
    animation_.start();
}

void CoverViewerTransform::stopAnimation()
{
    if (animation_.state() != QAbstractAnimation::Stopped)
        animation_.stop();
}

void CoverViewerTransform::reset()
{
    stopAnimation();
    apply({});
}

QString CoverViewerTransform::largerPoster(const QString &cover)
{
    const std::optional<QUrl> larger = largerTmdbPoster(QUrl(cover));
    return larger ? larger->toString() : QString();
}

QPointF CoverViewerTransform::toContent(qreal px, qreal py) const
{
    return {(px - current_.x) / current_.scale, (py - current_.y) / current_.scale};
}

} // namespace korvel
