import QtQuick
import Korvel

// A loading placeholder: a light sweep travels across the box every 1400 ms,
// from one box width left of it to one box width right. With reduced motion
// the sweep stands still (at the start: the plain base colour), and so it
// does while hidden or under a modal dialog, where nobody sees it.
Rectangle {
    id: root

    // The sweep's progress, 0 to 1.
    property real progress: 0
    readonly property bool animating: sweep.running

    // The colours change with the theme only; each frame moves the stops.
    readonly property color baseColor: Theme.surfaceContainerHighest
    readonly property color highlightColor: Qt.tint(baseColor, Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.08))

    // The gradient base, highlight, base at 0.3, 0.5, 0.7, shifted by the
    // box width times (2 progress - 1); outside its stops it keeps the base.
    readonly property real shift: 2 * progress - 1

    color: baseColor
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0.3 + root.shift; color: root.baseColor }
        GradientStop { position: 0.5 + root.shift; color: root.highlightColor }
        GradientStop { position: 0.7 + root.shift; color: root.baseColor }
    }

    NumberAnimation on progress {
        id: sweep
        from: 0
        to: 1
        duration: 1400
        loops: Animation.Infinite
        running: root.visible && !SystemAppearance.reducedMotion && !cover.covered
    }

    ModalCover {
        id: cover
        item: root
    }
}
