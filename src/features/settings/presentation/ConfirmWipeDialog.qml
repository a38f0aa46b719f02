import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvel

// The second question of the data wipe: the user types the confirmation
// word. "Delete everything" (or Enter) answers yes only while the typed
// text matches; anything else answers no.
SettingsDialog {
    id: dialog

    signal answered(bool yes)

    readonly property bool matches: Texts.language.length > 0 && SettingsTexts.confirmationMatches(field.text)
    property bool _yes: false

    function ask() {
        field.text = ""
        _yes = false
        open()
    }

    function confirm() {
        if (!matches)
            return
        _yes = true
        close()
    }

    objectName: "wipeConfirmDialog"
    destructive: true
    title: (Texts.language ? Texts.text("wipeConfirmTitle") : "")

    onOpened: field.forceActiveFocus()
    onClosed: answered(_yes)

    contentItem: ColumnLayout {
        spacing: 16

        Label {
            objectName: "wipeConfirmMessage"
            Layout.fillWidth: true
            text: (Texts.language ? Texts.format("wipeConfirmMessage", {word: Texts.text("wipeConfirmWord")}) : "")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.onSurfaceVariant
            font.pixelSize: 14
        }
        TextField {
            id: field

            objectName: "wipeConfirmField"
            Layout.fillWidth: true
            placeholderText: (Texts.language ? Texts.text("wipeConfirmWord") : "")
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            selectByMouse: true
            leftPadding: 12
            rightPadding: 12
            topPadding: 12
            bottomPadding: 12
            background: Rectangle {
                radius: 4
                color: "transparent"
                border.width: field.activeFocus ? 2 : 1
                border.color: field.activeFocus ? Theme.error : Theme.outline
            }
            onAccepted: dialog.confirm()
        }
    }

    footer: RowLayout {
        spacing: 8

        Item {
            Layout.fillWidth: true
        }
        TextButton {
            objectName: "wipeConfirmCancel"
            Layout.bottomMargin: 20
            text: (Texts.language ? Texts.text("actionCancel") : "")
            onClicked: dialog.close()
        }
        FilledButton {
            objectName: "wipeConfirmAction"
            Layout.rightMargin: 24
            Layout.bottomMargin: 20
            destructive: true
            enabled: dialog.matches
            text: (Texts.language ? Texts.text("wipeConfirmAction") : "")
            onClicked: dialog.confirm()
        }
    }
}
