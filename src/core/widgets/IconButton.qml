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
    // The tooltip shows below the button rather than above it, where it
    // would cover what matters there (a dialog's title).
    property bool tipBelow: false
    readonly property bool tipShown: (hovered || visualFocus) && ToolTip.text !== ""

    icon.source: symbol
    icon.color: tint
    icon.width: 24
    icon.height: 24
    display: AbstractButton.IconOnly
    focusPolicy: Qt.StrongFocus
    Accessible.name: text
    ToolTip.visible: tipShown && !tipBelow
    ToolTip.text: text
    ToolTip.delay: hovered ? 600 : 0

    ToolTip {
        objectName: "tipBelow"
        y: control.height + 4
        visible: control.tipShown && control.tipBelow
        text: control.ToolTip.text
        delay: control.ToolTip.delay
    }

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
