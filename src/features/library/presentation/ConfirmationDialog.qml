import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvel

// Asks a yes/no question. Only the confirming button answers yes; Cancel,
// Escape and a tap outside answer no. It answers exactly once.
Dialog {
    id: root

    property string message: ""
    property string confirmText: ""
    // Title and confirming button in the error colour.
    property bool destructive: false

    signal answered(bool yes)

    property bool confirmed: false
    property bool done: false

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 400, 400)

    header: Label {
        objectName: "dialogTitle"
        text: root.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: root.destructive ? Theme.error : Theme.onSurface
        font.pixelSize: 22
        padding: 24
        bottomPadding: 0
    }

    contentItem: Label {
        objectName: "dialogMessage"
        text: root.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.onSurfaceVariant
        font.pixelSize: 14
    }

    footer: DialogButtonBox {
        Button {
            objectName: "dialogCancel"
            text: Texts.text("actionCancel")
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "dialogConfirm"
            text: root.confirmText
            highlighted: true
            palette.button: root.destructive ? Theme.error : Theme.primary
            palette.buttonText: root.destructive ? Theme.onError : Theme.onPrimary
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }

    onAccepted: confirmed = true
    onClosed: {
        if (done)
            return
        done = true
        answered(confirmed)
    }
}
