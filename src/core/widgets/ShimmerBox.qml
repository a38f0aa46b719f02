import QtQuick
import Korvel

// A loading placeholder: a light sweep travels across the box every 1400 ms,
// from one box width left of it to one box width right. With reduced motion
// the sweep stands still (at the start: the plain base colour).
Rectangle {
    id: root

    // The sweep's progress, 0 to 1.
    property real progress: 0
    readonly property bool animating: sweep.running

    readonly property color baseColor: Theme.surfaceContainerHighest
    readonly property color highlightColor: Qt.tint(baseColor, Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.08))

    // The gradient base, highlight, base at 0.3, 0.5, 0.7, shifted by the
    // box width times (2 progress - 1); stops are clamped to the box, with
    // the colour the shifted gradient has there.
    readonly property real shift: 2 * progress - 1

    function colourAt(x) {
        const p1 = 0.3 + shift, p2 = 0.5 + shift, p3 = 0.7 + shift
        let f = 0
        if (x > p1 && x < p2)
            f = (x - p1) / (p2 - p1)
        else if (x >= p2 && x < p3)
            f = 1 - (x - p2) / (p3 - p2)
        return Qt.rgba(baseColor.r + (highlightColor.r - baseColor.r) * f,
                       baseColor.g + (highlightColor.g - baseColor.g) * f,
                       baseColor.b + (highlightColor.b - baseColor.b) * f,
                       baseColor.a + (highlightColor.a - baseColor.a) * f)
    }
    function clamped(x) { return Math.max(0, Math.min(1, x)) }

    color: baseColor
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: root.colourAt(0) }
        GradientStop { position: root.clamped(0.3 + root.shift); color: root.colourAt(root.clamped(0.3 + root.shift)) }
        GradientStop { position: root.clamped(0.5 + root.shift); color: root.colourAt(root.clamped(0.5 + root.shift)) }
        GradientStop { position: root.clamped(0.7 + root.shift); color: root.colourAt(root.clamped(0.7 + root.shift)) }
        GradientStop { position: 1; color: root.colourAt(1) }
    }

    NumberAnimation on progress {
        id: sweep
        from: 0
        to: 1
        duration: 1400
        loops: Animation.Infinite
        running: root.visible && !SystemAppearance.reducedMotion
    }
}
