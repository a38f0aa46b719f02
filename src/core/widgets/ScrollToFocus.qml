import QtQuick

// Scrolls `flickable` so that the item with the keyboard focus is in view,
// whenever the focus moves to an item inside it (Tab, arrows). The first
// focusable item brings the top of the content with it (a heading above
// it), the last one its end. Put it inside the flickable's parent:
//
//     ScrollToFocus { id: follower; flickable: scroller }
//
// moveFocus() gives the screen list keys: Up and Down move the focus to the
// previous or next focusable item inside the flickable, Page Up and Page
// Down about a view's height, Home and End to the first and the last.
//
//     Keys.onPressed: event => event.accepted = follower.moveFocus(event)
Item {
    id: follower

    property Flickable flickable
    // Room kept above and below the focused item.
    property real margin: 16

    readonly property Item focused: Window.activeFocusItem

    visible: false

    function inside(item) {
        const content = flickable ? flickable.contentItem : null
        for (let at = item; at; at = at.parent) {
            if (at === content)
                return true
        }
        return false
    }

    // The focusable items inside the flickable, in Tab order.
    function focusables() {
        const found = []
        if (!flickable)
            return found
        let item = flickable.nextItemInFocusChain(true)
        while (item && inside(item) && found.indexOf(item) < 0) {
            found.push(item)
            item = item.nextItemInFocusChain(true)
        }
        return found
    }

    // Handles a key event as described above; true when it was one of the
    // keys (the focus may stay where it is, at an end).
    function moveFocus(event) {
        const keys = [Qt.Key_Up, Qt.Key_Down, Qt.Key_PageUp, Qt.Key_PageDown, Qt.Key_Home, Qt.Key_End]
        if (!flickable || !flickable.visible || keys.indexOf(event.key) < 0
                || (event.modifiers & ~Qt.KeypadModifier) !== Qt.NoModifier)
            return false
        const items = focusables()
        if (items.length === 0)
            return false
        let at = -1
        for (let item = focused; item && at < 0; item = item.parent)
            at = items.indexOf(item)
        const content = flickable.contentItem
        const yOf = item => item.mapToItem(content, 0, 0).y
        let target = at
        switch (event.key) {
        case Qt.Key_Home:
            target = 0
            break
        case Qt.Key_End:
            target = items.length - 1
            break
        case Qt.Key_Down:
            target = Math.min(items.length - 1, at + 1)
            break
        case Qt.Key_Up:
            target = at < 0 ? 0 : Math.max(0, at - 1)
            break
        case Qt.Key_PageDown: {
            const from = at >= 0 ? yOf(items[at]) : flickable.contentY
            const until = from + flickable.height - 2 * margin
            target = Math.max(0, at)
            for (let i = target + 1; i < items.length && yOf(items[i]) <= until; ++i)
                target = i
            if (at >= 0 && target === at)
                target = Math.min(items.length - 1, at + 1)
            break
        }
        case Qt.Key_PageUp: {
            const from = at >= 0 ? yOf(items[at]) : flickable.contentY
            const until = from - flickable.height + 2 * margin
            target = Math.max(0, at)
            for (let i = target - 1; i >= 0 && yOf(items[i]) >= until; --i)
                target = i
            if (at > 0 && target === at)
                target = at - 1
            break
        }
        }
        if (target >= 0 && target !== at)
            items[target].forceActiveFocus(Qt.TabFocusReason)
        return true
    }

    onFocusedChanged: {
        const view = follower.flickable
        if (!focused || !view || !view.visible || !inside(focused))
            return
        const content = view.contentItem
        const box = focused.mapToItem(content, 0, 0, focused.width, focused.height)
        const top = view.originY
        const bottom = Math.max(top, view.originY + view.contentHeight - view.height)
        if (!inside(focused.nextItemInFocusChain(false)))
            view.contentY = top
        else if (!inside(focused.nextItemInFocusChain(true)))
            view.contentY = bottom
        else if (box.y - margin < view.contentY)
            view.contentY = Math.max(top, box.y - margin)
        else if (box.y + box.height + margin > view.contentY + view.height)
            view.contentY = Math.min(bottom, box.y + box.height + margin - view.height)
    }
}
