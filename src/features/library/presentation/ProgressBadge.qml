import QtQuick
import QtQuick.Controls.impl
import Korvel

// The short progress of a title ("S01 E05", "Watched", "New") in a small
// rounded box; started titles stand out, a watched film has a check.
Rectangle {
    id: root

    property string text: ""
    // A film with a watched date or a series with a progress.
    property bool started: false
    // A film with a watched date.
    property bool watched: false

    readonly property color inkColor: started ? Theme.onSecondaryContainer : Theme.onSurfaceVariant

    radius: 8
    color: started ? Theme.secondaryContainer : Theme.surfaceContainerHighest
    implicitWidth: content.implicitWidth + 20
    implicitHeight: content.implicitHeight + 12

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 4

        IconImage {
            objectName: "badgeCheck"
            visible: root.watched
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            sourceSize: Qt.size(16, 16)
            source: TitleSymbols.url("check")
            color: root.inkColor
        }

        Text {
            objectName: "badgeText"
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            textFormat: Text.PlainText
            color: root.inkColor
            font.pixelSize: 12
            font.weight: Font.Medium
        }
    }
}
