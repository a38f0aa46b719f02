import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvel

// The frame of the settings screen's dialogs: the app's colours, rounded
// corners, a scrim, the title (in the error colour for destructive ones).
Dialog {
    id: dialog

    property bool destructive: false

    // Popups sit in the window's overlay, outside the root view's styling.
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.surfaceContainerHigh
    Material.foreground: Theme.onSurface

    // The dark style dims with white; a scrim darkens in both themes.
    Overlay.modal: Rectangle {
        color: Qt.rgba(Theme.scrim.r, Theme.scrim.g, Theme.scrim.b, 0.32)
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(parent ? parent.width - 48 : 440, 440)
    padding: 24
    topPadding: 16

    background: Rectangle {
        id: surface
        // The keyboard focus goes back where it was when this closes. In
        // the surface: the content item is the users' to replace.
        FocusReturn {
            popup: dialog
        }
        radius: 28
        color: Theme.surfaceContainerHigh
    }

    header: Label {
        objectName: "dialogTitle"
        visible: text.length > 0
        text: dialog.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: dialog.destructive ? Theme.error : Theme.onSurface
        font.pixelSize: 24
        padding: 24
        bottomPadding: 0
    }
}
