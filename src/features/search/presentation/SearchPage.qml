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

    // The settings where they mend the failure: on the TMDB key.
    function openSettings() {
        if (canOpenSettings && StackView.view)
            StackView.view.push(LibraryRoute.url("SettingsPage"), { landOnCredential: searchScreen.settingsMendFailure })
    }

    function add(row) {
        const title = searchScreen.add(row)
        if (title === "")
            return
        SnackBars.hideCurrent()
        SnackBars.show(Texts.format("searchAdded", { title: title }))
    }

    GuideTourHost {
        tours: ["search"]
    }

    SearchScreen {
        id: searchScreen
        libraryBloc: page.libraryBloc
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

            IconButton {
                objectName: "searchBackButton"
                symbol: DetailSymbols.url("back")
                tint: Theme.onSurface
                text: (Texts.language ? Texts.text("guideBack") : "")
                ToolTip.text: (Texts.language ? ViewActions.withShortcut(text, "Esc") : "")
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
            IconButton {
                objectName: "createLocalAction"
                GuideTarget.step: "searchCreateLocal"
                visible: page.canCreateLocal
                symbol: "qrc:/korvel/assets/icons/edit-note.svg"
                tint: Theme.onSurfaceVariant
                text: (Texts.language ? Texts.text("searchCreateLocal") : "")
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
                GuideTarget.step: "searchField"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                hint: (Texts.language ? Texts.format("searchHint", { provider: page.provider }) : "")
                focus: true
                onEdited: function(text) { searchScreen.setQuery(text) }
                Keys.onDownPressed: {
                    if (resultList.visible && resultList.count > 0)
                        resultList.forceActiveFocus()
                }
            }

            TonalIconButton {
                id: filterButton

                objectName: "searchFilterButton"
                GuideTarget.step: "searchFilter"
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
                        control: filterButton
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
                    // The keys go to the menu while it is open: Escape
                    // closes it, Tab walks its kinds.
                    focus: true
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
                        TypeCheckItem {
                            objectName: "searchTypeSeries"
                            width: parent.width
                            checked: searchScreen.seriesShown
                            text: (Texts.language ? Texts.text("mediaTypeSeriesPlural") : "")
                            onClicked: searchScreen.toggleSeries()
                        }
                        TypeCheckItem {
                            objectName: "searchTypeMovies"
                            width: parent.width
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

        Item {
            objectName: "searchResultsArea"
            Layout.fillWidth: true
            Layout.fillHeight: true

            // Made with the screen and kept, so an answer only adds rows.
            ResultList {
                id: resultList
                anchors.fill: parent
                visible: searchScreen.panel === SearchScreen.Results
            }

            Loader {
                anchors.fill: parent
                active: searchScreen.panel !== SearchScreen.Results
                sourceComponent: {
                    switch (searchScreen.panel) {
                    case SearchScreen.SharedLink: return sharedLinkHint
                    case SearchScreen.Failure: return failureHint
                    case SearchScreen.NoResults: return noResultsHint
                    default: return idleHint
                    }
                }
            }
        }
    }

    // Makes result rows, in the spare time of the frames after the screen
    // opens, and throws them away: the frame that shows the first answer then
    // need not also load the rows' types, icons and the fonts' first glyphs.
    // The rows take the two paths a row can take (a hit with a cover to load
    // and the add button; a series without cover, in the library), at a real
    // width and with text in every field, so their text is laid out. Each path
    // is taken twice: the script engine compiles a binding to machine code on
    // its third run, which would otherwise fall into the first answer's frame.
    Component {
        id: warmUpTile
        ResultTile {}
    }
    Item {
        id: warmUpParent
        visible: false
    }
    Component.onCompleted: {
        const rows = [{
            index: 0, externalId: "", isSeries: false, inLibrary: false,
            title: "The Quick Brown Fox Jumps Over the Lazy Dog",
            meta: "0123456789 \u00b7", overview: "the quick brown fox jumps over the lazy dog, \"It\u2019s?\" (1-2)",
            cover: "data:,"
        }, {
            index: 1, externalId: "", isSeries: true, inLibrary: true,
            title: "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG", meta: "0123456789",
            overview: "The quick brown fox jumps over the lazy dog.", cover: ""
        }]
        for (const row of rows.concat(rows.map(row => Object.assign({}, row, { index: row.index + 2 })))) {
            row.width = Math.max(360, page.width)
            const incubator = warmUpTile.incubateObject(warmUpParent, row)
            if (incubator.status === Component.Ready) {
                incubator.object.destroy()
            } else {
                incubator.onStatusChanged = function(status) {
                    if (status === Component.Ready)
                        incubator.object.destroy()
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
            // The way out first and filled: "Try again", unless only the
            // settings can mend the failure (no credential, a refused one).
            FilledButton {
                id: firstWayOut
                readonly property bool opensSettings: searchScreen.settingsMendFailure && page.canOpenSettings
                objectName: opensSettings ? "searchSettingsButton" : "searchRetryButton"
                Layout.alignment: Qt.AlignHCenter
                symbol: opensSettings ? "qrc:/korvel/assets/icons/settings.svg" : ""
                text: (Texts.language ? Texts.text(opensSettings ? "settingsTitle" : "actionRetry") : "")
                onClicked: opensSettings ? page.openSettings() : searchScreen.retry()
            }
            TextButton {
                readonly property bool opensSettings: !firstWayOut.opensSettings
                objectName: opensSettings ? "searchSettingsButton" : "searchRetryButton"
                visible: page.canOpenSettings
                Layout.alignment: Qt.AlignHCenter
                symbol: opensSettings ? "qrc:/korvel/assets/icons/settings.svg" : ""
                text: (Texts.language ? Texts.text(opensSettings ? "settingsTitle" : "actionRetry") : "")
                onClicked: opensSettings ? page.openSettings() : searchScreen.retry()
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
                tonal: true
                symbol: "qrc:/korvel/assets/icons/edit-note.svg"
                text: (Texts.language ? Texts.text("searchCreateLocal") : "")
                onClicked: page.createLocal()
            }
        }
    }

    component ResultList: ListView {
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

        delegate: Component {
            ResultTile {}
        }

        footer: Component {
            // Built in the spare time of the frames after the rows: it sits
            // below them, and building it with them made the frame that shows
            // an answer several milliseconds longer.
            Loader {
                width: ListView.view ? ListView.view.width : 0
                active: page.canCreateLocal && list.count > 0
                asynchronous: true
                sourceComponent: AbstractButton {
                    id: notListed
                    objectName: "notListedRow"
                    height: 72
                    leftPadding: 16
                    rightPadding: 16
                    hoverEnabled: true
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    text: (Texts.language ? Texts.text("searchNotListed") : "")
                    onClicked: page.createLocal()
                    background: Rectangle {
                        color: Theme.onSurface
                        opacity: notListed.down ? 0.12 : notListed.hovered || notListed.visualFocus ? 0.06 : 0
                    }
                    FocusRing {
                        anchors.margins: 2
                        innerRadius: 4
                        control: notListed
                    }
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

    // A check item of the kinds menu. Pressing it does not toggle it: the
    // mark follows the search state, and the menu stays open.
    component TypeCheckItem: AbstractButton {
        id: item

        checkable: false
        implicitHeight: 48
        leftPadding: 16
        rightPadding: 16
        hoverEnabled: true
        Accessible.role: Accessible.CheckBox
        Accessible.checkable: true
        Accessible.checked: checked
        Accessible.name: text

        background: Rectangle {
            color: Theme.onSurface
            opacity: item.down ? 0.12 : item.hovered || item.visualFocus ? 0.08 : 0
        }
        FocusRing {
            anchors.margins: 2
            innerRadius: 4
            control: item
        }
        contentItem: Item {
            implicitHeight: 24
            Text {
                anchors.left: parent.left
                anchors.right: box.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: item.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.onSurface
                font.pixelSize: 14
            }
            Rectangle {
                id: box
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18
                radius: 2
                color: item.checked ? Theme.primary : "transparent"
                border.width: item.checked ? 0 : 2
                border.color: Theme.onSurfaceVariant
                IconImage {
                    anchors.centerIn: parent
                    visible: item.checked
                    width: 14
                    height: 14
                    sourceSize: Qt.size(14, 14)
                    source: TitleSymbols.url("check")
                    color: Theme.onPrimary
                }
            }
        }
    }

    // One hit: cover, title, kind and year, the first line of the
    // description, and the add button or the in-library mark.
    // Drawn by hand rather than as the style's item delegate: its press
    // ripple is painted row-wide into a pixmap by the software renderer, which
    // made the frame that shows the first answer take about 100 ms.
    component ResultTile: AbstractButton {
        id: tile

        required property int index
        required property string externalId
        required property string title
        required property bool isSeries
        required property string meta
        required property string overview
        required property string cover
        required property bool inLibrary

        readonly property bool current: ListView.isCurrentItem && ListView.view.activeFocus

        objectName: "result-" + externalId
        width: ListView.view ? ListView.view.width : 0
        height: 104
        leftPadding: 16
        rightPadding: 16
        topPadding: 8
        bottomPadding: 8
        hoverEnabled: true
        focusPolicy: Qt.NoFocus
        Accessible.role: Accessible.Button
        Accessible.name: title
        // Tapping a hit that is not in the library adds it.
        onClicked: {
            ListView.view.currentIndex = index
            if (!inLibrary)
                page.add(index)
        }

        background: Rectangle {
            color: Theme.onSurface
            opacity: tile.down ? 0.12 : tile.current ? 0.10 : tile.hovered && !tile.inLibrary ? 0.06 : 0
        }
        // The list has the keyboard; its current row shows it.
        FocusRing {
            anchors.margins: 2
            innerRadius: 4
            shown: tile.current
        }

        // Anchors rather than layouts, and one trailing control: the rows of
        // an answer are made in one frame.
        contentItem: Item {
            CoverImage {
                id: tileCover
                anchors.verticalCenter: parent.verticalCenter
                width: 56
                height: 84
                uri: tile.cover
                placeholderIcon: TitleSymbols.url(tile.isSeries ? "series" : "movie")
                radius: 6
            }

            Column {
                anchors.left: tileCover.right
                anchors.leftMargin: 16
                anchors.right: trailing.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                Text {
                    objectName: "resultTitle"
                    width: parent.width
                    text: tile.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: Theme.onSurface
                    font.pixelSize: 16
                }
                Text {
                    objectName: "resultMeta"
                    width: parent.width
                    text: tile.meta
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 14
                }
                Text {
                    objectName: "resultOverview"
                    width: parent.width
                    visible: tile.overview !== ""
                    text: tile.overview
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 14
                }
            }

            // The add button, or for a hit in the library the check mark
            // (which adds nothing).
            AbstractButton {
                id: trailing

                objectName: tile.inLibrary ? "inLibraryMark" : "resultAddButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 40
                height: 40
                hoverEnabled: true
                focusPolicy: Qt.NoFocus
                enabled: !tile.inLibrary
                text: (Texts.language ? Texts.text(tile.inLibrary ? "searchInLibrary" : "searchAddTooltip") : "")
                Accessible.role: tile.inLibrary ? Accessible.StaticText : Accessible.Button
                Accessible.name: text
                // Hovering a disabled control reports nothing: the mark's
                // tooltip follows the row.
                ToolTip.visible: tile.inLibrary ? tile.hovered : hovered
                ToolTip.text: text
                ToolTip.delay: 600
                onClicked: page.add(tile.index)

                background: Rectangle {
                    radius: 20
                    color: tile.inLibrary ? "transparent" : Theme.secondaryContainer
                    Rectangle {
                        anchors.fill: parent
                        radius: 20
                        visible: !tile.inLibrary
                        color: Theme.onSecondaryContainer
                        opacity: trailing.down ? 0.12 : trailing.hovered ? 0.08 : 0
                    }
                }
                contentItem: IconImage {
                    sourceSize: Qt.size(24, 24)
                    fillMode: Image.Pad
                    source: tile.inLibrary ? "qrc:/korvel/assets/icons/check-circle.svg"
                                           : "qrc:/korvel/assets/icons/add.svg"
                    color: tile.inLibrary ? Theme.primary : Theme.onSecondaryContainer
                }
            }
        }
    }
}
