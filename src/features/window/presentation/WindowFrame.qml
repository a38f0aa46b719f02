import QtQuick
import QtQuick.Controls
import Korvel

// Frames everything the root view shows. With the program's own title bar
// (the setting, while the window is not in full screen) the bar stands above
// the content and the window can be resized from an invisible border; the
// content stays one and the same item whether the bar shows or not, so
// nothing in it loses its state. The bar and the border lie above the
// window's popups: the window can be moved, resized and closed while a
// dialog is open.
Item {
    id: frame

    // The app-wide SettingsCubit.
    property alias settings: frameState.settings
    readonly property alias frameState: frameState
    default property alias content: windowContent.data

    WindowFrameState {
        id: frameState
        dark: Theme.dark
    }

    Item {
        id: windowContent

        objectName: "windowContent"
        anchors.fill: parent
        anchors.topMargin: frameState.titleBarShown ? frameState.titleBarHeight : 0
    }

    // Above the window's popups (their overlay lies over the root view).
    Item {
        id: chrome

        parent: frame.Window.contentItem
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        z: frame.Overlay.overlay ? frame.Overlay.overlay.z + 1 : 1000002
        visible: frameState.supported

        Loader {
            objectName: "titleBarLoader"
            active: frameState.titleBarShown
            width: parent.width
            sourceComponent: WindowTitleBarView {
                frame: frameState
            }
        }

        // A window without the system's frame is resized from its edges.
        Item {
            objectName: "resizeBorder"
            anchors.fill: parent
            visible: frameState.customTitleBar && !frameState.maximized && !frameState.fullScreen

            component Edge: MouseArea {
                property int edges: 0
                onPressed: frameState.startResizing(edges)
            }

            readonly property int thickness: 5
            readonly property int corner: 12

            Edge {
                edges: WindowFrameState.LeftEdge
                cursorShape: WindowFrameState.SizeHorCursor
                x: 0; y: parent.corner; width: parent.thickness; height: parent.height - 2 * parent.corner
            }
            Edge {
                edges: WindowFrameState.RightEdge
                cursorShape: WindowFrameState.SizeHorCursor
                x: parent.width - parent.thickness; y: parent.corner
                width: parent.thickness; height: parent.height - 2 * parent.corner
            }
            Edge {
                edges: WindowFrameState.TopEdge
                cursorShape: WindowFrameState.SizeVerCursor
                x: parent.corner; y: 0; width: parent.width - 2 * parent.corner; height: parent.thickness
            }
            Edge {
                edges: WindowFrameState.BottomEdge
                cursorShape: WindowFrameState.SizeVerCursor
                x: parent.corner; y: parent.height - parent.thickness
                width: parent.width - 2 * parent.corner; height: parent.thickness
            }
            Edge {
                edges: WindowFrameState.TopEdge | WindowFrameState.LeftEdge
                cursorShape: WindowFrameState.SizeFDiagCursor
                x: 0; y: 0; width: parent.corner; height: parent.thickness
            }
            Edge {
                edges: WindowFrameState.TopEdge | WindowFrameState.LeftEdge
                cursorShape: WindowFrameState.SizeFDiagCursor
                x: 0; y: 0; width: parent.thickness; height: parent.corner
            }
            Edge {
                edges: WindowFrameState.TopEdge | WindowFrameState.RightEdge
                cursorShape: WindowFrameState.SizeBDiagCursor
                x: parent.width - parent.corner; y: 0; width: parent.corner; height: parent.thickness
            }
            Edge {
                edges: WindowFrameState.TopEdge | WindowFrameState.RightEdge
                cursorShape: WindowFrameState.SizeBDiagCursor
                x: parent.width - parent.thickness; y: 0; width: parent.thickness; height: parent.corner
            }
            Edge {
                edges: WindowFrameState.BottomEdge | WindowFrameState.LeftEdge
                cursorShape: WindowFrameState.SizeBDiagCursor
                x: 0; y: parent.height - parent.thickness; width: parent.corner; height: parent.thickness
            }
            Edge {
                edges: WindowFrameState.BottomEdge | WindowFrameState.LeftEdge
                cursorShape: WindowFrameState.SizeBDiagCursor
                x: 0; y: parent.height - parent.corner; width: parent.thickness; height: parent.corner
            }
            Edge {
                edges: WindowFrameState.BottomEdge | WindowFrameState.RightEdge
                cursorShape: WindowFrameState.SizeFDiagCursor
                x: parent.width - parent.corner; y: parent.height - parent.thickness
                width: parent.corner; height: parent.thickness
            }
            Edge {
                edges: WindowFrameState.BottomEdge | WindowFrameState.RightEdge
                cursorShape: WindowFrameState.SizeFDiagCursor
                x: parent.width - parent.thickness; y: parent.height - parent.corner
                width: parent.thickness; height: parent.corner
            }
        }
    }
}
