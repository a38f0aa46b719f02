import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvel

// Picks a time of day with tumblers: hours and minutes, with AM and PM when
// the clock has twelve hours. OK answers the minute of the day; Cancel,
// Escape and a tap outside answer nothing.
SettingsDialog {
    id: dialog

    property bool twelveHour: false
    // -1: closed without an answer.
    signal picked(int minute)

    property int _picked: -1

    function ask(heading, minute) {
        title = heading
        const hour = Math.floor(minute / 60)
        if (twelveHour) {
            hours.currentIndex = (hour + 11) % 12 // 12, 1, ... 11
            meridiem.currentIndex = hour >= 12 ? 1 : 0
        } else {
            hours.currentIndex = hour
        }
        minutes.currentIndex = minute % 60
        _picked = -1
        open()
    }

    function chosenMinute() {
        let hour = hours.currentIndex
        if (twelveHour)
            hour = (hours.currentIndex + 1) % 12 + (meridiem.currentIndex === 1 ? 12 : 0)
        return hour * 60 + minutes.currentIndex
    }

    function pad(value) {
        return value < 10 ? "0" + value : "" + value
    }

    objectName: "timePicker"
    width: Math.min(parent ? parent.width - 48 : 320, 320)
    // Cancel and OK with the toolkit's own texts.
    standardButtons: Dialog.Cancel | Dialog.Ok
    footer: DialogButtonBox {
        objectName: "timePickerButtons"
        background: null
        font.capitalization: Font.MixedCase
        Material.foreground: Theme.primary
    }

    onAccepted: _picked = chosenMinute()
    onClosed: picked(_picked)

    component Wheel: Tumbler {
        id: wheel

        property var labelOf: function(index) { return "" + index }

        Layout.preferredWidth: 64
        Layout.preferredHeight: 180
        visibleItemCount: 5
        wrap: true
        // The arrow keys turn the wheel; Enter takes the time shown.
        Keys.onReturnPressed: dialog.accept()
        Keys.onEnterPressed: dialog.accept()
        delegate: Component {
            Label {
                required property int index
                text: wheel.labelOf(index)
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 28
                color: Tumbler.displacement === 0 ? Theme.primary : Theme.onSurfaceVariant
                opacity: 1.0 - Math.abs(Tumbler.displacement) / (wheel.visibleItemCount / 2)
            }
        }
    }

    contentItem: Item {
        implicitWidth: wheels.implicitWidth
        implicitHeight: wheels.implicitHeight

        // The band of the chosen time.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            height: 40
            radius: 8
            color: Theme.secondaryContainer
            opacity: 0.6
        }

        RowLayout {
            id: wheels

            anchors.fill: parent
            spacing: 4

            Item {
                Layout.fillWidth: true
            }
            Wheel {
                id: hours

                objectName: "hourWheel"
                model: dialog.twelveHour ? 12 : 24
                labelOf: function(index) { return dialog.twelveHour ? "" + (index + 1) : dialog.pad(index) }
            }
            Label {
                text: ":"
                font.pixelSize: 28
                color: Theme.onSurface
            }
            Wheel {
                id: minutes

                objectName: "minuteWheel"
                model: 60
                labelOf: function(index) { return dialog.pad(index) }
            }
            Wheel {
                id: meridiem

                objectName: "meridiemWheel"
                visible: dialog.twelveHour
                wrap: false
                model: 2
                labelOf: function(index) {
                    const locale = Qt.locale(Texts.language)
                    return index === 0 ? locale.amText : locale.pmText
                }
            }
            Item {
                Layout.fillWidth: true
            }
        }
    }
}
