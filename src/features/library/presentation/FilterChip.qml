import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Korvel

// A chip of the filter sheet: outlined while not selected, filled with the
// secondary container colour while selected, no check mark. `symbol` is an
// optional image shown before the text. The view sets `selected` from the
// state; a press only reports itself.
AbstractButton {
    id: chip

    property bool selected: false
    property url symbol

    implicitHeight: 32
    implicitWidth: Math.max(48, row.implicitWidth + leftPadding + rightPadding)
    // A long text in a narrow row is cut rather than overflowing.
    width: parent ? Math.min(implicitWidth, parent.width) : implicitWidth
    leftPadding: symbol.toString() !== "" ? 8 : 16
    rightPadding: 16
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.name: text
    Accessible.onPressAction: clicked()

    background: Rectangle {
        radius: 8
        color: chip.selected ? Theme.secondaryContainer : "transparent"
        border.width: chip.selected ? 0 : 1
        border.color: Theme.outlineVariant

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: chip.selected ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
            opacity: chip.pressed ? 0.12 : chip.hovered || chip.visualFocus ? 0.08 : 0
        }
        FocusRing {
            innerRadius: 8
            control: chip
        }
    }

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight

        RowLayout {
            id: row

            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width)
            spacing: 8

            IconImage {
                visible: chip.symbol.toString() !== ""
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
                sourceSize: Qt.size(18, 18)
                source: chip.symbol
                color: chip.selected ? Theme.onSecondaryContainer : Theme.primary
            }

            Text {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                text: chip.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: chip.selected ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
                font.pixelSize: 14
                font.weight: Font.Medium
            }
        }
    }
}
