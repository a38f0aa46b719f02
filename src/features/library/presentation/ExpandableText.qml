import QtQuick
import QtQuick.Controls
import Korvel

// A text cut to `maxLines` lines with a fade and "Show more"; expanded it
// shows in full with "Show less". A text that fits shows whole and alone.
Column {
    id: root

    property string text: ""
    property int maxLines: 3
    property font font: Qt.font({pixelSize: 14})
    property color color: Theme.onSurface
    // The colour behind the text, which the fade blends into.
    property color fadeColor: Theme.surface

    property bool expanded: false
    readonly property bool overflows: measure.truncated

    spacing: 4

    // Lays the text out at the available width to learn whether it fits.
    Text {
        id: measure
        visible: false
        width: root.width
        text: root.text
        textFormat: Text.PlainText
        font: root.font
        wrapMode: Text.Wrap
        maximumLineCount: root.maxLines
    }

    Item {
        id: box
        objectName: "expandableBox"
        width: root.width
        height: !root.overflows || root.expanded ? full.implicitHeight : measure.height
        clip: true

        Behavior on height {
            enabled: root.overflows
            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
        }

        TextEdit {
            id: full
            objectName: "expandableFull"
            width: parent.width
            text: root.text
            textFormat: TextEdit.PlainText
            font: root.font
            color: root.color
            wrapMode: TextEdit.Wrap
            readOnly: true
            selectByMouse: !root.overflows || root.expanded
            selectedTextColor: Theme.onPrimary
            selectionColor: Theme.primary
        }

        // Opaque down to 30 % of the height, then fading into the background.
        Rectangle {
            objectName: "expandableFade"
            anchors.fill: parent
            opacity: root.overflows && !root.expanded ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 200 } }
            gradient: Gradient {
                GradientStop { position: 0.3; color: Qt.rgba(root.fadeColor.r, root.fadeColor.g, root.fadeColor.b, 0) }
                GradientStop { position: 1.0; color: root.fadeColor }
            }
        }

        TapHandler {
            enabled: root.overflows && !root.expanded
            onTapped: root.expanded = true
        }
    }

    TextButton {
        objectName: "expandableToggle"
        visible: root.overflows
        compact: true
        leftPadding: 0
        rightPadding: 0
        text: Texts.text(root.expanded ? "overviewShowLess" : "overviewShowMore")
        onClicked: root.expanded = !root.expanded
    }
}
