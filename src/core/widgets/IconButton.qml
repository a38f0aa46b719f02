import QtQuick
import QtQuick.Controls
// The style's module by name: a ToolButton reached through QtQuick.Controls
// alone reports a binding loop on its width once its icon colour is set.
import QtQuick.Controls.Material
import Korvel

// A round button that is only a symbol (title bars, card actions): its text
// is the tooltip and the accessible name; a ring marks keyboard focus.
//
//     IconButton { symbol: ...; text: Texts.text("settingsTitle"); onClicked: ... }
ToolButton {
    id: control

    property url symbol
    property color tint: Theme.onSurfaceVariant

    icon.source: symbol
    icon.color: tint
    icon.width: 24
    icon.height: 24
    display: AbstractButton.IconOnly
    focusPolicy: Qt.StrongFocus
    Accessible.name: text
    ToolTip.visible: (hovered || visualFocus) && text !== ""
    ToolTip.text: text
    ToolTip.delay: hovered ? 600 : 0

    // Around the round 40 px touch area the style draws.
    FocusRing {
        anchors.fill: undefined
        anchors.centerIn: parent
        width: 44
        height: 44
        radius: 22
        control: control
    }
}
