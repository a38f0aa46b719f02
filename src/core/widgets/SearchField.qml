import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Korvel

// A flat search bar: search icon, the text with its hint, and a clear button
// while there is text. `text` is the field's content and may be set from
// outside; `edited` reports every change the user makes, and clearing reports
// one empty text.
Control {
    id: field

    property alias text: input.text
    property string hint
    readonly property alias input: input
    // How Ctrl+F finds the search field of the screen on show.
    readonly property bool isSearchField: true

    // Puts the keyboard in the field with its text selected.
    function focusField() {
        input.forceActiveFocus(Qt.ShortcutFocusReason)
        input.selectAll()
    }

    signal edited(string text)
    signal submitted(string text)

    function clear() {
        input.clear()
        field.edited("")
    }

    implicitHeight: 56
    implicitWidth: 360
    leftPadding: 16
    rightPadding: clearButton.visible ? 4 : 16

    background: Rectangle {
        radius: height / 2
        color: Theme.surfaceContainerHigh
    }

    contentItem: RowLayout {
        spacing: 12

        IconImage {
            Layout.alignment: Qt.AlignVCenter
            source: "qrc:/korvel/assets/icons/search.svg"
            sourceSize: Qt.size(24, 24)
            color: Theme.onSurfaceVariant
        }

        TextField {
            id: input

            Layout.fillWidth: true
            Layout.fillHeight: true
            background: null
            // The style sets top and bottom apart (8 and 16), which
            // `padding` does not override; the text would sit high.
            padding: 0
            topPadding: 0
            bottomPadding: 0
            verticalAlignment: TextInput.AlignVCenter
            color: Theme.onSurface
            font.pixelSize: 16
            selectByMouse: true
            EnterKey.type: Qt.EnterKeySearch
            inputMethodHints: Qt.ImhNoPredictiveText
            onTextEdited: field.edited(text)
            onAccepted: field.submitted(text)
            Accessible.name: field.hint
            ToolTip.visible: hovered && field.hint !== ""
            ToolTip.text: (Texts.language ? ViewActions.withShortcut(field.hint, "Ctrl+F") : "")
            ToolTip.delay: 1000

            // The hint, made smaller rather than cut when a narrow window
            // leaves the field too little room for it.
            Text {
                objectName: "searchHint"
                anchors.fill: parent
                visible: input.text.length === 0 && input.preeditText.length === 0
                text: field.hint
                textFormat: Text.PlainText
                verticalAlignment: Text.AlignVCenter
                color: Theme.onSurfaceVariant
                font.pixelSize: 16
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 12
                elide: Text.ElideRight
            }
        }

        IconButton {
            id: clearButton

            objectName: "clearSearch"
            Layout.alignment: Qt.AlignVCenter
            visible: input.text.length > 0
            symbol: "qrc:/korvel/assets/icons/close.svg"
            text: Texts.text("clearSearch")
            // A click leaves the keyboard in the field; Tab still reaches it.
            focusPolicy: Qt.TabFocus
            onClicked: {
                field.clear()
                input.forceActiveFocus()
            }
        }
    }
}
