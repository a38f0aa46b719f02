import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvel

// Bringing a device into sync: start a new chain, connect to a device that
// already syncs, or enter the recovery key.
Page {
    id: page

    objectName: "syncSetupPage"

    // False once the screen has left its navigator.
    property bool shown: true

    function close() {
        const view = StackView.view
        if (!shown || !view || view.currentItem !== page)
            return
        shown = false
        view.pop()
    }

    function connectDevice() {
        const view = StackView.view
        if (!view || screen.busy)
            return
        // The pairing screen has shown its own confirmation.
        view.push(LibraryRoute.url("PairingPage")).finished.connect(function(paired) {
            if (paired)
                page.close()
        })
    }

    function enterRecoveryKey() {
        const view = StackView.view
        if (!view || screen.busy)
            return
        view.push(LibraryRoute.url("RecoveryEntryPage")).finished.connect(function(joined) {
            if (!joined || !page.shown)
                return
            SnackBars.show(Texts.text("syncConnected"))
            page.close()
        })
    }

    StackView.onRemoved: shown = false

    background: Rectangle {
        color: Theme.surface
    }

    SyncSetupScreen {
        id: screen
        objectName: "syncSetupScreen"
        onRestored: {
            if (!page.shown)
                return
            SnackBars.show(Texts.text("syncConnected"))
            page.close()
        }
        onStarted: {
            if (!page.shown)
                return
            SnackBars.show(Texts.text("syncStarted"))
            const words = screen.recoveryPhrase()
            const view = page.StackView.view
            if (words.length === 0 || !view || view.currentItem !== page) {
                page.close()
                return
            }
            // The recovery key takes this screen's place: back from there
            // leads to the settings.
            page.shown = false
            view.replace(page, LibraryRoute.url("RecoveryPhrasePage"), {words: words, firstTime: true})
        }
    }

    header: AccountPageHeader {
        title: Texts.text("syncTitle")
        onBack: page.close()
    }

    component ChoiceCard: AbstractButton {
        id: card

        property url symbol
        property string subtitle
        property bool busy: false

        Layout.fillWidth: true
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        padding: 16
        Accessible.name: text
        Accessible.description: subtitle

        background: Rectangle {
            radius: 12
            color: "transparent"
            border.width: 1
            border.color: Theme.outlineVariant
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: Theme.onSurface
                opacity: card.pressed ? 0.1 : card.hovered || card.visualFocus ? 0.06 : 0
            }
            FocusRing {
                objectName: "choiceFocusRing"
                control: card
                innerRadius: 12
            }
        }

        contentItem: RowLayout {
            spacing: 16
            opacity: card.enabled || card.busy ? 1 : 0.38

            Rectangle {
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                radius: 20
                color: Theme.primaryContainer
                IconImage {
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    sourceSize: Qt.size(24, 24)
                    source: card.symbol
                    color: Theme.onPrimaryContainer
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    text: card.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurface
                    font.pixelSize: 16
                    font.weight: Font.Medium
                }
                Label {
                    Layout.fillWidth: true
                    text: card.subtitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 14
                }
            }
            Item {
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                IconImage {
                    anchors.fill: parent
                    visible: !card.busy
                    sourceSize: Qt.size(24, 24)
                    source: AccountSymbols.url("chevronRight")
                    color: Theme.onSurfaceVariant
                }
                Spinner {
                    anchors.centerIn: parent
                    active: card.busy
                    width: 20
                    height: 20
                    padding: 0
                }
            }
        }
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

            AppLogo {
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 8
                size: 72
            }
            Label {
                Layout.fillWidth: true
                Layout.bottomMargin: 8
                text: Texts.text("syncIntro")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: Theme.onSurfaceVariant
                font.pixelSize: 14
                lineHeight: 1.15
            }
            Label {
                objectName: "disconnectedNotice"
                Layout.fillWidth: true
                visible: text !== ""
                text: screen.disconnectedText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: Theme.error
                font.pixelSize: 14
            }
            KeyringNotice {
                visible: screen.keyringNeeded
                locked: screen.keyringLocked
            }
            ChoiceCard {
                objectName: "startNewCard"
                symbol: AccountSymbols.url("link")
                text: Texts.text("syncStartNew")
                subtitle: Texts.text("syncStartNewSubtitle")
                busy: screen.busy
                enabled: !screen.busy && (!screen.keyringNeeded || screen.keyringLocked)
                onClicked: screen.startNew()
            }
            ChoiceCard {
                objectName: "connectCard"
                symbol: AccountSymbols.url("qrCode")
                text: Texts.text("syncConnect")
                subtitle: Texts.text("syncConnectSubtitle")
                enabled: !screen.busy && (!screen.keyringNeeded || screen.keyringLocked)
                onClicked: page.connectDevice()
            }
            TextButton {
                objectName: "recoveryButton"
                Layout.alignment: Qt.AlignHCenter
                enabled: !screen.busy && (!screen.keyringNeeded || screen.keyringLocked)
                text: Texts.text("recoveryEnter")
                onClicked: page.enterRecoveryKey()
            }
            Label {
                objectName: "setupError"
                Layout.fillWidth: true
                // The notice above already says why nothing can start.
                visible: text !== "" && !screen.keyringNeeded
                text: screen.errorText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: Theme.error
                font.pixelSize: 14
            }
        }
    }
}
