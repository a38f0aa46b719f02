import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvel

// One title of the library: progress or watched date, rating, note, the
// description of a title entered by hand, favourites and lists, and removal.
// It shows what the library state holder holds for `mediaId` and sends every
// change there; the new values come back through the library's publication.
// The state holders are the library screen's own and are never closed here.
Page {
    id: page

    property string mediaId: ""
    property QtObject libraryBloc
    property QtObject listsCubit
    property QtObject viewModeCubit

    // The screen asked to be closed (also when it is not on a StackView).
    signal closeRequested()

    // False once the screen has left its navigator: answers of dialogs that
    // arrive later send nothing.
    property bool shown: true

    // Screens of other parts of the program, present only when built in;
    // their entries are left out otherwise.
    function optionalScreen(name) {
        const component = Qt.createComponent(Qt.resolvedUrl(name + ".qml"), Component.PreferSynchronous)
        return component.status === Component.Ready ? component : null
    }
    readonly property Component coverViewerScreen: optionalScreen("CoverViewerPage")

    property string toolkitBackText: qsTranslate("QFileDialog", "Back")
    Connections {
        target: Texts
        function onQtTranslationsChanged() { page.toolkitBackText = qsTranslate("QFileDialog", "Back") }
    }
    readonly property Component listScreen: optionalScreen("MediaListDetailPage")

    // The screen goes: later answers send nothing, an open editor closes
    // without a result.
    function leave() {
        shown = false
        if (openedEditor)
            openedEditor.close()
    }

    function close() {
        leave()
        const view = StackView.view
        if (view && view.currentItem === page)
            view.pop()
        closeRequested()
    }

    function confirmRemove() {
        dialogs.confirmRemoveFromLibrary(details.title, function(yes) {
            if (!yes || !page.shown)
                return
            // Leave first, so the "no longer exists" state never shows.
            const sender = details
            page.close()
            sender.remove()
        })
    }

    function confirmReset() {
        dialogs.confirmResetProgress(function(yes) {
            if (yes && page.shown)
                details.resetProgress()
        })
    }

    function editNote() {
        // The stored note: the editor takes as much of it as it holds.
        openEditor(dialogs.showNoteEditor(details.fullNote, function(hasResult, text) {
            page.editorFinished(hasResult && page.shown && details.setNote(text))
        }))
    }

    function editOverview() {
        openEditor(dialogs.showOverviewEditor(details.overview, function(hasResult, text) {
            page.editorFinished(hasResult && page.shown && details.setOverview(text))
        }))
    }

    // The editors open over the window, outside this screen. One that gave
    // a text stays open until the library has stored it, and stays with its
    // text when the library could not (it tells why): nothing typed is lost.
    property var openedEditor: null
    function openEditor(dialog) {
        openedEditor = dialog
        dialog.waitsForSave = true
        dialog.saving = Qt.binding(function() { return details.savingText })
        // (Also when the screen has gone, and page with it.)
        dialog.closed.connect(function() {
            if (page && page.openedEditor === dialog)
                page.openedEditor = null
        })
    }
    // `sent`: a text is on its way to the library; else the editor closes.
    function editorFinished(sent) {
        if (!sent && openedEditor)
            openedEditor.closeSaved()
    }
    Connections {
        target: details
        function onTextSaved() {
            if (page.openedEditor)
                page.openedEditor.closeSaved()
        }
    }
    // A text typed into an open editor that leaving would throw away.
    readonly property bool hasInput: (openedEditor !== null && openedEditor.hasInput) || listPicker.hasInput

    function openCoverViewer() {
        if (!coverViewerScreen || !StackView.view || details.cover === "")
            return
        // The viewer fades itself in over this screen, the cover flying from
        // here into it; the cover here stays hidden until the viewer is gone.
        const from = coverButton.mapToItem(page, 0, 0, coverButton.width, coverButton.height)
        coverAway = true
        StackView.view.push(coverViewerScreen, {
            cover: details.cover,
            heroTag: "cover-" + page.mediaId,
            heroFrom: from,
            title: details.title
        }, StackView.Immediate)
    }

    function openList(listId) {
        if (!listScreen || !StackView.view)
            return
        StackView.view.push(listScreen, LibraryRoute.handOn(page, { listId: listId }))
    }

    StackView.onRemoved: leave()
    Component.onDestruction: leave()
    // Keys reach the screen when it is shown: Tab starts at the back button,
    // Delete asks to remove the title as the remove button does. Back from
    // the cover viewer, the header shows its cover again.
    StackView.onActivated: {
        coverAway = false
        forceActiveFocus()
    }
    property bool coverAway: false
    Keys.onDeletePressed: {
        if (details.found)
            confirmRemove()
    }

    LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    background: Rectangle {
        color: Theme.surface
    }

    TitleDetails {
        id: details
        objectName: "titleDetails"
        bloc: page.libraryBloc
        lists: page.listsCubit
        mediaId: page.mediaId
    }

    TitleDialogs {
        id: dialogs
    }

    ListPickerSheet {
        id: listPicker
        lists: page.listsCubit
    }

    GuideTourHost {
        tours: ["detail"]
    }

    // Small pieces of this screen.

    // A chip with a leading symbol or emoji; pressable when `interactive`.
    // A long label is cut to the room its row leaves.
    component Chip: AbstractButton {
        id: chip
        property url symbol
        property string emoji: ""
        property bool interactive: false
        property string tooltip: ""
        readonly property bool hasLeading: emoji !== "" || symbol.toString() !== ""
        readonly property real maximumWidth: parent ? parent.width : 10000

        enabled: interactive
        hoverEnabled: interactive
        focusPolicy: interactive ? Qt.StrongFocus : Qt.NoFocus
        implicitHeight: 32
        implicitWidth: Math.min(chipRow.implicitWidth + 16, maximumWidth)
        Accessible.role: interactive ? Accessible.Button : Accessible.StaticText
        Accessible.name: text
        ToolTip.visible: interactive && hovered && tooltip !== ""
        ToolTip.text: tooltip
        ToolTip.delay: 600

        background: Rectangle {
            radius: 8
            color: "transparent"
            border.width: 1
            border.color: Theme.outlineVariant
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: Theme.onSurfaceVariant
                opacity: !chip.interactive ? 0 : chip.pressed ? 0.12 : chip.hovered || chip.visualFocus ? 0.08 : 0
            }
            FocusRing {
                innerRadius: 8
                control: chip
            }
        }

        HoverHandler {
            enabled: chip.interactive
            cursorShape: Qt.PointingHandCursor
        }

        contentItem: Item {
            implicitWidth: chipRow.implicitWidth
            implicitHeight: chipRow.implicitHeight
            Row {
                id: chipRow
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Item {
                    visible: chip.hasLeading
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    IconImage {
                        visible: chip.emoji === ""
                        anchors.fill: parent
                        sourceSize: Qt.size(18, 18)
                        source: chip.symbol
                        color: chip.interactive ? Theme.primary : Theme.onSurfaceVariant
                    }
                    EmojiText {
                        visible: chip.emoji !== ""
                        anchors.centerIn: parent
                        text: chip.emoji
                        font.pixelSize: 15
                    }
                }
                Text {
                    objectName: "chipLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(0, Math.min(implicitWidth, chip.maximumWidth - 16 - (chip.hasLeading ? 26 : 0)))
                    text: chip.text
                    textFormat: Text.PlainText
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    elide: Text.ElideRight
                }
            }
        }
    }

    // A filled card with 16 px inside.
    component Card: Rectangle {
        default property alias content: cardColumn.data
        property alias spacing: cardColumn.spacing
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 32
        radius: 12
        color: Theme.surfaceContainerHighest
        ColumnLayout {
            id: cardColumn
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 12
        }
    }

    component CardLabel: Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        color: Theme.onSurfaceVariant
        font.pixelSize: 14
        font.weight: Font.Medium
        font.letterSpacing: 0.1
        wrapMode: Text.Wrap
    }

    header: ToolBar {
        objectName: "titleBar"
        Material.background: Theme.surface
        Material.foreground: Theme.onSurface
        Material.elevation: 0
        height: 64

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            spacing: 0

            IconButton {
                objectName: "backButton"
                symbol: DetailSymbols.url("back")
                tint: Theme.onSurface
                // The toolkit's own text for a back button (its translations
                // are installed beside ours and follow the language).
                text: page.toolkitBackText
                ToolTip.text: (Texts.language ? ViewActions.withShortcut(text, "Esc") : "")
                onClicked: page.close()
            }
            Item {
                Layout.fillWidth: true
            }
            // The desktop has no share sheet: the message goes to the clipboard.
            IconButton {
                objectName: "shareButton"
                GuideTarget.step: "detailShare"
                visible: details.found
                symbol: "qrc:/korvel/assets/icons/share.svg"
                text: Texts.text("actionShare")
                onClicked: ViewActions.copyToClipboard(ShareMedia.message(page.libraryBloc, page.mediaId),
                                                       Texts.text("shareCopied"))
            }
            FavoriteButton {
                objectName: "favoriteButton"
                GuideTarget.step: "detailFavorite"
                visible: details.found && page.listsCubit !== null
                lists: page.listsCubit
                mediaId: page.mediaId
            }
            IconButton {
                objectName: "removeButton"
                visible: details.found
                symbol: TitleSymbols.url("delete")
                text: Texts.text("detailRemoveTooltip")
                onClicked: page.confirmRemove()
            }
        }
    }

    Label {
        objectName: "notFound"
        visible: !details.found
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 32)
        text: Texts.text("detailNotFound")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: Theme.onSurfaceVariant
        font.pixelSize: 16
    }

    ScrollToFocus {
        flickable: scroller
    }

    Flickable {
        id: scroller
        objectName: "detailsScroller"
        visible: details.found
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 8 + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            // Wide windows keep the text at a readable measure.
            width: Math.min(scroller.width - 32, 840)
            x: (scroller.width - width) / 2
            y: 8
            spacing: 16

            // Header: cover and, beside it, title and chips.
            RowLayout {
                objectName: "detailsHeader"
                Layout.fillWidth: true
                spacing: 16

                AbstractButton {
                    id: coverButton
                    objectName: "coverButton"
                    Layout.alignment: Qt.AlignTop
                    Layout.preferredWidth: 128
                    Layout.preferredHeight: 192
                    enabled: details.cover !== "" && page.coverViewerScreen !== null
                    focusPolicy: enabled ? Qt.StrongFocus : Qt.NoFocus
                    Accessible.name: Texts.text("detailEnlargeCover")
                    Accessible.ignored: !enabled
                    background: null
                    contentItem: CoverImage {
                        objectName: "headerCover"
                        opacity: page.coverAway ? 0 : 1
                        uri: details.cover
                        placeholderIcon: TitleSymbols.url(details.isSeries ? "series" : "movie")
                        radius: 12
                    }
                    HoverHandler {
                        enabled: coverButton.enabled
                        cursorShape: Qt.PointingHandCursor
                    }
                    FocusRing {
                        innerRadius: 12
                        control: coverButton
                    }
                    onClicked: page.openCoverViewer()
                }

                ColumnLayout {
                    Layout.alignment: Qt.AlignTop
                    Layout.fillWidth: true
                    spacing: 12

                    Text {
                        id: titleText
                        objectName: "titleText"
                        Layout.fillWidth: true
                        text: details.title
                        textFormat: Text.PlainText
                        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                        color: Theme.onSurface
                        font.pixelSize: 24
                        lineHeight: 1.1
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                        Accessible.description: Texts.text("detailCopyTitle")

                        TapHandler {
                            onLongPressed: ViewActions.copyToClipboard(details.fullTitle, Texts.text("detailTitleCopied"))
                        }
                    }

                    Flow {
                        objectName: "chips"
                        Layout.fillWidth: true
                        spacing: 8

                        Chip {
                            objectName: "kindChip"
                            symbol: TitleSymbols.url(details.isSeries ? "series" : "movie")
                            text: details.kindName
                        }
                        Chip {
                            objectName: "yearChip"
                            visible: details.year > 0
                            text: details.year > 0 ? String(details.year) : ""
                        }
                        Chip {
                            objectName: "sourceChip"
                            interactive: details.hasTmdbId
                            symbol: details.hasTmdbId ? DetailSymbols.url("openInNew") : ""
                            text: details.sourceLabel
                            tooltip: Texts.format("detailOpenSource", {sourceName: "TMDB"})
                            onClicked: {
                                if (details.hasTmdbId)
                                    ViewActions.openLink(details.cataloguePage)
                            }
                        }
                    }
                }
            }

            // Description.
            ColumnLayout {
                objectName: "descriptionSection"
                Layout.fillWidth: true
                spacing: 0

                RowLayout {
                    Layout.fillWidth: true
                    Layout.minimumHeight: 40
                    spacing: 8
                    Text {
                        Layout.fillWidth: true
                        text: Texts.text("detailOverview")
                        textFormat: Text.PlainText
                        color: Theme.onSurface
                        font.pixelSize: 16
                        font.weight: Font.Medium
                        elide: Text.ElideRight
                        Accessible.role: Accessible.Heading
                    }
                    IconButton {
                        objectName: "overviewEditButton"
                        visible: details.isLocal
                        symbol: details.overview === "" ? TitleSymbols.url("add") : DetailSymbols.url("edit")
                        text: Texts.text(details.overview === "" ? "overviewAdd" : "overviewEdit")
                        onClicked: page.editOverview()
                    }
                }
                Item {
                    visible: !details.isLocal
                    Layout.preferredHeight: 8
                }
                Text {
                    objectName: "overviewEmpty"
                    visible: details.overview === ""
                    Layout.fillWidth: true
                    text: Texts.text("overviewEmpty")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 16
                }
                ExpandableText {
                    objectName: "overviewText"
                    visible: details.overview !== ""
                    Layout.fillWidth: true
                    text: details.overview
                    maxLines: 3
                    font.pixelSize: 16
                    color: Theme.onSurface
                    fadeColor: Theme.surface
                }
                Text {
                    objectName: "overviewSource"
                    visible: details.overview !== "" && details.hasTmdbId
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    text: Texts.format("overviewSource", {source: "TMDB"})
                    textFormat: Text.PlainText
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 12
                }
            }

            // Progress of a series; 24 px below the description.
            Card {
                objectName: "progressCard"
                GuideTarget.step: "detailProgress"
                visible: details.isSeries
                Layout.topMargin: 8

                CardLabel {
                    text: Texts.text("lastWatched")
                }
                Text {
                    objectName: "progressText"
                    Layout.fillWidth: true
                    text: details.progressDescription
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurface
                    font.pixelSize: 22
                }
                FilledButton {
                    objectName: "nextEpisodeButton"
                    Layout.maximumWidth: parent.width
                    symbol: TitleSymbols.url("check")
                    text: Texts.text(details.hasProgress ? "detailNextEpisodeWatched" : "detailFirstEpisodeWatched")
                    onClicked: details.markEpisodeWatched()
                }
                StepperRow {
                    objectName: "seasonStepper"
                    visible: details.hasProgress
                    Layout.fillWidth: true
                    label: Texts.text("season")
                    value: details.seasonText
                    decrement: details.season >= 2 ? function() { details.decrementSeason() } : null
                    increment: function() { details.incrementSeason() }
                }
                StepperRow {
                    objectName: "episodeStepper"
                    visible: details.hasProgress
                    Layout.fillWidth: true
                    label: Texts.text("episode")
                    value: details.episodeText
                    decrement: details.episode >= 2 ? function() { details.decrementEpisode() } : null
                    increment: function() { details.incrementEpisode() }
                }
                TextButton {
                    objectName: "resetProgressButton"
                    visible: details.hasProgress
                    Layout.maximumWidth: parent.width
                    symbol: DetailSymbols.url("restart")
                    text: Texts.text("detailResetProgress")
                    onClicked: page.confirmReset()
                }
            }

            // Watched date of a film.
            Card {
                objectName: "watchedCard"
                GuideTarget.step: "detailProgress"
                visible: !details.isSeries
                Layout.topMargin: 8

                CardLabel {
                    text: Texts.text("watchedTitle")
                }
                Text {
                    objectName: "watchedText"
                    Layout.fillWidth: true
                    text: details.progressDescription
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurface
                    font.pixelSize: 22
                }
                // One of the two shows, under one name.
                FilledButton {
                    objectName: "watchedButton"
                    visible: !details.watched
                    Layout.maximumWidth: parent.width
                    symbol: TitleSymbols.url("check")
                    text: Texts.text("detailMarkWatched")
                    onClicked: details.setWatched(true)
                }
                OutlinedButton {
                    objectName: "watchedButton"
                    visible: details.watched
                    Layout.maximumWidth: parent.width
                    symbol: DetailSymbols.url("undo")
                    text: Texts.text("detailMarkUnwatched")
                    onClicked: details.setWatched(false)
                }
            }

            // Rating.
            Card {
                objectName: "ratingCard"
                GuideTarget.step: "detailRating"

                CardLabel {
                    text: Texts.text("ratingTitle")
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    StarRating {
                        objectName: "starRating"
                        size: 40
                        value: details.rating
                        onChanged: function(value) { details.setRating(value) }
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    IconButton {
                        objectName: "clearRatingButton"
                        visible: details.rating > 0
                        symbol: DetailSymbols.url("close")
                        text: Texts.text("ratingClear")
                        onClicked: details.clearRating()
                    }
                }
                Text {
                    objectName: "ratingText"
                    Layout.fillWidth: true
                    text: details.ratingLabel
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 14
                }
            }

            // Note.
            Card {
                objectName: "noteCard"
                GuideTarget.step: "detailNote"

                CardLabel {
                    text: Texts.text("noteTitle")
                }
                // One selectable block per paragraph, so each takes the
                // direction of its own script (an Arabic line and a Japanese
                // line in one note).
                Column {
                    objectName: "noteText"
                    visible: details.note !== ""
                    readonly property string text: details.note
                    Layout.fillWidth: true
                    Repeater {
                        model: details.note.split("\n")
                        TextEdit {
                            required property string modelData
                            width: parent.width
                            text: modelData
                            textFormat: TextEdit.PlainText
                            wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
                            readOnly: true
                            selectByMouse: true
                            color: Theme.onSurface
                            selectedTextColor: Theme.onPrimary
                            selectionColor: Theme.primary
                            font.pixelSize: 16
                        }
                    }
                }
                Text {
                    objectName: "noteEmpty"
                    visible: details.note === ""
                    Layout.fillWidth: true
                    text: Texts.text("noteEmpty")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 16
                }
                // Only so much of a long note shows (it came longer from
                // another device): the editor shows it up to its limit.
                TextButton {
                    objectName: "noteShowAll"
                    visible: details.noteCut
                    Layout.maximumWidth: parent.width
                    Layout.leftMargin: -12
                    text: Texts.text("overviewShowMore")
                    onClicked: page.editNote()
                }
                OutlinedButton {
                    objectName: "noteButton"
                    Layout.maximumWidth: parent.width
                    symbol: details.note === "" ? DetailSymbols.url("noteAdd") : DetailSymbols.url("edit")
                    text: Texts.text(details.note === "" ? "noteAdd" : "noteEdit")
                    onClicked: page.editNote()
                }
            }

            // Lists holding the title.
            Card {
                objectName: "listsCard"
                visible: page.listsCubit !== null

                CardLabel {
                    text: Texts.text("detailLists")
                }
                Flow {
                    objectName: "listChips"
                    visible: details.containingLists.length > 0
                    Layout.fillWidth: true
                    spacing: 8
                    Repeater {
                        model: details.containingLists
                        Chip {
                            required property var modelData
                            interactive: page.listScreen !== null
                            emoji: modelData.emoji
                            symbol: ListSymbols.url("bulletList")
                            text: modelData.name
                            onClicked: page.openList(modelData.listId)
                        }
                    }
                }
                Text {
                    objectName: "inNoList"
                    visible: details.containingLists.length === 0
                    Layout.fillWidth: true
                    text: Texts.text("detailInNoList")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 14
                }
                OutlinedButton {
                    objectName: "addToListButton"
                    Layout.maximumWidth: parent.width
                    symbol: ListSymbols.url("playlistAdd")
                    text: Texts.text("listAddTo")
                    onClicked: listPicker.showListPicker(page.mediaId)
                }
            }
        }
    }
}
