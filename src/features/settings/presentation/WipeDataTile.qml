import QtQuick
import QtQuick.Controls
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

    function start() {
        // Signed in to sync or not: the sync controller tells once it exists.
        firstDialog.ask(false)
    }

    onClicked: start()
    Component.onDestruction: shown = false

    WipeDataDialog {
        id: firstDialog

        screen: tile.screen
        onAnswered: function(proceed, deleteChain) {
            if (proceed && tile.shown)
                secondDialog.ask()
        }
    }

    ConfirmWipeDialog {
        id: secondDialog

        onAnswered: function(yes) {
            if (!yes || !tile.shown)
                return
            // Leaving the sync chain first comes with the sync controller.
            tile.screen.wipeAllData()
        }
    }
}
