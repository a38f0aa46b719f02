import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvel

// Finds films and series in the TMDB catalogue and adds them to the library.
// It makes its own SearchBloc (through SearchScreen) and closes it when it
// goes; the library screen's state holders come in through libraryRoute and
// stay open. Hits already in the library are marked.
Page {
    id: page

    objectName: "searchPage"

    property QtObject libraryBloc
    property QtObject listsCubit
    property QtObject viewModeCubit

    readonly property SearchScreen screen: searchScreen
    readonly property alias field: field
    // Entries to the hand-entry screen appear once the program has it.
    readonly property bool canCreateLocal: LibraryRoute.has("CreateLocalMediaPage")
    readonly property bool canOpenSettings: LibraryRoute.has("SettingsPage")
    // The catalogue the texts name, whichever way it is reached.
    readonly property string provider: "TMDB"

    function libraryRoute(pageName, properties) {
        if (!LibraryRoute.has(pageName) || !page.StackView.view)
            return null
        return page.StackView.view.push(LibraryRoute.url(pageName), LibraryRoute.handOn(page, properties || {}))
    }

    function close() {
        const view = StackView.view
        if (view && view.currentItem === page)
            view.pop()
    }

    function openSharedLink() {
        if (searchScreen.sharedLinkPath !== "")
            libraryRoute("SharedMediaPage", { link: searchScreen.sharedLinkPath })
    }

    function createLocal() {
        libraryRoute("CreateLocalMediaPage", { suggestedTitle: field.text })
    }

    function openSettings() {
        if (canOpenSettings && StackView.view)
            StackView.view.push(LibraryRoute.url("SettingsPage"))
    }

    function add(row) {
        const title = searchScreen.add(row)
        if (title === "")
            return
        SnackBars.hideCurrent()
        SnackBars.show(Texts.format("searchAdded", { title: title }))
    }

    SearchScreen {
        id: searchScreen
        libraryBloc: page.libraryBloc
    }

    Shortcut {
        sequence: StandardKey.Cancel
        enabled: page.StackView.status === StackView.Active
        onActivated: page.close()
    }

    StackView.onActivated: field.input.forceActiveFocus()

    LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    background: Rectangle {
        color: Theme.surface
    }

    header: ToolBar {
        objectName: "searchTitleBar"
        Material.background: Theme.surface
        Material.foreground: Theme.onSurface
        Material.elevation: 0
        height: 64

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            spacing: 4

            ToolButton {
                objectName: "searchBackButton"
                icon.source: DetailSymbols.url("back")
                icon.color: Theme.onSurface
                display: AbstractButton.IconOnly
                text: (Texts.language ? Texts.text("guideBack") : "")
                Accessible.name: text
                ToolTip.visible: hovered
                ToolTip.text: text
                ToolTip.delay: 600
                onClicked: page.close()
            }
            Label {
                objectName: "searchTitle"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                text: (Texts.language ? Texts.text("searchTitle") : "")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.onSurface
                font.pixelSize: 22
                Accessible.role: Accessible.Heading
            }
            ToolButton {
                objectName: "createLocalAction"
                visible: page.canCreateLocal
                icon.source: "qrc:/korvel/assets/icons/edit-note.svg"
                icon.color: Theme.onSurfaceVariant
                display: AbstractButton.IconOnly
                text: (Texts.language ? Texts.text("searchCreateLocal") : "")
                Accessible.name: text
                ToolTip.visible: hovered
                ToolTip.text: text
                ToolTip.delay: 600
                onClicked: page.createLocal()
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            spacing: 8

            SearchField {
                id: field

                objectName: "searchField"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                hint: (Texts.language ? Texts.format("searchHint", { provider: page.provider }) : "")
                focus: true
                onEdited: function(text) { searchScreen.setQuery(text) }
                Keys.onDownPressed: {
                    if (resultsPanel.item && resultsPanel.item.list)
                        resultsPanel.item.list.forceActiveFocus()
                }
            }

            TonalIconButton {
                id: filterButton

                objectName: "searchFilterButton"
                Layout.preferredWidth: 56
                Layout.preferredHeight: 56
                focusPolicy: Qt.StrongFocus
                symbol: "qrc:/korvel/assets/icons/tune.svg"
                text: (Texts.language ? Texts.text("searchFilterTooltip") : "")
                background: Rectangle {
                    radius: 16
                    color: Theme.secondaryContainer
                    Rectangle {
                        anchors.fill: parent
                        radius: parent.radius
                        color: Theme.onSecondaryContainer
                        opacity: filterButton.pressed ? 0.12 : filterButton.hovered || filterButton.visualFocus ? 0.08 : 0
                    }
                    FocusRing {
                        shown: filterButton.visualFocus
                        innerRadius: parent.radius
                    }
                }
                onClicked: typeMenu.opened ? typeMenu.close() : typeMenu.open()

                // Fewer than both kinds are shown.
                Rectangle {
                    objectName: "searchFilterBadge"
                    visible: searchScreen.narrowed
                    x: parent.width / 2 + 12 - width / 2 - 1
                    y: parent.height / 2 - 12 - height / 2 + 1
                    width: 8
                    height: 8
                    radius: 4
                    color: Theme.error
                }

                Popup {
                    id: typeMenu

                    objectName: "searchTypeMenu"
                    y: filterButton.height + 4
                    x: filterButton.width - width
                    padding: 0
                    topPadding: 8
                    bottomPadding: 8
                    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
                    background: Rectangle {
                        radius: 4
                        color: Theme.surfaceContainer
                        border.width: 1
                        border.color: Theme.outlineVariant
                    }
                    contentItem: Column {
                        width: 220
                        CheckDelegate {
                            objectName: "searchTypeSeries"
                            width: parent.width
                            checkable: false
                            checked: searchScreen.seriesShown
                            text: (Texts.language ? Texts.text("mediaTypeSeriesPlural") : "")
                            onClicked: searchScreen.toggleSeries()
                        }
                        CheckDelegate {
                            objectName: "searchTypeMovies"
                            width: parent.width
                            checkable: false
                            checked: searchScreen.moviesShown
                            text: (Texts.language ? Texts.text("mediaTypeMoviePlural") : "")
                            onClicked: searchScreen.toggleMovies()
                        }
                    }
                }
            }
        }

        // Thin, under the field, while a search runs; the earlier hits stay.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 4
            ProgressBar {
                objectName: "searchProgress"
                anchors.fill: parent
                visible: searchScreen.loading
                indeterminate: true
            }
        }

        Loader {
            id: resultsPanel

            objectName: "searchResultsArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: {
                switch (searchScreen.panel) {
                case SearchScreen.SharedLink: return sharedLinkHint
                case SearchScreen.Failure: return failureHint
                case SearchScreen.Results: return resultList
                case SearchScreen.NoResults: return noResultsHint
                default: return idleHint
                }
            }
        }
    }

    Component {
        id: sharedLinkHint
        HintPanel {
            objectName: "sharedLinkHint"
            symbol: "qrc:/korvel/assets/icons/link.svg"
            title: (Texts.language ? Texts.text("searchSharedLinkTitle") : "")
            message: (Texts.language ? Texts.text("searchSharedLinkMessage") : "")
            FilledButton {
                objectName: "showSharedTitle"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: parent.width
                symbol: "qrc:/korvel/assets/icons/arrow-forward.svg"
                text: (Texts.language ? Texts.text("searchSharedLinkOpen") : "")
                onClicked: page.openSharedLink()
            }
        }
    }

    Component {
        id: idleHint
        HintPanel {
            objectName: "idleHint"
            symbol: "qrc:/korvel/assets/icons/explore.svg"
            title: (Texts.language ? Texts.text("searchIdleTitle") : "")
            message: (Texts.language ? Texts.format("searchIdleMessage", { provider: page.provider }) : "")
            FilledButton {
                objectName: "idleCreateLocal"
                visible: page.canCreateLocal
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: parent.width
                tonal: true
                symbol: "qrc:/korvel/assets/icons/edit-note.svg"
                text: (Texts.language ? Texts.text("searchCreateLocal") : "")
                onClicked: page.createLocal()
            }
        }
    }

    Component {
        id: failureHint
        HintPanel {
            objectName: "failureHint"
            symbol: "qrc:/korvel/assets/icons/cloud-off.svg"
            title: (Texts.language ? Texts.text("searchFailedTitle") : "")
            message: searchScreen.errorText
            FilledButton {
                objectName: "searchRetryButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: parent.width
                text: (Texts.language ? Texts.text("actionRetry") : "")
                onClicked: searchScreen.retry()
            }
            TextButton {
                objectName: "searchSettingsButton"
                visible: page.canOpenSettings
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: parent.width
                symbol: "qrc:/korvel/assets/icons/settings.svg"
                text: (Texts.language ? Texts.text("settingsTitle") : "")
                onClicked: page.openSettings()
            }
        }
    }

    Component {
        id: noResultsHint
        HintPanel {
            objectName: "noResultsHint"
            symbol: "qrc:/korvel/assets/icons/search-off.svg"
            title: (Texts.language ? Texts.text("searchNoResults") : "")
            message: searchScreen.noResultsMessage
            FilledButton {
                objectName: "noResultsCreateLocal"
                visible: page.canCreateLocal
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: parent.width
                tonal: true
                symbol: "qrc:/korvel/assets/icons/edit-note.svg"
                text: (Texts.language ? Texts.text("searchCreateLocal") : "")
                onClicked: page.createLocal()
            }
        }
    }

    Component {
        id: resultList

        Item {
            readonly property alias list: list

            ListView {
                id: list

                objectName: "searchResults"
                anchors.fill: parent
                clip: true
                model: searchScreen.results
                keyNavigationEnabled: true
                boundsBehavior: Flickable.StopAtBounds
                bottomMargin: 16
                reuseItems: true
                ScrollBar.vertical: ScrollBar {}
                Keys.onReturnPressed: page.add(currentIndex)
                Keys.onEnterPressed: page.add(currentIndex)
                Keys.onUpPressed: function(event) {
                    if (currentIndex <= 0)
                        field.input.forceActiveFocus()
                    else
                        decrementCurrentIndex()
                }

                delegate: ResultTile {}

                footer: Loader {
                    width: ListView.view ? ListView.view.width : 0
                    active: page.canCreateLocal && list.count > 0
                    sourceComponent: ItemDelegate {
                        objectName: "notListedRow"
                        height: 72
                        leftPadding: 16
                        rightPadding: 16
                        onClicked: page.createLocal()
                        contentItem: RowLayout {
                            spacing: 16
                            IconImage {
                                Layout.preferredWidth: 24
                                Layout.preferredHeight: 24
                                sourceSize: Qt.size(24, 24)
                                source: "qrc:/korvel/assets/icons/edit-note.svg"
                                color: Theme.onSurfaceVariant
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Label {
                                    Layout.fillWidth: true
                                    text: (Texts.language ? Texts.text("searchNotListed") : "")
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: Theme.onSurface
                                    font.pixelSize: 16
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: (Texts.language ? Texts.text("searchCreateLocal") : "")
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: Theme.onSurfaceVariant
                                    font.pixelSize: 14
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // One hit: cover, title, kind and year, the first line of the
    // description, and the add button or the in-library mark.
    component ResultTile: ItemDelegate {
        id: tile

        required property int index
        required property string externalId
        required property string title
        required property bool isSeries
        required property string meta
        required property string overview
        required property string cover
        required property bool inLibrary

        objectName: "result-" + externalId
        width: ListView.view ? ListView.view.width : 0
        height: 104
        leftPadding: 16
        rightPadding: 12
        topPadding: 8
        bottomPadding: 8
        focusPolicy: Qt.NoFocus
        highlighted: ListView.isCurrentItem && ListView.view.activeFocus
        Accessible.name: title
        // Tapping a hit that is not in the library adds it.
        onClicked: {
            ListView.view.currentIndex = index
            if (!inLibrary)
                page.add(index)
        }

        contentItem: RowLayout {
            spacing: 16

            CoverImage {
                Layout.preferredWidth: 56
                Layout.preferredHeight: 84
                uri: tile.cover
                placeholderIcon: TitleSymbols.url(tile.isSeries ? "series" : "movie")
                radius: 6
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                spacing: 2

                Label {
                    objectName: "resultTitle"
                    Layout.fillWidth: true
                    text: tile.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: Theme.onSurface
                    font.pixelSize: 16
                }
                Label {
                    objectName: "resultMeta"
                    Layout.fillWidth: true
                    text: tile.meta
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 14
                }
                Label {
                    objectName: "resultOverview"
                    Layout.fillWidth: true
                    visible: tile.overview !== ""
                    text: tile.overview
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 14
                }
            }

            Item {
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40

                IconImage {
                    objectName: "inLibraryMark"
                    visible: tile.inLibrary
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    sourceSize: Qt.size(24, 24)
                    source: "qrc:/korvel/assets/icons/check-circle.svg"
                    color: Theme.primary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: (Texts.language ? Texts.text("searchInLibrary") : "")
                    HoverHandler { id: markHover }
                    ToolTip.visible: markHover.hovered
                    ToolTip.text: (Texts.language ? Texts.text("searchInLibrary") : "")
                    ToolTip.delay: 600
                }
                TonalIconButton {
                    objectName: "resultAddButton"
                    visible: !tile.inLibrary
                    anchors.centerIn: parent
                    focusPolicy: Qt.NoFocus
                    symbol: "qrc:/korvel/assets/icons/add.svg"
                    text: (Texts.language ? Texts.text("searchAddTooltip") : "")
                    onClicked: page.add(tile.index)
                }
            }
        }
    }
}
