import QtQuick
import QtQuick.Controls
import Korvel

// The dialogs of the title screens. Each opens over the window and calls
// back with its answer:
//   confirmRemoveFromLibrary(title, done(yes)), confirmResetProgress(done(yes))
//   showNoteEditor(note, done(hasResult, text)),
//   showOverviewEditor(overview, done(hasResult, text))
// A dismissed confirmation answers no; a dismissed editor gives no result.
// An editor opened with `waitsForSave` set may give a text more than once
// (TextEditorDialog).
// Removing a title asks the same way wherever it starts (details screen,
// swiped row).
Item {
    id: root

    // Where the dialogs open: the window's overlay by default.
    property Item host: Overlay.overlay ? Overlay.overlay : root

    // Compiled on first use, by file: the screens that hold these dialogs
    // are compiled without them.
    property Component confirmationComponent: null
    property Component editorComponent: null

    function confirm(properties, done) {
        if (!confirmationComponent)
            confirmationComponent = Qt.createComponent("ConfirmationDialog.qml")
        const dialog = confirmationComponent.createObject(root.host, properties)
        dialog.answered.connect(function(yes) {
            dialog.destroy()
            done(yes)
        })
        dialog.open()
        return dialog
    }

    function confirmRemoveFromLibrary(title, done) {
        return confirm({
            title: Texts.format("detailRemoveTitle", {title: title}),
            message: Texts.text("detailRemoveMessage"),
            confirmText: Texts.text("actionRemove"),
            destructive: true,
            iconSource: TitleSymbols.url("delete")
        }, done)
    }

    function confirmResetProgress(done) {
        return confirm({
            title: Texts.text("detailResetProgressTitle"),
            message: Texts.text("detailResetProgressMessage"),
            confirmText: Texts.text("actionReset"),
            destructive: true,
            iconSource: DetailSymbols.url("restart")
        }, done)
    }

    function edit(properties, done) {
        if (!editorComponent)
            editorComponent = Qt.createComponent("TextEditorDialog.qml")
        const dialog = editorComponent.createObject(root.host, properties)
        dialog.finished.connect(done)
        // Closed also when its window goes: it is then being destroyed.
        dialog.closed.connect(function() {
            if (root && dialog)
                dialog.destroy()
        })
        dialog.open()
        return dialog
    }

    function showNoteEditor(note, done) {
        const text = note ? note : ""
        return edit({
            initial: text,
            title: Texts.text(text === "" ? "noteAdd" : "noteEdit"),
            hint: Texts.text("noteHint"),
            deleteLabel: Texts.text("noteDelete"),
            maxLength: 5000
        }, done)
    }

    function showOverviewEditor(overview, done) {
        const text = overview ? overview : ""
        return edit({
            initial: text,
            title: Texts.text(text === "" ? "overviewAdd" : "overviewEdit"),
            hint: Texts.text("overviewHint"),
            deleteLabel: Texts.text("overviewDelete"),
            maxLength: 2000
        }, done)
    }
}
