import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Korvel

// Titles as cover tiles, at most 180 px wide with 12 px between them. A tap
// selects a tile and shows its progress over the cover; a second tap clears
// the selection.
GridView {
    id: root

    // A MediaItemList from the screen.
    property var items
    // The screen's MediaListsCubit.
    property QtObject lists

    // The id of the selected tile; empty for none.
    property string selectedId: ""

    readonly property int gap: 12
    readonly property int columns: Math.max(1, Math.ceil(width / 192))
    readonly property real tileWidth: (width - gap * (columns - 1)) / columns
    readonly property real tileHeight: tileWidth * 1.5
    readonly property alias titles: titleModel

    signal detailsRequested(string id)

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    // Tiles scrolled out are kept and handed the next title instead of being
    // built anew; building a tile costs more than a frame allows.
    reuseItems: true
    // GridView fits floor(width / cellWidth) columns, so the cells split
    // the width evenly (a hair less, against rounding) and each tile sits in
    // its cell so that the gaps between tiles are exactly `gap`.
    cellWidth: width / columns - 0.001
    cellHeight: tileHeight + gap

    model: MediaItemListModel {
        id: titleModel
        items: root.items
        lists: root.lists
    }

    delegate: Item {
        id: cell
        required property var model
        width: root.cellWidth
        height: root.cellHeight

    Item {
        id: tile
        objectName: "tile_" + model.itemId

        readonly property var model: cell.model
        readonly property string itemId: model.itemId
        readonly property bool selected: root.selectedId === itemId
        readonly property int column: Math.round(cell.x / root.cellWidth)

        x: column * root.gap / root.columns
        width: root.tileWidth
        height: root.tileHeight

        Accessible.role: Accessible.Button
        Accessible.name: model.title
        Accessible.checkable: true
        Accessible.checked: selected
        Accessible.onPressAction: tap()

        function tap() {
            root.selectedId = selected ? "" : itemId
        }

        CoverImage {
            anchors.fill: parent
            uri: tile.model.cover
            radius: 12
            label: tile.model.title
            placeholderIcon: TitleSymbols.url(tile.model.isSeries ? "series" : "movie")
        }

        TapHandler {
            onTapped: tile.tap()
        }

        // The favourite mark, hidden while the overlay shows.
        Rectangle {
            objectName: "favoriteBadge"
            visible: !tile.selected && tile.model.favorite
            anchors.top: parent.top
            anchors.topMargin: 6
            anchors.right: root.effectiveLayoutDirection === Qt.RightToLeft ? undefined : parent.right
            anchors.left: root.effectiveLayoutDirection === Qt.RightToLeft ? parent.left : undefined
            anchors.rightMargin: 6
            anchors.leftMargin: 6
            width: 24
            height: 24
            radius: 12
            color: Qt.rgba(0, 0, 0, 0.55)
            Accessible.role: Accessible.Graphic
            Accessible.name: Texts.text("listsFavorites")

            IconImage {
                anchors.centerIn: parent
                width: 14
                height: 14
                sourceSize: Qt.size(14, 14)
                source: TitleSymbols.url("heart")
                color: "#e5394f"
            }
        }

        Loader {
            id: overlayLoader
            anchors.fill: parent
            active: tile.selected || opacity > 0
            opacity: tile.selected ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 180 } }

            sourceComponent: Rectangle {
                objectName: "selectionOverlay"
                radius: 12
                color: Qt.rgba(0, 0, 0, 0.72)

                ColumnLayout {
                    anchors.centerIn: parent
                    width: parent.width - 24
                    spacing: 4

                    Text {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: tile.model.title
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 14
                        font.weight: Font.Medium
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }

                    Text {
                        objectName: "overlayLastWatched"
                        Layout.fillWidth: true
                        visible: tile.model.hasProgress
                        horizontalAlignment: Text.AlignHCenter
                        text: Texts.text("lastWatched")
                        textFormat: Text.PlainText
                        color: "#ddffffff"
                        font.pixelSize: 11
                        elide: Text.ElideRight
                    }

                    Text {
                        objectName: "overlayStatus"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: tile.model.statusLine
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 20
                        font.weight: Font.DemiBold
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 12
                    }

                    Text {
                        objectName: "overlayWatchedOn"
                        Layout.fillWidth: true
                        visible: text !== ""
                        horizontalAlignment: Text.AlignHCenter
                        text: tile.model.watchedOnShort
                        textFormat: Text.PlainText
                        color: "#ddffffff"
                        font.pixelSize: 11
                        elide: Text.ElideRight
                    }

                    Button {
                        objectName: "overlayDetails"
                        Layout.alignment: Qt.AlignHCenter
                        Layout.maximumWidth: parent.width
                        Layout.topMargin: 8
                        text: Texts.text("actionDetails")
                        icon.source: TitleSymbols.url("info")
                        icon.width: 18
                        icon.height: 18
                        onClicked: root.detailsRequested(tile.itemId)
                    }
                }

                ToolButton {
                    objectName: "overlayFavorite"
                    anchors.top: parent.top
                    anchors.right: parent.right
                    width: 36
                    height: 36
                    icon.source: TitleSymbols.url(tile.model.favorite ? "heart" : "heartOutline")
                    icon.color: "white"
                    icon.width: 20
                    icon.height: 20
                    display: AbstractButton.IconOnly
                    text: Texts.text(tile.model.favorite ? "favoriteRemove" : "favoriteAdd")
                    onClicked: titleModel.toggleFavorite(tile.itemId)
                }
            }
        }
    }
    }
}
