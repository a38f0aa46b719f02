import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Korvel

// A pill button with an optional leading symbol: "filled" (primary),
// "tonal" (secondary container) or "text" (no background). A long label is
// cut to the room it gets.
AbstractButton {
    id: button

    property url symbol
    property string kind: "filled"
    readonly property color ink: kind === "filled" ? Theme.onPrimary
                                : kind === "tonal" ? Theme.onSecondaryContainer : Theme.primary

    implicitHeight: 40
    implicitWidth: Math.max(64, buttonRow.implicitWidth + leftPadding + rightPadding)
    leftPadding: kind === "text" ? 12 : (symbol.toString() !== "" ? 16 : 24)
    rightPadding: kind === "text" ? 12 : 24
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    opacity: enabled ? 1 : 0.38
    Accessible.role: Accessible.Button
    Accessible.name: text

    background: Rectangle {
        radius: height / 2
        color: button.kind === "filled" ? Theme.primary : button.kind === "tonal" ? Theme.secondaryContainer : "transparent"
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.primary
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: button.ink
            opacity: button.pressed ? 0.12 : button.hovered ? 0.08 : 0
        }
    }

    contentItem: Item {
        implicitWidth: buttonRow.implicitWidth
        implicitHeight: buttonRow.implicitHeight
        RowLayout {
            id: buttonRow
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, parent.width)
            spacing: 8
            IconImage {
                visible: button.symbol.toString() !== ""
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
                sourceSize: Qt.size(18, 18)
                source: button.symbol
                color: button.ink
            }
            Text {
                Layout.fillWidth: true
                text: button.text
                textFormat: Text.PlainText
                color: button.ink
                font.pixelSize: 14
                font.weight: Font.Medium
                font.letterSpacing: 0.1
                elide: Text.ElideRight
            }
        }
    }
}
