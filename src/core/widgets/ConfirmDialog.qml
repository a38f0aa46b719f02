import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvel

// Asks the user to confirm an action. Only the confirming button answers
// yes; Cancel, Escape and tapping outside answer no. A destructive action
// shows its title, icon and confirming button in the error colour.
//
//     ConfirmDialog { id: confirm }
//     confirm.ask({ title: ..., message: ..., confirmText: ..., destructive: true })
//         .then(yes => { if (yes) ... })
Dialog {
    id: dialog

    property string message
    property string confirmText
    property string cancelText: Texts.text("actionCancel")
    property bool destructive: false
    // Shown above the title when set (an image source).
    property url iconSource

    // true only through the confirming button.
    signal answered(bool yes)

    property bool _confirmed: false
    property var _resolve: null

    // Sets what is given (title, message, confirmText, destructive,
    // iconSource), opens the dialog and resolves with the answer.
    function ask(options) {
        for (const key of ["title", "message", "confirmText", "destructive", "iconSource"]) {
            if (options && options[key] !== undefined)
                dialog[key] = options[key]
        }
        return new Promise(resolve => {
            dialog._resolve = resolve
            dialog.open()
        })
    }

    function confirm() {
        _confirmed = true
        close()
    }

    readonly property color accentColor: destructive ? Theme.error : Theme.onSurface

    // Popups sit in the window's overlay, outside the root view's styling.
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.surfaceContainerHigh
    Material.foreground: Theme.onSurface

    // The dark style dims with white; a scrim darkens in both themes.
    Overlay.modal: Rectangle {
        color: Qt.rgba(Theme.scrim.r, Theme.scrim.g, Theme.scrim.b, 0.32)
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(parent ? parent.width - 48 : 400, 400)
    padding: 24
    topPadding: 8

    onAboutToShow: _confirmed = false
    onClosed: {
        const yes = _confirmed
        _confirmed = false
        const resolve = _resolve
        _resolve = null
        answered(yes)
        if (resolve)
            resolve(yes)
    }

    background: Rectangle {
        radius: 28
        color: Theme.surfaceContainerHigh
    }

    header: ColumnLayout {
        spacing: 16

        IconImage {
            objectName: "confirmIcon"
            visible: dialog.iconSource.toString().length > 0
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 24
            source: dialog.iconSource
            sourceSize: Qt.size(24, 24)
            color: dialog.destructive ? Theme.error : Theme.secondary
        }
        Label {
            objectName: "confirmTitle"
            Layout.fillWidth: true
            Layout.topMargin: dialog.iconSource.toString().length > 0 ? 0 : 24
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            horizontalAlignment: dialog.iconSource.toString().length > 0 ? Text.AlignHCenter : Text.AlignLeft
            text: dialog.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: dialog.accentColor
            font.pixelSize: 24
        }
    }

    contentItem: Label {
        text: dialog.message
        textFormat: Text.PlainText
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
        Button {
            objectName: "confirmCancel"
            Layout.bottomMargin: 20
            flat: true
            text: dialog.cancelText
            Material.foreground: Theme.primary
            onClicked: dialog.close()
        }
        // A filled button, in the error colours when the action destroys.
        Button {
            id: acceptButton

            readonly property color fill: dialog.destructive ? Theme.error : Theme.primary
            readonly property color ink: dialog.destructive ? Theme.onError : Theme.onPrimary

            objectName: "confirmAccept"
            Layout.rightMargin: 24
            Layout.bottomMargin: 20
            leftPadding: 24
            rightPadding: 24
            text: dialog.confirmText
            font.weight: Font.Medium
            onClicked: dialog.confirm()

            contentItem: Label {
                text: acceptButton.text
                textFormat: Text.PlainText
                font: acceptButton.font
                color: acceptButton.ink
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                implicitHeight: 40
                implicitWidth: 64
                radius: height / 2
                color: acceptButton.fill
                opacity: acceptButton.enabled ? 1 : 0.38

                // Hover and press tint.
                Rectangle {
                    anchors.fill: parent
                    radius: parent.radius
                    color: acceptButton.ink
                    opacity: acceptButton.down ? 0.12 : acceptButton.hovered ? 0.08 : 0
                }
            }
        }
    }
}
