import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Korvel

// What the data wipe leaves to say, shown by the root view once the new
// screens are there: a snack bar when everything was deleted, otherwise a
// dialog listing the places that were not. When the wipe left the program
// unable to go on, the dialog says what is left and closing it starts the
// program afresh.
Item {
    id: report

    // Starts the program again (the root state's relaunch).
    signal restartRequested()

    property bool _restartAfter: false

    // `notWiped`: the names of the places still holding data ("database",
    // "covers", "coverCache", "preferences", "secureStorage"), as a list or
    // as one text separated by commas (screen captures).
    function places(notWiped) {
        if (typeof notWiped === "string")
            return notWiped.split(",").filter(name => name.length > 0)
        return notWiped || []
    }

    function show(notWiped) {
        showBlockedBy(notWiped, "", false)
    }

    // The same, with the file that kept the wipe from starting, if any
    // (`readOnly`: the folder that could not be written).
    function showBlockedBy(notWiped, blockedBy, readOnly) {
        notWiped = places(notWiped)
        if (notWiped.length === 0) {
            SnackBars.hideCurrent()
            SnackBars.show(Texts.text("wipeDone"))
            return
        }
        open(notWiped, false, blockedBy, readOnly)
    }

    function showBeforeRestart(notWiped) {
        open(places(notWiped), true, "", false)
    }

    function open(notWiped, restartAfter, blockedBy, readOnly) {
        _restartAfter = restartAfter
        dialog.title = notWiped.length > 0 ? Texts.text("wipeIncompleteTitle") : ""
        dialog.message = notWiped.length > 0 ? SettingsTexts.wipeIncompleteMessage(notWiped, blockedBy || "", !!readOnly)
                                             : Texts.text("wipeDone")
        dialog.open()
    }

    SettingsDialog {
        id: dialog

        property string message

        objectName: "wipeReportDialog"
        // Answered only through its button when the program starts afresh.
        closePolicy: report._restartAfter ? Popup.NoAutoClose : (Popup.CloseOnEscape | Popup.CloseOnPressOutside)
        standardButtons: Dialog.Ok
        onClosed: {
            if (report._restartAfter)
                report.restartRequested()
        }

        contentItem: Label {
            objectName: "wipeReportMessage"
            text: dialog.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.onSurfaceVariant
            font.pixelSize: 14
            lineHeight: 1.15
        }

        // OK with the toolkit's own text.
        footer: DialogButtonBox {
            objectName: "wipeReportButtons"
            background: null
            font.capitalization: Font.MixedCase
            Material.foreground: Theme.primary
        }
    }
}
