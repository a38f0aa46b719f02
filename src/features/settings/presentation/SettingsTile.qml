import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Korvel

// One row of the settings screen: a leading symbol, a title, an optional
// subtitle and, at the end, a text or a small progress indicator. Tab
// reaches it (with a ring); Enter and Space open it, as a click does.
ItemDelegate {
    id: tile

    property url iconSource
    property string title
    property string subtitle
    property color iconColor: Theme.onSurfaceVariant
    property color titleColor: Theme.onSurface
    property color subtitleColor: Theme.onSurfaceVariant
    property string trailingText
    property url trailingIcon
    property bool busy: false

    Layout.fillWidth: true
    leftPadding: 16
    rightPadding: 24
    topPadding: 10
    bottomPadding: 10
    focusPolicy: Qt.StrongFocus
    Accessible.name: title
    Accessible.description: subtitle
    background: RowTint {
        control: tile
    }

    FocusRing {
        objectName: "tileFocusRing"
        // Inside the row: the list clips at its sides.
        anchors.margins: 2
        control: tile
        innerRadius: 4
    }

    contentItem: RowLayout {
        spacing: 16
        opacity: tile.enabled ? 1 : 0.38

        IconImage {
            Layout.alignment: Qt.AlignVCenter
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            sourceSize: Qt.size(24, 24)
            source: tile.iconSource
            color: tile.iconColor
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2

            Label {
                objectName: "tileTitle"
                Layout.fillWidth: true
                text: tile.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: tile.titleColor
                font.pixelSize: 16
            }
            Label {
                objectName: "tileSubtitle"
                Layout.fillWidth: true
                visible: text.length > 0
                text: tile.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: tile.subtitleColor
                font.pixelSize: 14
            }
        }
        Label {
            objectName: "tileTrailing"
            visible: text.length > 0
            Layout.alignment: Qt.AlignVCenter
            text: tile.trailingText
            textFormat: Text.PlainText
            color: Theme.onSurfaceVariant
            font.pixelSize: 14
        }
        IconImage {
            visible: tile.trailingIcon.toString().length > 0
            Layout.alignment: Qt.AlignVCenter
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            sourceSize: Qt.size(24, 24)
            source: tile.trailingIcon
            color: Theme.onSurfaceVariant
        }
        Spinner {
            objectName: "tileBusy"
            active: tile.busy
            Layout.alignment: Qt.AlignVCenter
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            padding: 0
        }
    }
}
