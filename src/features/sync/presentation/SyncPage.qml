import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvel

// A signed-in device's sync: the status with "Sync now", the chain's
// devices, adding a device, the recovery key, leaving and deleting. When the
// device is no longer signed in (it left, deleted the chain, or the server
// refused its account) the screen closes itself.
Page {
    id: page

    objectName: "syncPage"

    // False once the screen has left its navigator.
    property bool shown: true

    // Pops the screen while it is on top; one covered by another screen
    // closes when it is on top again.
    function close() {
        const view = StackView.view
        if (!shown || !view || view.currentItem !== page)
            return
        shown = false
        view.pop()
    }

    // Not signed in (any more): an empty page that closes after this frame,
    // unless a deletion is still running, whose outcome decides.
    function closeWhenSignedOut() {
        if (!screen.signedIn && !screen.deleting && shown)
            Qt.callLater(page.close)
    }

    function addDevice() {
        const view = StackView.view
        if (!view)
            return
        view.push(LibraryRoute.url("PairingPage")).finished.connect(function(paired) {
            if (paired && page.shown)
                screen.load()
        })
    }

    function showRecoveryKey() {
        const words = screen.recoveryPhrase()
        const view = StackView.view
        if (words.length > 0 && view)
            view.push(LibraryRoute.url("RecoveryPhrasePage"), {words: words})
    }

    function confirmRemove(device) {
        confirm.ask({
            title: Texts.text("syncRemoveDeviceTitle"),
            message: Texts.format("syncRemoveDeviceMessage", {device: device.title}),
            confirmText: Texts.text("actionRemove"),
            destructive: true
        }).then(function(yes) {
            if (yes && page.shown)
                screen.remove(device.id)
        })
    }

    function confirmLeave() {
        confirm.ask({
            title: Texts.text("syncLeaveTitle"),
            message: Texts.text("syncLeaveMessage"),
            confirmText: Texts.text("syncLeaveAction"),
            destructive: false
        }).then(function(yes) {
            if (yes && page.shown)
                screen.signOut()
        })
    }

    function confirmDelete() {
        confirm.ask({
            title: Texts.text("syncDelete"),
            message: Texts.text("syncDeleteMessage"),
            confirmText: Texts.text("actionDelete"),
            destructive: true
        }).then(function(yes) {
            if (yes && page.shown)
                screen.deleteChain()
        })
    }

    StackView.onRemoved: shown = false
    StackView.onActivated: closeWhenSignedOut()
    Component.onCompleted: closeWhenSignedOut()

    background: Rectangle {
        color: Theme.surface
    }

    SyncScreen {
        id: screen
        objectName: "syncScreen"
        onStatusChanged: page.closeWhenSignedOut()
        onRemoveFailed: function(message) {
            if (page.shown)
                SnackBars.show(message)
        }
        onDeleted: {
            if (!page.shown)
                return
            SnackBars.show(Texts.text("syncDeleted"))
            page.closeWhenSignedOut()
        }
        onDeleteFailed: function(message) {
            if (page.shown)
                SnackBars.show(message)
            page.closeWhenSignedOut()
        }
    }

    ConfirmationDialog {
        id: confirm
        objectName: "syncConfirmDialog"
    }

    header: AccountPageHeader {
        title: Texts.text("syncTitle")
        onBack: page.close()
    }

    // A row of the actions below the devices; a destructive one in the
    // error colour, a busy one with a progress circle for its symbol.
    component ActionRow: RowButton {
        id: row

        property url symbol
        property bool destructive: false
        property bool busy: false

        Layout.fillWidth: true
        leftPadding: 16
        rightPadding: 16
        Accessible.name: text
        contentItem: RowLayout {
            spacing: 16
            opacity: row.enabled || row.busy ? 1 : 0.38
            Item {
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                IconImage {
                    anchors.fill: parent
                    visible: !row.busy
                    sourceSize: Qt.size(24, 24)
                    source: row.symbol
                    color: row.destructive ? Theme.error : Theme.onSurfaceVariant
                }
                Spinner {
                    anchors.centerIn: parent
                    active: row.busy
                    width: 20
                    height: 20
                    padding: 0
                    Material.accent: row.destructive ? Theme.error : Theme.primary
                }
            }
            Label {
                Layout.fillWidth: true
                text: row.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: row.destructive ? Theme.error : Theme.onSurface
                font.pixelSize: 16
            }
        }
    }

    // Tab brings the rows below the window's edge into view.
    ScrollToFocus {
        flickable: flick
    }

    Flickable {
        id: flick

        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        visible: screen.signedIn || screen.deleting
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column

            width: Math.min(parent.width, 640)
            x: (parent.width - width) / 2
            y: 8
            spacing: 0

            // The status card.
            Rectangle {
                objectName: "statusCard"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                implicitHeight: card.implicitHeight + 32
                radius: 12
                color: Theme.surfaceContainerHighest

                ColumnLayout {
                    id: card
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 8

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 16
                        Rectangle {
                            Layout.preferredWidth: 40
                            Layout.preferredHeight: 40
                            Layout.alignment: Qt.AlignTop
                            radius: 20
                            color: Theme.primaryContainer
                            IconImage {
                                anchors.centerIn: parent
                                width: 24
                                height: 24
                                sourceSize: Qt.size(24, 24)
                                source: AccountSymbols.url("cloudSync")
                                color: Theme.onPrimaryContainer
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: Texts.text("syncSignedInTitle")
                                textFormat: Text.PlainText
                                color: Theme.onSurface
                                font.pixelSize: 16
                                font.weight: Font.Medium
                            }
                            Label {
                                objectName: "syncStatus"
                                Layout.fillWidth: true
                                text: screen.statusText
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: screen.statusFailed ? Theme.error : Theme.onSurfaceVariant
                                font.pixelSize: 14
                            }
                        }
                    }
                    Label {
                        Layout.fillWidth: true
                        text: Texts.text("syncSyncedData")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 12
                    }
                    FilledButton {
                        tonal: true
                        objectName: "syncNowButton"
                        symbol: AccountSymbols.url("sync")
                        busy: screen.syncing
                        enabled: !screen.syncing
                        text: Texts.text("syncNow")
                        onClicked: screen.syncNow()
                    }
                }
            }

            SectionHeader {
                Layout.fillWidth: true
                leftPadding: 16
                rightPadding: 16
                topPadding: 24
                bottomPadding: 8
                title: Texts.text("syncDevices")
            }

            Spinner {
                Layout.alignment: Qt.AlignHCenter
                active: !screen.devicesLoaded && screen.devicesErrorText === ""
            }

            RowLayout {
                objectName: "devicesError"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 8
                visible: !screen.devicesLoaded && screen.devicesErrorText !== ""
                spacing: 16
                IconImage {
                    Layout.preferredWidth: 24
                    Layout.preferredHeight: 24
                    sourceSize: Qt.size(24, 24)
                    source: AccountSymbols.url("error")
                    color: Theme.error
                }
                Label {
                    Layout.fillWidth: true
                    text: screen.devicesErrorText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurface
                    font.pixelSize: 14
                }
                TextButton {
                    text: Texts.text("actionRetry")
                    onClicked: screen.load()
                }
            }

            Repeater {
                objectName: "deviceRows"
                model: screen.devices

                ItemDelegate {
                    id: deviceRow

                    required property var modelData

                    objectName: "deviceRow"
                    Layout.fillWidth: true
                    // Two-line rows of one height, with or without the remove button.
                    implicitHeight: Math.max(64, implicitContentHeight + topPadding + bottomPadding)
                    leftPadding: 16
                    rightPadding: 8
                    hoverEnabled: false
                    focusPolicy: Qt.NoFocus
                    Accessible.name: modelData.title

                    contentItem: RowLayout {
                        spacing: 16
                        IconImage {
                            Layout.preferredWidth: 24
                            Layout.preferredHeight: 24
                            sourceSize: Qt.size(24, 24)
                            source: AccountSymbols.url(deviceRow.modelData.symbol)
                            color: Theme.onSurfaceVariant
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: deviceRow.modelData.title
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Theme.onSurface
                                font.pixelSize: 16
                            }
                            Label {
                                Layout.fillWidth: true
                                text: deviceRow.modelData.subtitle
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Theme.onSurfaceVariant
                                font.pixelSize: 14
                            }
                        }
                        IconButton {
                            objectName: "removeDeviceButton"
                            visible: !deviceRow.modelData.current
                            symbol: AccountSymbols.url("close")
                            tint: Theme.onSurfaceVariant
                            icon.width: 20
                            icon.height: 20
                            text: Texts.text("actionRemove")
                            onClicked: page.confirmRemove(deviceRow.modelData)
                        }
                    }
                }
            }

            ActionRow {
                objectName: "addDeviceRow"
                symbol: AccountSymbols.url("add")
                text: Texts.text("syncAddDevice")
                onClicked: page.addDevice()
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                implicitHeight: 1
                color: Theme.outlineVariant
            }
            ActionRow {
                objectName: "showRecoveryRow"
                symbol: AccountSymbols.url("key")
                text: Texts.text("recoveryShow")
                onClicked: page.showRecoveryKey()
            }
            ActionRow {
                objectName: "leaveRow"
                symbol: AccountSymbols.url("logout")
                text: Texts.text("syncLeave")
                onClicked: page.confirmLeave()
            }
            ActionRow {
                objectName: "deleteRow"
                symbol: AccountSymbols.url("delete")
                destructive: true
                busy: screen.deleting
                enabled: !screen.deleting
                text: Texts.text("syncDelete")
                onClicked: page.confirmDelete()
            }
        }
    }
}
