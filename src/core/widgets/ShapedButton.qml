import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import Korvel

// The shape every button of the program shares: a pill 40 px high (32 when
// `compact`) with an optional symbol before the label, a hover and press
// tint in the label's colour and a focus ring. Drawn by hand: the style's
// filled buttons paint their fill through an effect layer that the software
// renderer leaves out. FilledButton, OutlinedButton and TextButton set the
// colours; use those.
AbstractButton {
    id: control

    property url symbol
    property int symbolSize: 18
    property bool compact: false
    property color fill: "transparent"
    property color ink: Theme.primary
    property color outline: "transparent"
    // A small progress circle takes the symbol's place (the label's, without
    // a symbol); callers disable the button meanwhile.
    property bool busy: false

    readonly property bool hasSymbol: symbol.toString() !== ""

    implicitHeight: compact ? 32 : 40
    implicitWidth: Math.max(compact ? 48 : 64, implicitContentWidth + leftPadding + rightPadding)
    leftPadding: compact ? (hasSymbol ? 12 : 16) : (hasSymbol ? 16 : 24)
    rightPadding: compact ? 16 : 24
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    opacity: enabled || busy ? 1 : 0.38

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: clicked()

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    background: Rectangle {
        implicitHeight: control.implicitHeight
        radius: height / 2
        color: control.fill
        border.width: control.outline.a > 0 ? 1 : 0
        border.color: control.outline

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: control.ink
            opacity: control.down ? 0.12 : control.hovered || control.visualFocus ? 0.08 : 0
        }

        FocusRing {
            control: control
            innerRadius: parent.radius
        }
    }

    contentItem: Item {
        // From the parts' own sizes, not the row's: the label's width
        // follows the room the button gets, which follows this. Whole
        // pixels: layouts round the sizes they give down.
        implicitWidth: (control.hasSymbol || control.busy ? control.symbolSize : 0)
                       + (label.visible ? Math.ceil(label.implicitWidth) : 0)
                       + ((control.hasSymbol || control.busy) && label.visible ? row.spacing : 0)
        implicitHeight: row.implicitHeight

        Row {
            id: row

            anchors.centerIn: parent
            width: Math.min(parent.implicitWidth, parent.width)
            spacing: 8

            Spinner {
                active: control.busy
                anchors.verticalCenter: parent.verticalCenter
                width: control.symbolSize
                height: control.symbolSize
                padding: 0
                Material.accent: control.ink
            }
            IconImage {
                id: glyph

                visible: control.hasSymbol && !control.busy
                anchors.verticalCenter: parent.verticalCenter
                width: control.symbolSize
                height: control.symbolSize
                sourceSize: Qt.size(control.symbolSize, control.symbolSize)
                source: control.symbol
                color: control.ink
            }
            Text {
                id: label

                objectName: "buttonLabel"
                visible: !control.busy || control.hasSymbol
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, Math.min(implicitWidth, row.width - (glyph.visible || control.busy ? control.symbolSize + row.spacing : 0)))
                text: control.text
                textFormat: Text.PlainText
                color: control.ink
                font.pixelSize: 14
                font.weight: Font.Medium
                font.letterSpacing: 0.1
                elide: Text.ElideRight
            }
        }
    }
}
