import QtQuick

// The product logo, `size` by `size`, over a soft shadow of a rounded square.
Item {
    id: root

    property real size: 104

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size

    Accessible.role: Accessible.Graphic
    Accessible.name: "Korvel"

    // One shadow (0xFF8E1728 at 35 %, 0.06 size down, blur radius 0.2 size),
    // built from nested rounded squares whose combined alpha follows a
    // Gaussian fall-off across the blurred edge.
    Item {
        id: shadow
        anchors.fill: parent
        anchors.topMargin: root.size * 0.06
        anchors.bottomMargin: -root.size * 0.06

        readonly property int layers: 10
        readonly property real blur: root.size * 0.2
        readonly property real sigma: blur * 0.57735 + 0.5
        readonly property real peak: 0.35

        // Alpha the shadow should have at `d` pixels outside the square.
        function coverage(d) {
            // Error function approximation (Abramowitz-Stegun 7.1.26).
            const x = d / (sigma * Math.SQRT2)
            const t = 1 / (1 + 0.3275911 * Math.abs(x))
            const y = 1 - (((((1.061405429 * t - 1.453152027) * t) + 1.421413741) * t - 0.284496736) * t + 0.254829592) * t * Math.exp(-x * x)
            const erf = x >= 0 ? y : -y
            return peak * 0.5 * (1 - erf)
        }
        function spreadOf(i) { return -2 * sigma + 4 * sigma * (i + 0.5) / layers }
        // Each layer's own opacity, so that the layers covering a point
        // composite to coverage() there.
        function opacityOf(i) {
            const here = coverage(spreadOf(i))
            const outside = i + 1 < layers ? coverage(spreadOf(i + 1)) : 0
            return 1 - (1 - here) / (1 - outside)
        }

        Repeater {
            model: shadow.layers
            Rectangle {
                required property int index
                readonly property real spread: shadow.spreadOf(index)
                x: -spread
                y: -spread
                width: shadow.width + 2 * spread
                height: shadow.height + 2 * spread
                radius: Math.max(0, root.size * 0.22 + spread)
                color: Qt.rgba(0x8e / 255, 0x17 / 255, 0x28 / 255, shadow.opacityOf(index))
            }
        }
    }

    Image {
        anchors.fill: parent
        source: "qrc:/korvel/assets/branding/logo.svg"
        sourceSize: Qt.size(root.size, root.size)
        fillMode: Image.PreserveAspectFit
        smooth: true
    }
}
