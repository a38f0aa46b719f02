import QtQuick
import QtQuick.Controls
import Korvel

// Asks the user to confirm an action; the program's one confirmation
// dialog. Only the confirming button answers yes; Cancel, Escape and a tap
// outside answer no; every opening answers exactly once. A destructive
// action shows its symbol, title and confirming button in the error colour.
//
//     ConfirmationDialog { id: confirm }
//     confirm.ask({ title: ..., message: ..., confirmText: ...,
//                   destructive: true, iconSource: ... })
//         .then(yes => { if (yes) ... })
//
// or set the properties, connect to answered(yes) and call open().
ModalDialog {
    id: dialog

    property string message
    property string confirmText
    property string cancelText: Texts.text("actionCancel")
    property bool destructive: false

    // true only through the confirming button.
    signal answered(bool yes)

    property bool _confirmed: false
    property var _resolve: null

    // Sets what is given (title, message, confirmText, cancelText,
    // destructive, iconSource), opens the dialog and resolves with the answer.
    function ask(options) {
        for (const key of ["title", "message", "confirmText", "cancelText", "destructive", "iconSource"]) {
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

    accentColor: destructive ? Theme.error : Theme.onSurface
    iconColor: destructive ? Theme.error : Theme.secondary

    onAboutToShow: _confirmed = false
    // Enter answers with the focused button: Cancel for an action that
    // destroys, the confirming button otherwise.
    onOpened: (destructive ? cancelButton : acceptButton).forceActiveFocus()
    onClosed: {
        const yes = _confirmed
        _confirmed = false
        const resolve = _resolve
        _resolve = null
        answered(yes)
        if (resolve)
            resolve(yes)
    }

    contentItem: Label {
        objectName: "confirmMessage"
        text: dialog.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.onSurfaceVariant
        font.pixelSize: 14
        lineHeight: 1.15
    }

    actions: [
        TextButton {
            id: cancelButton
            objectName: "confirmCancel"
            text: dialog.cancelText
            onClicked: dialog.close()
        },
        FilledButton {
            id: acceptButton
            objectName: "confirmAccept"
            destructive: dialog.destructive
            text: dialog.confirmText
            onClicked: dialog.confirm()
        }
    ]
}
