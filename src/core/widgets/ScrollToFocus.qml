import QtQuick

// Scrolls `flickable` so that the item with the keyboard focus is in view,
// whenever the focus moves to an item inside it (Tab, arrows). Put it inside
// the flickable's parent:
//
//     ScrollToFocus { flickable: scroller }
Item {
    id: follower

    property Flickable flickable
    // Room kept above and below the focused item.
    property real margin: 16

    readonly property Item focused: Window.activeFocusItem

    visible: false

    onFocusedChanged: {
        const view = follower.flickable
        if (!focused || !view || !view.visible)
            return
        const content = view.contentItem
        let inside = false
        for (let item = focused; item; item = item.parent) {
            if (item === content) {
                inside = true
                break
            }
        }
        if (!inside)
            return
        const box = focused.mapToItem(content, 0, 0, focused.width, focused.height)
        const top = view.originY
        const bottom = Math.max(top, view.originY + view.contentHeight - view.height)
        if (box.y - margin < view.contentY)
            view.contentY = Math.max(top, box.y - margin)
        else if (box.y + box.height + margin > view.contentY + view.height)
            view.contentY = Math.min(bottom, box.y + box.height + margin - view.height)
    }
}
