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

    function ask(current) {
        hasKey = current.length > 0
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

            ToolButton {
                id: visibilityButton
                // Enter as well as Space, like every button of the program.
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()

                objectName: "apiKeyVisibility"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                icon.source: field.revealed ? "qrc:/korvel/assets/icons/settings/visibility-off.svg"
                                            : "qrc:/korvel/assets/icons/settings/visibility.svg"
                icon.color: Theme.onSurfaceVariant
                display: AbstractButton.IconOnly
                focusPolicy: Qt.NoFocus
                text: (Texts.language ? Texts.text(field.revealed ? "actionHide" : "actionShow") : "")
                ToolTip.visible: hovered
                ToolTip.text: text
                ToolTip.delay: 600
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

        Button {
            objectName: "apiKeyRemove"
            // Enter as well as Space, like every button of the program.
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            visible: dialog.hasKey
            Layout.leftMargin: -8
            flat: true
            icon.source: "qrc:/korvel/assets/icons/settings/delete.svg"
            icon.color: Theme.error
            text: (Texts.language ? Texts.text("settingsTmdbApiKeyRemove") : "")
            font.capitalization: Font.MixedCase
            // The style colours flat buttons with its foreground.
            Material.foreground: Theme.error
            onClicked: dialog.answer("")
        }
    }

    footer: RowLayout {
        spacing: 8

        Item {
            Layout.fillWidth: true
        }
        Button {
            objectName: "apiKeyCancel"
            // Enter as well as Space, like every button of the program.
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            Layout.bottomMargin: 20
            flat: true
            text: (Texts.language ? Texts.text("actionCancel") : "")
            font.capitalization: Font.MixedCase
            Material.foreground: Theme.primary
            onClicked: dialog.close()
        }
        SettingsFilledButton {
            objectName: "apiKeySave"
            Layout.rightMargin: 24
            Layout.bottomMargin: 20
            text: (Texts.language ? Texts.text("actionSave") : "")
            onClicked: dialog.answer(field.text)
        }
    }
}
