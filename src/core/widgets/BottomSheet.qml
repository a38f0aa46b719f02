import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvel

// The frame of the program's modal bottom sheets: the window darkened behind,
// a surface at the bottom of the window (640 px wide at most, rounded at the
// top) with a drag handle, and the content below it, scrolling when the
// window is too low. Dragging the sheet down far enough, a tap outside and
// Escape close it. The items declared inside go into its column, one under
// the other (use Layout properties); `title` shows above them when set.
//
//     BottomSheet {
//         title: ...
//         Label { Layout.fillWidth: true; ... }
//     }
Popup {
    id: sheet

    property string title
    // The column the content goes into.
    default property alias content: column.data
    readonly property alias column: column
    // An item shown beside the title, at its end (a reset button).
    property alias titleAction: titleActionSlot.data

    // Popups sit in the window's overlay, outside the root view's styling.
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.surfaceContainerLow
    Material.foreground: Theme.onSurface

    // The dark style dims with white; a scrim darkens in both themes.
    Overlay.modal: Rectangle {
        color: Qt.rgba(Theme.scrim.r, Theme.scrim.g, Theme.scrim.b, 0.32)
    }

    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    width: parent ? Math.min(parent.width, 640) : 0
    height: parent ? Math.min(implicitHeight, parent.height - 48) : 0
    x: parent ? (parent.width - width) / 2 : 0
    y: (parent ? parent.height - height : 0) + dragDown.offset

    enter: Transition {
        enabled: !SystemAppearance.reducedMotion
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 200 }
    }
    exit: Transition {
        enabled: !SystemAppearance.reducedMotion
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150 }
    }

    background: Rectangle {
        id: surface
        // The keyboard focus goes back where it was when this closes. In
        // the surface: the content item is the users' to replace.
        FocusReturn {
            popup: sheet
        }
        color: Theme.surfaceContainerLow
        radius: 28
        // Square the bottom corners.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
    }

    contentItem: ColumnLayout {
        spacing: 0

        // Drag handle: dragging the sheet down far enough dismisses it.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 28

            Rectangle {
                anchors.centerIn: parent
                width: 32
                height: 4
                radius: 2
                color: Theme.onSurfaceVariant
                opacity: 0.4
            }

            DragHandler {
                id: dragDown

                property real offset: active ? Math.max(0, translation.y) : 0

                target: null
                xAxis.enabled: false
                onActiveChanged: {
                    if (!active && translation.y > sheet.height / 4)
                        sheet.close()
                }
            }
        }

        ScrollToFocus {
            flickable: scroller
        }

        Flickable {
            id: scroller

            objectName: "sheetScroller"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: body.implicitHeight
            contentHeight: body.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollIndicator.vertical: ScrollIndicator {}

            ColumnLayout {
                id: body

                width: scroller.width
                spacing: 0

                RowLayout {
                    visible: sheet.title !== "" || titleActionSlot.children.length > 0
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: titleActionSlot.children.length > 0 ? 12 : 24
                    Layout.bottomMargin: 8
                    spacing: 8

                    Label {
                        objectName: "sheetTitle"
                        Layout.fillWidth: true
                        text: sheet.title
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.onSurface
                        font.pixelSize: 22
                        Accessible.role: Accessible.Heading
                    }
                    Item {
                        id: titleActionSlot
                        Layout.alignment: Qt.AlignVCenter
                        implicitWidth: childrenRect.width
                        implicitHeight: childrenRect.height
                    }
                }

                ColumnLayout {
                    id: column

                    Layout.fillWidth: true
                    spacing: 0
                }

                Item {
                    Layout.preferredHeight: 16
                }
            }
        }
    }
}
