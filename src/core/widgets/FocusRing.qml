import QtQuick
import Korvel

// The mark of keyboard focus: a ring 2 px wide, 2 px outside the item it is
// put in. It shows only while `shown` (for a control: `visualFocus`, which a
// mouse click does not set).
//
//     FocusRing { shown: control.visualFocus; innerRadius: 20 }
Rectangle {
    // The corner radius of the item the ring goes around.
    property real innerRadius: 0
    property bool shown: false

    anchors.fill: parent
    anchors.margins: -4
    radius: innerRadius > 0 ? innerRadius + 4 : 0
    color: "transparent"
    border.width: 2
    border.color: Theme.primary
    visible: shown
    z: 1
}
