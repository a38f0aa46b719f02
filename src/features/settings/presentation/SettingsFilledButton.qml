import QtQuick
import QtQuick.Controls
import Korvel

// A filled button, in the error colours when the action destroys. Filled by
// hand: the style's filled button draws its fill through an effect layer,
// which the software renderer leaves out.
Button {
    id: button

    property bool destructive: false
    readonly property color fill: destructive ? Theme.error : Theme.primary
    readonly property color ink: destructive ? Theme.onError : Theme.onPrimary

    // Enter as well as Space, like every button of the program.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    leftPadding: 24
    rightPadding: 24
    font.capitalization: Font.MixedCase
    font.weight: Font.Medium

    contentItem: Label {
        text: button.text
        textFormat: Text.PlainText
        font: button.font
        color: button.ink
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        implicitHeight: 40
        implicitWidth: 64
        radius: height / 2
        color: button.fill
        opacity: button.enabled ? 1 : 0.38

        // Hover and press tint.
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: button.ink
            opacity: button.down ? 0.12 : button.hovered ? 0.08 : 0
        }
    }
}
