import QtQuick
import QtQuick.Layouts
import Korvel

// A label with minus and plus buttons around a value ("Season", 3). A
// missing action disables its button.
RowLayout {
    id: root

    property string label: ""
    property string value: ""
    // Functions without parameters, or null.
    property var decrement: null
    property var increment: null

    spacing: 8

    Text {
        objectName: "stepperLabel"
        Layout.fillWidth: true
        Layout.topMargin: 4
        Layout.bottomMargin: 4
        text: root.label
        textFormat: Text.PlainText
        color: Theme.onSurface
        font.pixelSize: 16
        elide: Text.ElideRight
    }

    TonalIconButton {
        objectName: "stepperDecrease"
        symbol: TitleSymbols.url("remove")
        text: Texts.format("stepperDecrease", {label: root.label})
        enabled: typeof root.decrement === "function"
        onClicked: root.decrement()
    }

    Text {
        objectName: "stepperValue"
        Layout.preferredWidth: 56
        horizontalAlignment: Text.AlignHCenter
        text: root.value
        textFormat: Text.PlainText
        color: Theme.onSurface
        font.pixelSize: 16
        elide: Text.ElideRight
    }

    TonalIconButton {
        objectName: "stepperIncrease"
        symbol: TitleSymbols.url("add")
        text: Texts.format("stepperIncrease", {label: root.label})
        enabled: typeof root.increment === "function"
        onClicked: root.increment()
    }
}
