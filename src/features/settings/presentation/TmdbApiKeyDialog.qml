import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvel

// Asks for the user's TMDB credential. The field starts with the current
// credential, hidden behind dots until the eye button shows it. Save (or
// Enter) answers the field's text, "Remove key" an empty text; Cancel,
// Escape and a tap outside answer nothing. The text leaves the field when
// the dialog closes.
SettingsDialog {
    id: dialog

    // hasAnswer false: closed without an answer.
    signal answered(bool hasAnswer, string text)

    property bool hasKey: false
    property bool _answered: false
    property string _answer: ""
    property string _asked: ""
    // A key typed that closing would throw away.
    readonly property bool hasInput: visible && !_answered && field.text !== _asked

    function ask(current) {
        hasKey = current.length > 0
        _asked = current
        field.text = current
        field.revealed = false
        _answered = false
        _answer = ""
        open()
    }

    function answer(text) {
        _answered = true
        _answer = text
        close()
    }

    objectName: "apiKeyDialog"
    title: (Texts.language ? Texts.text("settingsTmdbApiKeyLabel") : "")

    onOpened: field.forceActiveFocus()
    onClosed: {
        const hasAnswer = _answered
        const text = _answer
        _answer = ""
        _asked = ""
        field.text = ""
        field.revealed = false
        answered(hasAnswer, text)
    }

    contentItem: ColumnLayout {
        spacing: 8

        TextField {
            id: field

            property bool revealed: false

            objectName: "apiKeyField"
            Layout.fillWidth: true
            echoMode: revealed ? TextInput.Normal : TextInput.Password
            passwordCharacter: "•"
            // No suggestions, no learning: it is a secret.
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhSensitiveData
                              | Qt.ImhHiddenText
            selectByMouse: true
            leftPadding: 12
            rightPadding: visibilityButton.width + 4
            topPadding: 12
            bottomPadding: 12
            placeholderText: (Texts.language ? Texts.text("settingsTmdbApiKeyLabel") : "")
            background: Rectangle {
                radius: 4
                color: "transparent"
                border.width: field.activeFocus ? 2 : 1
                border.color: field.activeFocus ? Theme.primary : Theme.outline
            }
            onAccepted: dialog.answer(text)

            IconButton {
                id: visibilityButton
                objectName: "apiKeyVisibility"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                symbol: field.revealed ? "qrc:/korvel/assets/icons/settings/visibility-off.svg"
                                       : "qrc:/korvel/assets/icons/settings/visibility.svg"
                tint: Theme.onSurfaceVariant
                focusPolicy: Qt.NoFocus
                text: (Texts.language ? Texts.text(field.revealed ? "actionHide" : "actionShow") : "")
                onClicked: field.revealed = !field.revealed
            }
        }

        Label {
            objectName: "apiKeyHelper"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            text: (Texts.language ? Texts.text("settingsTmdbApiKeyHelper") : "")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 5
            elide: Text.ElideRight
            color: Theme.onSurfaceVariant
            font.pixelSize: 12
        }

        TextButton {
            objectName: "apiKeyRemove"
            visible: dialog.hasKey
            Layout.leftMargin: -8
            symbol: "qrc:/korvel/assets/icons/settings/delete.svg"
            text: (Texts.language ? Texts.text("settingsTmdbApiKeyRemove") : "")
            destructive: true
            onClicked: dialog.answer("")
        }
    }

    footer: RowLayout {
        spacing: 8

        Item {
            Layout.fillWidth: true
        }
        TextButton {
            objectName: "apiKeyCancel"
            Layout.bottomMargin: 20
            text: (Texts.language ? Texts.text("actionCancel") : "")
            onClicked: dialog.close()
        }
        FilledButton {
            objectName: "apiKeySave"
            Layout.rightMargin: 24
            Layout.bottomMargin: 20
            text: (Texts.language ? Texts.text("actionSave") : "")
            onClicked: dialog.answer(field.text)
        }
    }
}
