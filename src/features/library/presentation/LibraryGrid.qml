import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Korvel

// Titles as cover tiles, at most 180 px wide with 12 px between them. A tap
// selects a tile and shows its progress over the cover; a second tap clears
// the selection.
//
// Keyboard: Tab brings the focus to a tile (the one it last had, else the
// first in view), marked with a ring; the arrows move it, Enter opens the
// title, Space shows or hides its overlay, Escape hides it, and, when the
// grid has the library (`bloc`), Delete asks to remove the title.
GridView {
    id: root

    // A MediaItemList from the screen.
    property var items
    // The screen's MediaListsCubit.
    property QtObject lists
    // The screen's LibraryBloc; without it Delete does nothing.
    property QtObject bloc
    // The removal question on show, if any.
    property QtObject confirmation: null

    // The id of the selected tile; empty for none.
    property string selectedId: ""

    readonly property int gap: 12
    readonly property int columns: Math.max(1, Math.ceil(width / 192))
    readonly property real tileWidth: (width - gap * (columns - 1)) / columns
    readonly property real tileHeight: tileWidth * 1.5
    readonly property alias titles: titleModel

    signal detailsRequested(string id)

    function openCurrent() {
        if (currentItem)
            detailsRequested(currentItem.itemId)
    }

    function removeCurrent() {
        if (!currentItem || !bloc || confirmation)
            return
        const id = currentItem.itemId
        const place = currentIndex
        confirmation = dialogs.confirmRemoveFromLibrary(currentItem.model.title, function(yes) {
            root.confirmation = null
            if (yes)
                titleModel.removeFromLibrary(id)
            root.focusTile(place)
        })
    }

    function focusTile(place) {
        remembered = place
        forceActiveFocus(Qt.OtherFocusReason)
    }

    // The tile that had the focus while the focus is elsewhere; tiles keep
    // no current index then, so the view never scrolls after a moved title.
    property int remembered: -1

    activeFocusOnTab: true
    keyNavigationEnabled: true
    currentIndex: -1
    onActiveFocusChanged: {
        if (activeFocus) {
            if (count === 0)
                return
            const place = remembered >= 0 ? Math.min(remembered, count - 1) : indexAt(contentX + 1, contentY + 1)
            currentIndex = place >= 0 ? place : 0
            positionViewAtIndex(currentIndex, GridView.Contain)
        } else {
            remembered = currentIndex
            currentIndex = -1
        }
    }
    Keys.onReturnPressed: openCurrent()
    Keys.onEnterPressed: openCurrent()
    Keys.onSpacePressed: {
        if (currentItem)
            currentItem.tile.tap()
    }
    Keys.onEscapePressed: function(event) {
        event.accepted = selectedId !== ""
        selectedId = ""
    }
    // An open overlay takes Escape before the screen's back key does.
    Keys.onShortcutOverride: function(event) {
        event.accepted = event.key === Qt.Key_Escape && selectedId !== ""
    }
    Keys.onDeletePressed: removeCurrent()

    TitleDialogs {
        id: dialogs
    }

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
        bloc: root.bloc
    }

    delegate: Item {
        id: cell
        required property var model
        readonly property string itemId: model.itemId
        readonly property alias tile: tile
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
            // The overlay shows the title; the placeholder's would show
            // through it.
            placeholderCovered: tile.selected
            placeholderIcon: TitleSymbols.url(tile.model.isSeries ? "series" : "movie")
        }

        TapHandler {
            onTapped: tile.tap()
        }

        FocusRing {
            objectName: "tileFocusRing"
            anchors.margins: 3
            innerRadius: 9
            shown: cell.GridView.isCurrentItem && root.activeFocus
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
                color: Theme.favorites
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
                        objectName: "overlayTitle"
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

                    FilledButton {
                        objectName: "overlayDetails"
                        Layout.alignment: Qt.AlignHCenter
                        Layout.maximumWidth: parent.width
                        Layout.topMargin: 8
                        tonal: true
                        compact: true
                        symbol: TitleSymbols.url("info")
                        text: Texts.text("actionDetails")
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
                    icon.color: tile.model.favorite ? Theme.favorites : "white"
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
