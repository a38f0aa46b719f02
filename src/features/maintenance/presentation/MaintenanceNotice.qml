import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvel

// Tells the user once per window that the server is in maintenance. Placed
// above the navigator; it shows its dialog over the current screen.
Item {
    id: notice

    // The app-wide holder of the window still to be announced; may be null.
    property MaintenanceCubit cubit: null
    // False while no screen is there to show the dialog over.
    property bool ready: true

    anchors.fill: parent

    function showIfPending() {
        if (!notice.ready || !notice.cubit || !notice.cubit.hasNotice || dialog.visible)
            return
        dialog.reason = notice.cubit.reasonText()
        dialog.until = notice.cubit.untilText()
        notice.cubit.markShown()
        dialog.open()
    }

    Connections {
        target: notice.cubit
        function onChanged() { notice.showIfPending() }
    }
    onReadyChanged: showIfPending()
    onCubitChanged: showIfPending()
    Component.onCompleted: showIfPending()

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
}
