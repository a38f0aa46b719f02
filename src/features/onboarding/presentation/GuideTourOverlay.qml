import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQuick.Shapes
import Korvel

// The running tour over the whole window: the window dimmed except for a
// cut-out around the step's control (one shape, filled even-odd, whose inner
// outline is a rounded rectangle, a circle or a stadium), and a bubble with
// the step's title, message and buttons beside it. Between steps the cut-out
// and the bubble glide for 300 ms (not at all with reduced motion); a control
// outside its scrolled view is scrolled into it first, and every view the
// tour scrolled goes back to where it was when the tour ends. The dimmed
// window takes every pointer event, and the controller every key but Tab
// and the presses of the bubble's buttons: the screen below cannot be used,
// nor left, while the tour runs.
Popup {
    id: overlay

    property GuideTourController controller

    // Around the control, inside the dimmed area.
    readonly property real padding6: 6
    readonly property int duration: SystemAppearance.reducedMotion ? 0 : 300
    readonly property bool lastStep: controller && controller.stepIndex === controller.stepCount - 1
    readonly property bool firstStep: controller && controller.stepIndex === 0

    // The cut-out, in this popup's coordinates.
    property real holeX: 0
    property real holeY: 0
    property real holeWidth: 0
    property real holeHeight: 0
    property real holeRadius: 0
    // The cut-out follows the control from the first placement on.
    property bool placed: false

    objectName: "guideOverlay"
    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    modal: false
    dim: false
    closePolicy: Popup.NoAutoClose
    // Out of the control that had it: no focus ring under the dimming.
    focus: true
    visible: controller !== null && controller.running
    background: null

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.foreground: Theme.onSurface

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: overlay.duration }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: overlay.duration }
    }

    // The views the tour scrolled, with where each was: [{view, y}].
    property var scrolled: []

    onAboutToShow: {
        placed = false
        scrolled = []
        if (controller)
            controller.keyScope = stage.parent
        reveal()
        place()
        placed = true
    }
    // The screen as the tour found it: scrolled back, and the keyboard with
    // the control that had it.
    onAboutToHide: {
        for (const entry of scrolled) {
            if (entry.view) {
                entry.view.cancelFlick()
                entry.view.contentY = entry.y
            }
        }
        scrolled = []
    }
    onClosed: {
        if (controller)
            controller.returnFocus()
    }

    // Scrolls every flickable around the step's control so that the control,
    // with room around it, is in view before the bubble is placed.
    function reveal() {
        const target = controller ? controller.target : null
        if (!target)
            return
        const room = 24
        for (let view = target.parent; view; view = view.parent) {
            if (view.contentItem === undefined || view.contentY === undefined || view.originY === undefined
                    || view.flickableDirection === undefined)
                continue
            const box = target.mapToItem(view.contentItem, 0, 0, target.width, target.height)
            const top = view.originY
            const bottom = Math.max(top, view.originY + view.contentHeight - view.height)
            let y = view.contentY
            if (box.y - room < y)
                y = box.y - room
            else if (box.y + box.height + room > y + view.height)
                y = Math.min(box.y - room, box.y + box.height + room - view.height)
            y = Math.max(top, Math.min(bottom, y))
            if (y !== view.contentY) {
                if (!scrolled.some(entry => entry.view === view))
                    scrolled.push({ view: view, y: view.contentY })
                view.cancelFlick()
                view.contentY = y
            }
        }
    }

    // Where the control of the step on show is now.
    function place() {
        const target = controller ? controller.target : null
        const info = controller ? controller.step : ({})
        if (!target || !stage) {
            holeWidth = 0
            holeHeight = 0
            return
        }
        let r = target.mapToItem(stage, 0, 0, target.width, target.height)
        // A text's own width, not the width of the row it fills.
        if (target.contentWidth !== undefined && target.effectiveHorizontalAlignment !== undefined) {
            const own = Math.min(target.width, target.contentWidth + (target.leftPadding || 0) + (target.rightPadding || 0))
            const align = target.effectiveHorizontalAlignment
            const dx = align === Text.AlignRight ? r.width - own : align === Text.AlignHCenter ? (r.width - own) / 2 : 0
            r = Qt.rect(r.x + dx, r.y, own, r.height)
        }
        let x = r.x - padding6
        let y = r.y - padding6
        let w = r.width + 2 * padding6
        let h = r.height + 2 * padding6
        let radius = info.radius || 0
        if (info.shape === "circle") {
            const side = Math.max(r.width, r.height) + 2 * padding6
            x = r.x + r.width / 2 - side / 2
            y = r.y + r.height / 2 - side / 2
            w = side
            h = side
            radius = side / 2
        } else if (info.shape === "stadium") {
            radius = h / 2
        } else {
            radius = Math.min(radius + padding6 / 2, Math.min(w, h) / 2)
        }
        holeX = x
        holeY = y
        holeWidth = w
        holeHeight = h
        holeRadius = radius
    }

    Connections {
        target: overlay.controller
        function onStepChanged() {
            overlay.reveal()
            overlay.place()
        }
    }

    // Layouts move controls without telling anyone: look again now and then.
    Timer {
        interval: 250
        repeat: true
        running: overlay.visible
        onTriggered: overlay.place()
    }

    Behavior on holeX { enabled: overlay.placed; NumberAnimation { duration: overlay.duration; easing.type: Easing.InOutCubic } }
    Behavior on holeY { enabled: overlay.placed; NumberAnimation { duration: overlay.duration; easing.type: Easing.InOutCubic } }
    Behavior on holeWidth { enabled: overlay.placed; NumberAnimation { duration: overlay.duration; easing.type: Easing.InOutCubic } }
    Behavior on holeHeight { enabled: overlay.placed; NumberAnimation { duration: overlay.duration; easing.type: Easing.InOutCubic } }
    Behavior on holeRadius { enabled: overlay.placed; NumberAnimation { duration: overlay.duration; easing.type: Easing.InOutCubic } }

    contentItem: Item {
        id: stage

        onWidthChanged: overlay.place()
        onHeightChanged: overlay.place()

        // Every pointer event stops here.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: function(wheel) { wheel.accepted = true }
        }

        Shape {
            id: scrim

            objectName: "guideScrim"
            anchors.fill: parent

            ShapePath {
                id: hole

                readonly property real l: overlay.holeX
                readonly property real t: overlay.holeY
                readonly property real r: overlay.holeX + overlay.holeWidth
                readonly property real b: overlay.holeY + overlay.holeHeight
                readonly property real rad: Math.max(0, Math.min(overlay.holeRadius, overlay.holeWidth / 2, overlay.holeHeight / 2))

                fillRule: ShapePath.OddEvenFill
                fillColor: Qt.rgba(Theme.scrim.r, Theme.scrim.g, Theme.scrim.b, 0.6)
                strokeWidth: -1
                strokeColor: "transparent"

                // The whole window...
                startX: 0
                startY: 0
                PathLine { x: stage.width; y: 0 }
                PathLine { x: stage.width; y: stage.height }
                PathLine { x: 0; y: stage.height }
                PathLine { x: 0; y: 0 }
                // ...less the control's outline.
                PathMove { x: hole.l + hole.rad; y: hole.t }
                PathLine { x: hole.r - hole.rad; y: hole.t }
                PathArc { x: hole.r; y: hole.t + hole.rad; radiusX: hole.rad; radiusY: hole.rad }
                PathLine { x: hole.r; y: hole.b - hole.rad }
                PathArc { x: hole.r - hole.rad; y: hole.b; radiusX: hole.rad; radiusY: hole.rad }
                PathLine { x: hole.l + hole.rad; y: hole.b }
                PathArc { x: hole.l; y: hole.b - hole.rad; radiusX: hole.rad; radiusY: hole.rad }
                PathLine { x: hole.l; y: hole.t + hole.rad }
                PathArc { x: hole.l + hole.rad; y: hole.t; radiusX: hole.rad; radiusY: hole.rad }
            }
        }

        // The spotlight's edge: the dimming alone hardly shows over the
        // dark scheme's dark surfaces. Light on the dimmed window in both
        // schemes (the primary of the dark one).
        Rectangle {
            objectName: "guideSpotlightEdge"
            x: hole.l - 3
            y: hole.t - 3
            width: overlay.holeWidth + 6
            height: overlay.holeHeight + 6
            radius: hole.rad + 3
            color: "transparent"
            border.width: 3
            border.color: Theme.dark ? Theme.primary : Theme.inversePrimary
        }

        Rectangle {
            id: bubble

            readonly property real margin: 16
            readonly property real gap: 12
            readonly property real below: overlay.holeY + overlay.holeHeight + gap
            readonly property real above: overlay.holeY - gap - height

            objectName: "guideBubble"
            width: Math.min(360, stage.width - 2 * margin)
            height: bubbleContent.implicitHeight + 32
            radius: 16
            color: Theme.surfaceContainerHigh
            border.width: 1
            border.color: Theme.outlineVariant
            // Aligned with the control's start, kept inside the window.
            x: Math.max(margin, Math.min(overlay.holeX, stage.width - margin - width))
            y: below + height <= stage.height - margin ? below
             : above >= margin ? above
             : Math.max(margin, stage.height - margin - height)

            Behavior on x { enabled: overlay.placed; NumberAnimation { duration: overlay.duration; easing.type: Easing.InOutCubic } }
            Behavior on y { enabled: overlay.placed; NumberAnimation { duration: overlay.duration; easing.type: Easing.InOutCubic } }

            ColumnLayout {
                id: bubbleContent

                anchors.fill: parent
                anchors.margins: 16
                spacing: 8

                Label {
                    objectName: "guideTitle"
                    Layout.fillWidth: true
                    text: (Texts.language && overlay.controller && overlay.controller.step.titleKey
                           ? Texts.text(overlay.controller.step.titleKey) : "")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurface
                    font.pixelSize: 16
                    font.weight: Font.Medium
                }
                Label {
                    objectName: "guideMessage"
                    Layout.fillWidth: true
                    text: (Texts.language && overlay.controller && overlay.controller.step.messageKey
                           ? Texts.text(overlay.controller.step.messageKey) : "")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 14
                    lineHeight: 1.15
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    spacing: 4

                    Item { Layout.fillWidth: true }
                    TextButton {
                        objectName: "guideSkip"
                        visible: !overlay.lastStep
                        text: (Texts.language ? Texts.text("guideSkip") : "")
                        onClicked: overlay.controller.dismiss()
                    }
                    TextButton {
                        objectName: "guideBack"
                        visible: !overlay.firstStep
                        text: (Texts.language ? Texts.text("guideBack") : "")
                        onClicked: overlay.controller.previous()
                    }
                    FilledButton {
                        objectName: "guideNext"
                        visible: !overlay.lastStep
                        text: (Texts.language ? Texts.text("guideNext") : "")
                        onClicked: overlay.controller.next()
                    }
                    FilledButton {
                        objectName: "guideDone"
                        visible: overlay.lastStep
                        text: (Texts.language ? Texts.text("guideDone") : "")
                        onClicked: overlay.controller.next()
                    }
                }
            }
        }
    }
}
