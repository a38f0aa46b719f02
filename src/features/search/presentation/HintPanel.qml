import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Korvel

// A centred, scrollable column: a large symbol, a title, a message and the
// buttons put inside it. Title and message are plain text.
Flickable {
    id: panel

    property url symbol
    property string title
    property string message
    default property alias buttons: buttonColumn.data

    contentWidth: width
    contentHeight: Math.max(height, column.implicitHeight + 48)
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    ColumnLayout {
        id: column

        width: Math.min(panel.width - 48, 480)
        x: (panel.width - width) / 2
        y: Math.max(24, (panel.height - implicitHeight) / 2)
        spacing: 12

        IconImage {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 56
            Layout.preferredHeight: 56
            sourceSize: Qt.size(56, 56)
            source: panel.symbol
            color: Theme.onSurfaceVariant
        }
        Label {
            objectName: "hintTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: panel.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.onSurface
            font.pixelSize: 22
        }
        Label {
            objectName: "hintMessage"
            Layout.fillWidth: true
            visible: text !== ""
            horizontalAlignment: Text.AlignHCenter
            text: panel.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.onSurfaceVariant
            font.pixelSize: 14
        }
        // The buttons one below the other, each centred and at most as wide
        // as the panel's column (a layout would need them to set their own
        // Layout properties, which they cannot do before they are placed
        // here).
        Column {
            id: buttonColumn
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 4
            spacing: 8
            // Bound once the buttons are complete: a label works out its
            // own size only when first asked, and asking from inside this
            // binding would change the size it is computing.
            onChildrenChanged: Qt.callLater(placeButtons)

            function placeButtons() {
                for (let i = 0; i < children.length; ++i) {
                    const button = children[i]
                    button.width = Qt.binding(function() { return Math.min(button.implicitWidth, column.width) })
                    button.x = Qt.binding(function() { return (buttonColumn.width - button.width) / 2 })
                }
            }
        }
    }
}
