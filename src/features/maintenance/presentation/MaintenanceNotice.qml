import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvel

// Tells the user once per window that the server is in maintenance. Placed
// above the navigator; it shows its dialog over the current screen.
Item {
    id: notice

    // False while no screen is there to show the dialog over.
    property bool ready: true

    anchors.fill: parent

    function reasonKey(code) {
        switch (code) {
        case "deploy": return "maintenanceDeploy"
        case "host": return "maintenanceHost"
        case "migration": return "maintenanceMigration"
        default: return "maintenanceUnknown"
        }
    }

    function untilText() {
        const end = MaintenanceCubit.end
        const time = MaintenanceCubit.endsToday
            ? Qt.locale().toString(end, "HH:mm")
            : Qt.locale().toString(end, "MMM d") + " " + Qt.locale().toString(end, "HH:mm")
        return Texts.format("maintenanceUntil", { time: time })
    }

    function showIfPending() {
        if (!notice.ready || !MaintenanceCubit.hasNotice || dialog.visible)
            return
        dialog.reason = Texts.text(reasonKey(MaintenanceCubit.code))
        dialog.until = untilText()
        MaintenanceCubit.markShown()
        dialog.open()
    }

    Connections {
        target: MaintenanceCubit
        function onChanged() { notice.showIfPending() }
    }
    onReadyChanged: showIfPending()
    Component.onCompleted: showIfPending()

    Dialog {
        id: dialog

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
