import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvel

// The filter and sort sheet of the library screen. Every chip applies at
// once through the screen's filter, so the titles behind update while the
// sheet stays open; it closes only when the user dismisses it (tapping
// outside, dragging it down, Escape).
BottomSheet {
    id: sheet

    // The screen's LibraryScreen.
    property LibraryScreen screen

    readonly property var statusChoices: [
        { value: LibraryScreen.AllTitles, key: "filterStatusAll" },
        { value: LibraryScreen.NotStarted, key: "filterStatusOpen" },
        { value: LibraryScreen.Started, key: "filterStatusStarted" }
    ]
    readonly property var sortChoices: [
        { value: LibraryScreen.LastUpdated, key: "sortLastUpdated" },
        { value: LibraryScreen.LastAdded, key: "sortLastAdded" },
        { value: LibraryScreen.Title, key: "sortTitle" },
        { value: LibraryScreen.Year, key: "sortYear" },
        { value: LibraryScreen.Rating, key: "sortRating" }
    ]

    title: (Texts.language ? Texts.text("filterSheetTitle") : "")
    titleAction: TextButton {
        objectName: "sheetReset"
        enabled: sheet.screen !== null && sheet.screen.customized
        text: (Texts.language ? Texts.text("actionReset") : "")
        onClicked: sheet.screen.resetFilters()
    }

    // The first chip takes the keyboard focus, so Tab and the arrows start
    // inside the sheet.
    onOpened: seriesChip.forceActiveFocus()

    component Section: SectionHeader {
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        Layout.topMargin: 16
        Layout.bottomMargin: 8
        wrapMode: Text.Wrap
    }

    component ChipRow: Flow {
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        spacing: 8
    }

    Section {
        title: (Texts.language ? Texts.text("filterType") : "")
    }
    ChipRow {
        FilterChip {
            id: seriesChip
            objectName: "chipSeries"
            text: (Texts.language ? Texts.text("mediaTypeSeriesPlural") : "")
            symbol: TitleSymbols.url("series")
            selected: sheet.screen !== null && sheet.screen.seriesShown
            onClicked: sheet.screen.toggleType(LibraryScreen.Series)
        }
        FilterChip {
            objectName: "chipMovies"
            text: (Texts.language ? Texts.text("mediaTypeMoviePlural") : "")
            symbol: TitleSymbols.url("movie")
            selected: sheet.screen !== null && sheet.screen.moviesShown
            onClicked: sheet.screen.toggleType(LibraryScreen.Movie)
        }
    }

    Section {
        title: (Texts.language ? Texts.text("filterStatus") : "")
    }
    ChipRow {
        Repeater {
            model: sheet.statusChoices
            delegate: FilterChip {
                required property var modelData
                objectName: "chip_" + modelData.key
                text: (Texts.language ? Texts.text(modelData.key) : "")
                selected: sheet.screen !== null && sheet.screen.status === modelData.value
                onClicked: sheet.screen.setStatus(modelData.value)
            }
        }
    }
    Label {
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        Layout.topMargin: 8
        text: (Texts.language ? Texts.text("filterStatusHint") : "")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.onSurfaceVariant
        font.pixelSize: 12
    }

    Section {
        title: (Texts.language ? Texts.text("filterSort") : "")
    }
    ChipRow {
        Repeater {
            model: sheet.sortChoices
            delegate: FilterChip {
                required property var modelData
                objectName: "chip_" + modelData.key
                text: (Texts.language ? Texts.text(modelData.key) : "")
                selected: sheet.screen !== null && sheet.screen.sort === modelData.value
                onClicked: sheet.screen.setSort(modelData.value)
            }
        }
    }
    Item {
        Layout.preferredHeight: 8
    }
}
