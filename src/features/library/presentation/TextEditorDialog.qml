import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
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

    // Popups sit in the window's overlay, outside the root view's styling.
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.surfaceContainerHigh
    Material.foreground: Theme.onSurface

    background: Rectangle {
        radius: 28
        color: Theme.surfaceContainerHigh
    }

    // The dark style dims with white; a scrim darkens in both themes.
    Overlay.modal: Rectangle {
        color: Qt.rgba(Theme.scrim.r, Theme.scrim.g, Theme.scrim.b, 0.32)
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
            Layout.bottomMargin: 8
            flat: true
            text: root.deleteLabel
            // The style colours flat buttons with its foreground.
            Material.foreground: Theme.error
            onClicked: root.finish(true, "")
        }
        Item { Layout.fillWidth: true }
        Button {
            objectName: "editorCancel"
            Layout.bottomMargin: 8
            flat: true
            text: Texts.text("actionCancel")
            onClicked: root.finish(false, "")
        }
        Button {
            id: saveButton

            // Filled by hand: the style's filled button draws its fill
            // through an effect layer, which the software renderer leaves out.
            readonly property color fill: Theme.primary
            readonly property color ink: Theme.onPrimary

            contentItem: Label {
                text: saveButton.text
                textFormat: Text.PlainText
                font: saveButton.font
                color: saveButton.ink
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                implicitHeight: 40
                implicitWidth: 64
                radius: height / 2
                color: saveButton.fill
                opacity: saveButton.enabled ? 1 : 0.38

                // Hover and press tint.
                Rectangle {
                    anchors.fill: parent
                    radius: parent.radius
                    color: saveButton.ink
                    opacity: saveButton.down ? 0.12 : saveButton.hovered ? 0.08 : 0
                }
            }

            objectName: "editorSave"
            Layout.rightMargin: 24
            Layout.bottomMargin: 8
            leftPadding: 24
            rightPadding: 24
            text: Texts.text("actionSave")
            onClicked: root.finish(true, area.text)
        }
    }

    onOpened: area.forceActiveFocus()
    onClosed: finish(false, "")
}
