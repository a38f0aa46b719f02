import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Korvel

// A round button on the secondary container colour with one symbol.
AbstractButton {
    id: root

    property url symbol
    property int symbolSize: 24

    implicitWidth: 40
    implicitHeight: 40
    hoverEnabled: true
    opacity: enabled ? 1 : 0.38
    display: AbstractButton.IconOnly
    Accessible.name: text

    focusPolicy: Qt.StrongFocus

    ToolTip.visible: (hovered || visualFocus) && text !== ""
    ToolTip.text: text
    ToolTip.delay: 600

    background: Rectangle {
        radius: height / 2
        color: root.enabled ? Theme.secondaryContainer : Theme.surfaceContainerHighest
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.onSecondaryContainer
            opacity: root.pressed ? 0.12 : root.hovered || root.visualFocus ? 0.08 : 0
        }
        FocusRing {
            innerRadius: parent.radius
            control: root
        }
    }

    contentItem: Item {
        IconImage {
            anchors.centerIn: parent
            width: root.symbolSize
            height: root.symbolSize
            sourceSize: Qt.size(root.symbolSize, root.symbolSize)
            source: root.symbol
            color: Theme.onSecondaryContainer
        }
    }
}
