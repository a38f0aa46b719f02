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

            ToolButton {
                objectName: "backButton"
                // Enter as well as Space, like every button of the program.
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                icon.source: DetailSymbols.url("back")
                icon.color: Theme.onSurface
                display: AbstractButton.IconOnly
                text: Texts.text("guideBack")
                Accessible.name: text
                ToolTip.visible: hovered
                ToolTip.text: (Texts.language ? ViewActions.withShortcut(text, "Esc") : "")
                ToolTip.delay: 600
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

    GridView {
        id: grid

        objectName: "listsGrid"
        anchors.fill: parent
        leftMargin: 16
        rightMargin: 16
        topMargin: 8
        clip: true
        // Always scrolls, also when everything fits.
        boundsBehavior: Flickable.DragOverBounds
        flickableDirection: Flickable.VerticalFlick
        // GridView fits floor(width / cellWidth) columns: the cells split the
        // width evenly and each card sits in its cell so that the gaps
        // between cards are exactly the layout's gap.
        readonly property real innerWidth: width - leftMargin - rightMargin
        readonly property real tileWidth: ListCardLayout.tileWidth(width, page.columns)
        readonly property real tileHeight: ListCardLayout.tileHeight(width, page.columns)
        cellWidth: innerWidth / page.columns - 0.001
        cellHeight: tileHeight + 12
        model: overview.cards
        reuseItems: true
        onMovementStarted: {
            Qt.inputMethod.hide()
            grid.forceActiveFocus()
        }

        header: Item {
            readonly property alias field: search
            width: grid.innerWidth
            height: overview.searchShown ? search.implicitHeight + 16 : 0
            visible: overview.searchShown

            SearchField {
                id: search
                objectName: "listsSearch"
                width: parent.width
                y: 0
                hint: Texts.text("listsSearchHint")
                onEdited: function(text) { page.setQuery(text) }
            }
        }

        delegate: Item {
            id: cell
            required property int index
            required property string listId
            required property string name
            required property string emoji
            required property bool isFavorites
            required property int itemCount
            required property var covers

            width: grid.cellWidth
            height: grid.cellHeight

            AbstractButton {
                id: card
                objectName: "listCard_" + cell.listId
                readonly property int column: Math.round(cell.x / grid.cellWidth)
                x: column * 12 / page.columns
                width: grid.tileWidth
                height: grid.tileHeight
                hoverEnabled: true
                text: cell.name
                Accessible.name: cell.name + ", " + Texts.format("listsItemCount", { count: cell.itemCount })
                onClicked: page.openList(cell.listId)

                // The favourites card is a step of the lists tour.
                Loader {
                    anchors.fill: parent
                    active: cell.isFavorites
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
                        height: width * 3 / 4
                        covers: cell.covers
                        isFavorites: cell.isFavorites
                        emoji: cell.emoji
                    }

                    ColumnLayout {
                        anchors.top: collageFrame.bottom
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.leftMargin: 12
                        anchors.rightMargin: 12
                        spacing: 2

                        RowLayout {
                            Layout.fillWidth: true
                            Layout.topMargin: 8
                            spacing: 8
                            MediaListIcon {
                                size: 18
                                isFavorites: cell.isFavorites
                                emoji: cell.emoji
                            }
                            Text {
                                objectName: "listCardName"
                                Layout.fillWidth: true
                                text: cell.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                color: Theme.onSurface
                                font.pixelSize: 16
                                font.weight: Font.Medium
                            }
                        }
                        Text {
                            objectName: "listCardCount"
                            Layout.fillWidth: true
                            Layout.bottomMargin: 10
                            text: Texts.format("listsItemCount", { count: cell.itemCount })
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.onSurfaceVariant
                            font.pixelSize: 13
                        }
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
            }
        }

        footer: Item {
            width: grid.innerWidth
            height: footerColumn.implicitHeight + 88

            ColumnLayout {
                id: footerColumn
                width: parent.width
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
                opacity: createButton.pressed ? 0.12 : createButton.hovered ? 0.08 : 0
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
