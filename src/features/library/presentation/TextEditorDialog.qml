import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvel

// Edits a note or a description. Save gives the text as typed, the delete
// button (only when there was a text) the empty text; Cancel, Escape and a
// tap outside give no result. The field takes at most `maxLength`
// user-perceived characters.
Dialog {
    id: root

    property string initial: ""
    property string hint: ""
    property string deleteLabel: ""
    property int maxLength: 5000

    // hasResult false: closed without a result.
    signal finished(bool hasResult, string text)

    property bool done: false
    readonly property alias field: area

    function finish(hasResult, text) {
        if (done)
            return
        done = true
        finished(hasResult, text)
        close()
    }

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    padding: 24

    header: Label {
        text: root.title
        textFormat: Text.PlainText
        color: Theme.onSurface
        font.pixelSize: 22
        padding: 24
        bottomPadding: 0
    }

    contentItem: ColumnLayout {
        spacing: 4

        ScrollView {
            id: scroller
            Layout.preferredWidth: Math.min(480, root.parent ? root.parent.width - 96 : 480)
            readonly property real lineHeight: fontMetrics.lineSpacing
            Layout.preferredHeight: Math.max(5, Math.min(12, area.lineCount)) * lineHeight + area.topPadding + area.bottomPadding

            TextArea {
                id: area
                objectName: "editorField"
                text: root.initial
                textFormat: TextEdit.PlainText
                placeholderText: root.hint
                wrapMode: TextEdit.Wrap
                focus: true
                background: Rectangle {
                    radius: 4
                    color: "transparent"
                    border.width: area.activeFocus ? 2 : 1
                    border.color: area.activeFocus ? Theme.primary : Theme.outline
                }
            }
        }

        FontMetrics {
            id: fontMetrics
            font: area.font
        }

        TextLengthLimit {
            id: limit
            target: area
            maximum: root.maxLength
        }

        Label {
            objectName: "editorCounter"
            Layout.alignment: Qt.AlignRight
            text: limit.count + "/" + root.maxLength
            color: Theme.onSurfaceVariant
            font.pixelSize: 12
        }
    }

    footer: RowLayout {
        spacing: 8

        Button {
            objectName: "editorDelete"
            visible: root.initial !== ""
            Layout.leftMargin: 16
            flat: true
            text: root.deleteLabel
            palette.buttonText: Theme.error
            onClicked: root.finish(true, "")
        }
        Item { Layout.fillWidth: true }
        Button {
            objectName: "editorCancel"
            flat: true
            text: Texts.text("actionCancel")
            onClicked: root.finish(false, "")
        }
        Button {
            objectName: "editorSave"
            Layout.rightMargin: 16
            Layout.bottomMargin: 8
            highlighted: true
            text: Texts.text("actionSave")
            onClicked: root.finish(true, area.text)
        }
    }

    onOpened: area.forceActiveFocus()
    onClosed: finish(false, "")
}
