import QtQuick
import Korvel

// Tells the user once per window that the server is in maintenance. Placed
// above the navigator; it shows its dialog over the current screen.
Item {
    id: notice

    // The app-wide holder of the window still to be announced; may be null.
    property MaintenanceCubit cubit: null
    // False while no screen is there to show the dialog over.
    property bool ready: true

    objectName: "maintenanceNotice"
    anchors.fill: parent

    function showIfPending() {
        if (!notice.ready || !notice.cubit || !notice.cubit.hasNotice || (dialogLoader.item && dialogLoader.item.visible))
            return
        const reason = notice.cubit.reasonText()
        const until = notice.cubit.untilText()
        notice.cubit.markShown()
        showDialog(reason, until)
    }

    // Loads the dialog on first use and opens it with these texts.
    function showDialog(reason, until) {
        if (!dialogLoader.item)
            dialogLoader.source = "MaintenanceDialog.qml"
        const dialog = dialogLoader.item
        dialog.reason = reason
        dialog.until = until
        dialog.open()
        return dialog.visible
    }

    Connections {
        target: notice.cubit
        function onChanged() { notice.showIfPending() }
    }
    onReadyChanged: showIfPending()
    onCubitChanged: showIfPending()
    Component.onCompleted: showIfPending()

    // Made the first time there is a notice; by file, so that the root view
    // is compiled without it.
    Loader {
        id: dialogLoader
    }
}
