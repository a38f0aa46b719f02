import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvel

// The lists overview: the favourites list and the user's own lists as cards
// with cover collages, a search field once there are six lists, and the
// button that creates a list. The state holders are the library screen's
// own (handed on by libraryRoute) and are never closed here.
Page {
    id: page

    objectName: "mediaListsPage"

    property QtObject libraryBloc
    property QtObject listsCubit
    property QtObject viewModeCubit

    readonly property alias overview: overview
    readonly property alias grid: grid
    readonly property int columns: ListCardLayout.columns(width)
    // What a card past the last list shows (nothing: it is hidden).
    readonly property var noCard: ({listId: "", name: "", emoji: "", isFavorites: false, countText: "",
                                    accessibleName: "", covers: []})

    function libraryRoute(pageName, properties) {
        if (!LibraryRoute.has(pageName) || !page.StackView.view)
            return null
        return page.StackView.view.push(LibraryRoute.url(pageName), LibraryRoute.handOn(page, properties || {}))
    }

    function openList(listId) {
        libraryRoute("MediaListDetailPage", { listId: listId })
    }

    // Opens the editor for a new list; a result is created.
    function createList(suggestedName) {
        editor.showMediaListEditor({ name: suggestedName || "" }).then(function(result) {
            if (result)
                overview.create(result.emoji, result.name)
        })
    }

    function setQuery(text) {
        overview.query = text
    }

    function resetSearch() {
        if (grid.headerItem)
            grid.headerItem.field.text = ""
        overview.query = ""
    }

    GuideTourHost {
        tours: ["lists"]
    }

    MediaListsOverview {
        id: overview
        lists: page.listsCubit
        library: page.libraryBloc
    }

    MediaListEditor {
        id: editor
    }
    // A name typed into the list dialog that leaving would throw away.
    readonly property bool hasInput: editor.hasInput

    background: Rectangle {
        color: Theme.surface
    }

    header: ToolBar {
        objectName: "listsTitleBar"
        Material.background: Theme.surface
        Material.foreground: Theme.onSurface
        Material.elevation: 0
        height: 64

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 16
            spacing: 4

            IconButton {
                objectName: "backButton"
                symbol: DetailSymbols.url("back")
                tint: Theme.onSurface
                text: Texts.text("guideBack")
                ToolTip.text: (Texts.language ? ViewActions.withShortcut(text, "Esc") : "")
                onClicked: page.StackView.view.pop()
            }
            Label {
                objectName: "listsTitle"
                Layout.fillWidth: true
                text: Texts.text("listsTitle")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.onSurface
                font.pixelSize: 22
                Accessible.role: Accessible.Heading
            }
        }
    }

    // The cards as a list of rows, each holding the cards of one line: a
    // ListView hands the rows it scrolls past, with their cards, to the lists
    // coming into view, where a GridView would build every card anew.
    ListView {
        id: grid

        objectName: "listsGrid"
        anchors.fill: parent
        topMargin: 8
        clip: true
        // Always scrolls, also when everything fits.
        boundsBehavior: Flickable.DragOverBounds
        flickableDirection: Flickable.VerticalFlick
        // Rows stay on whole pixels, so covers are copied rather than
        // filtered.
        pixelAligned: true
        reuseItems: true
        // The cards' keys are cardKeys' (below); the view's own current row
        // stays unset, so it never scrolls after a changed list.
        keyNavigationEnabled: false
        highlightFollowsCurrentItem: false
        currentIndex: -1

        readonly property int columns: page.columns
        readonly property int cardCount: rows.titleCount
        readonly property bool rightToLeft: effectiveLayoutDirection === Qt.RightToLeft
        // The width between the 16 px sides.
        readonly property real innerWidth: width - 2 * ListCardLayout.sidePadding
        // Cards are drawn on whole pixels: the first `wideColumns` cards of a
        // row are one pixel wider than the rest, every gap stays 12 px and the
        // last card ends at the side.
        readonly property int gap: ListCardLayout.gap
        readonly property int pixelWidth: Math.floor(innerWidth)
        readonly property int narrowWidth: Math.max(1, Math.floor((pixelWidth - gap * (columns - 1)) / columns))
        readonly property int wideColumns: Math.max(0, pixelWidth - gap * (columns - 1) - narrowWidth * columns)
        readonly property int tileHeight: Math.round(ListCardLayout.tileHeight(width, columns))
        // The same for every card, whichever is a pixel wider.
        readonly property int collageHeight: tileHeight - Math.round(ListCardLayout.captionHeight)
        readonly property int rowHeight: tileHeight + gap
        // Set once the view has moved: the rows of its first screen are
        // built whole before it shows.
        property bool scrolled: false
        onContentYChanged: scrolled = scrolled || contentY > originY

        function tileWidthAt(column) {
            return narrowWidth + (column < wideColumns ? 1 : 0)
        }
        function tileX(column) {
            const start = column * (narrowWidth + gap) + Math.min(column, wideColumns)
            return ListCardLayout.sidePadding + (rightToLeft ? pixelWidth - start - tileWidthAt(column) : start)
        }
        onMovementStarted: {
            Qt.inputMethod.hide()
            if (!cardKeys.activeFocus)
                grid.forceActiveFocus()
        }

        model: GridRowModel {
            id: rows
            source: overview.cards
            columns: grid.columns
            // The texts come made: a scrolling view hands its cards other
            // lists every few frames.
            roles: ["listId", "name", "emoji", "isFavorites", "countText", "accessibleName", "covers"]
        }

        header: Item {
            readonly property alias field: search
            width: grid.width
            height: overview.searchShown ? search.implicitHeight + 16 : 0
            visible: overview.searchShown

            SearchField {
                id: search
                objectName: "listsSearch"
                x: ListCardLayout.sidePadding
                width: grid.innerWidth
                y: 0
                hint: Texts.text("listsSearchHint")
                onEdited: function(text) { page.setQuery(text) }
            }
        }

        delegate: Item {
            id: row
            required property var model
            // Read once for all the row's cards.
            readonly property var entries: model.tiles
            width: grid.width
            height: grid.rowHeight

            function cardAt(column) {
                const slot = cards.itemAt(column)
                return slot ? slot.item : null
            }

            Repeater {
                id: cards
                model: grid.columns

                // A card of a row made while the view scrolls is built in
                // the spare time of the next frames, each on its own: a row
                // of cards built at once takes longer than a frame.
                delegate: Loader {
                    id: slot
                    required property int index
                    x: grid.tileX(index)
                    width: grid.tileWidthAt(index)
                    height: grid.tileHeight
                    asynchronous: grid.scrolled

                    sourceComponent: AbstractButton {
                        id: card
                        readonly property int index: slot.index
                        readonly property var entry: row.entries[index] || page.noCard
                        readonly property int position: row.model.first + index
                        readonly property string listId: entry.listId
                        readonly property bool isFavorites: entry.isFavorites
                        readonly property bool keyFocused: cardKeys.activeFocus && cardKeys.current === position

                        objectName: "listCard_" + listId
                        visible: listId !== ""
                        // The keyboard reaches the cards through cardKeys.
                        focusPolicy: Qt.NoFocus
                        hoverEnabled: true
                        text: entry.name
                        Accessible.name: entry.accessibleName
                        // A name cut short shows whole when the pointer rests on
                        // it, and at once when the keyboard reaches the card.
                        ToolTip.visible: (hovered || keyFocused) && cardName.truncated
                        ToolTip.text: entry.name
                        ToolTip.delay: keyFocused ? 0 : 600
                        onClicked: page.openList(listId)

                        // The favourites card is a step of the lists tour.
                        Loader {
                            anchors.fill: parent
                            active: card.isFavorites
                            sourceComponent: Item {
                                GuideTarget.step: "listsFavorites"
                            }
                        }

                        background: Rectangle {
                            radius: 12
                            color: Theme.surfaceContainerHighest
                            Rectangle {
                                anchors.fill: parent
                                radius: parent.radius
                                color: Theme.onSurface
                                opacity: card.pressed ? 0.1 : card.hovered ? 0.06 : 0
                                z: 2
                            }
                        }

                        contentItem: Item {
                            MediaListCollage {
                                id: collageFrame
                                width: parent.width
                                height: grid.collageHeight
                                covers: card.entry.covers
                                isFavorites: card.isFavorites
                                emoji: card.entry.emoji
                            }

                            MediaListIcon {
                                id: cardIcon
                                x: grid.rightToLeft ? parent.width - 12 - width : 12
                                y: collageFrame.height + 11
                                size: 18
                                isFavorites: card.isFavorites
                                emoji: card.entry.emoji
                            }
                            Text {
                                id: cardName
                                objectName: "listCardName"
                                anchors.verticalCenter: cardIcon.verticalCenter
                                x: grid.rightToLeft ? 12 : cardIcon.x + cardIcon.width + 8
                                width: parent.width - 12 - 8 - cardIcon.width - 12
                                text: card.entry.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                color: Theme.onSurface
                                font.pixelSize: 16
                                font.weight: Font.Medium
                            }
                            Text {
                                objectName: "listCardCount"
                                x: 12
                                y: cardIcon.y + cardIcon.height + 7
                                width: parent.width - 24
                                text: card.entry.countText
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Theme.onSurfaceVariant
                                font.pixelSize: 13
                            }
                        }

                        // Rounds the collage's corners: a ring in the page's colour
                        // whose inner edge is the card's outline.
                        Rectangle {
                            anchors.fill: parent
                            anchors.margins: -6
                            radius: 18
                            color: "transparent"
                            border.width: 6
                            border.color: Theme.surface
                            z: 3
                        }

                        // Over the rounding ring, in the gap around the card.
                        FocusRing {
                            objectName: "cardFocusRing"
                            innerRadius: 12
                            shown: card.keyFocused
                            z: 4
                        }
                    }
                }
            }
        }

        footer: Item {
            width: grid.width
            height: footerColumn.implicitHeight + 88

            ColumnLayout {
                id: footerColumn
                x: ListCardLayout.sidePadding
                width: grid.innerWidth
                spacing: 12

                // Nothing passes the search.
                ColumnLayout {
                    objectName: "noMatchingLists"
                    visible: overview.noMatches
                    Layout.fillWidth: true
                    Layout.topMargin: 32
                    spacing: 12

                    IconImage {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.preferredWidth: 56
                        Layout.preferredHeight: 56
                        sourceSize: Qt.size(56, 56)
                        source: "qrc:/korvel/assets/icons/search-off.svg"
                        color: Theme.onSurfaceVariant
                    }
                    Label {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: Texts.text("listsNoMatches")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.onSurface
                        font.pixelSize: 16
                    }
                    TextButton {
                        objectName: "resetListSearch"
                        Layout.alignment: Qt.AlignHCenter
                        text: Texts.text("resetSearch")
                        onClicked: page.resetSearch()
                    }
                    FilledButton {
                        objectName: "createNamedList"
                        Layout.alignment: Qt.AlignHCenter
                        // Bound, so the layout asks again with every text:
                        // it keeps an item's size from before it was hidden.
                        Layout.preferredWidth: Math.min(implicitWidth, footerColumn.width)
                        Layout.maximumWidth: footerColumn.width
                        visible: overview.trimmedQuery !== ""
                        tonal: true
                        text: Texts.format("listsCreateNamed", { name: overview.trimmedQuery })
                        onClicked: page.createList(overview.trimmedQuery)
                    }
                }

                // No list of the user's own yet.
                RowLayout {
                    objectName: "listsEmptyHint"
                    visible: overview.emptyHintShown
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    spacing: 16

                    IconImage {
                        Layout.alignment: Qt.AlignTop
                        Layout.preferredWidth: 24
                        Layout.preferredHeight: 24
                        sourceSize: Qt.size(24, 24)
                        source: ListSymbols.url("bookmark")
                        color: Theme.onSurfaceVariant
                    }
                    Label {
                        Layout.fillWidth: true
                        text: Texts.text("listsEmptyHint")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 14
                    }
                }
            }
        }

        ScrollBar.vertical: ScrollBar {}
    }

    // The keyboard on the cards. Tab brings the focus here (after the
    // search field, which the view's header holds) and a ring marks the
    // card: the one it last had, else the first in view. The arrows move
    // it (Left and Right on to the next or previous row), Enter and Space
    // open the list.
    Item {
        id: cardKeys

        objectName: "listCardKeys"
        // The card with the focus; -1 while the cards have none.
        property int current: -1
        // The card that had the focus while the focus is elsewhere.
        property int remembered: -1
        readonly property var currentEntry: current >= 0 ? rows.tile(current) : page.noCard

        activeFocusOnTab: grid.cardCount > 0
        Accessible.role: Accessible.Button
        Accessible.name: currentEntry.accessibleName || ""
        Accessible.onPressAction: open()

        function open() {
            const id = current >= 0 ? rows.tile(current).listId || "" : ""
            if (id !== "")
                page.openList(id)
        }

        // Makes the card at `position` the current one and scrolls it, with
        // its ring, into view.
        function show(position) {
            const row = Math.floor(position / grid.columns)
            grid.positionViewAtIndex(row, ListView.Contain)
            const item = grid.itemAtIndex(row)
            if (item) {
                const margin = 6
                const top = grid.originY - grid.topMargin
                if (item.y - margin < grid.contentY)
                    grid.contentY = Math.max(top, item.y - margin)
                else if (item.y + grid.tileHeight + margin > grid.contentY + grid.height)
                    grid.contentY = item.y + grid.tileHeight + margin - grid.height
            }
            current = position
        }

        // The card the arrow `key` leads to from the current one; -1 for none.
        function towards(key) {
            const at = current
            const last = grid.cardCount - 1
            const columns = grid.columns
            const forward = grid.rightToLeft ? Qt.Key_Left : Qt.Key_Right
            const backward = grid.rightToLeft ? Qt.Key_Right : Qt.Key_Left
            if (at < 0 || last < 0)
                return -1
            if (key === forward)
                return at < last ? at + 1 : -1
            if (key === backward)
                return at > 0 ? at - 1 : -1
            if (key === Qt.Key_Up)
                return at >= columns ? at - columns : -1
            if (key === Qt.Key_Down) {
                // From above a short last row, to its last card.
                const row = Math.floor(at / columns)
                return row < Math.floor(last / columns) ? Math.min(at + columns, last) : -1
            }
            return -1
        }

        onActiveFocusChanged: {
            if (activeFocus) {
                if (grid.cardCount === 0)
                    return
                const row = grid.indexAt(grid.width / 2, grid.contentY + 1)
                const place = remembered >= 0 ? remembered : Math.max(0, row) * grid.columns
                show(Math.min(place, grid.cardCount - 1))
            } else {
                remembered = current
                current = -1
            }
        }
        Connections {
            target: grid
            function onCardCountChanged() {
                if (cardKeys.current >= grid.cardCount)
                    cardKeys.current = grid.cardCount - 1
            }
        }
        Keys.onPressed: function(event) {
            if (event.key !== Qt.Key_Left && event.key !== Qt.Key_Right && event.key !== Qt.Key_Up
                    && event.key !== Qt.Key_Down)
                return
            const next = towards(event.key)
            event.accepted = next >= 0
            if (next >= 0)
                show(next)
        }
        Keys.onReturnPressed: open()
        Keys.onEnterPressed: open()
        Keys.onSpacePressed: open()
    }

    // "New list"
    AbstractButton {
        id: createButton

        objectName: "createListButton"
        GuideTarget.step: "listsCreate"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        height: 56
        width: createRow.implicitWidth + 36
        hoverEnabled: true
        text: Texts.text("listsCreate")
        Accessible.name: text
        onClicked: page.createList("")

        background: Rectangle {
            radius: 16
            color: Theme.primaryContainer
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: Theme.onPrimaryContainer
                opacity: createButton.pressed ? 0.12 : createButton.hovered || createButton.visualFocus ? 0.08 : 0
            }
            FocusRing {
                objectName: "createFocusRing"
                control: createButton
                innerRadius: 16
            }
        }
        contentItem: Item {
            RowLayout {
                id: createRow
                anchors.centerIn: parent
                spacing: 12
                IconImage {
                    Layout.preferredWidth: 24
                    Layout.preferredHeight: 24
                    sourceSize: Qt.size(24, 24)
                    source: TitleSymbols.url("add")
                    color: Theme.onPrimaryContainer
                }
                Text {
                    text: createButton.text
                    textFormat: Text.PlainText
                    color: Theme.onPrimaryContainer
                    font.pixelSize: 14
                    font.weight: Font.Medium
                }
            }
        }
    }
}
