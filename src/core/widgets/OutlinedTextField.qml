import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvel

// A text field in an outline with its label on the outline, the hint
// inside while empty, and below it an error (in the error colour), a help
// line, or a counter of user-perceived characters when `maxLength` is set.
// `multiline` makes it a text area of `minLines` to `maxLines` lines.
// `fillColor` is the colour behind the field (the label cuts the outline
// with it).
FocusScope {
    id: root

    property string label
    property string hint
    property string errorText
    property string helperText
    // User-perceived characters; -1 for no limit.
    property int maxLength: -1
    property bool multiline: false
    property int minLines: 3
    property int maxLines: 8
    property color fillColor: Theme.surface
    // The font of the text itself, when not the interface font.
    property string fontFamily: ""
    property string text
    readonly property Item input: multiline ? (areaLoader.item ? areaLoader.item.area : null) : fieldLoader.item
    readonly property bool hasError: errorText !== ""
    readonly property bool fieldFocused: input !== null && input.activeFocus

    // Enter in a single-line field.
    signal accepted()
    // Every change the user makes.
    signal edited(string text)

    // Puts the caret at the end.
    function selectEnd() {
        if (input)
            input.cursorPosition = input.length
    }

    implicitWidth: 280
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column

        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 4

        Item {
            Layout.fillWidth: true
            Layout.topMargin: 8
            implicitHeight: root.multiline ? areaHeight : 56

            readonly property real lineHeight: metrics.lineSpacing
            readonly property real areaHeight: {
                const lines = areaLoader.item ? Math.max(root.minLines, Math.min(root.maxLines, areaLoader.item.area.lineCount)) : root.minLines
                return lines * lineHeight + 32
            }

            FontMetrics {
                id: metrics
                font.pixelSize: 16
            }

            Rectangle {
                anchors.fill: parent
                radius: 4
                color: "transparent"
                border.width: root.fieldFocused || root.hasError ? 2 : 1
                border.color: root.hasError ? Theme.error : root.fieldFocused ? Theme.primary : Theme.outline
            }

            // The label on the outline, cutting it.
            Rectangle {
                visible: root.label !== ""
                x: 12
                y: -height / 2
                width: labelText.implicitWidth + 8
                height: labelText.implicitHeight
                color: root.fillColor
                Text {
                    id: labelText
                    objectName: "fieldLabel"
                    x: 4
                    text: root.label
                    textFormat: Text.PlainText
                    color: root.hasError ? Theme.error : root.fieldFocused ? Theme.primary : Theme.onSurfaceVariant
                    font.pixelSize: 12
                }
            }

            Loader {
                id: fieldLoader
                active: !root.multiline
                focus: active
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                sourceComponent: TextField {
                    objectName: "fieldInput"
                    background: null
                    padding: 0
                    topPadding: 0
                    bottomPadding: 0
                    verticalAlignment: TextInput.AlignVCenter
                    focus: true
                    text: root.text
                    placeholderText: root.hint
                    placeholderTextColor: Theme.onSurfaceVariant
                    color: Theme.onSurface
                    selectionColor: Theme.primary
                    selectedTextColor: Theme.onPrimary
                    font.pixelSize: 16
                    font.family: root.fontFamily !== "" ? root.fontFamily : Qt.application.font.family
                    selectByMouse: true
                    onTextChanged: root.text = text
                    onTextEdited: root.edited(text)
                    onAccepted: root.accepted()
                }
            }

            Loader {
                id: areaLoader
                active: root.multiline
                focus: active
                anchors.fill: parent
                anchors.margins: 4
                sourceComponent: ScrollView {
                    readonly property alias area: area
                    focus: true
                    MultiLineField {
                        id: area
                        objectName: "fieldInput"
                        background: null
                        focus: true
                        leftPadding: 12
                        rightPadding: 12
                        topPadding: 12
                        bottomPadding: 12
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        text: root.text
                        placeholderText: root.hint
                        placeholderTextColor: Theme.onSurfaceVariant
                        color: Theme.onSurface
                        selectionColor: Theme.primary
                        selectedTextColor: Theme.onPrimary
                        font.pixelSize: 16
                        selectByMouse: true
                        onTextChanged: {
                            if (root.text !== text) {
                                root.text = text
                                root.edited(text)
                            }
                        }
                    }
                }
            }
        }

        TextLengthLimit {
            id: limit
            target: root.maxLength >= 0 ? root.input : null
            maximum: root.maxLength
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            visible: root.hasError || root.helperText !== "" || root.maxLength >= 0
            spacing: 16

            Text {
                objectName: root.hasError ? "fieldError" : "fieldHelper"
                Layout.fillWidth: true
                text: root.hasError ? root.errorText : root.helperText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: root.hasError ? Theme.error : Theme.onSurfaceVariant
                font.pixelSize: 12
            }
            Text {
                objectName: "fieldCounter"
                visible: root.maxLength >= 0
                text: limit.count + "/" + root.maxLength
                textFormat: Text.PlainText
                color: Theme.onSurfaceVariant
                font.pixelSize: 12
            }
        }
    }
}
