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
// first in view), marked with a ring; the arrows move it (Left and Right on
// to the next or previous row), Page Up and Page Down by a screen of rows,
// Home and End to the first and the last title. Enter opens the title, Space
// shows or hides its overlay, Escape hides it, and, when the grid has the
// library (`bloc`), Delete asks to remove the title. An overlay on show moves
// with the focus, and a tapped tile becomes the focused one: what Delete
// names is always the title whose overlay shows.
//
// The grid is a list of rows, each holding the tiles of one line: a ListView
// hands the rows it scrolls past, with their tiles, to the titles coming
// into view, where a GridView would build every tile anew.
ListView {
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
    // The position of the tile with the keyboard focus; -1 while the grid
    // has no focus.
    property int currentTile: -1

    readonly property int gap: 12
    readonly property int columns: Math.max(1, Math.ceil(width / 192))
    // A tile's share of the width; tiles are drawn on whole pixels (below).
    // Never below nothing: the grid is made before its panel has a width
    // (less than nothing inside the panel's margins), and rows of a negative
    // height left the view's origin far above its first row.
    readonly property real tileWidth: Math.max(0, (width - gap * (columns - 1)) / columns)
    readonly property real tileHeight: tileWidth * 1.5
    readonly property alias titles: titleModel
    readonly property int titleCount: titleModel.count
    readonly property bool rightToLeft: effectiveLayoutDirection === Qt.RightToLeft

    // Covers are drawn unscaled at whole-pixel positions: the whole pixels
    // left for tiles are split so that the first `wideColumns` tiles of a
    // row are one pixel wider than the rest, every gap stays `gap` and the
    // last column ends at the edge.
    readonly property int pixelWidth: Math.max(0, Math.floor(width))
    readonly property int narrowWidth: Math.max(1, Math.floor((pixelWidth - gap * (columns - 1)) / columns))
    readonly property int wideColumns: Math.max(0, pixelWidth - gap * (columns - 1) - narrowWidth * columns)
    readonly property int pixelTileHeight: Math.round(tileHeight)
    readonly property int rowHeight: pixelTileHeight + gap

    function tileWidthAt(column) {
        return narrowWidth + (column < wideColumns ? 1 : 0)
    }
    function tileX(column) {
        const start = column * (narrowWidth + gap) + Math.min(column, wideColumns)
        return rightToLeft ? pixelWidth - start - tileWidthAt(column) : start
    }

    // The tile sizes the covers are decoded at. They follow the tiles once
    // these stop changing, so a window being resized does not have every
    // cover decoded again at each step (the covers are scaled meanwhile).
    property int decodeNarrowWidth: 0
    property int decodeWideColumns: 0
    property int decodeHeight: 0
    function decodeWidthAt(column) {
        return decodeNarrowWidth + (column < decodeWideColumns ? 1 : 0)
    }
    function settleDecodeSizes() {
        decodeNarrowWidth = narrowWidth
        decodeWideColumns = wideColumns
        decodeHeight = pixelTileHeight
    }
    function tileSizesChanged() {
        // No cover is loaded yet: at once.
        if (decodeHeight <= 0 || width <= 0)
            settleDecodeSizes()
        else
            decodeSettle.restart()
    }
    Timer {
        id: decodeSettle
        interval: 150
        onTriggered: root.settleDecodeSizes()
    }
    onNarrowWidthChanged: tileSizesChanged()
    onWideColumnsChanged: tileSizesChanged()
    onPixelTileHeightChanged: tileSizesChanged()


    signal detailsRequested(string id)

    // The tile item of the title at `position`, while its row is built.
    function tileItem(position) {
        if (position < 0 || position >= titleCount)
            return null
        const row = itemAtIndex(Math.floor(position / columns))
        return row ? row.tileAt(position % columns) : null
    }

    function currentId() {
        return currentTile >= 0 ? rowModel.tile(currentTile).itemId || "" : ""
    }

    function openCurrent() {
        const id = currentId()
        if (id !== "")
            detailsRequested(id)
    }

    function toggleSelection(id) {
        select(selectedId === id ? "" : id)
    }

    // Selects the tile of `id` (none for ""), fading the overlays.
    function select(id) {
        selectionFading = true
        fadeEnd.restart()
        selectedId = id
    }

    // The overlays fade only after a change of selection: a row handed to
    // new titles shows theirs at once.
    property bool selectionFading: false
    Timer {
        id: fadeEnd
        interval: 200
        onTriggered: root.selectionFading = false
    }

    function removeCurrent() {
        const title = currentTile >= 0 ? rowModel.tile(currentTile) : null
        if (!title || !title.itemId || !bloc || confirmation)
            return
        const id = title.itemId
        const place = currentTile
        confirmation = dialogs.confirmRemoveFromLibrary(title.title, function(yes) {
            root.confirmation = null
            if (yes)
                titleModel.removeFromLibrary(id)
            root.focusTile(place)
        })
    }

    function focusTile(place) {
        remembered = place
        rememberedId = ""
        forceActiveFocus(Qt.OtherFocusReason)
    }

    // Room at the bottom of the view that the focused tile is kept out of:
    // the screen's floating button lies over it.
    property real keyboardClearance: 0

    // Makes the tile at `position` the current one and scrolls it into view,
    // clear of `keyboardClearance`.
    function showTile(position) {
        const row = Math.floor(position / columns)
        positionViewAtIndex(row, ListView.Contain)
        const item = itemAtIndex(row)
        if (item && keyboardClearance > 0) {
            const bottom = item.y + pixelTileHeight
            const last = originY + contentHeight + bottomMargin - height
            if (bottom > contentY + height - keyboardClearance)
                contentY = Math.min(last, bottom - height + keyboardClearance)
        }
        currentTile = position
    }

    // The keyboard moves to the tile at `position`; an overlay on show goes
    // with it.
    function moveTo(position) {
        showTile(position)
        if (selectedId !== "") {
            const id = currentId()
            if (id !== "" && id !== selectedId)
                select(id)
        }
    }

    // Rows that fill the view, at least one.
    readonly property int rowsPerPage: Math.max(1, Math.floor(height / Math.max(1, rowHeight)))

    // The tile the arrow `key` leads to from the current one; -1 for none.
    function tileTowards(key) {
        const at = currentTile
        const last = titleCount - 1
        const forward = rightToLeft ? Qt.Key_Left : Qt.Key_Right
        const backward = rightToLeft ? Qt.Key_Right : Qt.Key_Left
        if (at < 0 || last < 0)
            return -1
        if (key === forward)
            return at < last ? at + 1 : -1
        if (key === backward)
            return at > 0 ? at - 1 : -1
        if (key === Qt.Key_Up)
            return at >= columns ? at - columns : -1
        if (key === Qt.Key_Down) {
            // From above a short last row, to its last tile.
            const row = Math.floor(at / columns)
            return row < Math.floor(last / columns) ? Math.min(at + columns, last) : -1
        }
        if (key === Qt.Key_Home)
            return at > 0 ? 0 : -1
        if (key === Qt.Key_End)
            return at < last ? last : -1
        // A page of rows up or down in the same column, as far as there are
        // rows; onto a short last row, its last tile.
        const row = Math.floor(at / columns)
        const lastRow = Math.floor(last / columns)
        if (key === Qt.Key_PageUp)
            return row > 0 ? Math.max(0, row - rowsPerPage) * columns + at % columns : -1
        if (key === Qt.Key_PageDown)
            return row < lastRow ? Math.min(Math.min(lastRow, row + rowsPerPage) * columns + at % columns, last) : -1
        return -1
    }

    // The tile that had the focus while the focus is elsewhere, and its
    // title: the focus comes back to that title wherever it moved meanwhile,
    // to its place when it is gone.
    property int remembered: -1
    property string rememberedId: ""

    activeFocusOnTab: true
    // The rows' own current item stays unset: the grid keeps its current
    // tile itself, and the view never scrolls after a moved title.
    keyNavigationEnabled: false
    highlightFollowsCurrentItem: false
    currentIndex: -1
    onActiveFocusChanged: {
        if (activeFocus) {
            if (titleCount === 0)
                return
            const row = indexAt(contentX + 1, contentY + 1)
            const moved = rememberedId !== "" ? titleModel.indexOf(rememberedId) : -1
            const place = moved >= 0 ? moved
                        : remembered >= 0 ? Math.min(remembered, titleCount - 1) : Math.max(0, row) * columns
            showTile(Math.min(place, titleCount - 1))
        } else {
            remembered = currentTile
            rememberedId = currentId()
            currentTile = -1
        }
    }
    onTitleCountChanged: {
        if (currentTile >= titleCount)
            currentTile = titleCount - 1
    }
    Keys.onPressed: function(event) {
        const moves = [Qt.Key_Left, Qt.Key_Right, Qt.Key_Up, Qt.Key_Down, Qt.Key_Home, Qt.Key_End,
                       Qt.Key_PageUp, Qt.Key_PageDown]
        if (moves.indexOf(event.key) < 0)
            return
        const next = tileTowards(event.key)
        event.accepted = next >= 0
        if (next >= 0)
            moveTo(next)
    }
    Keys.onReturnPressed: openCurrent()
    Keys.onEnterPressed: openCurrent()
    Keys.onSpacePressed: {
        const id = currentId()
        if (id !== "")
            toggleSelection(id)
    }
    Keys.onEscapePressed: function(event) {
        event.accepted = selectedId !== ""
        if (event.accepted)
            select("")
    }
    // An open overlay takes Escape before the screen's back key does.
    Keys.onShortcutOverride: function(event) {
        event.accepted = event.key === Qt.Key_Escape && selectedId !== ""
    }
    Keys.onDeletePressed: removeCurrent()

    TitleDialogs {
        id: dialogs
    }

    // A new width keeps the title at the top of the view at the top, though
    // the rows now hold more or fewer titles; a view at its first row stays
    // at its start (with the space above the first row).
    property int topTitle: 0
    property int shownColumns: 1
    property int shownRowHeight: 1
    property bool relayoutPending: false
    function noteTopTitle() {
        if (relayoutPending)
            return
        const row = Math.floor(Math.max(0, contentY - originY) / Math.max(1, shownRowHeight))
        topTitle = row * shownColumns
    }
    function relayout() {
        relayoutPending = false
        const keep = topTitle
        shownColumns = columns
        shownRowHeight = rowHeight
        if (count > 0) {
            if (keep > 0)
                positionViewAtIndex(Math.min(count - 1, Math.floor(keep / columns)), ListView.Beginning)
            else
                contentY = originY - topMargin
        }
        noteTopTitle()
    }
    function keepTopTitle() {
        if (relayoutPending)
            return
        relayoutPending = true
        Qt.callLater(relayout)
    }
    onContentYChanged: noteTopTitle()
    onColumnsChanged: keepTopTitle()
    onRowHeightChanged: keepTopTitle()
    Component.onCompleted: {
        shownColumns = columns
        shownRowHeight = rowHeight
        if (width > 0)
            settleDecodeSizes()
    }

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    // Rows stay on whole pixels, so covers are copied rather than filtered.
    pixelAligned: true
    // Rows scrolled out are kept and handed the next titles instead of being
    // built anew; building a tile costs more than a frame allows.
    reuseItems: true

    MediaItemListModel {
        id: titleModel
        items: root.items
        lists: root.lists
        bloc: root.bloc
    }

    model: GridRowModel {
        id: rowModel
        source: titleModel
        columns: root.columns
        roles: ["itemId", "title", "cover", "isSeries", "favorite", "hasProgress", "statusLine", "watchedOnShort"]
    }

    // What a tile past the last title shows (nothing: it is hidden).
    readonly property var noTitle: ({itemId: "", title: "", cover: "", isSeries: false, favorite: false,
                                      hasProgress: false, statusLine: "", watchedOnShort: ""})

    delegate: Item {
        id: row
        required property var model
        // Read once for all the row's tiles.
        readonly property var entries: model.tiles
        width: root.width
        height: root.rowHeight

        function tileAt(column) {
            return tiles.itemAt(column)
        }

        Repeater {
            id: tiles
            model: root.columns

            delegate: Item {
                id: tile
                required property int index
                readonly property var entry: row.entries[index] || root.noTitle
                readonly property int position: row.model.first + index
                readonly property string itemId: entry.itemId
                readonly property bool selected: root.selectedId !== "" && root.selectedId === itemId
                objectName: "tile_" + itemId

                visible: itemId !== ""
                x: root.tileX(index)
                width: root.tileWidthAt(index)
                height: root.pixelTileHeight

                Accessible.role: Accessible.Button
                Accessible.name: entry.title
                Accessible.checkable: true
                Accessible.checked: selected
                Accessible.onPressAction: tap()

                // The tapped tile is the keyboard's too.
                function tap() {
                    if (root.activeFocus)
                        root.currentTile = position
                    else
                        root.remembered = position
                    root.toggleSelection(itemId)
                }

                CoverImage {
                    anchors.fill: parent
                    fill: true
                    fillSize: Qt.size(root.decodeWidthAt(tile.index), root.decodeHeight)
                    uri: tile.entry.cover
                    radius: 12
                    label: tile.entry.title
                    // The overlay shows the title; the placeholder's would show
                    // through it.
                    placeholderCovered: tile.selected
                    placeholderIcon: TitleSymbols.url(tile.entry.isSeries ? "series" : "movie")
                }

                TapHandler {
                    onTapped: tile.tap()
                }

                // On the cover's edge, in two colours: plain on any cover.
                FocusRing {
                    objectName: "tileFocusRing"
                    anchors.margins: 0
                    innerRadius: 8
                    twoTone: true
                    shown: root.activeFocus && root.currentTile === tile.position
                }

                // The favourite mark, hidden while the overlay shows.
                Rectangle {
                    objectName: "favoriteBadge"
                    visible: !tile.selected && tile.entry.favorite
                    anchors.top: parent.top
                    anchors.topMargin: 6
                    anchors.right: root.rightToLeft ? undefined : parent.right
                    anchors.left: root.rightToLeft ? parent.left : undefined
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
                    Behavior on opacity {
                        enabled: root.selectionFading
                        NumberAnimation { duration: 180 }
                    }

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
                                text: tile.entry.title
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
                                visible: tile.entry.hasProgress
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
                                text: tile.entry.statusLine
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
                                text: tile.entry.watchedOnShort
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
                            icon.source: TitleSymbols.url(tile.entry.favorite ? "heart" : "heartOutline")
                            icon.color: tile.entry.favorite ? Theme.favorites : "white"
                            icon.width: 20
                            icon.height: 20
                            display: AbstractButton.IconOnly
                            text: Texts.text(tile.entry.favorite ? "favoriteRemove" : "favoriteAdd")
                            onClicked: titleModel.toggleFavorite(tile.itemId)
                        }
                    }
                }
            }
        }
    }
}
