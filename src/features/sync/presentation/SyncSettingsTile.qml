import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts
import Korvel

// The sync entry of the settings screen. Signed out it leads to the set-up
// screen; signed in it shows the sync status, runs "Sync now" and leads to
// the sync screen. It follows every change of the status.
ItemDelegate {
    id: tile

    // The app-wide sync controller; the tile shows nothing useful without it.
    property SyncCubit cubit: null

    // Until the stored sign-in is read, the tile neither offers to set sync
    // up nor shows it on: it waits, with a small progress circle.
    readonly property bool reading: cubit !== null && !cubit.signInRead
    readonly property bool signedIn: cubit !== null && cubit.signedIn
    readonly property bool syncing: cubit !== null && cubit.syncing
    readonly property bool failed: cubit !== null && cubit.hasError
    // Where a tap leads; empty while that screen is not part of the program.
    readonly property string target: signedIn ? "SyncPage" : "SyncSetupPage"

    // Asks for the screen of `name` to be opened; the default pushes it on
    // the navigator the tile lives in.
    signal openRequested(string name)

    objectName: "syncSettingsTile"
    width: parent ? parent.width : implicitWidth
    leftPadding: 16
    rightPadding: 16
    topPadding: 12
    bottomPadding: 12
    enabled: cubit !== null && !reading
    // Tab reaches it (with a ring); Enter and Space open it, as a click does.
    focusPolicy: Qt.StrongFocus
    Accessible.name: titleLabel.text
    background: RowTint {
        control: tile
    }

    FocusRing {
        objectName: "syncTileFocusRing"
        // Inside the row: the list clips at its sides.
        anchors.margins: 2
        control: tile
        innerRadius: 4
    }

    onClicked: tile.openRequested(tile.target)
    onOpenRequested: function(name) {
        const navigator = findNavigator()
        if (navigator && LibraryRoute.has(name))
            navigator.push(LibraryRoute.url(name))
    }

    function findNavigator() {
        for (let at = tile; at; at = at.parent) {
            if (at.StackView && at.StackView.view)
                return at.StackView.view
        }
        return null
    }

    contentItem: RowLayout {
        spacing: 16

        IconImage {
            objectName: "syncTileIcon"
            // Signed in: a check, or crossed out in the error colour after a
            // failed run.
            readonly property string symbol: !tile.signedIn ? "cloud" : (tile.failed ? "cloud-off" : "cloud-done")

            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            Layout.alignment: Qt.AlignVCenter
            source: "qrc:/korvel/assets/icons/" + symbol + ".svg"
            sourceSize: Qt.size(24, 24)
            color: tile.signedIn && tile.failed ? Theme.error : Theme.onSurfaceVariant
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2

            Label {
                id: titleLabel

                objectName: "syncTileTitle"
                Layout.fillWidth: true
                text: {
                    Texts.language
                    if (tile.reading)
                        return Texts.text("syncTitle")
                    return Texts.text(tile.signedIn ? "syncSignedInTitle" : "syncSignedOutTitle")
                }
                textFormat: Text.PlainText
                color: Theme.onSurface
                font.pixelSize: 16
                elide: Text.ElideRight
            }
            Label {
                objectName: "syncTileSubtitle"
                Layout.fillWidth: true
                text: {
                    Texts.language
                    if (!tile.cubit || tile.reading)
                        return ""
                    if (tile.signedIn)
                        return tile.cubit.statusText
                    return tile.failed ? tile.cubit.errorText : Texts.text("syncSignedOutSubtitle")
                }
                textFormat: Text.PlainText
                color: !tile.signedIn && tile.failed ? Theme.error : Theme.onSurfaceVariant
                font.pixelSize: 14
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
        }

        // Trailing: a chevron while signed out; signed in a small progress
        // circle while syncing, else the "Sync now" button; the progress
        // circle too while the sign-in is read.
        Item {
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            Layout.alignment: Qt.AlignVCenter

            IconImage {
                objectName: "syncTileChevron"
                anchors.centerIn: parent
                visible: !tile.signedIn && !tile.reading
                width: 24
                height: 24
                source: "qrc:/korvel/assets/icons/chevron-right.svg"
                sourceSize: Qt.size(24, 24)
                color: Theme.onSurfaceVariant
            }
            Spinner {
                objectName: "syncTileProgress"
                anchors.centerIn: parent
                active: tile.reading || (tile.signedIn && tile.syncing)
                width: 20
                height: 20
                padding: 0
                Material.accent: Theme.primary
            }
            IconButton {
                id: syncButton
                objectName: "syncNowButton"
                anchors.centerIn: parent
                visible: tile.signedIn && !tile.syncing
                symbol: "qrc:/korvel/assets/icons/sync.svg"
                text: {
                    Texts.language
                    return Texts.text("syncNow")
                }
                onClicked: tile.cubit.requestSync()
            }
        }
    }
}
