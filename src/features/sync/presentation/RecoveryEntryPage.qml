import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvel

// Typing or pasting the twelve words of a recovery key, with word
// suggestions and unknown words marked while typing. `finished(true)`
// reports that the device joined the chain; going back reports nothing (and
// asks first when words were typed).
Page {
    id: page

    objectName: "recoveryEntryPage"

    signal finished(bool joined)

    // False once the screen has left its navigator.
    property bool shown: true

    function close(joined) {
        const view = StackView.view
        if (!shown || !view || view.currentItem !== page)
            return
        shown = false
        view.pop()
        if (joined)
            finished(true)
    }

    // Words were typed that leaving would throw away (not while they are
    // being sent).
    readonly property bool hasInput: field.text.trim() !== "" && !screen.busy && shown

    // The back button and the back keys: asks first when words were typed.
    function back() {
        if (hasInput)
            discardQuestion.ask(function() { page.close(false) })
        else
            close(false)
    }

    DiscardQuestion {
        id: discardQuestion
    }

    function submit() {
        if (screen.ready && !screen.busy && (!screen.keyringNeeded || screen.keyringLocked))
            screen.submit()
    }

    function choose(word) {
        field.text = screen.completed(word)
        field.cursorPosition = field.length
        field.forceActiveFocus()
    }

    StackView.onRemoved: shown = false
    Component.onCompleted: field.forceActiveFocus()

    background: Rectangle {
        color: Theme.surface
    }

    RecoveryEntryScreen {
        id: screen
        objectName: "recoveryEntryScreen"
        text: field.text
        onJoined: page.close(true)
    }

    header: AccountPageHeader {
        title: Texts.text("recoveryEnter")
        onBack: page.back()
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column

            width: Math.min(parent.width - 48, 480)
            x: (parent.width - width) / 2
            y: 24
            spacing: 12

            Label {
                Layout.fillWidth: true
                Layout.bottomMargin: 4
                text: Texts.text("recoveryEntryIntro")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurfaceVariant
                font.pixelSize: 14
            }

            KeyringNotice {
                visible: screen.keyringNeeded
                locked: screen.keyringLocked
            }

            Label {
                Layout.fillWidth: true
                text: Texts.text("recoveryTitle")
                textFormat: Text.PlainText
                color: screen.unknownText !== "" ? Theme.error : field.activeFocus ? Theme.primary : Theme.onSurfaceVariant
                font.pixelSize: 12
            }

            // Three to five lines; longer texts scroll inside.
            ScrollView {
                id: fieldScroll

                readonly property real lineHeight: fontMetrics.height

                Layout.fillWidth: true
                Layout.preferredHeight: Math.max(3 * lineHeight, Math.min(5 * lineHeight, field.contentHeight))
                                        + field.topPadding + field.bottomPadding

                MultiLineField {
                    id: field

                    objectName: "recoveryField"
                    enabled: !screen.busy
                    // Direction controls pasted with a phrase would show its
                    // words reversed: they leave the field at once.
                    onTextChanged: {
                        const plain = screen.plain(text)
                        if (plain !== text) {
                            const at = cursorPosition
                            text = plain
                            cursorPosition = Math.min(at, length)
                        }
                    }
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    font.pixelSize: 16
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
                                      | Qt.ImhPreferLatin
                    color: Theme.onSurface
                    selectionColor: Theme.primaryContainer
                    selectedTextColor: Theme.onPrimaryContainer
                    topPadding: 12
                    bottomPadding: 12
                    leftPadding: 16
                    rightPadding: 16
                    Keys.onReturnPressed: function(event) {
                        event.accepted = true
                        page.submit()
                    }
                    Keys.onEnterPressed: function(event) {
                        event.accepted = true
                        page.submit()
                    }
                    background: Rectangle {
                        radius: 4
                        color: "transparent"
                        border.width: field.activeFocus || screen.unknownText !== "" ? 2 : 1
                        border.color: screen.unknownText !== "" ? Theme.error
                                      : field.activeFocus ? Theme.primary : Theme.outline
                    }
                }
            }

            FontMetrics {
                id: fontMetrics
                font: field.font
            }

            Label {
                objectName: "recoveryCount"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                text: screen.unknownText !== "" ? screen.unknownText : screen.countText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: screen.unknownText !== "" ? Theme.error : Theme.onSurfaceVariant
                font.pixelSize: 12
            }

            Flow {
                objectName: "suggestions"
                Layout.fillWidth: true
                visible: screen.suggestions.length > 0
                // Rows 4 apart; each chip keeps 4 more to its right, so
                // chips stand 8 apart.
                spacing: 4

                Repeater {
                    model: screen.suggestions

                    AbstractButton {
                        id: chip

                        required property string modelData

                        text: modelData
                        hoverEnabled: true
                        focusPolicy: Qt.NoFocus
                        implicitHeight: 32
                        implicitWidth: chipLabel.implicitWidth + 24 + rightInset
                        leftPadding: 12
                        rightPadding: 12 + rightInset
                        rightInset: 4
                        Accessible.name: text
                        onClicked: page.choose(modelData)

                        background: Rectangle {
                            radius: 8
                            color: "transparent"
                            border.width: 1
                            border.color: Theme.outlineVariant
                            Rectangle {
                                anchors.fill: parent
                                radius: parent.radius
                                color: Theme.onSurfaceVariant
                                opacity: chip.pressed ? 0.12 : chip.hovered ? 0.08 : 0
                            }
                        }
                        contentItem: Label {
                            id: chipLabel
                            text: chip.text
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            color: Theme.onSurfaceVariant
                            font.pixelSize: 14
                            font.weight: Font.Medium
                        }
                    }
                }
            }

            Label {
                objectName: "recoveryError"
                Layout.fillWidth: true
                visible: text !== "" && !screen.keyringNeeded
                text: screen.errorText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.error
                font.pixelSize: 14
            }

            FilledButton {
                objectName: "connectButton"
                Layout.alignment: Qt.AlignRight
                Layout.topMargin: 4
                busy: screen.busy
                enabled: screen.ready && !screen.busy && (!screen.keyringNeeded || screen.keyringLocked)
                text: Texts.text("recoveryConnect")
                onClicked: page.submit()
            }
        }
    }
}
