import QtQuick
import QtQuick.Controls

// Gives the keyboard focus back to where it was before `popup` opened, with
// the ring when it had one. As soon as the popup starts to close: a popup
// thrown away right after it was asked to close never says that it closed.
// And again once it has closed, since the toolkit then hands the focus to
// the window. Put it in the popup:
//
//     FocusReturn { popup: dialog }
Item {
    id: keeper

    // A Popup (the style's own Popup type is not every popup's base).
    property QtObject popup

    property Item _before: null
    property bool _ring: false

    function _restore() {
        const before = _before
        if (before && before.visible)
            before.forceActiveFocus(_ring ? Qt.TabFocusReason : Qt.OtherFocusReason)
    }

    visible: false

    Connections {
        target: keeper.popup
        function onAboutToShow() {
            const window = keeper.Window.window
            keeper._before = window ? window.activeFocusItem : null
            keeper._ring = keeper._before !== null && keeper._before.visualFocus === true
        }
        function onAboutToHide() {
            keeper._restore()
        }
        function onClosed() {
            keeper._restore()
            keeper._before = null
        }
    }
}
