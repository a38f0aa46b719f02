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
                {tag: "delete", button: "editorDelete", expected: [true, ""]},
                {tag: "cancel", button: "editorCancel", expected: [false, ""]},
                {tag: "escape", button: "", expected: [false, ""]},
                {tag: "save", button: "editorSave", expected: [true, "Old text!"]},
            ]
        }

        function test_editorOutcomes(data) {
            const dialog = dialogs.showOverviewEditor("Old text", record())
            tryCompare(dialog, "opened", true)
            compare(dialog.title, "Edit description")
            tryVerify(function() { return dialog.field.activeFocus })
            dialog.field.cursorPosition = dialog.field.length
            keyClick("!")
            if (data.button === "")
                keyClick(Qt.Key_Escape)
            else
                mouseClick(findChild(dialog.footer, data.button))
            tryCompare(answers, "length", 1)
            compare(answers[0], data.expected)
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
