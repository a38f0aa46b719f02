import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvel

// The chain's twelve words. Right after a chain was created (`firstTime`)
// there is no way back but "I've saved it".
Page {
    id: page

    objectName: "recoveryPhrasePage"

    property var words: []
    property bool firstTime: false
    // False once the screen has left its navigator.
    property bool shown: true
    // The first time, no key of the program's leaves the screen: only
    // "I've saved it" does, so that sync is never on without the words
    // having been shown.
    readonly property bool holdsScreen: firstTime

    function close() {
        const view = StackView.view
        if (!shown || !view || view.currentItem !== page)
            return
        shown = false
        view.pop()
    }

    // Escape and the other back keys.
    function back() {
        if (!firstTime)
            close()
    }

    StackView.onRemoved: shown = false

    background: Rectangle {
        color: Theme.surface
    }

    header: AccountPageHeader {
        title: Texts.text("recoveryTitle")
        backVisible: !page.firstTime
        onBack: page.close()
    }

    Flickable {
        id: flick

        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column

            width: Math.min(parent.width - 48, 480)
            x: (parent.width - width) / 2
            y: 24
            spacing: 16

            Label {
                Layout.fillWidth: true
                text: Texts.text("recoveryIntro")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurfaceVariant
                font.pixelSize: 14
                lineHeight: 1.15
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: grid.implicitHeight + 32
                radius: 12
                color: "transparent"
                border.width: 1
                border.color: Theme.outlineVariant

                RecoveryWordGrid {
                    id: grid

                    objectName: "wordGrid"
                    anchors.fill: parent
                    anchors.margins: 16
                    words: page.words
                }
            }

            OutlinedButton {
                objectName: "copyButton"
                Layout.alignment: Qt.AlignHCenter
                symbol: AccountSymbols.url("copy")
                text: Texts.text("recoveryCopy")
                onClicked: ViewActions.copySecretToClipboard(page.words.join(" "), Texts.text("recoveryCopied"))
            }
            FilledButton {
                objectName: "savedButton"
                Layout.alignment: Qt.AlignHCenter
                visible: page.firstTime
                text: Texts.text("recoverySaved")
                onClicked: page.close()
            }
        }
    }
}
