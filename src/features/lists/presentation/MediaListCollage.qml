import QtQuick
import Korvel

// The covers of a list's first four titles on the highest surface colour:
// none shows the list's icon; one fills the area; two side by side; three as
// one on the left and two stacked on the right; four in two rows of two. A
// 2 px gap lies between neighbours.
Rectangle {
    id: root

    // [{uri, isSeries}], at most four are shown.
    property var covers: []
    property bool isFavorites: false
    property string emoji: ""

    readonly property int count: Math.min(4, covers ? covers.length : 0)
    readonly property real gap: 2
    readonly property real halfWidth: (width - gap) / 2
    readonly property real halfHeight: (height - gap) / 2

    color: Theme.surfaceContainerHighest
    clip: true

    MediaListIcon {
        anchors.centerIn: parent
        visible: root.count === 0
        size: 48
        isFavorites: root.isFavorites
        emoji: root.emoji
    }

    Repeater {
        model: root.count

        // A cover cut to its cell, without rounding.
        Item {
            id: cell
            required property int index
            readonly property var cover: root.covers[index]
            readonly property rect frame: {
                const w = root.width, h = root.height, hw = root.halfWidth, hh = root.halfHeight, g = root.gap
                switch (root.count) {
                case 1:
                    return Qt.rect(0, 0, w, h)
                case 2:
                    return Qt.rect(index * (hw + g), 0, hw, h)
                case 3:
                    return index === 0 ? Qt.rect(0, 0, hw, h) : Qt.rect(hw + g, (index - 1) * (hh + g), hw, hh)
                default:
                    return Qt.rect((index % 2) * (hw + g), Math.floor(index / 2) * (hh + g), hw, hh)
                }
            }
            x: frame.x
            y: frame.y
            width: frame.width
            height: frame.height
            clip: true

            // The 2:3 cover covering its cell, cropped to it.
            CoverImage {
                readonly property real coverWidth: Math.max(cell.width, cell.height * 2 / 3)
                anchors.centerIn: parent
                width: coverWidth
                height: coverWidth * 1.5
                uri: cell.cover ? cell.cover.uri : ""
                placeholderIcon: TitleSymbols.url(cell.cover && cell.cover.isSeries ? "series" : "movie")
            }
        }
    }
}
