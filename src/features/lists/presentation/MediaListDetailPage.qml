import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvel

// The titles of one list, as a list or a grid (the library screen's own
// setting), with a search field from ten titles on. In list mode a title is
// swiped out of the list (not out of the library), with Undo. A custom list
// is edited or deleted from the menu. The state holders are the library
// screen's own (handed on by libraryRoute) and are never closed here.
Page {
    id: page

    objectName: "mediaListDetailPage"

    property string listId
    property QtObject libraryBloc
    property QtObject listsCubit
    property QtObject viewModeCubit

    readonly property alias detail: detail
    readonly property bool grid: modeSwitch.grid
    readonly property bool animate: !SystemAppearance.reducedMotion
    // False once the screen has left its navigator.
    property bool shown: true

    function libraryRoute(pageName, properties) {
        if (!LibraryRoute.has(pageName) || !page.StackView.view)
            return null
        return page.StackView.view.push(LibraryRoute.url(pageName), LibraryRoute.handOn(page, properties || {}))
    }

    function openDetails(id) {
        libraryRoute("MediaDetailPage", { mediaId: id })
    }

    function close() {
        shown = false
        const view = StackView.view
        if (view && view.currentItem === page)
            view.pop()
    }

    function editList() {
        editor.showMediaListEditor({ initial: { name: detail.name, emoji: detail.emoji } }).then(function(result) {
            if (result && page.shown)
                detail.edit(result.emoji, result.name)
        })
    }

    function confirmDelete() {
        deleteDialog.ask({
            title: Texts.format("listsDeleteTitle", { name: detail.displayName }),
            message: Texts.text("listsDeleteMessage"),
            confirmText: Texts.text("actionDelete"),
            destructive: true,
            iconSource: TitleSymbols.url("delete")
        }).then(function(yes) {
            if (!yes || !page.shown)
                return
            // The screen goes first, so "no longer exists" never shows.
            const doomed = detail
            page.close()
            doomed.deleteList()
        })
    }

    function resetSearch() {
        if (entries.item)
            entries.item.searchField.text = ""
        detail.query = ""
    }

    StackView.onRemoved: shown = false

    MediaListDetail {
        id: detail
        lists: page.listsCubit
        library: page.libraryBloc
        listId: page.listId
    }

    ViewModeSwitch {
        id: modeSwitch
        cubit: page.viewModeCubit
    }

    MediaListEditor {
        id: editor
    }
    // A name typed into the list dialog that leaving would throw away.
    readonly property bool hasInput: editor.hasInput

    ConfirmationDialog {
        id: deleteDialog
        objectName: "deleteListDialog"
    }

    background: Rectangle {
        color: Theme.surface
    }

    header: ToolBar {
        objectName: "listTitleBar"
        Material.background: Theme.surface
        Material.foreground: Theme.onSurface
        Material.elevation: 0
        height: 64

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            spacing: 8

            IconButton {
                objectName: "backButton"
                symbol: DetailSymbols.url("back")
                tint: Theme.onSurface
                text: Texts.text("guideBack")
                ToolTip.text: (Texts.language ? ViewActions.withShortcut(text, "Esc") : "")
                onClicked: page.close()
            }
            MediaListIcon {
                visible: detail.found
                size: 22
                isFavorites: detail.isFavorites
                emoji: detail.emoji
            }
            Label {
                objectName: "listTitle"
                Layout.fillWidth: true
                visible: detail.found
                text: detail.displayName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.onSurface
                font.pixelSize: 22
                Accessible.role: Accessible.Heading
            }
            Item {
                visible: !detail.found
                Layout.fillWidth: true
            }
            ViewModeButton {
                objectName: "viewModeButton"
                visible: detail.found
                cubit: page.viewModeCubit
                icon.color: Theme.onSurfaceVariant
            }
            IconButton {
                id: menuButton
                objectName: "listMenuButton"
                visible: detail.found && !detail.isFavorites
                symbol: ListSymbols.url("more")
                tint: Theme.onSurfaceVariant
                onClicked: listMenu.open()

                Menu {
                    id: listMenu
                    objectName: "listMenu"
                    y: menuButton.height
                    Material.theme: Theme.dark ? Material.Dark : Material.Light
                    Material.background: Theme.surfaceContainer
                    Material.foreground: Theme.onSurface

                    MenuItem {
                        objectName: "editListItem"
                        text: Texts.text("actionEdit")
                        icon.source: DetailSymbols.url("edit")
                        icon.color: Theme.onSurfaceVariant
                        onTriggered: page.editList()
                    }
                    MenuItem {
                        objectName: "deleteListItem"
                        text: Texts.text("actionDelete")
                        icon.source: TitleSymbols.url("delete")
                        icon.color: Theme.onSurfaceVariant
                        onTriggered: page.confirmDelete()
                    }
                }
            }
        }
    }

    // A panel of the body that cross-fades in and out.
    component FadePanel: Loader {
        property bool shown: false
        anchors.fill: parent
        active: shown || opacity > 0
        opacity: shown ? 1 : 0
        visible: opacity > 0
        Behavior on opacity {
            enabled: page.animate
            NumberAnimation { duration: 200 }
        }
    }

    // Icon, title and message in the middle of the screen.
    component CentredPanel: Item {
        default property alias content: panelColumn.data
        ColumnLayout {
            id: panelColumn
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 48)
            spacing: 12
        }
    }

    Label {
        objectName: "listNotFound"
        visible: !detail.found
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 32)
        text: Texts.text("listsNotFound")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: Theme.onSurfaceVariant
        font.pixelSize: 16
    }

    Item {
        anchors.fill: parent
        visible: detail.found

        FadePanel {
            objectName: "emptyListPanel"
            shown: detail.totalCount === 0
            sourceComponent: CentredPanel {
                    MediaListIcon {
                        Layout.alignment: Qt.AlignHCenter
                        size: 56
                        isFavorites: detail.isFavorites
                        emoji: detail.emoji
                    }
                    Label {
                        objectName: "emptyListTitle"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: Texts.text("listEmptyTitle")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.onSurface
                        font.pixelSize: 22
                    }
                    Label {
                        objectName: "emptyListMessage"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: Texts.text(detail.isFavorites ? "favoritesEmptyMessage" : "listEmptyMessage")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 14
                    }
            }
        }

        FadePanel {
            id: entries
            objectName: "listEntriesPanel"
            shown: detail.totalCount > 0
            sourceComponent: filteredEntries
        }
    }

    Component {
        id: filteredEntries

        ColumnLayout {
            readonly property alias searchField: search
            readonly property Item titleView: listPanel.item ? listPanel.item : gridPanel.item ? gridPanel.item.view : null
            spacing: 0

            SearchField {
                id: search
                objectName: "listSearch"
                visible: detail.searchShown
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                hint: Texts.text("listSearchHint")
                onEdited: function(text) { detail.query = text }
            }

            Label {
                objectName: "listResultCount"
                visible: detail.querying
                Layout.fillWidth: true
                Layout.preferredHeight: 40
                leftPadding: 24
                rightPadding: 24
                verticalAlignment: Text.AlignVCenter
                text: Texts.format("libraryResultCount", { shown: detail.shownCount, total: detail.totalCount })
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.onSurfaceVariant
                font.pixelSize: 14
            }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                FadePanel {
                    id: listPanel
                    objectName: "listModePanel"
                    shown: !page.grid && detail.shownCount > 0
                    active: !page.grid || opacity > 0
                    sourceComponent: LibraryList {
                        objectName: "listTitles"
                        items: detail.filtered
                        bloc: page.libraryBloc
                        lists: page.listsCubit
                        dismissIcon: ListSymbols.url("playlistRemove")
                        removeAction: function(item) { detail.removeFromList(item.id) }
                        onDetailsRequested: function(id) { page.openDetails(id) }
                    }
                }

                FadePanel {
                    id: gridPanel
                    objectName: "gridModePanel"
                    shown: page.grid && detail.shownCount > 0
                    active: page.grid || opacity > 0
                    sourceComponent: Item {
                        readonly property alias view: titleGrid
                        LibraryGrid {
                            id: titleGrid
                            objectName: "listGrid"
                            anchors.fill: parent
                            anchors.leftMargin: 16
                            anchors.rightMargin: 16
                            topMargin: 8
                            bottomMargin: 96
                            items: detail.filtered
                            lists: page.listsCubit
                            onDetailsRequested: function(id) { page.openDetails(id) }
                        }
                    }
                }

                FadePanel {
                    objectName: "listNoMatchesPanel"
                    shown: detail.shownCount === 0
                    sourceComponent: CentredPanel {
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
                                text: Texts.text("listNoMatches")
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: Theme.onSurface
                                font.pixelSize: 16
                            }
                            TextButton {
                                objectName: "resetListEntriesSearch"
                                Layout.alignment: Qt.AlignHCenter
                                text: Texts.text("resetSearch")
                                onClicked: page.resetSearch()
                            }
                    }
                }
            }
        }
    }
}
