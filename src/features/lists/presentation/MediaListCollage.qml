import QtQuick
import Korvel

// The covers of a list's first four titles on the highest surface colour:
// none shows the list's icon; one fills the area; two side by side; three as
// one on the left and two stacked on the right; four in two rows of two. A
// 2 px gap lies between neighbours.
//
// Cells and covers lie on whole pixels (the first of two neighbours takes an
// odd pixel) and each cover is decoded at the size it is drawn, so a
// scrolling overview copies covers rather than scaling them. The four cells
// always exist and are handed other covers when the collage shows another
// list.
Rectangle {
    id: root

    // [{uri, isSeries}], at most four are shown.
    property var covers: []
    property bool isFavorites: false
    property string emoji: ""

    readonly property int count: Math.min(4, covers ? covers.length : 0)
    readonly property int gap: 2
    readonly property int pixelWidth: Math.floor(width)
    readonly property int pixelHeight: Math.floor(height)
    readonly property int firstWidth: Math.ceil((pixelWidth - gap) / 2)
    readonly property int secondWidth: Math.max(0, pixelWidth - gap - firstWidth)
    readonly property int firstHeight: Math.ceil((pixelHeight - gap) / 2)
    readonly property int secondHeight: Math.max(0, pixelHeight - gap - firstHeight)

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
        model: 4

        // A cover cut to its cell, without rounding.
        Item {
            id: cell
            required property int index
            readonly property var cover: index < root.count ? root.covers[index] : null
            readonly property rect frame: {
                const w = root.pixelWidth, h = root.pixelHeight, g = root.gap
                const fw = root.firstWidth, sw = root.secondWidth, fh = root.firstHeight, sh = root.secondHeight
                switch (root.count) {
                case 1:
                    return Qt.rect(0, 0, w, h)
                case 2:
                    return index === 0 ? Qt.rect(0, 0, fw, h) : Qt.rect(fw + g, 0, sw, h)
                case 3:
                    return index === 0 ? Qt.rect(0, 0, fw, h)
                        : Qt.rect(fw + g, index === 1 ? 0 : fh + g, sw, index === 1 ? fh : sh)
                default:
                    return Qt.rect(index % 2 ? fw + g : 0, index < 2 ? 0 : fh + g, index % 2 ? sw : fw,
                                   index < 2 ? fh : sh)
                }
            }
            visible: index < root.count
            x: frame.x
            y: frame.y
            width: frame.width
            height: frame.height
            clip: true

            // The 2:3 cover covering its cell, cropped to it.
            CoverImage {
                readonly property int coverWidth: Math.max(cell.width, Math.ceil(cell.height * 2 / 3))
                x: Math.floor((cell.width - width) / 2)
                y: Math.floor((cell.height - height) / 2)
                width: coverWidth
                height: Math.max(cell.height, Math.round(coverWidth * 1.5))
                fill: true
                uri: cell.cover ? cell.cover.uri : ""
                placeholderIcon: TitleSymbols.url(cell.cover && cell.cover.isSeries ? "series" : "movie")
            }
        }
    }
}
