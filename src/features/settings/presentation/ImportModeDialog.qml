import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvel

// Asks how a backup is imported: merged into the library or replacing it.
// Cancel, Escape and a tap outside answer nothing.
SettingsDialog {
    id: dialog

    // The ImportMode (0 merge, 1 replace), or -1 for no answer.
    signal answered(int mode)

    property int _mode: -1

    function ask() {
        _mode = -1
        open()
    }

    function choose(mode) {
        _mode = mode
        close()
    }

    // Our own texts in a rich-text label: escaped all the same.
    function escaped(text) {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }

    function paragraph(name, description) {
        return "<span style=\"font-weight:600\">" + escaped(name) + ": </span>" + escaped(description)
    }

    objectName: "importModeDialog"
    title: (Texts.language ? Texts.text("backupImportTitle") : "")

    onClosed: answered(_mode)

    contentItem: Label {
        objectName: "importModeText"
        text: (Texts.language ? [escaped(Texts.text("backupImportQuestion")),
                                 dialog.paragraph(Texts.text("backupMerge"), Texts.text("backupMergeDescription")),
                                 dialog.paragraph(Texts.text("backupReplace"), Texts.text("backupReplaceDescription"))]
                                .join("<br><br>") : "")
        textFormat: Text.RichText
        wrapMode: Text.Wrap
        color: Theme.onSurfaceVariant
        font.pixelSize: 14
        lineHeight: 1.15
    }

    footer: RowLayout {
        spacing: 8

        Item {
            Layout.fillWidth: true
        }
        TextButton {
            objectName: "importModeCancel"
            Layout.bottomMargin: 20
            text: (Texts.language ? Texts.text("actionCancel") : "")
            onClicked: dialog.close()
        }
        TextButton {
            objectName: "importModeReplace"
            Layout.bottomMargin: 20
            text: (Texts.language ? Texts.text("backupReplace") : "")
            destructive: true
            onClicked: dialog.choose(1)
        }
        FilledButton {
            objectName: "importModeMerge"
            Layout.rightMargin: 24
            Layout.bottomMargin: 20
            text: (Texts.language ? Texts.text("backupMerge") : "")
            onClicked: dialog.choose(0)
        }
    }
}
