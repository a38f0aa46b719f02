import QtQuick
import Korvel

// The mark of keyboard focus, the same on every focusable control: a ring
// 2 px wide, 2 px outside the item it is put in, in the primary colour,
// which stands out from the surfaces of both the light and the dark scheme.
// Put it in the control (or its background) and name the control: the ring
// shows while the control has visual focus (a mouse click gives none), a
// button then takes Return and Enter as it takes Space, and a control
// disabled while it has the focus (its action runs) takes the focus back
// once enabled again, unless it went on to another control meanwhile.
// Items that are no control set `shown` themselves. On a picture, whose colours can be
// anything, `twoTone` draws it 3 px wide with a second ring inside in the
// colour that stands out from the first, so it shows on dark and light
// pictures alike.
//
//     FocusRing { control: button; innerRadius: 20 }
//     FocusRing { shown: grid.activeFocus && ...; twoTone: true }
Rectangle {
    id: ring

    // The control whose focus the ring shows.
    property Item control: null
    // The corner radius of the item the ring goes around.
    property real innerRadius: 0
    property bool shown: control !== null && control.visualFocus === true
    property bool twoTone: false

    anchors.fill: parent
    anchors.margins: -4
    radius: innerRadius > 0 ? innerRadius + 4 : 0
    color: "transparent"
    border.width: twoTone ? 3 : 2
    border.color: Theme.primary
    visible: shown
    z: 1

    ButtonKeys {
        button: ring.control
    }

    // The control lost the focus by being disabled (reclaim), and whether it
    // showed the ring then.
    readonly property bool controlFocused: control !== null && control.activeFocus
    readonly property bool controlEnabled: control !== null && control.enabled
    property bool reclaim: false
    property bool reclaimWithRing: false
    // The toolkit gives the focus back by itself as the control is enabled
    // again, before it says so, without the ring; and takes the ring away
    // as it disables it, before the focus.
    onShownChanged: {
        if (controlFocused && control.enabled && !reclaim)
            reclaimWithRing = shown
    }
    onControlFocusedChanged: {
        if (controlFocused && !reclaim)
            reclaimWithRing = shown
        else if (!controlFocused)
            reclaim = control !== null && !control.enabled
    }
    onControlEnabledChanged: {
        if (!controlEnabled || !reclaim || !control.visible)
            return
        reclaim = false
        const reason = reclaimWithRing ? Qt.TabFocusReason : Qt.OtherFocusReason
        const now = Window.activeFocusItem
        if (now === control && control.focusReason !== undefined)
            control.focusReason = reason
        else if (!now || !now.activeFocusOnTab)
            control.forceActiveFocus(reason)
    }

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
