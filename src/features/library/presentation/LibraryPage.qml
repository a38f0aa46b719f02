import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Korvel

// The home screen: the library's titles as a list or a grid, narrowed by the
// search field and the filter sheet. It makes the library's four state
// holders (through LibraryScreen) and closes them when it goes; the screens
// it opens get three of them through libraryRoute.
//
// Texts read `Texts.language` in a condition so that they follow a language
// switch: the compiled bindings drop an operand whose value is unused.
Page {
    id: page

    objectName: "libraryPage"

    readonly property LibraryScreen screen: libraryScreen
    // Handed on to every screen opened through libraryRoute.
    readonly property QtObject libraryBloc: libraryScreen.libraryBloc
    readonly property QtObject listsCubit: libraryScreen.listsCubit
    readonly property QtObject viewModeCubit: libraryScreen.viewModeCubit

    readonly property bool grid: modeSwitch.grid
    readonly property bool animate: !SystemAppearance.reducedMotion
    // The list or grid on show, if any.
    readonly property Item titleView: titlesPanel.item ? titlesPanel.item.titleView : null
    // What the floating add button covers at the bottom of the titles, with
    // a little room above it: the row with the keyboard focus stays clear.
    readonly property real addButtonRoom: addButton.visible ? addButton.parent.height - addButton.y + 8 : 0

    // Opens the screen `pageName` with the library's state holders; answers
    // the pushed page, or null when this program has no such screen.
    function libraryRoute(pageName, properties) {
        if (!LibraryRoute.has(pageName) || !page.StackView.view)
            return null
        return page.StackView.view.push(LibraryRoute.url(pageName), LibraryRoute.handOn(page, properties || {}))
    }

    function openDetails(id) {
        libraryRoute("MediaDetailPage", { mediaId: id })
    }

    function openFilterSheet() {
        if (!filterSheet.item)
            filterSheet.setSource("LibraryFilterSheet.qml", {objectName: "libraryFilterSheet", screen: libraryScreen})
        filterSheet.item.open()
    }

    LibraryScreen {
        id: libraryScreen
    }

    GuideTourHost {
        tours: ["library", "librarySearch"]
        offer: true
    }

    // Keys reach the screen when it is shown; back from a screen it opened,
    // the focus returns to where it was (the row that was opened).
    property Item focusBeforePush: null
    property bool ringBeforePush: false
    StackView.onDeactivating: {
        focusBeforePush = Window.activeFocusItem
        ringBeforePush = focusBeforePush !== null && focusBeforePush.visualFocus === true
    }
    StackView.onActivated: {
        const before = focusBeforePush
        focusBeforePush = null
        if (before && before.visible)
            before.forceActiveFocus(ringBeforePush ? Qt.TabFocusReason : Qt.OtherFocusReason)
        else
            forceActiveFocus()
    }

    ViewModeSwitch {
        id: modeSwitch
        cubit: libraryScreen.viewModeCubit
    }

    // While the library screen is in the navigator, every share link handed
    // to the program opens on top of whatever screen shows. Not before: a
    // screen still being made has nowhere to open it, and a link given to
    // the first start waits for it.
    Loader {
        active: page.StackView.view !== null
        sourceComponent: IncomingShareLinks {
            objectName: "incomingShareLinks"
            onLinkOpened: function(tmdbPath) { page.libraryRoute("SharedMediaPage", { link: tmdbPath }) }
        }
    }

    Shortcut {
        sequence: StandardKey.New
        enabled: addButton.visible && page.StackView.status === StackView.Active
        onActivated: addButton.clicked()
    }

    // Made when first opened; by file, so that the screen is compiled
    // without it.
    Loader {
        id: filterSheet
    }

    background: Rectangle {
        color: Theme.surface
    }

    header: Item {
        implicitHeight: 64

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            spacing: 4

            Label {
                objectName: "libraryTitle"
                GuideTarget.step: "library"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                text: (Texts.language ? Texts.text("libraryTitle") : "")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.onSurface
                font.pixelSize: 22
                Accessible.role: Accessible.Heading
            }

            IconButton {
                objectName: "listsButton"
                GuideTarget.step: "lists"
                visible: LibraryRoute.has("MediaListsPage")
                symbol: Symbols.url("qrc:/korvel/assets/icons/collections-bookmark.svg")
                text: (Texts.language ? Texts.text("listsTitle") : "")
                onClicked: page.libraryRoute("MediaListsPage")
            }

            ViewModeButton {
                objectName: "viewModeButton"
                GuideTarget.step: "viewMode"
                cubit: libraryScreen.viewModeCubit
            }

            IconButton {
                objectName: "settingsButton"
                GuideTarget.step: "settings"
                // The settings screen is not a library screen: it gets none
                // of the library's state holders.
                visible: LibraryRoute.has("SettingsPage")
                symbol: Symbols.url("qrc:/korvel/assets/icons/settings.svg")
                text: (Texts.language ? Texts.text("settingsTitle") : "")
                ToolTip.text: (Texts.language ? ViewActions.withShortcut(text, "Ctrl+,") : "")
                onClicked: page.StackView.view.push(LibraryRoute.url("SettingsPage"))
            }
        }
    }

    // A panel of the body that cross-fades in and out; it is made when it
    // shows and thrown away once it has faded out.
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

    Item {
        id: body

        anchors.fill: parent

        FadePanel {
            objectName: "loadingPanel"
            shown: libraryScreen.phase === LibraryScreen.Loading
            sourceComponent: Item {
                Spinner {
                    anchors.centerIn: parent
                }
            }
        }

        FadePanel {
            objectName: "failurePanel"
            shown: libraryScreen.phase === LibraryScreen.Failure
            sourceComponent: Item {
                Label {
                    objectName: "failureMessage"
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width - 48)
                    horizontalAlignment: Text.AlignHCenter
                    text: libraryScreen.failureMessage
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurface
                    font.pixelSize: 16
                }
            }
        }

        FadePanel {
            objectName: "emptyPanel"
            shown: libraryScreen.phase === LibraryScreen.Empty
            sourceComponent: Item {
                ColumnLayout {
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width - 48)
                    spacing: 12

                    IconImage {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.preferredWidth: 64
                        Layout.preferredHeight: 64
                        sourceSize: Qt.size(64, 64)
                        source: Symbols.url("qrc:/korvel/assets/icons/video-library.svg")
                        color: Theme.onSurfaceVariant
                    }
                    Label {
                        objectName: "emptyTitle"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: (Texts.language ? Texts.text("libraryEmptyTitle") : "")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.onSurface
                        font.pixelSize: 22
                    }
                    Label {
                        objectName: "emptyMessage"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: (Texts.language ? Texts.text("libraryEmptyMessage") : "")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 14
                    }
                }
            }
        }

        FadePanel {
            id: titlesPanel

            objectName: "titlesPanel"
            // Many titles take a while to lay out: made a slice in each
            // frame's spare time, so an animation on screen keeps its pace.
            asynchronous: true
            shown: libraryScreen.phase === LibraryScreen.Titles
            sourceComponent: filteredLibrary
        }
    }

    Component {
        id: filteredLibrary

        ColumnLayout {
            readonly property Item titleView: listPanel.item ? listPanel.item : gridPanel.item
            readonly property alias toolbar: toolbar

            spacing: 0

            LibraryToolbar {
                id: toolbar

                objectName: "libraryToolbar"
                GuideTarget.step: "search"
                Layout.fillWidth: true
                screen: libraryScreen
                onFilterRequested: page.openFilterSheet()
            }

            Item {
                objectName: "resultLine"
                visible: libraryScreen.narrowsResults
                Layout.fillWidth: true
                Layout.preferredHeight: 40

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 24
                    anchors.rightMargin: 12
                    spacing: 8

                    Label {
                        objectName: "resultCount"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        text: (Texts.language ? Texts.format("libraryResultCount",
                                           { shown: libraryScreen.shownCount, total: libraryScreen.totalCount }) : "")
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 14
                    }
                    TextButton {
                        objectName: "resultReset"
                        visible: libraryScreen.hasActiveFilters
                        Layout.maximumWidth: implicitWidth
                        text: (Texts.language ? Texts.text("libraryResetFilters") : "")
                        onClicked: libraryScreen.resetFilters()
                    }
                }
            }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                // List and grid are keyed by the mode, so a switch
                // cross-fades from one view to the other. While nothing
                // passes the filter the view stays made but hidden.
                FadePanel {
                    id: listPanel

                    objectName: "listPanel"
                    shown: !page.grid && libraryScreen.shownCount > 0
                    active: !page.grid || opacity > 0
                    // By file, so that the screen is compiled without the
                    // list: made only when it shows.
                    // Given the titles as it is made, it makes its first rows
                    // in the same slices.
                    Component.onCompleted: setSource("LibraryList.qml", {
                        objectName: "libraryList",
                        items: libraryScreen.titles,
                        bloc: libraryScreen.libraryBloc,
                        lists: libraryScreen.listsCubit,
                        dismissIcon: TitleSymbols.url("delete")
                    })
                    onLoaded: {
                        item.items = Qt.binding(() => libraryScreen.titles)
                        item.keyboardClearance = Qt.binding(() => page.addButtonRoom)
                        // The library tells a failed removal itself; the row comes back.
                        item.detailsRequested.connect(page.openDetails)
                    }
                }

                FadePanel {
                    id: gridPanel

                    objectName: "gridPanel"
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    shown: page.grid && libraryScreen.shownCount > 0
                    active: page.grid || opacity > 0
                    // By file, so that the screen is compiled without the
                    // grid: made only when it shows.
                    Component.onCompleted: setSource("LibraryGrid.qml", {
                        objectName: "libraryGrid",
                        items: libraryScreen.titles,
                        topMargin: 8,
                        bottomMargin: 96,
                        lists: libraryScreen.listsCubit,
                        bloc: libraryScreen.libraryBloc
                    })
                    onLoaded: {
                        item.items = Qt.binding(() => libraryScreen.titles)
                        item.keyboardClearance = Qt.binding(() => page.addButtonRoom)
                        item.detailsRequested.connect(page.openDetails)
                    }
                }

                FadePanel {
                    objectName: "noMatchesPanel"
                    shown: libraryScreen.shownCount === 0
                    sourceComponent: Item {
                        ColumnLayout {
                            id: noMatches

                            // The full width of the panel, so a label takes
                            // the room it needs rather than the column's
                            // narrowest child.
                            anchors.centerIn: parent
                            width: parent.width - 48
                            spacing: 12

                            IconImage {
                                Layout.alignment: Qt.AlignHCenter
                                Layout.preferredWidth: 56
                                Layout.preferredHeight: 56
                                sourceSize: Qt.size(56, 56)
                                source: Symbols.url("qrc:/korvel/assets/icons/search-off.svg")
                                color: Theme.onSurfaceVariant
                            }
                            Label {
                                objectName: "noMatchesText"
                                Layout.fillWidth: true
                                horizontalAlignment: Text.AlignHCenter
                                text: (Texts.language ? Texts.text("libraryNoMatches") : "")
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: Theme.onSurface
                                font.pixelSize: 16
                            }
                            OutlinedButton {
                                objectName: "noMatchesReset"
                                Layout.alignment: Qt.AlignHCenter
                                Layout.maximumWidth: noMatches.width
                                visible: libraryScreen.hasActiveFilters
                                text: (Texts.language ? Texts.text("libraryResetFilters") : "")
                                symbol: Symbols.url("qrc:/korvel/assets/icons/filter-off.svg")
                                onClicked: libraryScreen.resetFilters()
                            }
                        }
                    }
                }
            }
        }
    }

    // Opens the search screen, once this program has one.
    AbstractButton {
        id: addButton

        objectName: "addButton"
        GuideTarget.step: "add"
        visible: LibraryRoute.has("SearchPage")
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        width: 56
        height: 56
        hoverEnabled: true
        display: AbstractButton.IconOnly
        text: (Texts.language ? Texts.text("libraryAddTooltip") : "")
        Accessible.name: text
        ToolTip.visible: hovered
        ToolTip.text: (Texts.language ? ViewActions.withShortcut(text, "Ctrl+N") : "")
        ToolTip.delay: 600
        onClicked: page.libraryRoute("SearchPage")

        background: Rectangle {
            radius: 16
            color: Theme.primaryContainer
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: Theme.onPrimaryContainer
                opacity: addButton.pressed ? 0.12 : addButton.hovered || addButton.visualFocus ? 0.08 : 0
            }
            FocusRing {
                innerRadius: 16
                control: addButton
            }
        }
        contentItem: Item {
            IconImage {
                anchors.centerIn: parent
                width: 24
                height: 24
                sourceSize: Qt.size(24, 24)
                source: Symbols.url("qrc:/korvel/assets/icons/add.svg")
                color: Theme.onPrimaryContainer
            }
        }
    }
}
