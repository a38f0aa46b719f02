import QtQuick
import QtTest
import Korvel

Item {
    id: scene
    width: 800
    height: 700

    TitleDialogs {
        id: dialogs
        host: scene
    }

    TestCase {
        name: "TitleDialogs"
        when: windowShown

        property var answers: []

        function init() {
            answers = []
        }

        function record() {
            return function() { answers.push(Array.prototype.slice.call(arguments)) }
        }

        function test_confirmationAnswers_data() {
            return [
                {tag: "confirm", how: "confirm", expected: true},
                {tag: "cancel", how: "cancel", expected: false},
                {tag: "escape", how: "escape", expected: false},
                {tag: "tap outside", how: "outside", expected: false},
            ]
        }

        function test_confirmationAnswers(data) {
            const dialog = dialogs.confirmRemoveFromLibrary("Dark", record())
            tryCompare(dialog, "opened", true)
            compare(dialog.title, "Remove “Dark”?")
            if (data.how === "confirm")
                mouseClick(findChild(dialog.footer, "confirmAccept"))
            else if (data.how === "cancel")
                mouseClick(findChild(dialog.footer, "confirmCancel"))
            else if (data.how === "escape")
                keyClick(Qt.Key_Escape)
            else
                mouseClick(scene, 5, 5)
            tryCompare(answers, "length", 1)
            compare(answers[0][0], data.expected)
            wait(50)
            compare(answers.length, 1)
        }

        function test_resetProgressTexts() {
            const dialog = dialogs.confirmResetProgress(record())
            tryCompare(dialog, "opened", true)
            compare(dialog.title, "Reset progress?")
            compare(dialog.message, "Are you sure you want to reset your progress?")
            compare(findChild(dialog.footer, "confirmAccept").text, "Reset")
            mouseClick(findChild(dialog.footer, "confirmAccept"))
            tryCompare(answers, "length", 1)
            compare(answers[0][0], true)
        }

        function test_noteEditorWithoutNote() {
            const dialog = dialogs.showNoteEditor(null, record())
            tryCompare(dialog, "opened", true)
            compare(dialog.title, "Add note")
            verify(!findChild(dialog.footer, "editorDelete").visible)
            const field = dialog.field
            tryVerify(function() { return field.activeFocus })
            keyClick(" ")
            keyClick(" ")
            mouseClick(findChild(dialog.footer, "editorSave"))
            tryCompare(answers, "length", 1)
            compare(answers[0], [true, "  "])
        }

        function test_editorOutcomes_data() {
            return [
                {tag: "delete", button: "editorDelete", typed: "!", expected: [true, ""]},
                {tag: "cancel", button: "editorCancel", typed: "!", expected: [false, ""]},
                {tag: "escape, nothing typed", button: "", typed: "", expected: [false, ""]},
                {tag: "save", button: "editorSave", typed: "!", expected: [true, "Old text!"]},
            ]
        }

        function test_editorOutcomes(data) {
            const dialog = dialogs.showOverviewEditor("Old text", record())
            tryCompare(dialog, "opened", true)
            compare(dialog.title, "Edit description")
            tryVerify(function() { return dialog.field.activeFocus })
            dialog.field.cursorPosition = dialog.field.length
            if (data.typed !== "")
                keyClick(data.typed)
            if (data.button === "")
                keyClick(Qt.Key_Escape)
            else
                mouseClick(findChild(dialog.footer, data.button))
            tryCompare(answers, "length", 1)
            compare(answers[0], data.expected)
        }

        // The discard question on show over `dialog`, if any.
        function openQuestion(dialog) {
            const question = findChild(dialog.parent, "discardQuestion")
            return question && question.opened ? question : null
        }

        // Escape and a tap outside used to throw a typed text away. A tap
        // outside now leaves the editor as it is; Escape asks first: "Keep
        // editing" keeps the editor with the text (and the keyboard in it),
        // "Discard" closes it without a result.
        function test_typedTextIsKeptUntilDiscarded_data() {
            return [
                {tag: "Escape, keep editing", how: "escape", discard: false},
                {tag: "Escape, discard", how: "escape", discard: true},
                {tag: "tap outside", how: "outside", discard: false},
            ]
        }

        function test_typedTextIsKeptUntilDiscarded(data) {
            const dialog = dialogs.showNoteEditor("Old", record())
            tryCompare(dialog, "opened", true)
            tryVerify(function() { return dialog.field.activeFocus })
            verify(!dialog.hasInput)
            dialog.field.cursorPosition = dialog.field.length
            keyClick("!")
            verify(dialog.hasInput)
            if (data.how === "escape") {
                keyClick(Qt.Key_Escape)
                tryVerify(function() { return openQuestion(dialog) !== null })
            } else {
                mouseClick(scene, 5, 5)
                wait(100)
                verify(openQuestion(dialog) === null)
            }
            verify(dialog.opened)
            const question = openQuestion(dialog)
            if (question) {
                mouseClick(findChild(question.footer, data.discard ? "confirmAccept" : "confirmCancel"))
                // Gone, not only closing: a closing question still holds
                // the pointer.
                tryVerify(function() {
                    const left = findChild(dialog.parent, "discardQuestion")
                    return !left || !left.visible
                })
            }
            if (data.discard) {
                tryCompare(answers, "length", 1)
                compare(answers[0], [false, ""])
                return
            }
            wait(100)
            compare(answers.length, 0)
            verify(dialog.opened)
            compare(dialog.field.text, "Old!")
            tryVerify(function() { return dialog.field.activeFocus })
            mouseClick(findChild(dialog.footer, "editorSave"))
            tryCompare(answers, "length", 1)
            compare(answers[0], [true, "Old!"])
        }

        // Tab leaves the text for the buttons, and Shift+Tab comes back: no
        // tab character is typed into a note.
        function test_tabMovesOnFromTheField() {
            const dialog = dialogs.showNoteEditor("Old", record())
            tryCompare(dialog, "opened", true)
            const field = dialog.field
            tryVerify(function() { return field.activeFocus })
            keyClick(Qt.Key_Tab)
            compare(field.text, "Old")
            verify(!field.activeFocus)
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            compare(field.text, "Old")
            verify(field.activeFocus)
            dialog.close()
            tryCompare(answers, "length", 1)
        }

        // The limit counts user-perceived characters; typing and pasting
        // past it are refused.
        function test_noteStopsAtFiveThousand() {
            const dialog = dialogs.showNoteEditor("", record())
            tryCompare(dialog, "opened", true)
            const field = dialog.field
            tryVerify(function() { return field.activeFocus })
            field.insert(0, "a".repeat(4998))
            compare(findChild(dialog.contentItem, "editorCounter").text, "4998/5000")
            field.cursorPosition = field.length
            keyClick("b")
            keyClick("c")
            keyClick("d")
            compare(field.length, 5000)
            compare(field.text.slice(-2), "bc")
            // Emoji with skin tone: one character, four UTF-16 units.
            field.remove(0, 2)
            field.insert(0, "👍🏽👍🏽👍🏽")
            compare(field.text.slice(0, 8), "👍🏽👍🏽")
            compare(findChild(dialog.contentItem, "editorCounter").text, "5000/5000")
            dialog.close()
            tryCompare(answers, "length", 1)
            compare(answers[0][0], false)
        }

        function test_descriptionStopsAtTwoThousand() {
            const dialog = dialogs.showOverviewEditor("", record())
            tryCompare(dialog, "opened", true)
            const field = dialog.field
            field.insert(0, "é".repeat(1999))
            // Pasted in the middle: only what fits stays, the rest is kept.
            field.insert(10, "xyz")
            compare(field.length, 2000)
            compare(field.text.slice(10, 11), "x")
            compare(field.text.slice(11, 12), "é")
            dialog.close()
            tryCompare(answers, "length", 1)
        }
    }
}
