import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvel

// Shows the snack bar that SnackBars holds, at the bottom of the screens.
// Swiping it sideways dismisses it.
Item {
    id: host

    readonly property bool animate: !SystemAppearance.reducedMotion

    // The screens of a discarded generation leave no snack bar behind.
    Component.onDestruction: SnackBars.hideCurrent()

    Rectangle {
        id: bar

        objectName: "snackBar"
        readonly property bool shown: SnackBars.showing

        width: Math.min(host.width - 24, 600)
        height: row.implicitHeight
        x: (host.width - width) / 2 + drag.xOffset
        y: host.height - (shown ? height + 12 : 0)
        opacity: shown ? 1 : 0
        visible: opacity > 0
        radius: 4
        color: Theme.inverseSurface

        Behavior on y {
            enabled: host.animate
            NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
        }
        Behavior on opacity {
            enabled: host.animate
            NumberAnimation { duration: 150 }
        }

        // A new snack bar replacing one on show flashes in, so the change is seen.
        Connections {
            target: SnackBars
            function onCurrentChanged() {
                if (SnackBars.showing && host.animate)
                    flash.restart()
            }
        }
        NumberAnimation {
            id: flash
            target: row
            property: "opacity"
            from: 0
            to: 1
            duration: 150
        }

        RowLayout {
            id: row

            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 8

            Label {
                objectName: "snackBarMessage"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.topMargin: 14
                Layout.bottomMargin: 14
                Layout.rightMargin: SnackBars.actionLabel.length > 0 ? 0 : 16
                text: SnackBars.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                color: Theme.inverseOnSurface
                font.pixelSize: 14
            }
            Button {
                id: snackAction
                objectName: "snackBarAction"
                visible: SnackBars.actionLabel.length > 0
                Layout.rightMargin: 8
                flat: true
                text: SnackBars.actionLabel
                palette.buttonText: Theme.inversePrimary
                contentItem: Label {
                    text: parent.text
                    textFormat: Text.PlainText
                    color: Theme.inversePrimary
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: SnackBars.triggerAction()

                FocusRing {
                    parent: snackAction.background
                    control: snackAction
                    innerRadius: 2
                    border.color: Theme.inversePrimary
                }
            }
        }

        DragHandler {
            id: drag

            property real xOffset: active ? translation.x : 0

            target: null
            yAxis.enabled: false
            onActiveChanged: {
                if (!active && Math.abs(translation.x) > bar.width / 3)
                    SnackBars.dismiss()
            }
        }
    }
}
