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

    function close() {
        const view = StackView.view
        if (!shown || !view || view.currentItem !== page)
            return
        shown = false
        view.pop()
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

                // Numbered down the columns: three of four words, or two of
                // six on a narrow window.
                RowLayout {
                    id: grid

                    readonly property int columns: width >= 360 ? 3 : 2
                    readonly property int rows: Math.ceil(page.words.length / columns)

                    objectName: "wordGrid"
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 8

                    Repeater {
                        model: grid.columns

                        // Selectable; the words are the program's own list.
                        TextEdit {
                            required property int index
                            readonly property int first: index * grid.rows

                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignTop
                            readOnly: true
                            selectByMouse: true
                            textFormat: TextEdit.RichText
                            color: Theme.onSurface
                            selectionColor: Theme.primaryContainer
                            selectedTextColor: Theme.onPrimaryContainer
                            font.pixelSize: 16
                            text: {
                                const lines = []
                                for (let i = first; i < Math.min(first + grid.rows, page.words.length); ++i) {
                                    lines.push("<span style='color:" + Theme.onSurfaceVariant + "'>" + (i + 1)
                                               + ". </span><span style='font-weight:500'>" + page.words[i] + "</span>")
                                }
                                return "<p style='line-height:150%'>" + lines.join("<br>") + "</p>"
                            }
                        }
                    }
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
