import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvel

// The title a share link names, fetched from the catalogue chosen in the
// settings: add it to the library, or open it there when it already is.
// Opened through libraryRoute with `link` set to the catalogue path
// ("tv/1399"); the library screen's state holders stay open.
Page {
    id: page

    objectName: "sharedMediaPage"

    property string link: ""
    property QtObject libraryBloc
    property QtObject listsCubit
    property QtObject viewModeCubit

    readonly property SharedMediaScreen screen: sharedScreen
    readonly property bool animate: !SystemAppearance.reducedMotion
    readonly property bool inLibrary: sharedScreen.libraryItemId !== ""

    function close() {
        const view = StackView.view
        if (view && view.currentItem === page)
            view.pop()
    }

    function add() {
        const title = sharedScreen.add()
        if (title === "")
            return
        close()
        SnackBars.hideCurrent()
        SnackBars.show(Texts.format("searchAdded", { title: title }))
    }

    // Replaces this screen with the title's details in the library.
    function openDetails() {
        const view = StackView.view
        if (!view || !inLibrary)
            return
        view.replace(page, LibraryRoute.url("MediaDetailPage"),
                     LibraryRoute.handOn(page, { mediaId: sharedScreen.libraryItemId }))
    }

    SharedMediaScreen {
        id: sharedScreen
        link: page.link
        libraryBloc: page.libraryBloc
    }

    LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    background: Rectangle {
        color: Theme.surface
    }

    header: ToolBar {
        objectName: "sharedTitleBar"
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
                objectName: "sharedBackButton"
                symbol: DetailSymbols.url("back")
                tint: Theme.onSurface
                text: (Texts.language ? Texts.text("guideBack") : "")
                ToolTip.text: (Texts.language ? ViewActions.withShortcut(text, "Esc") : "")
                onClicked: page.close()
            }
            Label {
                objectName: "sharedTitle"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                text: (Texts.language ? Texts.text("sharedTitle") : "")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.onSurface
                font.pixelSize: 22
                Accessible.role: Accessible.Heading
            }
        }
    }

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

    // A label with a leading symbol in an outlined box.
    component Chip: Rectangle {
        property url symbol
        property alias text: chipLabel.text

        implicitHeight: 32
        implicitWidth: chipRow.implicitWidth + 16
        radius: 8
        color: "transparent"
        border.width: 1
        border.color: Theme.outlineVariant
        Accessible.role: Accessible.StaticText
        Accessible.name: text

        Row {
            id: chipRow
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            IconImage {
                visible: parent.parent.symbol.toString() !== ""
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18
                sourceSize: Qt.size(18, 18)
                source: parent.parent.symbol
                color: Theme.onSurfaceVariant
            }
            Text {
                id: chipLabel
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                color: Theme.onSurfaceVariant
                font.pixelSize: 14
                font.weight: Font.Medium
            }
        }
    }

    Item {
        anchors.fill: parent

        FadePanel {
            objectName: "sharedLoading"
            shown: sharedScreen.phase === SharedMediaScreen.Loading
            sourceComponent: Item {
                Spinner {
                    anchors.centerIn: parent
                }
            }
        }

        FadePanel {
            objectName: "sharedNotFound"
            shown: sharedScreen.phase === SharedMediaScreen.NotFound
            sourceComponent: HintPanel {
                symbol: "qrc:/korvel/assets/icons/search-off.svg"
                title: (Texts.language ? Texts.text("sharedNotFoundTitle") : "")
                message: (Texts.language ? Texts.text("sharedNotFoundMessage") : "")
            }
        }

        FadePanel {
            objectName: "sharedFailure"
            shown: sharedScreen.phase === SharedMediaScreen.Failure
            sourceComponent: HintPanel {
                symbol: "qrc:/korvel/assets/icons/cloud-off.svg"
                title: (Texts.language ? Texts.text("sharedLoadFailedTitle") : "")
                message: sharedScreen.errorText
                FilledButton {
                    objectName: "sharedRetry"
                    Layout.alignment: Qt.AlignHCenter
                    text: (Texts.language ? Texts.text("actionRetry") : "")
                    onClicked: sharedScreen.retry()
                }
            }
        }

        FadePanel {
            objectName: "sharedLoaded"
            shown: sharedScreen.phase === SharedMediaScreen.Loaded
            sourceComponent: Flickable {
                id: scroller

                contentWidth: width
                contentHeight: column.implicitHeight + 40
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                ScrollBar.vertical: ScrollBar {}

                ColumnLayout {
                    id: column

                    width: Math.min(scroller.width - 32, 840)
                    x: (scroller.width - width) / 2
                    y: 8
                    spacing: 16

                    RowLayout {
                        objectName: "sharedHeader"
                        Layout.fillWidth: true
                        spacing: 16

                        CoverImage {
                            Layout.alignment: Qt.AlignTop
                            Layout.preferredWidth: 128
                            Layout.preferredHeight: 192
                            uri: sharedScreen.cover
                            placeholderIcon: TitleSymbols.url(sharedScreen.isSeries ? "series" : "movie")
                            radius: 12
                        }

                        ColumnLayout {
                            Layout.alignment: Qt.AlignTop
                            Layout.fillWidth: true
                            Layout.minimumWidth: 0
                            spacing: 12

                            Text {
                                objectName: "sharedTitleText"
                                Layout.fillWidth: true
                                text: sharedScreen.title
                                textFormat: Text.PlainText
                                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                                color: Theme.onSurface
                                font.pixelSize: 24
                                lineHeight: 1.1
                                Accessible.role: Accessible.Heading
                                Accessible.name: text
                            }

                            Flow {
                                Layout.fillWidth: true
                                spacing: 8
                                Chip {
                                    objectName: "sharedKindChip"
                                    symbol: TitleSymbols.url(sharedScreen.isSeries ? "series" : "movie")
                                    text: sharedScreen.kindName
                                }
                                Chip {
                                    objectName: "sharedYearChip"
                                    visible: sharedScreen.year > 0
                                    text: sharedScreen.year > 0 ? String(sharedScreen.year) : ""
                                }
                            }
                        }
                    }

                    ColumnLayout {
                        objectName: "sharedOverview"
                        visible: sharedScreen.overview !== ""
                        Layout.fillWidth: true
                        spacing: 4
                        ExpandableText {
                            Layout.fillWidth: true
                            text: sharedScreen.overview
                            maxLines: 3
                        }
                        Text {
                            Layout.fillWidth: true
                            text: (Texts.language ? Texts.format("overviewSource", { source: "TMDB" }) : "")
                            textFormat: Text.PlainText
                            color: Theme.onSurfaceVariant
                            font.pixelSize: 12
                            elide: Text.ElideRight
                        }
                    }

                    // Not in the library: add, or leave.
                    Flow {
                        objectName: "sharedActions"
                        visible: !page.inLibrary
                        Layout.fillWidth: true
                        spacing: 8
                        FilledButton {
                            objectName: "sharedAddButton"
                            enabled: !sharedScreen.libraryLoading
                            symbol: "qrc:/korvel/assets/icons/add.svg"
                            text: (Texts.language ? Texts.text("searchAddTooltip") : "")
                            onClicked: page.add()
                        }
                        TextButton {
                            objectName: "sharedCancelButton"
                            text: (Texts.language ? Texts.text("actionCancel") : "")
                            onClicked: page.close()
                        }
                    }

                    // Already there: say so and lead to it.
                    Rectangle {
                        objectName: "sharedInLibrary"
                        visible: page.inLibrary
                        Layout.fillWidth: true
                        implicitHeight: inLibraryColumn.implicitHeight + 32
                        radius: 12
                        color: Theme.surfaceContainerHighest

                        ColumnLayout {
                            id: inLibraryColumn
                            x: 16
                            y: 16
                            width: parent.width - 32
                            spacing: 12
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 12
                                IconImage {
                                    Layout.preferredWidth: 24
                                    Layout.preferredHeight: 24
                                    sourceSize: Qt.size(24, 24)
                                    source: "qrc:/korvel/assets/icons/check-circle.svg"
                                    color: Theme.primary
                                }
                                Text {
                                    Layout.fillWidth: true
                                    text: (Texts.language ? Texts.text("searchInLibrary") : "")
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    color: Theme.onSurface
                                    font.pixelSize: 16
                                }
                            }
                            FilledButton {
                                objectName: "sharedOpenDetails"
                                Layout.maximumWidth: parent.width
                                tonal: true
                                symbol: "qrc:/korvel/assets/icons/arrow-forward.svg"
                                text: (Texts.language ? Texts.text("sharedOpenDetails") : "")
                                onClicked: page.openDetails()
                            }
                        }
                    }
                }
            }
        }
    }
}
