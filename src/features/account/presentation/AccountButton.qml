import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvel

// A button of the sync screens: "filled", "tonal", "outlined" or "text",
// with an optional leading symbol. While `busy` a small progress circle
// takes the symbol's place (or the text's, without a symbol) and the button
// is disabled. `destructive` paints it in the error colours.
AbstractButton {
    id: button

    property url symbol
    property string kind: "filled"
    property bool busy: false
    property bool destructive: false

    readonly property color fill: kind === "filled" ? (destructive ? Theme.error : Theme.primary)
                                 : kind === "tonal" ? Theme.secondaryContainer : "transparent"
    readonly property color ink: kind === "filled" ? (destructive ? Theme.onError : Theme.onPrimary)
                                : kind === "tonal" ? Theme.onSecondaryContainer
                                : destructive ? Theme.error : Theme.primary
    readonly property bool hasSymbol: symbol.toString() !== ""

    enabled: !busy
    implicitHeight: 40
    implicitWidth: Math.max(64, content.implicitWidth + leftPadding + rightPadding)
    leftPadding: kind === "text" ? 12 : hasSymbol ? 16 : 24
    rightPadding: kind === "text" ? 12 : 24
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: text

    background: Rectangle {
        radius: height / 2
        color: button.fill
        opacity: button.enabled || button.kind === "text" || button.kind === "outlined" ? 1 : 0.38
        border.width: button.kind === "outlined" ? 1 : 0
        border.color: Theme.outline
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: button.ink
            opacity: button.pressed ? 0.12 : button.hovered || button.visualFocus ? 0.08 : 0
        }
    }

    contentItem: Item {
        implicitWidth: content.implicitWidth
        implicitHeight: content.implicitHeight
        opacity: button.enabled || button.busy ? 1 : 0.38

        RowLayout {
            id: content
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width)
            spacing: 8

            Item {
                visible: button.hasSymbol || (button.busy && !button.hasSymbol)
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
                IconImage {
                    anchors.fill: parent
                    visible: !button.busy && button.hasSymbol
                    sourceSize: Qt.size(18, 18)
                    source: button.symbol
                    color: button.ink
                }
                BusyIndicator {
                    anchors.centerIn: parent
                    visible: button.busy
                    running: visible
                    width: 18
                    height: 18
                    padding: 0
                    Material.accent: button.ink
                }
            }
            Text {
                Layout.fillWidth: true
                visible: !(button.busy && !button.hasSymbol)
                text: button.text
                textFormat: Text.PlainText
                color: button.ink
                font.pixelSize: 14
                font.weight: Font.Medium
                font.letterSpacing: 0.1
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }
}
