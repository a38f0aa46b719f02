#include "core/widgets/modal_cover.h"

#include <QQuickWindow>

namespace korvel {

namespace {

// The popup whose item `child` of the overlay is; null for anything else
// there (the dimmers behind modal popups). Popups are asked through their
// properties: the toolkit keeps their classes to itself.
QObject *popupOf(QQuickItem *child)
{
    QObject *owner = child->parent();
    return owner && owner->inherits("QQuickPopup") && child->inherits("QQuickPopupItem") ? owner : nullptr;
}

// The child of `overlay` that `item` lies in; null when it lies outside.
QQuickItem *overlayChildOf(QQuickItem *item, QQuickItem *overlay)
{
    for (QQuickItem *at = item; at; at = at->parentItem()) {
        if (at->parentItem() == overlay)
            return at;
    }
    return nullptr;
}

// Whether an open modal popup among the overlay's children is drawn above
// `own` (the overlay child the item is in; null: above everything else).
bool coveredIn(QQuickItem *overlay, QQuickItem *own)
{
    const QList<QQuickItem *> children = overlay->childItems();
    const qsizetype ownIndex = own ? children.indexOf(own) : -1;
    for (qsizetype index = 0; index < children.size(); ++index) {
        QQuickItem *child = children.at(index);
        if (child == own)
            continue;
        QObject *popup = popupOf(child);
        if (!popup || !popup->property("modal").toBool() || !popup->property("visible").toBool())
            continue;
        if (!own)
            return true;
        // Drawn in the order of z, then of the children.
        if (child->z() > own->z() || (child->z() == own->z() && index > ownIndex))
            return true;
    }
    return false;
}

} // namespace

ModalCover::ModalCover(QObject *parent)
    : QObject(parent)
{
}

void ModalCover::setItem(QQuickItem *item)
{
    if (item == item_)
        return;
    disconnect(windowConnection_);
    item_ = item;
    if (item_)
        windowConnection_ = connect(item_, &QQuickItem::windowChanged, this, &ModalCover::attach);
    attach();
    Q_EMIT itemChanged();
}

void ModalCover::attach()
{
    QQuickWindow *window = item_ ? item_->window() : nullptr;
    QQuickItem *content = window ? window->contentItem() : nullptr;
    if (content != content_) {
        disconnect(contentConnection_);
        content_ = content;
        // Queued: an item joins while it is being made, before it can be
        // told to be the overlay.
        if (content_)
            contentConnection_ = connect(content_, &QQuickItem::childrenChanged, this, &ModalCover::findOverlay,
                                         Qt::QueuedConnection);
    }
    findOverlay();
}

void ModalCover::findOverlay()
{
    QQuickItem *overlay = nullptr;
    if (content_) {
        for (QQuickItem *child : content_->childItems()) {
            if (child->inherits("QQuickOverlay")) {
                overlay = child;
                break;
            }
        }
    }
    if (overlay != overlay_) {
        disconnect(overlayConnection_);
        overlay_ = overlay;
        // A popup's item joins the overlay as it opens and leaves it once
        // closed.
        if (overlay_)
            overlayConnection_ = connect(overlay_, &QQuickItem::childrenChanged, this, &ModalCover::update);
    }
    update();
}

void ModalCover::update()
{
    bool covered = false;
    if (item_ && overlay_) {
        // It joins before it counts as visible.
        for (QQuickItem *child : overlay_->childItems()) {
            if (QObject *popup = popupOf(child))
                connect(popup, SIGNAL(visibleChanged()), this, SLOT(update()), Qt::UniqueConnection);
        }
        covered = coveredIn(overlay_, overlayChildOf(item_, overlay_));
    }
    if (covered == covered_)
        return;
    covered_ = covered;
    Q_EMIT coveredChanged();
}

} // namespace korvel
