import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvel

// Puts one title into the user's lists: a tick per custom list, and a last
// row that creates a new list with the title in it (the sheet stays open
// and shows the new list ticked). Every change applies at once.
//
//     ListPickerSheet { id: picker; lists: page.listsCubit }
//     picker.showListPicker(mediaId)
Popup {
    id: sheet

    // The screen's MediaListsCubit.
    property QtObject lists
    property string mediaId

    function showListPicker(id) {
        mediaId = id
        open()
    }

    objectName: "listPicker"

    ListPicker {
        id: picker
        lists: sheet.lists
        mediaId: sheet.mediaId
    }

    MediaListEditor {
        id: editor
    }

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.surfaceContainerLow
    Material.foreground: Theme.onSurface

    Overlay.modal: Rectangle {
        color: Qt.rgba(Theme.scrim.r, Theme.scrim.g, Theme.scrim.b, 0.32)
    }

    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    width: parent ? Math.min(parent.width, 640) : 0
    height: parent ? Math.min(implicitHeight, parent.height - 48) : 0
    x: parent ? (parent.width - width) / 2 : 0
    y: (parent ? parent.height - height : 0) + dragDown.offset

    enter: Transition {
        enabled: !SystemAppearance.reducedMotion
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 200 }
    }
    exit: Transition {
        enabled: !SystemAppearance.reducedMotion
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150 }
    }

    background: Rectangle {
        color: Theme.surfaceContainerLow
        radius: 28
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
    }

    // One row of the sheet: a leading icon, the text, and a trailing check
    // box when `tickable`.
    component SheetRow: AbstractButton {
        id: row
        property bool tickable: false
        property bool ticked: false
        default property alias leading: leadingSlot.data
        implicitHeight: 56
        hoverEnabled: true
        Accessible.role: tickable ? Accessible.CheckBox : Accessible.Button
        Accessible.checkable: tickable
        Accessible.checked: ticked
        Accessible.name: text
        background: Rectangle {
            color: Theme.onSurface
            opacity: row.pressed ? 0.12 : row.hovered ? 0.08 : 0
        }
        contentItem: RowLayout {
            spacing: 16
            Item {
                id: leadingSlot
                Layout.leftMargin: 24
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
            }
            Text {
                Layout.fillWidth: true
                text: row.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.onSurface
                font.pixelSize: 16
            }
            CheckBox {
                objectName: "listPickerCheck"
                visible: row.tickable
                Layout.rightMargin: 12
                checked: row.ticked
                Material.accent: Theme.primary
                // The box shows the stored state: a press asks for the
                // change and the tick follows the lists.
                onClicked: {
                    row.clicked()
                    checked = Qt.binding(function() { return row.ticked })
                }
            }
        }
    }

    contentItem: Flickable {
        implicitHeight: column.implicitHeight
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 0

            // The drag handle; dragging the sheet down dismisses it.
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 24
                Rectangle {
                    anchors.centerIn: parent
                    width: 32
                    height: 4
                    radius: 2
                    color: Theme.onSurfaceVariant
                    opacity: 0.4
                }
                DragHandler {
                    id: dragDown
                    property real offset: active ? Math.max(0, translation.y) : 0
                    target: null
                    xAxis.enabled: false
                    onActiveChanged: {
                        if (!active && translation.y > 80)
                            sheet.close()
                    }
                }
            }

            Label {
                objectName: "listPickerTitle"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.bottomMargin: 8
                text: Texts.text("listAddTo")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.onSurface
                font.pixelSize: 22
                Accessible.role: Accessible.Heading
            }

            Label {
                objectName: "listPickerEmpty"
                visible: picker.count === 0
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.bottomMargin: 8
                text: Texts.text("listPickerEmpty")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurfaceVariant
                font.pixelSize: 14
            }

            Repeater {
                model: picker.rows
                SheetRow {
                    required property var modelData
                    objectName: "listPickerRow_" + modelData.listId
                    Layout.fillWidth: true
                    tickable: true
                    ticked: modelData.ticked
                    text: modelData.name
                    onClicked: picker.setMembership(modelData.listId, !modelData.ticked)
                    MediaListIcon {
                        anchors.fill: parent
                        size: 24
                        emoji: modelData.emoji
                    }
                }
            }

            SheetRow {
                objectName: "listPickerCreate"
                Layout.fillWidth: true
                Layout.bottomMargin: 16
                text: Texts.text("listsCreate")
                onClicked: editor.showMediaListEditor({}).then(function(result) {
                    if (result)
                        picker.createWithTitle(result.emoji, result.name)
                })
                IconImage {
                    anchors.fill: parent
                    sourceSize: Qt.size(24, 24)
                    source: TitleSymbols.url("add")
                    color: Theme.onSurfaceVariant
                }
            }
        }
    }
}
