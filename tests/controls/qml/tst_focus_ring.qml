import QtQuick
import QtQuick.Controls
import QtTest
import Korvel

// The ring every focusable control carries: shown for keyboard focus only,
// and with it Return and Enter work a button as Space does.
Item {
    id: scene
    width: 400
    height: 300

    Component {
        id: buttonComponent
        AbstractButton {
            id: button
            width: 120
            height: 40
            property int clicks: 0
            onClicked: clicks++
            FocusRing {
                objectName: "ring"
                control: button
            }
        }
    }

    Component {
        id: switchComponent
        Switch {
            id: toggle
            FocusRing {
                control: toggle
            }
        }
    }

    Component {
        id: fieldComponent
        TextField {
            width: 120
        }
    }

    TestCase {
        name: "FocusRing"
        when: windowShown

        function ringOf(button) {
            return findChild(button, "ring")
        }

        function test_keysClickOnRelease_data() {
            return [
                {tag: "Return", key: Qt.Key_Return, modifiers: Qt.NoModifier},
                {tag: "Enter on the keypad", key: Qt.Key_Enter, modifiers: Qt.KeypadModifier},
                {tag: "Space", key: Qt.Key_Space, modifiers: Qt.NoModifier},
            ]
        }
        function test_keysClickOnRelease(data) {
            const button = createTemporaryObject(buttonComponent, scene)
            button.forceActiveFocus(Qt.TabFocusReason)
            verify(ringOf(button).visible)
            keyPress(data.key, data.modifiers)
            verify(button.pressed)
            compare(button.clicks, 0)
            keyRelease(data.key, data.modifiers)
            verify(!button.pressed)
            compare(button.clicks, 1)
        }

        // Shift+Enter and Ctrl+Enter are the shortcuts of the place, and a
        // press that began elsewhere (Enter in a field that moved the focus
        // here) clicks nothing when it lets go.
        function test_whatIsNoClick() {
            const button = createTemporaryObject(buttonComponent, scene)
            button.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return, Qt.ControlModifier)
            keyClick(Qt.Key_Return, Qt.ShiftModifier)
            compare(button.clicks, 0)
            const field = createTemporaryObject(fieldComponent, scene, {y: 100})
            field.forceActiveFocus()
            keyPress(Qt.Key_Return)
            button.forceActiveFocus(Qt.TabFocusReason)
            keyRelease(Qt.Key_Return)
            compare(button.clicks, 0)
        }

        function test_enterTogglesASwitch() {
            const toggle = createTemporaryObject(switchComponent, scene)
            toggle.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            verify(toggle.checked)
            keyClick(Qt.Key_Enter, Qt.KeypadModifier)
            verify(!toggle.checked)
        }

        function test_ringForKeyboardFocusOnly() {
            const button = createTemporaryObject(buttonComponent, scene)
            const other = createTemporaryObject(buttonComponent, scene, {y: 100})
            button.forceActiveFocus(Qt.MouseFocusReason)
            verify(!ringOf(button).visible)
            other.forceActiveFocus(Qt.TabFocusReason)
            verify(!ringOf(button).visible)
            verify(ringOf(other).visible)
            button.forceActiveFocus(Qt.TabFocusReason)
            verify(ringOf(button).visible)
        }

        // A button turned off while it has the keyboard (its action runs)
        // takes it back once on again, ring and all; not when the focus went
        // on to another control meanwhile.
        function test_focusComesBackAfterTheAction() {
            const button = createTemporaryObject(buttonComponent, scene)
            button.forceActiveFocus(Qt.TabFocusReason)
            button.enabled = false
            verify(!button.activeFocus)
            button.enabled = true
            verify(button.activeFocus)
            verify(ringOf(button).visible)

            const other = createTemporaryObject(buttonComponent, scene, {y: 100})
            button.enabled = false
            other.forceActiveFocus(Qt.TabFocusReason)
            button.enabled = true
            verify(other.activeFocus)
        }
    }
}
