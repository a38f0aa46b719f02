import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Korvel

// The program's own title bar: the product name in the middle, the window
// buttons on the chosen side. A drag anywhere on the bar moves the window, a
// double click maximises or restores it.
Rectangle {
    id: bar

    // The WindowFrameState of the frame.
    required property WindowFrameState frame

    objectName: "windowTitleBar"
    height: frame.titleBarHeight
    color: Theme.surface

    Behavior on color {
        ColorAnimation {
            duration: 200
        }
    }

    // One move per press. Once the window system has the move, the window
    // loses the focus and the drag here is dropped; Qt then delivers the
    // press's last motion again as the button comes up, and a second move
    // started from it would follow the pointer with no button held.
    property bool _moveStarted: false

    DragHandler {
        objectName: "titleBarDrag"
        target: null
        onGrabChanged: function(transition, point) {
            // A new press.
            if (transition === PointerDevice.GrabPassive)
                bar._moveStarted = false
        }
        onActiveChanged: {
            if (active && !bar._moveStarted) {
                bar._moveStarted = true
                bar.frame.startDragging()
            }
        }
    }

    TapHandler {
        objectName: "titleBarTap"
        gesturePolicy: TapHandler.DragThreshold
        onDoubleTapped: bar.frame.toggleMaximize()
    }

    Label {
        objectName: "windowTitle"
        anchors.centerIn: parent
        text: "Korvel"
        textFormat: Text.PlainText
        font.pixelSize: 14
        font.weight: Font.Medium
        color: bar.frame.focused ? Theme.onSurface : Theme.onSurfaceVariant
    }

    component WindowButton: AbstractButton {
        id: button

        property url iconSource
        property bool danger: false

        implicitWidth: 28
        implicitHeight: 28
        focusPolicy: WindowFrameState.NoFocus
        display: AbstractButton.IconOnly
        Accessible.name: text
        ToolTip.visible: hovered
        ToolTip.delay: 800
        ToolTip.text: text

        background: Item {}

        contentItem: Item {
            Rectangle {
                anchors.centerIn: parent
                width: 20
                height: 20
                radius: 10
                color: button.danger && button.hovered ? Theme.error
                     : button.hovered || button.pressed ? Theme.surfaceContainerHighest
                     : bar.frame.focused ? Theme.surfaceContainerHigh : "transparent"
                opacity: button.pressed ? 0.8 : 1
            }
            IconImage {
                anchors.centerIn: parent
                width: 16
                height: 16
                sourceSize: Qt.size(16, 16)
                source: button.iconSource
                color: button.danger && button.hovered ? Theme.onError
                     : bar.frame.focused || button.hovered ? Theme.onSurface : Theme.onSurfaceVariant
            }
        }
    }

    Row {
        id: buttons

        objectName: "windowButtons"
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: bar.frame.buttonsOnLeft ? parent.left : undefined
        anchors.right: bar.frame.buttonsOnLeft ? undefined : parent.right
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        spacing: 0

        // Close stands at the outer edge on either side.
        Repeater {
            model: bar.frame.buttonsOnLeft ? ["close", "minimize", "maximize"] : ["minimize", "maximize", "close"]

            delegate: WindowButton {
                required property string modelData

                objectName: modelData + "Button"
                danger: modelData === "close"
                // The toolkit's own texts for window buttons.
                text: Texts.qtLanguage === undefined ? ""
                    : modelData === "close" ? qsTranslate("QMdiSubWindow", "Close")
                    : modelData === "minimize" ? qsTranslate("QMdiSubWindow", "Minimize")
                    : bar.frame.maximized ? qsTranslate("QMdiSubWindow", "Restore")
                    : qsTranslate("QMdiSubWindow", "Maximize")
                iconSource: Symbols.url(modelData === "maximize" && bar.frame.maximized
                                        ? "qrc:/korvel/assets/icons/window/restore.svg"
                                        : "qrc:/korvel/assets/icons/window/" + modelData + ".svg")
                onClicked: {
                    if (modelData === "close")
                        bar.frame.close()
                    else if (modelData === "minimize")
                        bar.frame.minimize()
                    else
                        bar.frame.toggleMaximize()
                }
            }
        }
    }
}
