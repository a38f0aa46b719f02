#include "app/curtain_intro.h"

#include "app/curtain_painter.h"
#include "app/system_appearance.h"
#include "core/async/program_end.h"

#include <QQuickWindow>

namespace korvel {

namespace {
// The next object up: the visual parent of an item, else the object parent.
QObject *above(const QObject *object)
{
    if (auto *item = qobject_cast<const QQuickItem *>(object); item && item->parentItem())
        return item->parentItem();
    return object->parent();
}

CurtainIntro *nearestCurtainAbove(const QObject *object)
{
    for (QObject *at = object ? above(object) : nullptr; at; at = above(at)) {
        if (auto *curtain = qobject_cast<CurtainIntro *>(at))
            return curtain;
    }
    return nullptr;
}
} // namespace

CurtainIntroAttached::CurtainIntroAttached(QObject *attachee)
    : QObject(attachee)
{
    resolve();
}

void CurtainIntroAttached::resolve()
{
    for (const auto &connection : std::as_const(watched_))
        disconnect(connection);
    watched_.clear();
    // Any change of a parent on the way up may bring another curtain.
    QObject *attachee = parent();
    for (QObject *at = attachee; at; at = above(at)) {
        if (at != attachee && qobject_cast<CurtainIntro *>(at))
            break;
        if (auto *item = qobject_cast<QQuickItem *>(at))
            watched_ << connect(item, &QQuickItem::parentChanged, this, &CurtainIntroAttached::resolve);
    }
    curtain_ = nearestCurtainAbove(attachee);
    if (curtain_) {
        watched_ << connect(curtain_, &CurtainIntro::openChanged, this, &CurtainIntroAttached::resolve);
        watched_ << connect(curtain_, &QObject::destroyed, this, &CurtainIntroAttached::resolve);
    }
    const bool open = !curtain_ || curtain_->isOpen();
    if (open != open_) {
        open_ = open;
        Q_EMIT isOpenChanged();
    }
}

CurtainIntro::CurtainIntro(QQuickItem *parent)
    : QQuickItem(parent)
{
    controller_.setStartValue(0.0);
    controller_.setEndValue(1.0);
    connect(&controller_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        progress_ = value.toReal();
        if (layer_) {
            layer_->setProgress(progress_);
            // The still picture of reduced motion fades out instead.
            if (reducedMotion_)
                layer_->setOpacity(1 - progress_);
        }
        Q_EMIT progressChanged();
    });
    connect(&controller_, &QVariantAnimation::finished, this, &CurtainIntro::finish);
}

CurtainIntro::~CurtainIntro()
{
    disconnect(frameWatch_);
}

void CurtainIntro::setTopInset(qreal topInset)
{
    if (qFuzzyCompare(topInset_ + 1, topInset + 1))
        return;
    topInset_ = topInset;
    if (layer_)
        layer_->setTopInset(topInset);
    Q_EMIT topInsetChanged();
}

bool CurtainIntro::isOpenOf(const QObject *item)
{
    const CurtainIntro *curtain = nearestCurtainAbove(item);
    return !curtain || curtain->isOpen();
}

CurtainIntroAttached *CurtainIntro::qmlAttachedProperties(QObject *object)
{
    return new CurtainIntroAttached(object);
}

void CurtainIntro::componentComplete()
{
    QQuickItem::componentComplete();
    start();
}

void CurtainIntro::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (layer_)
        layer_->setSize(newGeometry.size());
}

void CurtainIntro::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange && started_ && !drawn_)
        awaitFirstFrame();
}

void CurtainIntro::awaitFirstFrame()
{
    disconnect(frameWatch_);
    QQuickWindow *shownOn = window();
    // Not placed in a window yet: awaited once it is.
    if (!shownOn)
        return;
    // The next frame the window shows has the curtain in it. Queued (the
    // signal may come from the render thread): what follows is built after
    // everyone else has heard of that frame.
    frameWatch_ = connect(shownOn, &QQuickWindow::frameSwapped, this, &CurtainIntro::setDrawn,
                          Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    shownOn->update();
}

void CurtainIntro::setDrawn()
{
    disconnect(frameWatch_);
    // A frame that arrives while the program shuts down (its waits run the
    // event loop) builds nothing more behind the curtain.
    if (drawn_ || programEnding())
        return;
    drawn_ = true;
    Q_EMIT drawnChanged();
}

void CurtainIntro::start()
{
    if (started_)
        return;
    started_ = true;
    // Read once: the curtain keeps the choice it started with.
    reducedMotion_ = SystemAppearance().reducedMotion();
    layer_ = new CurtainPainter(this);
    layer_->setObjectName(QStringLiteral("curtain"));
    layer_->setZ(1);
    layer_->setSize(size());
    layer_->setReducedMotion(reducedMotion_);
    layer_->setTopInset(topInset_);
    controller_.setDuration(duration());
    if (reducedMotion_)
        Q_EMIT reducedMotionChanged();
    controller_.start();
    awaitFirstFrame();
}

void CurtainIntro::finish()
{
    progress_ = 1;
    if (layer_) {
        layer_->setVisible(false);
        layer_->deleteLater();
    }
    layer_ = nullptr;
    open_ = true;
    Q_EMIT openChanged();
}

} // namespace korvel
