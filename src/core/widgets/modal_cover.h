#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace korvel {

// Whether a modal popup (a dialog, a sheet) lies over `item`: one that is
// open and stacked above the popup `item` is in, or any when `item` is in
// none. What it covers is not seen, so an endless animation there would only
// make the window draw frame after frame for nothing.
//
//     ModalCover { id: cover; item: spinner }
//     running: ... && !cover.covered
class ModalCover : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(bool covered READ covered NOTIFY coveredChanged)

public:
    explicit ModalCover(QObject *parent = nullptr);

    QQuickItem *item() const { return item_; }
    void setItem(QQuickItem *item);
    bool covered() const { return covered_; }

signals:
    void itemChanged();
    void coveredChanged();

private Q_SLOTS:
    void attach();
    void findOverlay();
    void update();

private:
    QPointer<QQuickItem> item_;
    // The window's content item, and the overlay that popups open in (made
    // beside the content when the first popup needs it).
    QPointer<QQuickItem> content_;
    QPointer<QQuickItem> overlay_;
    QMetaObject::Connection windowConnection_;
    QMetaObject::Connection contentConnection_;
    QMetaObject::Connection overlayConnection_;
    bool covered_ = false;
};

} // namespace korvel
