import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvel

// The feedback form: a text and an optional address for a reply, sent once
// to the makers; the thank-you view replaces the form after success.
Page {
    id: page

    objectName: "feedbackPage"

    // A text or an address that leaving would throw away (none once sent).
    readonly property bool hasInput: !screen.sent && body.item !== null && body.item.hasInput === true

    // The back button and the back keys: asks first when something was
    // typed.
    function close() {
        if (hasInput) {
            discardQuestion.ask(function() { page.leaveUnsaved() })
            return
        }
        leaveUnsaved()
    }

    function leaveUnsaved() {
        const view = StackView.view
        if (view && view.currentItem === page)
            view.pop()
    }

    // The text field takes the keyboard when the screen shows.
    StackView.onActivated: {
        if (body.item && body.item.focusMessage)
            body.item.focusMessage()
    }

    DiscardQuestion {
        id: discardQuestion
    }

    background: Rectangle {
        color: Theme.surface
    }

    FeedbackScreen {
        id: screen
        objectName: "feedbackScreen"

        onFailed: function(message) {
            SnackBars.hideCurrent()
            SnackBars.show(message)
        }
    }

    header: AccountPageHeader {
        title: Texts.text("feedbackTitle")
        onBack: page.close()
    }

    Loader {
        id: body
        anchors.fill: parent
        focus: true
        sourceComponent: screen.sent ? thanks : form
    }

    Component {
        id: form

        Flickable {
            id: flick

            // Set by the first edit of the address after an attempt; hides
            // the refusal under the field.
            property bool addressEdited: false
            readonly property bool hasInput: message.text.trim() !== "" || email.text.trim() !== ""

            function focusMessage() {
                message.forceActiveFocus()
            }
            // Room below the Send button for a snack bar (a failure), so that
            // it never covers the button; scrolled to when one shows.
            readonly property real snackBarRoom: SnackBars.showing ? 112 : 0

            function revealEnd() {
                flick.contentY = Math.max(flick.originY, flick.originY + flick.contentHeight - flick.height)
            }

            contentHeight: column.implicitHeight + 48 + snackBarRoom
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar {}

            Connections {
                target: SnackBars
                function onCurrentChanged() {
                    if (SnackBars.showing)
                        Qt.callLater(flick.revealEnd)
                }
            }

            ColumnLayout {
                id: column

                width: Math.min(flick.width - 48, 560)
                x: (flick.width - width) / 2
                y: 24
                spacing: 16

                Label {
                    Layout.fillWidth: true
                    text: Texts.text("feedbackIntro")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurface
                    font.pixelSize: 16
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4

                    Label {
                        text: Texts.text("feedbackMessageLabel")
                        color: message.activeFocus ? Theme.primary : Theme.onSurfaceVariant
                        font.pixelSize: 12
                    }
                    ScrollView {
                        // Six to twelve lines as the text is laid out: a line
                        // with a glyph of a fallback font (Japanese in a Latin
                        // font, or the reverse) is taller than the font's own
                        // line spacing, and the box grows with it.
                        readonly property real lineHeight: message.contentHeight / Math.max(1, message.lineCount)

                        Layout.fillWidth: true
                        Layout.preferredHeight: Math.min(Math.max(message.contentHeight, 6 * lineHeight), 12 * lineHeight)
                                                + message.topPadding + message.bottomPadding

                        MultiLineField {
                            id: message
                            objectName: "feedbackMessage"
                            enabled: !screen.sending
                            textFormat: TextEdit.PlainText
                            wrapMode: TextEdit.Wrap
                            inputMethodHints: Qt.ImhMultiLine
                            focus: true
                            leftPadding: 12
                            rightPadding: 12
                            topPadding: 12
                            bottomPadding: 12
                            background: Rectangle {
                                radius: 4
                                color: "transparent"
                                border.width: message.activeFocus ? 2 : 1
                                border.color: message.activeFocus ? Theme.primary : Theme.outline
                            }
                        }
                    }
                    TextLengthLimit {
                        id: limit
                        target: message
                        maximum: 2000
                    }
                    Label {
                        objectName: "feedbackCounter"
                        Layout.alignment: Qt.AlignRight
                        text: limit.count + "/2000"
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 12
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4

                    readonly property bool refused: screen.emailRefused && !flick.addressEdited

                    Label {
                        text: Texts.text("feedbackEmailLabel")
                        color: parent.refused ? Theme.error : email.activeFocus ? Theme.primary : Theme.onSurfaceVariant
                        font.pixelSize: 12
                    }
                    TextField {
                        id: email
                        objectName: "feedbackEmail"
                        Layout.fillWidth: true
                        enabled: !screen.sending
                        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                        leftPadding: 12
                        rightPadding: 12
                        topPadding: 14
                        bottomPadding: 14
                        background: Rectangle {
                            radius: 4
                            color: "transparent"
                            border.width: email.activeFocus || email.parent.refused ? 2 : 1
                            border.color: email.parent.refused ? Theme.error : email.activeFocus ? Theme.primary : Theme.outline
                        }
                        onTextEdited: flick.addressEdited = true
                        onAccepted: sendButton.clicked()
                    }
                    Label {
                        objectName: "feedbackEmailNote"
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        text: parent.refused ? Texts.text("feedbackErrorInvalidEmail")
                                             : Texts.format("feedbackEmailHint", {days: 90})
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: parent.refused ? 3 : 4
                        elide: Text.ElideRight
                        color: parent.refused ? Theme.error : Theme.onSurfaceVariant
                        font.pixelSize: 12
                    }
                }

                TextButton {
                    objectName: "feedbackPrivacy"
                    Layout.alignment: Qt.AlignLeft
                    symbol: AboutSymbols.url("privacy")
                    text: Texts.text("aboutPrivacy")
                    onClicked: ViewActions.openLink(screen.privacyPolicy)
                }

                Label {
                    objectName: "feedbackIncludes"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: Texts.language ? screen.includesText : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 12
                }

                FilledButton {
                    id: sendButton
                    objectName: "feedbackSend"
                    Layout.alignment: Qt.AlignRight
                    symbol: AboutSymbols.url("send")
                    busy: screen.sending
                    enabled: !screen.sending && message.text.trim() !== ""
                    text: Texts.text("feedbackSend")
                    onClicked: {
                        if (!enabled)
                            return
                        flick.addressEdited = false
                        screen.send(email.text, message.text)
                    }
                }
            }
        }
    }

    Component {
        id: thanks

        Item {
            ColumnLayout {
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 420)
                spacing: 16

                IconImage {
                    Layout.alignment: Qt.AlignHCenter
                    width: 64
                    height: 64
                    sourceSize: Qt.size(64, 64)
                    source: TitleSymbols.url("heartOutline")
                    color: Theme.primary
                }
                Label {
                    objectName: "feedbackThanks"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: Texts.text("feedbackThanksTitle")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurface
                    font.pixelSize: 24
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: Texts.text("feedbackThanksMessage")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 14
                }
                FilledButton {
                    objectName: "feedbackDone"
                    Layout.alignment: Qt.AlignHCenter
                    text: Texts.text("feedbackDone")
                    onClicked: page.close()
                }
            }
        }
    }
}
