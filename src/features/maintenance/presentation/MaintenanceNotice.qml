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

    anchors.fill: parent

    function showIfPending() {
        if (!notice.ready || !notice.cubit || !notice.cubit.hasNotice || (dialogLoader.item && dialogLoader.item.visible))
            return
        if (!dialogLoader.item)
            dialogLoader.source = "MaintenanceDialog.qml"
        const dialog = dialogLoader.item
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

    // Made the first time there is a notice; by file, so that the root view
    // is compiled without it.
    Loader {
        id: dialogLoader
    }
}
