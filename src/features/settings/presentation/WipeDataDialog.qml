import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvel

// The first question of the data wipe, with the offer to export the library
// first and, when signed in to sync, the warnings and the choice to delete
// the chain on the server too. Continue answers with that choice; Cancel,
// Escape and a tap outside answer nothing.
SettingsDialog {
    id: dialog

    // The settings screen's state, for the export and its progress.
    property SettingsScreen screen
    property bool signedIn: false
    property bool deleteChain: false

    signal answered(bool proceed, bool deleteChain)

    property bool _proceed: false
    readonly property string _exportFailure: screen ? screen.exportFailure : ""

    function ask(signedInNow) {
        signedIn = signedInNow
        deleteChain = false
        _proceed = false
        open()
    }

    objectName: "wipeDialog"
    destructive: true
    title: (Texts.language ? Texts.text("wipeQuestion") : "")
    width: Math.min(parent ? parent.width - 48 : 480, 480)
    height: parent ? Math.min(implicitHeight, parent.height - 48) : implicitHeight

    onClosed: answered(_proceed, _proceed && deleteChain)

    contentItem: Flickable {
        id: scroller

        implicitHeight: column.implicitHeight
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: column

            width: scroller.width
            spacing: 12

            Label {
                objectName: "wipeMessage"
                Layout.fillWidth: true
                text: (Texts.language ? Texts.text("wipeMessage") : "")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurfaceVariant
                font.pixelSize: 14
            }
            Label {
                Layout.fillWidth: true
                text: (Texts.language ? Texts.text("wipeBackupHint") : "")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurfaceVariant
                font.pixelSize: 14
            }
            // The export: a progress indicator while it runs, a check mark
            // once it is saved.
            TextButton {
                id: exportButton
                objectName: "wipeExport"
                enabled: dialog.screen && !dialog.screen.backupBusy
                Layout.leftMargin: -8
                text: (Texts.language ? Texts.text("backupExportTitle") : "")
                onClicked: dialog.screen.exportLibrary()
                contentItem: RowLayout {
                    spacing: 8
                    Item {
                        Layout.preferredWidth: 18
                        Layout.preferredHeight: 18
                        Spinner {
                            objectName: "wipeExportBusy"
                            anchors.fill: parent
                            padding: 0
                            active: !!dialog.screen && dialog.screen.exporting
                        }
                        IconImage {
                            anchors.fill: parent
                            visible: !(dialog.screen && dialog.screen.exporting)
                            sourceSize: Qt.size(18, 18)
                            source: dialog.screen && dialog.screen.exported
                                    ? "qrc:/korvel/assets/icons/settings/check.svg"
                                    : "qrc:/korvel/assets/icons/settings/upload.svg"
                            color: Theme.primary
                        }
                    }
                    Label {
                        text: exportButton.text
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        font.weight: Font.Medium
                        color: Theme.primary
                    }
                }
            }

            // A failed export says so here, beside the question: no backup
            // was made.
            RowLayout {
                objectName: "wipeExportFailed"
                visible: dialog._exportFailure !== ""
                Layout.fillWidth: true
                spacing: 12
                IconImage {
                    Layout.alignment: Qt.AlignTop
                    sourceSize: Qt.size(20, 20)
                    source: "qrc:/korvel/assets/icons/warning.svg"
                    color: Theme.error
                }
                Label {
                    objectName: "wipeExportFailedText"
                    Layout.fillWidth: true
                    text: (Texts.language ? Texts.text("wipeExportNotSaved") : "") + "\n" + dialog._exportFailure
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.error
                    font.pixelSize: 14
                }
            }

            // Only when signed in to sync.
            Label {
                objectName: "wipeSyncHint"
                visible: dialog.signedIn
                Layout.fillWidth: true
                text: (Texts.language ? Texts.text("wipeSyncHint") : "")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurfaceVariant
                font.pixelSize: 14
            }
            RowLayout {
                objectName: "wipeRecoveryWarning"
                visible: dialog.signedIn
                Layout.fillWidth: true
                spacing: 12
                IconImage {
                    Layout.alignment: Qt.AlignTop
                    sourceSize: Qt.size(20, 20)
                    source: "qrc:/korvel/assets/icons/warning.svg"
                    color: Theme.error
                }
                Label {
                    Layout.fillWidth: true
                    text: (Texts.language ? Texts.text("wipeRecoveryWarning") : "")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.error
                    font.pixelSize: 14
                }
            }
            ItemDelegate {
                id: deleteChainRow
                objectName: "wipeDeleteChain"
                visible: dialog.signedIn
                Layout.fillWidth: true
                leftPadding: 0
                rightPadding: 0
                onClicked: dialog.deleteChain = !dialog.deleteChain
                background: RowTint {
                    control: deleteChainRow
                }

                FocusRing {
                    anchors.margins: 2
                    innerRadius: 4
                    control: deleteChainRow
                }
                contentItem: RowLayout {
                    spacing: 12
                    CheckBox {
                        objectName: "wipeDeleteChainBox"
                        Layout.alignment: Qt.AlignTop
                        // The row takes the keys and shows the ring.
                        focusPolicy: Qt.NoFocus
                        padding: 0
                        checked: dialog.deleteChain
                        onToggled: dialog.deleteChain = checked
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: (Texts.language ? Texts.text("wipeDeleteChain") : "")
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.onSurface
                            font.pixelSize: 16
                        }
                        Label {
                            Layout.fillWidth: true
                            text: (Texts.language ? Texts.text("wipeDeleteChainWarning") : "")
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: dialog.deleteChain ? Theme.error : Theme.onSurfaceVariant
                            font.pixelSize: 14
                        }
                    }
                }
            }
        }
    }

    footer: RowLayout {
        spacing: 8

        Item {
            Layout.fillWidth: true
        }
        TextButton {
            objectName: "wipeCancel"
            Layout.bottomMargin: 20
            text: (Texts.language ? Texts.text("actionCancel") : "")
            onClicked: dialog.close()
        }
        FilledButton {
            objectName: "wipeContinue"
            Layout.rightMargin: 24
            Layout.bottomMargin: 20
            destructive: true
            // An export the user started here finishes first.
            enabled: !(dialog.screen && dialog.screen.backupBusy)
            text: (Texts.language ? Texts.text(dialog._exportFailure !== "" ? "wipeContinueWithoutBackup"
                                                                           : "actionContinue") : "")
            onClicked: {
                dialog._proceed = true
                dialog.close()
            }
        }
    }
}
