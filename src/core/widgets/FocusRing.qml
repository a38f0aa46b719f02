import QtQuick
import Korvel

// The mark of keyboard focus: a ring 2 px wide, 2 px outside the item it is
// put in. It shows only while `shown` (for a control: `visualFocus`, which a
// mouse click does not set). On a picture, whose colours can be anything,
// `twoTone` draws it 3 px wide with a second ring inside in the colour that
// stands out from the first, so it shows on dark and light pictures alike.
//
//     FocusRing { shown: control.visualFocus; innerRadius: 20 }
Rectangle {
    id: ring

    // The corner radius of the item the ring goes around.
    property real innerRadius: 0
    property bool shown: false
    property bool twoTone: false

    anchors.fill: parent
    anchors.margins: -4
    radius: innerRadius > 0 ? innerRadius + 4 : 0
    color: "transparent"
    border.width: twoTone ? 3 : 2
    border.color: Theme.primary
    visible: shown
    z: 1

    Rectangle {
        objectName: "focusRingInner"
        visible: ring.twoTone
        anchors.fill: parent
        anchors.margins: ring.border.width
        radius: Math.max(0, ring.radius - ring.border.width)
        color: "transparent"
        border.width: 2
        border.color: Theme.onPrimary
    }
}
