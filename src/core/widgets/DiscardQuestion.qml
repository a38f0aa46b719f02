import QtQuick
import QtQuick.Controls
import Korvel

// Asks before a screen throws away what the user typed into it. "Keep
// editing" has the focus, so Enter, Escape and a tap outside all keep the
// form; only "Discard" calls back. One question at a time; it goes with the
// screen that holds it.
//
//     DiscardQuestion { id: discardQuestion }
//     discardQuestion.ask(function() { page.leaveUnsaved() })
//
// For keys that take away several screens at once (quit, back to the
// settings), askForScreens asks when any of them holds something typed
// (`hasInput`) and goes on at once otherwise.
Item {
    id: root

    // Where the question opens: the window's overlay.
    property Item host: Overlay.overlay ? Overlay.overlay : root
    // The question on show, if any (not one fading out).
    property var dialog: null
    readonly property bool asking: dialog !== null

    // Compiled on first use, by file: the screens that hold it are compiled
    // without the dialog.
    property Component component: null

    function ask(discard) {
        if (dialog)
            return
        if (!component)
            component = Qt.createComponent("ConfirmationDialog.qml")
        const question = component.createObject(root.host, {
            objectName: "discardQuestion",
            title: Texts.text("discardInputTitle"),
            message: Texts.text("discardInputMessage"),
            cancelText: Texts.text("discardInputKeep"),
            confirmText: Texts.text("actionDiscard"),
            destructive: true,
            iconSource: TitleSymbols.url("delete")
        })
        dialog = question
        // Closing (it fades out): the next back key may ask again.
        // (The screen may be going: then root is gone.)
        question.aboutToHide.connect(function() {
            if (root && root.dialog === question)
                root.dialog = null
        })
        question.answered.connect(function(yes) {
            if (root && root.dialog === question)
                root.dialog = null
            question.destroy()
            if (yes)
                discard()
        })
        question.open()
    }

    // Calls `discard` once the screens of `navigator` from the one at
    // `from` up are free to go: at once when none holds something typed,
    // else when the person discards it.
    function askForScreens(navigator, from, discard) {
        for (let i = Math.max(0, from); navigator && i < navigator.depth; ++i) {
            const screen = navigator.get(i, StackView.DontLoad)
            if (screen && screen.hasInput === true) {
                ask(discard)
                return
            }
        }
        discard()
    }

    // The screen goes: so does its question, unanswered.
    Component.onDestruction: {
        if (dialog)
            dialog.destroy()
    }

    visible: false
}
