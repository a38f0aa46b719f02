import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvel

// The filter and sort sheet of the library screen. Every chip applies at
// once through the screen's filter, so the titles behind update while the
// sheet stays open; it closes only when the user dismisses it (tapping
// outside, dragging it down, Escape).
Popup {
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

    // Popups sit in the window's overlay, outside the root view's styling:
    // without these the reset button takes the light style's colours.
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.surfaceContainerLow
    Material.foreground: Theme.onSurface

    // The dark style dims with white; a scrim darkens in both themes.
    Overlay.modal: Rectangle {
        color: Qt.rgba(Theme.scrim.r, Theme.scrim.g, Theme.scrim.b, 0.32)
    }

    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    width: parent ? Math.min(parent.width, 640) : 0
    height: parent ? Math.min(implicitHeight, parent.height - 48) : 0
    x: parent ? (parent.width - width) / 2 : 0
    y: (parent ? parent.height - height : 0) + dragDown.offset

    enter: Transition {
        enabled: !SystemAppearance.reducedMotion
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 200 }
    }
    exit: Transition {
        enabled: !SystemAppearance.reducedMotion
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150 }
    }

    background: Rectangle {
        color: Theme.surfaceContainerLow
        radius: 28
        // Square the bottom corners.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
    }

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

    contentItem: ColumnLayout {
        spacing: 0

        // Drag handle: dragging the sheet down far enough dismisses it.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 28

            Rectangle {
                anchors.centerIn: parent
                width: 32
                height: 4
                radius: 2
                color: Theme.onSurfaceVariant
                opacity: 0.4
            }

            DragHandler {
                id: dragDown

                property real offset: active ? Math.max(0, translation.y) : 0

                target: null
                xAxis.enabled: false
                onActiveChanged: {
                    if (!active && translation.y > sheet.height / 4)
                        sheet.close()
                }
            }
        }

        Flickable {
            id: scroller

            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: column.implicitHeight
            contentHeight: column.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollIndicator.vertical: ScrollIndicator {}

            ColumnLayout {
                id: column

                width: scroller.width
                spacing: 0

                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 12
                    spacing: 8

                    Label {
                        Layout.fillWidth: true
                        text: (Texts.language ? Texts.text("filterSheetTitle") : "")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.onSurface
                        font.pixelSize: 22
                        Accessible.role: Accessible.Heading
                    }
                    Button {
                        objectName: "sheetReset"
                        flat: true
                        enabled: sheet.screen !== null && sheet.screen.customized
                        text: (Texts.language ? Texts.text("actionReset") : "")
                        onClicked: sheet.screen.resetFilters()
                    }
                }

                Section {
                    title: (Texts.language ? Texts.text("filterType") : "")
                }
                ChipRow {
                    FilterChip {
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
                    Layout.preferredHeight: 24
                }
            }
        }
    }
}
