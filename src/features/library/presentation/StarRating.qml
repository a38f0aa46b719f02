import QtQuick
import QtQuick.Controls.impl
import Korvel

// Five stars for a rating in half stars (1..10). A tap picks the value under
// the pointer: the start half of a star gives the odd value, the end half
// the even one. A drag moves the shown value and sends it once, when it
// ends; a cancelled drag sends nothing. With the keyboard focus, the arrow
// towards the end side raises the value by a half star, the other lowers it.
Item {
    id: root

    // 0 for none.
    property int value: 0
    property int size: 40
    property bool rightToLeft: Qt.application.layoutDirection === Qt.RightToLeft

    // A value was picked.
    signal changed(int value)

    // The value under the pointer while a drag runs; 0 otherwise.
    property int dragValue: 0
    // The value the keys sent last, until `value` comes back with it: keys
    // held down step on from what shows, not from a value still being
    // saved. Should it never come back (the save failed), the given value
    // shows again after a while.
    property int keyValue: 0
    readonly property int shownValue: dragValue > 0 ? dragValue : keyValue > 0 ? keyValue : value

    onValueChanged: {
        if (value === keyValue)
            keyValue = 0
    }
    Timer {
        id: keyValueExpiry
        interval: 3000
        onTriggered: root.keyValue = 0
    }

    function valueAt(x) {
        const position = rightToLeft ? width - x : x
        return Math.max(1, Math.min(10, Math.ceil(position / (size / 2))))
    }

    implicitWidth: size * 5
    implicitHeight: size

    function step(by) {
        const from = root.shownValue
        const next = Math.max(1, Math.min(10, from + by))
        if (next === from)
            return
        root.keyValue = next === root.value ? 0 : next
        keyValueExpiry.restart()
        root.changed(next)
    }

    activeFocusOnTab: true
    Keys.onRightPressed: step(rightToLeft ? -1 : 1)
    Keys.onLeftPressed: step(rightToLeft ? 1 : -1)
    Keys.onUpPressed: step(1)
    Keys.onDownPressed: step(-1)

    FocusRing {
        objectName: "ratingFocusRing"
        innerRadius: 8
        shown: root.activeFocus
    }

    Accessible.role: Accessible.Slider
    Accessible.name: Texts.text("ratingTitle")
    Accessible.description: (Texts.language, MediaLabels.ratingLabel(root.value))
    Accessible.onIncreaseAction: {
        if (root.value < 10)
            root.changed(Math.min(10, root.value + 1))
    }
    Accessible.onDecreaseAction: {
        if (root.value > 1)
            root.changed(root.value - 1)
    }

    Row {
        anchors.fill: parent
        layoutDirection: root.rightToLeft ? Qt.RightToLeft : Qt.LeftToRight
        LayoutMirroring.enabled: false

        Repeater {
            model: 5

            Item {
                id: star
                objectName: "star" + (index + 1)
                // 2: full, 1: half, 0: empty.
                readonly property int fill: root.shownValue >= 2 * (index + 1) ? 2
                    : root.shownValue === 2 * (index + 1) - 1 ? 1 : 0
                width: root.size
                height: root.size

                IconImage {
                    anchors.fill: parent
                    sourceSize: Qt.size(root.size, root.size)
                    source: TitleSymbols.url("star")
                    color: star.fill === 2 ? Theme.ratingStar : Theme.outline
                }

                // The start half in amber for a half star.
                Item {
                    visible: star.fill === 1
                    width: root.size / 2
                    height: root.size
                    x: root.rightToLeft ? root.size / 2 : 0
                    clip: true

                    IconImage {
                        x: root.rightToLeft ? -root.size / 2 : 0
                        width: root.size
                        height: root.size
                        sourceSize: Qt.size(root.size, root.size)
                        source: TitleSymbols.url("star")
                        color: Theme.ratingStar
                    }
                }
            }
        }
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    TapHandler {
        onTapped: function(eventPoint) {
            root.dragValue = 0
            root.keyValue = 0
            root.changed(root.valueAt(eventPoint.position.x))
        }
    }

    DragHandler {
        id: drag
        target: null
        yAxis.enabled: false
        property bool cancelled: false

        onActiveChanged: {
            if (active) {
                cancelled = false
                root.keyValue = 0
                root.dragValue = root.valueAt(centroid.position.x)
                return
            }
            const picked = root.dragValue
            root.dragValue = 0
            if (!cancelled && picked > 0)
                root.changed(picked)
        }
        onCentroidChanged: {
            if (active)
                root.dragValue = root.valueAt(centroid.position.x)
        }
        onCanceled: {
            cancelled = true
            root.dragValue = 0
        }
    }
}
