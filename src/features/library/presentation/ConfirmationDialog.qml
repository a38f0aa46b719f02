import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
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

    // Popups sit in the window's overlay, outside the root view's styling.
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.surfaceContainerHigh
    Material.foreground: Theme.onSurface

    background: Rectangle {
        radius: 28
        color: Theme.surfaceContainerHigh
    }

    // The dark style dims with white; a scrim darkens in both themes.
    Overlay.modal: Rectangle {
        color: Qt.rgba(Theme.scrim.r, Theme.scrim.g, Theme.scrim.b, 0.32)
    }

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
        // The dialog's rounded background shows through.
        background: null

        Button {
            objectName: "dialogCancel"
            text: Texts.text("actionCancel")
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            id: confirmButton

            // Filled by hand: the style's filled button draws its fill
            // through an effect layer, which the software renderer leaves out.
            readonly property color fill: root.destructive ? Theme.error : Theme.primary
            readonly property color ink: root.destructive ? Theme.onError : Theme.onPrimary

            contentItem: Label {
                text: confirmButton.text
                textFormat: Text.PlainText
                font: confirmButton.font
                color: confirmButton.ink
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                implicitHeight: 40
                implicitWidth: 64
                radius: height / 2
                color: confirmButton.fill
                opacity: confirmButton.enabled ? 1 : 0.38

                // Hover and press tint.
                Rectangle {
                    anchors.fill: parent
                    radius: parent.radius
                    color: confirmButton.ink
                    opacity: confirmButton.down ? 0.12 : confirmButton.hovered ? 0.08 : 0
                }
            }

            objectName: "dialogConfirm"
            leftPadding: 24
            rightPadding: 24
            text: root.confirmText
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
