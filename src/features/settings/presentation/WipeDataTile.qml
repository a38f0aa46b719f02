import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvel

// The settings row that deletes all local data. It asks twice (the second
// time the user types the confirmation word) and then has the root view run
// the wipe behind the closed curtain. Nothing is deleted before both answers
// are yes.
SettingsTile {
    id: tile

    // The settings screen's state: the backup for the export offered first,
    // and the way to the root view's wipe.
    property SettingsScreen screen
    // False once the tile is gone: later answers start nothing.
    property bool shown: true

    objectName: "wipeTile"
    iconSource: "qrc:/korvel/assets/icons/settings/delete-forever.svg"
    iconColor: Theme.error
    titleColor: Theme.error
    title: (Texts.language ? Texts.text("wipeTitle") : "")
    subtitle: (Texts.language ? Texts.text("wipeSubtitle") : "")

    // The first dialog's choice, for leaving sync after the second.
    property bool deleteChain: false

    function start() {
        firstDialog.ask(syncLeaving.signedIn)
    }

    function wipe() {
        // A library that can only be read cannot be wiped: said before
        // anything happens, sync included.
        if (tile.screen.libraryReadOnly()) {
            SnackBars.show(Texts.text("wipeReadOnly"))
            return
        }
        // Signed in now (asked again, or once the stored sign-in is read):
        // the chain is left first, and nothing is deleted when that fails.
        if (syncLeaving.signedIn || syncLeaving.reading) {
            leavingDialog.open()
            syncLeaving.leave(tile.deleteChain)
        } else {
            tile.screen.wipeAllData()
        }
    }

    onClicked: start()
    Component.onDestruction: shown = false

    WipeDataDialog {
        id: firstDialog

        screen: tile.screen
        onAnswered: function(proceed, deleteChain) {
            if (!proceed || !tile.shown)
                return
            tile.deleteChain = deleteChain
            secondDialog.ask()
        }
    }

    ConfirmWipeDialog {
        id: secondDialog

        onAnswered: function(yes) {
            if (!yes || !tile.shown)
                return
            tile.wipe()
        }
    }

    SyncLeaving {
        id: syncLeaving

        onLeft: {
            leavingDialog.close()
            if (tile.shown)
                tile.screen.wipeAllData()
        }
        onFailed: function(message) {
            leavingDialog.close()
            SnackBars.show(message)
        }
    }

    // While the device leaves sync: it cannot be dismissed.
    SettingsDialog {
        id: leavingDialog

        objectName: "wipeLeavingDialog"
        closePolicy: Popup.NoAutoClose

        contentItem: RowLayout {
            spacing: 24

            Spinner {
                Layout.preferredWidth: 36
                Layout.preferredHeight: 36
                active: leavingDialog.visible
            }
            Label {
                Layout.fillWidth: true
                text: (Texts.language ? Texts.text("wipeSigningOut") : "")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurface
            }
        }
    }
}
