import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvel

// Pairing by QR code, in both directions: a device in a chain shows an
// offer and scans requests; a device outside shows a request and scans
// offers. `finished(true)` reports a finished pairing (or a device restored
// through the recovery key from here); going back reports nothing.
Page {
    id: page

    objectName: "pairingPage"

    signal finished(bool paired)

    // False once the screen has left its navigator.
    property bool shown: true

    function close(paired) {
        if (!shown)
            return
        shown = false
        const view = StackView.view
        if (view && view.currentItem === page)
            view.pop()
        if (paired)
            finished(true)
    }

    function openScanner() {
        const view = StackView.view
        if (!view || screen.busy || (screen.keyringNeeded && !screen.keyringLocked))
            return
        const scan = view.push(LibraryRoute.url("ScanPage"))
        scan.finished.connect(function(text) {
            if (page.shown)
                screen.scanned(text)
        })
    }

    function openRecoveryEntry() {
        const view = StackView.view
        if (!view || screen.busy || !LibraryRoute.has("RecoveryEntryPage"))
            return
        const entry = view.push(LibraryRoute.url("RecoveryEntryPage"))
        entry.finished.connect(function(joined) {
            if (joined && page.shown)
                page.close(true)
        })
    }

    StackView.onRemoved: shown = false

    background: Rectangle {
        color: Theme.surface
    }

    PairingScreen {
        id: screen
        objectName: "pairingScreen"

        onFinished: function(message) {
            if (!page.shown)
                return
            SnackBars.show(message)
            page.close(true)
        }
        onApprovalRequested: function(deviceName) {
            confirm.ask({
                title: Texts.text("pairingConfirmTitle"),
                message: Texts.format("pairingConfirmMessage", {device: deviceName}),
                confirmText: Texts.text("pairingAddAction"),
                destructive: false
            }).then(function(yes) {
                if (!page.shown)
                    return
                if (yes)
                    screen.approve()
                else
                    screen.rejectPending()
            })
        }
    }

    ConfirmationDialog {
        id: confirm
        objectName: "approveDialog"
    }

    header: AccountPageHeader {
        title: Texts.text(screen.inChain ? "syncAddDevice" : "syncConnect")
        onBack: page.close(false)
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column

            width: Math.min(parent.width - 48, 420)
            x: (parent.width - width) / 2
            y: 24
            spacing: 16

            KeyringNotice {
                visible: screen.keyringNeeded
                locked: screen.keyringLocked
            }

            Label {
                objectName: "pairingInstruction"
                Layout.fillWidth: true
                // Without a code to scan there is nothing to instruct.
                visible: !screen.keyringNeeded
                text: Texts.text(screen.inChain ? "pairingShowOffer" : "pairingShowRequest")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: Theme.onSurface
                font.pixelSize: 16
            }

            // White in both themes: scanners read dark modules on light.
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 240
                Layout.preferredHeight: 240
                radius: 16
                color: "white"

                QrCodeView {
                    objectName: "pairingCode"
                    anchors.fill: parent
                    visible: screen.codeText !== ""
                    text: screen.codeText
                    quietPadding: 16
                    color: "black"
                }
                IconImage {
                    anchors.centerIn: parent
                    visible: screen.codeText === "" && (screen.errorText !== "" || screen.keyringNeeded)
                    width: 48
                    height: 48
                    sourceSize: Qt.size(48, 48)
                    source: AccountSymbols.url("cloudOff")
                    color: Qt.rgba(0, 0, 0, 0.54)
                }
                Spinner {
                    anchors.centerIn: parent
                    active: screen.codeText === "" && screen.errorText === "" && !screen.keyringNeeded
                    Material.accent: Theme.primary
                }
            }

            Label {
                objectName: "pairingCountdown"
                Layout.fillWidth: true
                visible: screen.codeText !== ""
                text: screen.countdown
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                color: Theme.onSurface
                font.pixelSize: 14
            }

            Label {
                Layout.fillWidth: true
                visible: !screen.keyringNeeded
                text: Texts.text("pairingWarning")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: Theme.onSurfaceVariant
                font.pixelSize: 12
            }

            Label {
                objectName: "pairingError"
                Layout.fillWidth: true
                visible: text !== "" && !screen.keyringNeeded
                text: screen.errorText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: Theme.error
                font.pixelSize: 14
            }

            OutlinedButton {
                objectName: "scanButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                symbol: AccountSymbols.url("qrScanner")
                busy: screen.busy
                enabled: !screen.busy && (!screen.keyringNeeded || screen.keyringLocked)
                text: Texts.text("pairingScan")
                onClicked: page.openScanner()
            }

            TextButton {
                objectName: "recoveryButton"
                Layout.alignment: Qt.AlignHCenter
                // The entry comes with the sync controller's screens.
                visible: !screen.inChain && LibraryRoute.has("RecoveryEntryPage")
                enabled: !screen.busy && (!screen.keyringNeeded || screen.keyringLocked)
                text: Texts.text("recoveryEnter")
                onClicked: page.openRecoveryEntry()
            }
        }
    }
}
