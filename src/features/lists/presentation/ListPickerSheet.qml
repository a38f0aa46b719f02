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
BottomSheet {
    id: sheet

    // The screen's MediaListsCubit.
    property QtObject lists
    property string mediaId

    function showListPicker(id) {
        mediaId = id
        open()
    }

    objectName: "listPicker"
    title: Texts.text("listAddTo")

    ListPicker {
        id: picker
        lists: sheet.lists
        mediaId: sheet.mediaId
    }

    MediaListEditor {
        id: editor
    }
    // A name typed into the new-list dialog that leaving would throw away.
    readonly property bool hasInput: editor.hasInput

    // One row of the sheet: a leading icon, the text, and a trailing check
    // box when `tickable`.
    component SheetRow: AbstractButton {
        id: row
        property bool tickable: false
        property bool ticked: false
        default property alias leading: leadingSlot.data
        implicitHeight: 56
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        Accessible.role: tickable ? Accessible.CheckBox : Accessible.Button
        Accessible.checkable: tickable
        Accessible.checked: ticked
        Accessible.name: text
        Keys.onSpacePressed: clicked()
        background: Rectangle {
            color: Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b,
                           row.pressed ? 0.12 : row.hovered || row.visualFocus ? 0.08 : 0)
        }
        FocusRing {
            anchors.margins: 2
            innerRadius: 4
            control: row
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
            // The box shows the stored state; the row takes the press.
            Rectangle {
                objectName: "listPickerCheck"
                visible: row.tickable
                Layout.rightMargin: 24
                implicitWidth: 18
                implicitHeight: 18
                radius: 2
                color: row.ticked ? Theme.primary : "transparent"
                border.width: row.ticked ? 0 : 2
                border.color: Theme.onSurfaceVariant
                IconImage {
                    visible: row.ticked
                    anchors.centerIn: parent
                    width: 14
                    height: 14
                    sourceSize: Qt.size(14, 14)
                    source: TitleSymbols.url("check")
                    color: Theme.onPrimary
                }
            }
        }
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
