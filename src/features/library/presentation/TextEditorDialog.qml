import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvel

// Edits a note or a description. Save (or Ctrl+Enter in the field) gives the
// text as typed, the delete button (only when there was a text) the empty
// text; Cancel gives no result, and so do Escape and a tap outside, but
// once something was typed Escape asks first and a tap outside does nothing
// (ModalDialog's hasInput). The field takes at most `maxLength`
// user-perceived characters and opens with the caret after the text. A text
// that came longer (a note from a backup or another device) opens cut to
// that limit (laying out a note of two million characters held the window
// for seconds): Save keeps what the field holds, Cancel leaves the stored
// text whole.
//
// With `waitsForSave` the dialog stays open after giving a text: the caller
// stores it (`saving` meanwhile) and closes the dialog with `closeSaved()`
// once it is stored; a text that could not be stored is still there to try
// again.
ModalDialog {
    id: root

    property string initial: ""
    property string hint: ""
    property string deleteLabel: ""
    property int maxLength: 5000
    property bool waitsForSave: false
    property bool saving: false

    // hasResult false: closed without a result.
    signal finished(bool hasResult, string text)

    property bool done: false
    readonly property alias field: area
    // What the field opens with.
    readonly property string editable: limit.truncated(initial, maxLength)

    hasInput: !done && !saving && area.text !== editable
    // Nothing closes it while its text is being stored.
    closePolicy: saving || hasInput ? Popup.NoAutoClose : Popup.CloseOnEscape | Popup.CloseOnPressOutside

    function finish(hasResult, text) {
        if (done || saving)
            return
        if (hasResult && waitsForSave) {
            finished(true, text)
            return
        }
        done = true
        finished(hasResult, text)
        close()
    }

    function closeSaved() {
        done = true
        close()
    }

    // Field and buttons share the dialog's width, 480 px at most.
    preferredWidth: 480 + leftPadding + rightPadding

    contentItem: ColumnLayout {
        spacing: 4

        ScrollView {
            id: scroller

            readonly property real lineHeight: fontMetrics.lineSpacing

            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: Math.max(5, Math.min(12, area.lineCount)) * lineHeight + area.topPadding + area.bottomPadding
            Layout.minimumHeight: Math.min(Layout.preferredHeight, 3 * lineHeight + area.topPadding + area.bottomPadding)

            MultiLineField {
                id: area
                objectName: "editorField"
                text: root.editable
                readOnly: root.saving
                placeholderText: root.hint
                // One word of tens of thousands of code units (letters
                // carrying many marks each still fit the limit) wrapped
                // anywhere takes minutes to lay out.
                wrapMode: root.editable.length > 20000 ? TextEdit.WordWrap : TextEdit.Wrap
                focus: true
                // Inside the outline; the style has none at the sides.
                leftPadding: 12
                rightPadding: 12
                topPadding: 12
                bottomPadding: 12
                background: Rectangle {
                    radius: 4
                    color: "transparent"
                    border.width: area.activeFocus ? 2 : 1
                    border.color: area.activeFocus ? Theme.primary : Theme.outline
                }
                // Enter alone starts a new line.
                Keys.onPressed: function(event) {
                    if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                            && (event.modifiers & Qt.ControlModifier)) {
                        event.accepted = true
                        root.finish(true, area.text)
                    }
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

    leadingActions: [
        TextButton {
            objectName: "editorDelete"
            visible: root.initial !== ""
            destructive: true
            enabled: !root.saving
            text: root.deleteLabel
            onClicked: root.finish(true, "")
        }
    ]
    actions: [
        TextButton {
            objectName: "editorCancel"
            enabled: !root.saving
            text: Texts.text("actionCancel")
            onClicked: root.finish(false, "")
        },
        FilledButton {
            objectName: "editorSave"
            enabled: !root.saving
            busy: root.saving
            text: Texts.text("actionSave")
            ToolTip.visible: hovered
            ToolTip.text: ViewActions.withShortcut(text, "Ctrl+Return")
            ToolTip.delay: 600
            onClicked: root.finish(true, area.text)
        }
    ]

    onOpened: {
        area.cursorPosition = area.length
        area.forceActiveFocus()
    }
    onClosed: finish(false, "")
}
