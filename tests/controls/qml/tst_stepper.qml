import QtQuick
import QtTest
import Korvel

Item {
    id: scene
    width: 400
    height: 100

    Component {
        id: stepperComponent
        StepperRow {
            width: 360
            label: "Season"
            value: "3"
        }
    }

    TestCase {
        name: "StepperRow"
        when: windowShown

        function test_missingActionDisablesItsButton() {
            let ups = 0
            const stepper = createTemporaryObject(stepperComponent, scene, {increment: function() { ups++ }})
            const minus = findChild(stepper, "stepperDecrease")
            const plus = findChild(stepper, "stepperIncrease")
            verify(!minus.enabled)
            verify(plus.enabled)
            mouseClick(minus)
            mouseClick(plus)
            mouseClick(plus)
            compare(ups, 2)
        }

        function test_tooltipsNameTheLabel() {
            const stepper = createTemporaryObject(stepperComponent, scene, {})
            compare(findChild(stepper, "stepperDecrease").text, "Decrease Season")
            compare(findChild(stepper, "stepperIncrease").text, "Increase Season")
        }

        // A long label gives way; the buttons stay inside the row.
        function test_longLabelDoesNotPushButtonsOut() {
            const stepper = createTemporaryObject(stepperComponent, scene, {
                label: "Staffel ".repeat(40), decrement: function() {}, increment: function() {}})
            const plus = findChild(stepper, "stepperIncrease")
            verify(plus.x + plus.width <= stepper.width + 0.5)
        }
    }
}
