import QtQuick
import QtQuick.Controls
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

        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: Math.min(parent ? parent.width - 48 : 400, 420)
        title: Texts.text("maintenanceTitle")
        standardButtons: Dialog.Ok

        contentItem: ColumnLayout {
            spacing: 12

            Label {
                text: "\u26A0"
                font.pixelSize: 24
                Layout.alignment: Qt.AlignHCenter
            }
            Label {
                text: dialog.reason + "\n" + dialog.until + "\n\n" + Texts.text("maintenanceDataSafe")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
    }
}
