import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvel

// The maintenance notice's dialog: what is happening, until when, and that
// the library is safe.
Dialog {
    id: dialog

    objectName: "maintenanceDialog"

    property string reason
    property string until

    // Popups sit in the window's overlay, outside the root view's styling.
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.surfaceContainerHigh
    Material.foreground: Theme.onSurface

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: Math.min(parent ? parent.width - 48 : 400, 420)
    title: Texts.text("maintenanceTitle")
    standardButtons: Dialog.Ok

    background: Rectangle {
        radius: 28
        color: Theme.surfaceContainerHigh
    }

    // The dark style dims with white; a scrim darkens in both themes.
    Overlay.modal: Rectangle {
        color: Qt.rgba(Theme.scrim.r, Theme.scrim.g, Theme.scrim.b, 0.32)
    }

    header: Label {
        text: dialog.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.onSurface
        font.pixelSize: 22
        padding: 24
        bottomPadding: 0
    }

    footer: DialogButtonBox {
        // The dialog's rounded background shows through.
        background: null
    }

    contentItem: ColumnLayout {
        spacing: 12

        Label {
            text: "\u26A0"
            color: Theme.secondary
            font.pixelSize: 24
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            text: dialog.reason + "\n" + dialog.until + "\n\n" + Texts.text("maintenanceDataSafe")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.onSurfaceVariant
            font.pixelSize: 14
            Layout.fillWidth: true
        }
    }
}
